#!/usr/bin/env bash
# Builds everything and runs every test: the default build, the whole suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer, a short fuzzing
# run of every fuzz target, and the cross check of the library's results on
# 32-bit ARM, 64-bit ARM and 32-bit x86 against the native build, and the
# analysis page in a headless browser against the command.
#
# Every stage runs, whatever an earlier one gave (a stage that needs an
# earlier one's build says so when that build failed), and a table of the
# stages, each passed or failed with its time, ends the run. The exit status
# is 0 only when every stage passed.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || { echo "test.sh: installing the packages failed" >&2; exit 1; }

# One build job and one test per core.
jobs=$(nproc)
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

names=()
results=()
failed=0

# stage NAME COMMAND...: runs the command, remembering how it ended.
stage() {
    local name=$1
    shift
    echo "=== test.sh: $name" >&2
    local start=$SECONDS
    "$@"
    local status=$?
    local took=$((SECONDS - start))
    names+=("$name")
    if [ "$status" -eq 0 ]; then
        results+=("passed  $(printf '%5d' "$took") s")
    else
        results+=("FAILED  $(printf '%5d' "$took") s  (exit status $status)")
        failed=1
    fi
    return "$status"
}

# skipped NAME WHY: a stage that cannot run because one before it failed.
skipped() {
    names+=("$1")
    results+=("FAILED      -    ($2)")
    failed=1
}

default_built=0
stage "default: configure and build" bash -c 'cmake --preset default -DUTL_BUILD_TESTS=ON && cmake --build --preset default' &&
    default_built=1
if [ "$default_built" -eq 1 ]; then
    stage "default: tests" ctest --preset default --parallel "$jobs"
else
    skipped "default: tests" "the default build failed"
fi

sanitize_built=0
stage "sanitize: configure and build" bash -c 'cmake --preset sanitize -DUTL_BUILD_TESTS=ON && cmake --build --preset sanitize' &&
    sanitize_built=1
if [ "$sanitize_built" -eq 1 ]; then
    stage "sanitize: tests" ctest --preset sanitize --parallel "$jobs"
else
    skipped "sanitize: tests" "the sanitize build failed"
fi

stage "fuzzing smoke run" scripts/fuzz.sh --time "${UTL_FUZZ_SMOKE_SECONDS:-20}"
stage "cross check" scripts/cross-check.sh --no-install
if [ "$default_built" -eq 1 ]; then
    stage "web page" scripts/test-page.sh
else
    skipped "web page" "the default build failed"
fi

echo
echo "test.sh: stages"
for i in "${!names[@]}"; do
    printf '  %-32s %s\n' "${names[$i]}" "${results[$i]}"
done
if [ "$failed" -ne 0 ]; then
    echo "test.sh: some stages failed" >&2
    exit 1
fi
echo "test.sh: every stage passed"
