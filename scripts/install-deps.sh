#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# With --main, only what building the command, its modules, the library and
# the Python module needs (what scripts/run-main.sh builds); without, the
# tests' packages too (compilers for the cross check, sanitizers, tools that
# check our files, the Python tests' packages).
set -euo pipefail

main_packages=(
  g++ cmake ninja-build pkg-config make
  libpng-dev libtiff-dev zlib1g-dev libcairo2-dev
  libjpeg-dev libqpdf-dev libjbig2dec0-dev
  libcli11-dev nlohmann-json3-dev
  pybind11-dev python3-dev python3-numpy help2man
  libsane-dev libsane1
  # the charts' and reports' text
  fonts-dejavu-core
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg-turbo-progs libtiff-tools img2pdf ghostscript qpdf
  poppler-utils
  python3-pytest python3-jsonschema
  # the Python module's tests: PNG files by another writer, its type stub, the Dask example
  python3-pil python3-mypy python3-dask python3-distributed
  man-db groff-base
  # the Python module's tests of locale-independent reports (de_DE.UTF-8, generated below)
  locales
  clang libclang-rt-14-dev valgrind clang-tidy cppcheck
  g++-arm-linux-gnueabihf g++-aarch64-linux-gnu
  g++-powerpc-linux-gnu g++-mips-linux-gnu
  lib32stdc++-12-dev lib32gcc-12-dev libc6-dev-i386 qemu-user
  # the analysis page: its build (node-acorn for emscripten's optimiser) and its browser test
  emscripten node-acorn chromium python3-websockets
)

packages=("${main_packages[@]}")
case "${1:-}" in
  --main) ;;
  "") packages+=("${test_packages[@]}") ;;
  *) echo "usage: $0 [--main]" >&2; exit 2 ;;
esac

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
