#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config make
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libtiff-dev zlib1g-dev libcairo2-dev
  libjpeg-dev libqpdf-dev libjbig2dec0-dev
  libjpeg-turbo-progs libtiff-tools img2pdf ghostscript qpdf
  libcli11-dev nlohmann-json3-dev
  poppler-utils
  pybind11-dev python3-dev python3-numpy python3-pytest python3-jsonschema help2man
  # the Python module's tests: PNG files by another writer, its type stub, the Dask example
  python3-pil python3-mypy python3-dask python3-distributed
  man-db groff-base
  # the Python module's tests of locale-independent reports (de_DE.UTF-8, generated below)
  locales
  libsane-dev libsane1
  clang libclang-rt-14-dev valgrind clang-tidy cppcheck
  g++-arm-linux-gnueabihf g++-aarch64-linux-gnu
  g++-powerpc-linux-gnu g++-mips-linux-gnu
  lib32stdc++-12-dev lib32gcc-12-dev libc6-dev-i386 qemu-user
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Reports print numbers with a decimal point whatever the process's locale:
# the Python module's tests check it under a locale with a decimal comma.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "Generating the locale de_DE.UTF-8"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
