#!/usr/bin/env bash
# The game on a web page: installs what the web build needs (Debian's emscripten, chromium,
# node), compiles libopenmpt, libpng and zlib to WebAssembly from Debian's source packages
# (once: they stay in the build folder), builds the game for the browser into build-web/,
# and serves the page on localhost.
#
#   scripts/web.sh          build, then serve build-web/site on http://localhost:8000/
#   scripts/web.sh build    build only; build-web/site is a static site for any web server
#   scripts/web.sh test     build, build the desktop version too, and run the browser tests
#   scripts/web.sh serve    serve what was built
# build and test pass any further arguments to CMake (both builds, for test), e.g.
# -DVEXALUNE_WERROR=ON.
#
# WEB_BUILD_DIR (default build-web) and PORT (default 8000) change the folder and the port.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
web=${WEB_BUILD_DIR:-$root/build-web}
deps=$web/deps
prefix=$deps/prefix
port=${PORT:-8000}
jobs=$(nproc)

# Debian's node is what emscripten 3.1.6 was made for; a newer node needs its fetch turned off,
# and emscripten's acorn comes from Debian's own node modules.
export NODE_OPTIONS=--no-experimental-fetch
export NODE_PATH=/usr/share/nodejs

install_packages() {
  "$root/scripts/install-deps.sh"
  local packages=(emscripten chromium nodejs npm dpkg-dev python3 ca-certificates)
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # A node that is not Debian's (on PATH already, with its own npm) does as well.
  if command -v node >/dev/null && command -v npm >/dev/null; then
    local kept=()
    for p in "${missing[@]}"; do [ "$p" = nodejs ] || [ "$p" = npm ] || kept+=("$p"); done
    missing=("${kept[@]}")
  fi
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# apt with the project's own deb-src list, and lists and cache inside the build folder: the
# system's apt configuration is not touched.
apt_local() {
  mkdir -p "$deps/apt/parts" "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial"
  cp "$root/scripts/web/debian-src.sources" "$deps/apt/parts/"
  apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$deps/apt/parts" \
    -o Dir::State::Lists="$deps/apt/lists" -o Dir::Cache="$deps/apt/cache" \
    -o APT::Sandbox::User=root "$@"
}

# The upstream version of an installed Debian package ("1:1.2.13.dfsg-1" -> "1.2.13").
upstream_version() {
  dpkg-query -W -f='${Version}' "$1" | sed -e 's/^[0-9]*://' -e 's/-[^-]*$//' -e 's/[.+~]dfsg.*$//'
}

# Unpacks Debian's source of $1 whose upstream version is $2 into $deps/src; prints its folder.
fetch_source() {
  local package=$1 version=$2 dir
  dir=$(ls -d "$deps/src/$package-$version"*/ 2>/dev/null | head -n 1 || true)
  if [ -z "$dir" ]; then
    mkdir -p "$deps/src"
    [ -e "$deps/apt/lists/.updated" ] || { apt_local update >&2 && touch "$deps/apt/lists/.updated"; }
    (cd "$deps/src" && apt_local source "$package" >&2)
    dir=$(ls -d "$deps/src/$package-$version"*/ 2>/dev/null | head -n 1 || true)
  fi
  if [ -z "$dir" ]; then
    echo "web.sh: Debian's source of $package $version (the desktop build's version) is not to be had" >&2
    exit 1
  fi
  echo "${dir%/}"
}

# The libraries, each built once and kept under $prefix with a stamp naming its version. Each is
# the version the desktop build links, so that the browser plays the same tune and writes the
# same PNG bytes.
build_libraries() {
  mkdir -p "$prefix"
  local v src
  v=$(upstream_version zlib1g-dev)
  if [ ! -e "$prefix/.zlib-$v" ]; then
    src=$(fetch_source zlib "$v")
    (cd "$src" && emconfigure ./configure --static --prefix="$prefix" && emmake make -j"$jobs" libz.a && emmake make install) >"$deps/zlib.log" 2>&1 ||
      { tail -n 30 "$deps/zlib.log"; exit 1; }
    touch "$prefix/.zlib-$v"
  fi
  v=$(upstream_version libpng-dev)
  if [ ! -e "$prefix/.libpng-$v" ]; then
    src=$(fetch_source libpng1.6 "$v")
    (cd "$src" && emconfigure ./configure --disable-shared --enable-static --prefix="$prefix" \
        --disable-hardware-optimizations --disable-tools CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" &&
      emmake make -j"$jobs" libpng16.la &&
      emmake make install-libLTLIBRARIES install-pkgincludeHEADERS install-nodist_pkgincludeHEADERS) >"$deps/libpng.log" 2>&1 ||
      { tail -n 30 "$deps/libpng.log"; exit 1; }
    touch "$prefix/.libpng-$v"
  fi
  v=$(upstream_version libopenmpt-dev)
  if [ ! -e "$prefix/.libopenmpt-$v" ]; then
    src=$(fetch_source libopenmpt "$v")
    # Without exception catching: in a page every call inside a try block goes out to
    # JavaScript and back, which would cost the mixer dearly. A module that is merely not a
    # module is still refused without one; what is left (running out of memory) stops the page.
    (cd "$src" && emconfigure ./configure --prefix="$prefix" CXXFLAGS=-O2 CFLAGS=-O2 \
        --disable-shared --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
        --without-zlib --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile \
        --without-flac --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc &&
      emmake make -j"$jobs" && emmake make install) >"$deps/libopenmpt.log" 2>&1 ||
      { tail -n 30 "$deps/libopenmpt.log"; exit 1; }
    grep -q "^Version: $v" "$prefix/lib/pkgconfig/libopenmpt.pc" ||
      { echo "web.sh: the libopenmpt built is not version $v" >&2; exit 1; }
    touch "$prefix/.libopenmpt-$v"
  fi
}

build_game() {
  cmake -S "$root" -B "$web" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" \
    -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
    -DVEXALUNE_WEB_PREFIX="$prefix" -DVEXALUNE_TESTS=OFF -DVEXALUNE_BENCH=OFF >/dev/null
  cmake --build "$web"
}

build() {
  install_packages
  build_libraries
  build_game "$@"
  echo "web.sh: the page is in $web/site"
}

serve() {
  [ -e "$web/site/index.html" ] || { echo "web.sh: nothing built in $web/site (scripts/web.sh build)" >&2; exit 1; }
  echo "web.sh: serving the page: open http://localhost:$port/ (Ctrl+C stops). The command:"
  echo "  python3 -m http.server $port --bind 127.0.0.1 --directory $web/site"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$web/site"
}

browser_tests() {
  "$root/scripts/build.sh" "$@"
  (cd "$root/tests/web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
  VEXALUNE_SITE="$web/site" VEXALUNE_DESKTOP="${BUILD_DIR:-$root/build}" node --test "$root/tests/web/page_test.js"
}

command=${1:-all}
[ $# -eq 0 ] || shift
case "$command" in
  build) build "$@" ;;
  serve) serve ;;
  test) build "$@" && browser_tests "$@" ;;
  all) build "$@" && serve ;;
  *) echo "usage: scripts/web.sh [build|serve|test]" >&2; exit 2 ;;
esac
