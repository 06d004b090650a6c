#!/usr/bin/env bash
# Runs a 32-bit x86 program: natively where the kernel can, under qemu-i386
# where it cannot (a kernel without IA-32 emulation refuses the exec).
set -euo pipefail
if [ -z "${UTL_X86_32_RUNNER:-}" ]; then
  UTL_X86_32_RUNNER=qemu-i386
  # The 32-bit dynamic loader is itself a 32-bit program: if it starts, so will ours.
  if /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
    UTL_X86_32_RUNNER=native
  fi
fi
if [ "$UTL_X86_32_RUNNER" = native ]; then
  exec "$@"
fi
exec qemu-i386 "$@"
