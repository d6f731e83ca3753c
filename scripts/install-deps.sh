#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and the machine lacks;
# `install-deps.sh fuzz` adds what only the fuzz targets need (clang and its libFuzzer
# runtime). Package names are those of every current Debian release (no versioned
# names). Does nothing (and quickly) when everything is present. Root runs apt-get
# directly; anyone else goes through sudo.
set -euo pipefail

packages=(
  cmake g++ make libgtest-dev
  g++-mingw-w64-i686 wine wine32 fonts-wine xvfb x11-utils imagemagick
  zip unzip 7zip libarchive-tools python3 time
  zlib1g-dev libdeflate-dev libzopfli-dev libz-mingw-w64-dev pkgconf
  libcli11-dev nlohmann-json3-dev
  help2man man-db
  osslsigncode openssl
)
if [ "${1:-}" = fuzz ]; then packages+=(clang libclang-rt-dev); fi

# sudo clears the environment: the frontend setting goes through env, so
# that debconf asks nothing and warns of no missing terminal.
if [ "$(id -u)" = 0 ]; then as_root=(env); else as_root=(sudo env); fi
as_root+=(DEBIAN_FRONTEND=noninteractive)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
# wine32 is an i386 package: the architecture has to be known before the lists are read.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${as_root[@]}" dpkg --add-architecture i386
fi
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
