#!/usr/bin/env bash
# The game on a web page: installs what the web build needs (Debian's emscripten, chromium,
# node), compiles libopenmpt, libpng, giflib and zlib to WebAssembly from Debian's source packages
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
# One line per step; what the tools say is kept in build-web/logs/ and build-web/deps/logs/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
web=${WEB_BUILD_DIR:-$root/build-web}
deps=$web/deps
prefix=$deps/prefix
logs=$web/logs
port=${PORT:-8000}
jobs=$(nproc)
. "$root/scripts/steps.sh"
steps_begin web.sh

# Debian's node is what emscripten 3.1.6 was made for; a newer node needs its fetch turned off,
# and emscripten's acorn comes from Debian's own node modules.
export NODE_OPTIONS=--no-experimental-fetch
export NODE_PATH=/usr/share/nodejs

install_packages() {
  LOG_DIR=$logs "$root/scripts/install-deps.sh"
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
  [ "$(id -u)" -eq 0 ] || { sudo="sudo"; sudo -v; }
  export DEBIAN_FRONTEND=noninteractive
  STEP_PROGRESS=step_apt step "reading Debian's package lists" "$logs/apt-update.log" $sudo apt-get update -q
  STEP_PROGRESS=step_apt step "installing ${missing[*]}" "$logs/apt-install.log" \
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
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

# Unpacks Debian's source of $1 whose upstream version is $2 into $deps/src; sets src to its
# folder. What apt and dpkg-source say (the patches applied, Debian's advice on where the
# packaging is kept) goes to the package's log.
fetch_source() {
  local package=$1 version=$2 dir
  dir=$(ls -d "$deps/src/$package-$version"*/ 2>/dev/null | head -n 1 || true)
  if [ -z "$dir" ]; then
    mkdir -p "$deps/src"
    if [ ! -e "$deps/apt/lists/.updated" ]; then
      STEP_PROGRESS=step_apt step "reading Debian's source lists" "$deps/logs/apt-update.log" apt_local update
      touch "$deps/apt/lists/.updated"
    fi
    STEP_PROGRESS=step_apt step "fetching Debian's source of $package $version" "$deps/logs/$package-source.log" \
      source_into "$deps/src" "$package"
    dir=$(ls -d "$deps/src/$package-$version"*/ 2>/dev/null | head -n 1 || true)
  fi
  if [ -z "$dir" ]; then
    echo "web.sh: Debian's source of $package $version (the desktop build's version) is not to be had" >&2
    exit 1
  fi
  src=${dir%/}
}

source_into() (cd "$1" && apt_local source "$2")

# Each library's build, in its source folder ($src).
make_zlib() (cd "$src" && emconfigure ./configure --static --prefix="$prefix" && emmake make -j"$jobs" libz.a && emmake make install)

make_libpng() (
  cd "$src" && emconfigure ./configure --disable-shared --enable-static --prefix="$prefix" \
      --disable-hardware-optimizations --disable-tools CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" &&
    emmake make -j"$jobs" libpng16.la &&
    emmake make install-libLTLIBRARIES install-pkgincludeHEADERS install-nodist_pkgincludeHEADERS
)

# giflib's own makefile, its library and header only: the page's GIF clips (export/gif_clip.h)
# are encoded by the same giflib as the desktop's, so the same frames give the same bytes.
make_giflib() (
  cd "$src" && emmake make -j"$jobs" CC=emcc AR=emar OFLAGS=-O2 libgif.a &&
    mkdir -p "$prefix/lib" "$prefix/include" && cp libgif.a "$prefix/lib/" && cp gif_lib.h "$prefix/include/"
)

# Without exception catching: in a page every call inside a try block goes out to JavaScript
# and back, which would cost the mixer dearly. A module that is merely not a module is still
# refused without one; what is left (running out of memory) stops the page.
make_libopenmpt() (
  cd "$src" && emconfigure ./configure --prefix="$prefix" CXXFLAGS=-O2 CFLAGS=-O2 \
      --disable-shared --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
      --without-zlib --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile \
      --without-flac --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc &&
    emmake make -j"$jobs" && emmake make install
)

# Compiles one library to WebAssembly once, from Debian's source of the installed version.
build_library() {
  local name=$1 package=$2 source=$3 v
  v=$(upstream_version "$package")
  [ -e "$prefix/.$name-$v" ] && return 0
  fetch_source "$source" "$v"
  STEP_PROGRESS=step_compiled step "compiling $name $v to WebAssembly" "$deps/$name.log" "make_$name"
  touch "$prefix/.$name-$v"
}

# The libraries, each built once and kept under $prefix with a stamp naming its version. Each is
# the version the desktop build links, so that the browser plays the same tune and writes the
# same PNG bytes.
build_libraries() {
  mkdir -p "$prefix"
  build_library zlib zlib1g-dev zlib
  build_library libpng libpng-dev libpng1.6
  build_library giflib libgif-dev giflib
  local v
  v=$(upstream_version libopenmpt-dev)
  [ -e "$prefix/.libopenmpt-$v" ] && return 0
  build_library libopenmpt libopenmpt-dev libopenmpt
  grep -q "^Version: $v" "$prefix/lib/pkgconfig/libopenmpt.pc" ||
    { rm -f "$prefix/.libopenmpt-$v"; echo "web.sh: the libopenmpt built is not version $v" >&2; exit 1; }
}

build_game() {
  step "configuring ${web#"$root"/} (CMake, emscripten)" "$logs/configure.log" \
    cmake -S "$root" -B "$web" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" \
    -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
    -DVEXALUNE_WEB_PREFIX="$prefix" -DVEXALUNE_TESTS=OFF -DVEXALUNE_BENCH=OFF
  step "building the page" "$logs/build.log" cmake --build "$web"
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

# How far node's test runner has got: the tests done, and the latest.
step_tap() {
  local n last
  n=$(grep -cE '^(not )?ok [0-9]+' "$1" 2>/dev/null || true)
  last=$(grep -E '^(not )?ok [0-9]+' "$1" 2>/dev/null | tail -n 1 | sed -E 's/^(not )?ok [0-9]+ - //' | cut -c 1-60 || true)
  [ "${n:-0}" -gt 0 ] && echo "$n done, the last: $last"
  return 0
}

npm_modules() (cd "$root/tests/web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)

# A TAP log's closing count of "pass" or "fail", 0 when it has none.
tap_count() { grep -oE "^# $1 [0-9]+" "$2" 2>/dev/null | grep -oE '[0-9]+$' || echo 0; }

# Each failed test of a TAP log in full, its name, error and stack (the last lines of the log
# show only the tests after it).
tap_show_failed() { awk '/^not ok [0-9]+/ { on = 1; n = 0 } on && n++ < 60 { print "  " $0 } on && /^  \.\.\.$/ { on = 0 }' "$1"; }

# The names of a TAP log's failed tests, one a line.
tap_failed() { grep -E '^not ok [0-9]+ - ' "$1" | sed -E 's/^not ok [0-9]+ - //; s/ # (SKIP|TODO).*$//'; }

# node's test runner on the page's tests, against the built site and the desktop build, with
# ARGS before the file: a step labelled LABEL, its output in LOG.
page_tests() {
  local label=$1 log=$2
  shift 2
  VEXALUNE_SITE="$web/site" VEXALUNE_DESKTOP="${BUILD_DIR:-$root/build}" STEP_PROGRESS=step_tap \
    step "$label" "$log" node --test "$@" "$root/tests/web/page_test.js"
}

browser_tests() {
  "$root/scripts/build.sh" "$@"
  step "installing the browser tests' node modules (npm ci)" "$logs/npm.log" npm_modules
  local log=$logs/browser-tests.log again=$logs/browser-tests-again.log status=0
  local summary=$logs/browser-tests.summary
  rm -f "$again" "$summary"
  page_tests "running the browser tests" "$log" || status=$?
  local passed failed
  passed=$(tap_count pass "$log")
  failed=$(tap_count fail "$log")
  [ "$status" -eq 0 ] || [ "$failed" -eq 0 ] || tap_show_failed "$log"
  if [ "$status" -ne 0 ] && [ "$failed" -gt 0 ] && [ "$failed" -le 3 ]; then
    # The browser plays in real time, beside whatever else the machine is running: a test
    # that failed (one of at most three: more is a broken build) runs once more, on its own,
    # and counts as passed only if it then passes. Both runs stay in the logs, and the closing
    # line names it.
    local names pattern
    names=$(tap_failed "$log")
    pattern=$(printf '%s\n' "$names" | sed -E 's/[][\\.*^$(){}?+|/]/\\&/g; s/^/^/; s/$/$/' | paste -sd '|')
    if page_tests "running the failed browser tests again" "$again" --test-name-pattern="$pattern" &&
      [ "$(tap_count pass "$again")" -eq "$failed" ]; then
      status=0
      passed=$((passed + failed))
      local why="$failed only when run again: $(printf '%s' "$names" | paste -sd ';' | cut -c 1-200)"
      echo "$passed browser tests passed ($why)" > "$summary"
      echo "browser tests: $passed passed ($why)"
      return 0
    fi
    # (A second run that failed before any test keeps the first run's count.)
    [ "$(tap_count fail "$again")" -eq 0 ] || failed=$(tap_count fail "$again")
    passed=$((passed + $(tap_count pass "$again")))
    tap_show_failed "$again"
  fi
  # The runner's closing count, as a plain line: "10 passed, 0 failed".
  if [ "$status" -eq 0 ]; then echo "$passed browser tests passed" > "$summary"; else echo "$failed browser tests failed" > "$summary"; fi
  echo "browser tests: $passed passed, $failed failed"
  return "$status"
}

command=${1:-all}
[ $# -eq 0 ] || shift
case "$command" in
  build) build "$@" ;;
  serve) serve ;;
  test) build "$@"; browser_tests "$@" ;;
  all) build "$@"; serve ;;
  *) echo "usage: scripts/web.sh [build|serve|test]" >&2; exit 2 ;;
esac
