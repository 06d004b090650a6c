#!/usr/bin/env bash
# The project's main job: builds the command and runs its demonstration,
# which renders charts with a known misalignment and recovers it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Only what the demonstration runs: the command, the modules it loads and
# the library, with no tests, fuzzers or benchmarks; one build job per core.
cmake --preset default
cmake --build --preset default --target timing-adjust --parallel "$(nproc)"
exec build/default/bin/timing-adjust demo "$@"
