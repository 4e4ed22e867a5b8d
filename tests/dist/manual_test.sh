#!/usr/bin/env bash
# Every option vexalune --help lists is in the manual page's source, so the two cannot drift.
#   manual_test.sh VEXALUNE MANUAL_SOURCE
set -euo pipefail
options=$("$1" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || { echo "vexalune --help lists no option" >&2; exit 1; }
missing=0
for o in $options; do
  grep -q -- "\*$o\*" "$2" || { echo "the manual page lacks $o" >&2; missing=1; }
done
exit $missing
