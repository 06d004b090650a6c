#!/usr/bin/env bash
# Builds everything and runs every test: the default build, the whole suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer, a short fuzzing
# run of every fuzz target, and the cross check of the library's results on
# 32-bit ARM, 64-bit ARM and 32-bit x86 against the native build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# One build job and one test per core.
jobs=$(nproc)
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

cmake --preset default
cmake --build --preset default
ctest --preset default --parallel "$jobs"

cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize --parallel "$jobs"

scripts/fuzz.sh --time "${UTL_FUZZ_SMOKE_SECONDS:-20}"
scripts/cross-check.sh --no-install
