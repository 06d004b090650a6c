#!/usr/bin/env bash
# The end-to-end sweep of the scan formats render writes (JPEG, gray PDF,
# bilevel PNG, TIFF and PDF), with many more draws than the test suite runs:
# each format on both papers, engine and DP, each draw's probe windows
# written, read back and analysed. Prints each sweep's accuracy line.
# Not part of the test run. Usage: scripts/format-sweep.sh [DRAWS] (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
draws=${1:-60}
cmake --build --preset default --target synth_e2e_tests
SYNTH_FORMAT_DRAWS=$draws build/default/tests/synth/synth_e2e_tests --gtest_filter='*FormatSweep*' |
  grep -E '^(engine|DP), |FAILED|Failure' || true
