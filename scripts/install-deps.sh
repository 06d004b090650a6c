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
  libsane-dev libsane1
  clang libclang-rt-14-dev valgrind clang-tidy cppcheck
  g++-arm-linux-gnueabihf g++-aarch64-linux-gnu
  g++-powerpc-linux-gnu g++-mips-linux-gnu
  lib32stdc++-12-dev lib32gcc-12-dev libc6-dev-i386 qemu-user
  # the analysis page: its build (node-acorn for emscripten's optimiser) and its browser test
  emscripten node-acorn chromium python3-websockets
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
