#!/usr/bin/env bash
# Cross check: builds the library and the differential driver for 32-bit ARM,
# 64-bit ARM, big-endian 32-bit PowerPC and MIPS, and 32-bit x86, runs them
# (under qemu-user where the CPU differs) and requires their output to be
# byte-identical to the native x86-64 build's.
#
# As a negative control it also builds 32-bit x86 with x87 arithmetic (the SSE
# flags dropped) and requires that build to be caught: its output must differ.
#
#   scripts/cross-check.sh                      all targets plus the x87 control
#   scripts/cross-check.sh --targets x86-32-x87 a run that fails: the x87 build
#                                               differs from the native one
#   options: --targets "LIST"  (arm32 arm64 ppc32 mips32 x86-32 x86-32-x87)
#            --scale N         size of the record set (default 8)
#            --no-control      skip the x87 negative control
#            --no-install      do not install missing Debian packages
set -euo pipefail
cd "$(dirname "$0")/.."

targets="arm32 arm64 ppc32 mips32 x86-32"
scale=8
control=1
install=1
while [ $# -gt 0 ]; do
  case "$1" in
    --targets) targets="$2"; shift 2 ;;
    --scale) scale="$2"; shift 2 ;;
    --no-control) control=0; shift ;;
    --no-install) install=0; shift ;;
    *) echo "usage: $0 [--targets LIST] [--scale N] [--no-control] [--no-install]" >&2; exit 2 ;;
  esac
done

# Debian's cross compilers, the 32-bit x86 libraries and qemu-user are among
# the project's packages (gcc-multilib itself conflicts with the ARM cross
# compilers in Debian; the x86-32 toolchain file supplies the one header
# directory it would add).
if [ "$install" = 1 ]; then
  scripts/install-deps.sh
fi

out_dir=build/cross-check
mkdir -p "$out_dir"

runner_for() {
  case "$1" in
    arm32) echo "qemu-arm -L /usr/arm-linux-gnueabihf" ;;
    arm64) echo "qemu-aarch64 -L /usr/aarch64-linux-gnu" ;;
    ppc32) echo "qemu-ppc -L /usr/powerpc-linux-gnu" ;;
    mips32) echo "qemu-mips -L /usr/mips-linux-gnu" ;;
    x86-32|x86-32-x87) echo "cmake/toolchains/run-x86-32.sh" ;;
    *) echo "" ;;
  esac
}

build() {
  echo "== build $1"
  cmake --preset "$1" >"$out_dir/$1.configure.log" 2>&1 || { cat "$out_dir/$1.configure.log"; return 1; }
  cmake --build --preset "$1" >"$out_dir/$1.build.log" 2>&1 || { cat "$out_dir/$1.build.log"; return 1; }
}

# Runs the driver of a preset; its exit status is 1 when a hand-worked value differs.
run_driver() {
  local preset=$1 runner
  runner=$(runner_for "$preset")
  # shellcheck disable=SC2086
  $runner "build/$preset/tests/differential/utl_differential" --scale "$scale" >"$out_dir/$preset.txt"
}

build x86-64
run_driver x86-64 || { echo "native build fails its own checks"; grep FAILED "$out_dir/x86-64.txt"; exit 1; }
echo "native x86-64: $(wc -l <"$out_dir/x86-64.txt") lines, sha256 $(sha256sum <"$out_dir/x86-64.txt" | cut -c1-16)"

# Compares one target with the native output; returns 0 when byte-identical.
compare() {
  local preset=$1 status=0
  build "$preset"
  echo "== test $preset (documented values through the emulator)"
  ctest --preset "$preset" >"$out_dir/$preset.ctest.log" 2>&1 || { cat "$out_dir/$preset.ctest.log"; status=1; }
  run_driver "$preset" || status=1
  if cmp -s "$out_dir/x86-64.txt" "$out_dir/$preset.txt" && [ $status = 0 ]; then
    echo "$preset: identical to x86-64 ($(sha256sum <"$out_dir/$preset.txt" | cut -c1-16))"
    return 0
  fi
  echo "$preset: DIFFERS from x86-64: $(diff "$out_dir/x86-64.txt" "$out_dir/$preset.txt" | grep -c '^<' || true) lines"
  grep FAILED "$out_dir/$preset.txt" | head -10 || true
  diff "$out_dir/x86-64.txt" "$out_dir/$preset.txt" | head -12 || true
  return 1
}

failed=()
for t in $targets; do
  compare "$t" || failed+=("$t")
done

if [ "$control" = 1 ] && [[ " $targets " != *" x86-32-x87 "* ]]; then
  echo "== negative control: 32-bit x86 with x87 arithmetic must be caught"
  if compare x86-32-x87 >"$out_dir/x86-32-x87.control.log" 2>&1; then
    echo "x86-32-x87: NOT caught, the cross check has lost its power to see excess precision"
    failed+=("x87-control")
  else
    echo "x86-32-x87: caught as expected ($(grep -c FAILED "$out_dir/x86-32-x87.txt" || true) hand-worked values wrong)"
  fi
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "cross check FAILED: ${failed[*]}"
  exit 1
fi
echo "cross check passed: $targets byte-identical to x86-64"
