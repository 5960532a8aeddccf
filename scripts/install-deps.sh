#!/usr/bin/env bash
# Installs the Debian packages the engine, its tools, tests and benchmarks need;
# with the argument "fuzz" also what `make fuzz` needs (clang and its fuzzer
# runtime, python3 for the seed script), with "deb" what `make deb` needs
# (dpkg-shlibdeps and file for the computed dependencies, lintian).
# Only missing packages are installed, and the package lists are refreshed only
# when something has to be installed, so a ready machine pays nothing.
set -euo pipefail

packages=(
  build-essential cmake pkgconf
  zlib1g-dev libdeflate-dev libfreetype-dev libfontconfig-dev fonts-wqy-microhei
  libsdl2-dev libsdl2-mixer-dev libvorbis-dev
  libfluidsynth-dev timgm6mb-soundfont
  libjpeg-dev libpng-dev libsquish-dev
  libzip-dev libpixman-1-dev
  libfuse3-dev fuse3
  libgtest-dev libgmock-dev libbenchmark-dev
)
if [ "${1:-}" = "fuzz" ]; then
  packages+=(clang libclang-rt-14-dev python3)
fi
if [ "${1:-}" = "deb" ]; then
  packages+=(dpkg-dev file lintian)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
