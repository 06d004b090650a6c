#!/usr/bin/env bash
# The project's main job: builds the command and runs its demonstration,
# which renders charts with a known misalignment and recovers it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
exec build/default/bin/timing-adjust demo "$@"
