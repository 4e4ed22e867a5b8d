#!/usr/bin/env bash
# Installs what the game needs, builds it and its data files, and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
cd "$root/build/run"
exec "$root/build/vexalune"
