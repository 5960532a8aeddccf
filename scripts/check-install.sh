#!/usr/bin/env bash
# Checks an installed engine the way a host developer meets it.
#
#   scripts/check-install.sh stage [BUILD]
#       installs BUILD (default build/release, an optimised build without
#       sanitizers) with DESTDIR into BUILD/stage, checks the tree, builds
#       examples/host against it with CMake and with pkg-config, runs both,
#       then uninstalls from the manifest and checks nothing is left.
#   scripts/check-install.sh debs DEB...
#       installs the Debian packages into this machine with apt-get (as root),
#       does the same checks against /usr, then removes the packages.
#
# Checks of the tree: the library's SONAME and $ORIGIN run paths, no
# installed file naming the build folder, every tool answering --version
# from where it lies, engine-demo finding the installed engine.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

fail() {
  echo "check-install: $*" >&2
  exit 1
}

version=$(sed -n 's/^#define ENGINE_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' include/engine/Version.h | paste -sd.)
major=${version%%.*}

# check_files SOURCE PREFIX FILE...: the installed files themselves; none may
# name the source folder (the build folders lie below it).
check_files() {
  local build=$1 prefix=$2
  shift 2
  local libdir
  libdir=$(library_folder "$@")
  [ "$libdir" != . ] || fail "libEngine.so.$major is not installed"
  for wanted in "$libdir/libEngine.so.$version" "$libdir/libEnginePlatform.so.$version" \
                "$prefix/include/engine/Version.h" "$prefix/include/engine-platform/platform/win/Window.h" \
                "$libdir/pkgconfig/engine.pc" "$libdir/cmake/Engine/EngineConfig.cmake" \
                "$libdir/cmake/Engine/EngineConfigVersion.cmake" "$prefix/share/doc/engine/host-guide.md" \
                "$prefix/share/doc/engine/README.md"; do
    [ -e "$wanted" ] || fail "$wanted is missing"
  done
  for lib in libEngine libEnginePlatform; do
    readelf -d "$libdir/$lib.so.$major" | grep -q "(SONAME).*\[$lib.so.$major\]" || fail "$lib: wrong SONAME"
  done
  local file
  for file in "$@"; do
    [ -f "$file" ] && [ ! -L "$file" ] || continue
    if readelf -h "$file" >/dev/null 2>&1; then
      local paths
      paths=$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
      [ -z "$paths" ] || [[ "$paths" == '$ORIGIN'* ]] || fail "$file: run path $paths"
    fi
    if grep -q -F "$build" "$file"; then fail "$file names the build or source folder $build"; fi
  done
  for tool in qar textool fonttool clientcheck engine-demo; do
    [ -e "$prefix/share/man/man1/$tool.1.gz" ] || fail "no manual page for $tool"
    local said
    said=$(env -u LD_LIBRARY_PATH "$prefix/bin/$tool" --version) || fail "$tool --version failed"
    [ "$said" = "$tool $version" ] || fail "$tool --version said '$said'"
  done
  echo "check-install: $# files under $prefix: SONAME, run paths, versions and manual pages as they should be"
}

# check_demo PREFIX WORK: the installed demo loads the installed engine.
check_demo() {
  local prefix=$1 work=$2
  env -u LD_LIBRARY_PATH SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    "$prefix/bin/engine-demo" --client "$work/demo-client" --out "$work/demo-out" --frames 1 >"$work/demo.log" 2>&1 ||
    { cat "$work/demo.log"; fail "the installed engine-demo failed"; }
  grep -q "loaded .*libEngine.so.$major" "$work/demo.log" || fail "engine-demo did not say which engine it loaded"
  grep "loaded" "$work/demo.log"
}

# check_example PREFIX LIBDIR WORK [LOCAL]: examples/host copied out of the
# tree, built with CMake and with its Makefile (pkg-config), each run
# headless. LOCAL: the prefix is not one the compiler and loader search.
check_example() {
  local prefix=$1 libdir=$2 work=$3 local_prefix=${4:-}
  local pkg_env=() run_env=()
  if [ -n "$local_prefix" ]; then
    pkg_env=(PKG_CONFIG_PATH="$libdir/pkgconfig")
    run_env=(LD_LIBRARY_PATH="$libdir")
  fi
  rm -rf "$work/cmake-host" "$work/make-host"
  cp -r examples/host "$work/cmake-host"
  cp -r examples/host "$work/make-host"
  cmake -S "$work/cmake-host" -B "$work/cmake-host/build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake-host.log" ||
    { cat "$work/cmake-host.log"; fail "the example does not configure against $prefix"; }
  cmake --build "$work/cmake-host/build" >>"$work/cmake-host.log" ||
    { cat "$work/cmake-host.log"; fail "the example does not build with CMake"; }
  "$work/cmake-host/build/engine-host" "$work/cmake-run" || fail "the example built with CMake failed"
  env "${pkg_env[@]}" make -C "$work/make-host" >"$work/make-host.log" ||
    { cat "$work/make-host.log"; fail "the example does not build with pkg-config"; }
  env "${run_env[@]}" "$work/make-host/engine-host" "$work/make-run" || fail "the example built with pkg-config failed"
}

# The folder holding libEngine.so.MAJOR among the files given.
library_folder() {
  dirname "$(printf '%s\n' "$@" | grep -m1 "/libEngine.so.$major\$")"
}

stage() {
  local build
  build=$(cd "${1:-build/release}" && pwd)
  local prefix
  prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
  local destdir=$build/stage work=$build/install-check
  rm -rf "$destdir" "$work"
  mkdir -p "$work"
  DESTDIR=$destdir cmake --install "$build" >"$work/install.log"
  local root=$destdir$prefix
  mapfile -t files < <(find "$destdir" -type f -o -type l)
  check_files "$source_dir" "$root" "${files[@]}"
  check_demo "$root" "$work"
  check_example "$root" "$(library_folder "${files[@]}")" "$work" local
  DESTDIR=$destdir cmake --build "$build" --target uninstall >"$work/uninstall.log"
  left=$(find "$destdir" -type f -o -type l)
  [ -z "$left" ] || fail "left after uninstall: $left"
  echo "check-install: staged install, example host (CMake and pkg-config) and uninstall passed"
}

debs() {
  [ $# -gt 0 ] || fail "no packages given"
  local names=() deb
  for deb in "$@"; do names+=("$(dpkg-deb -f "$deb" Package)"); done
  local work
  work=$(mktemp -d)
  export DEBIAN_FRONTEND=noninteractive
  local paths=()
  for deb in "$@"; do paths+=("$(realpath "$deb")"); done
  apt-get install -y -qq "${paths[@]}" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "the packages do not install"; }
  mapfile -t files < <(dpkg -L "${names[@]}" | while read -r f; do [ -f "$f" ] && echo "$f"; done)
  local status=0
  ( check_files "$source_dir" /usr "${files[@]}" && check_demo /usr "$work" &&
    check_example /usr "$(library_folder "${files[@]}")" "$work" ) || status=1
  apt-get remove --purge -y -qq "${names[@]}" >/dev/null
  rm -rf "$work"
  [ $status -eq 0 ] || fail "the installed packages failed their checks"
  echo "check-install: packages ${names[*]} installed, example host (CMake and pkg-config) passed, removed"
}

case "${1:-}" in
  stage) shift; stage "$@" ;;
  debs) shift; debs "$@" ;;
  *) echo "usage: scripts/check-install.sh stage [BUILD] | debs DEB..." >&2; exit 2 ;;
esac
