#!/usr/bin/env bash
# The project's main job: builds the command and runs its demonstration,
# which renders charts with a known misalignment and recovers it.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only the packages the build needs; the tests' come with scripts/test.sh.
scripts/install-deps.sh --main
# Only what the demonstration runs: the command, the modules it loads and
# the library, with no tests, fuzzers or benchmarks; one build job per core.
# The build folder is the one scripts/test.sh builds in, which turns the
# tests on again.
cmake --preset default -DUTL_BUILD_TESTS=OFF
cmake --build --preset default --target timing-adjust --parallel "$(nproc)"
exec build/default/bin/timing-adjust demo "$@"
