#!/usr/bin/env bash
# Runs the whole test suite under valgrind memcheck (build of the valgrind
# preset). Any memcheck error or definite leak makes its test fail; the logs
# are in build/valgrind/Testing/Temporary/MemoryChecker.*.log.
# Extra arguments go to ctest (for example -R library to select tests).
# A JBIG2 decoding runs in a child process: memcheck's report on it is in the
# same log, but its exit status is not its test's. One test stops such
# children at their CPU limit on purpose; what they held then shows as lost.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset valgrind
cmake --build --preset valgrind
# No CTest dashboard configuration is needed: ctest warns that it has none.
# The Python module's tests are left out: memcheck would run the interpreter
# itself, far past the timeout, and the module's code runs under the
# sanitizers in scripts/test.sh.
ctest --test-dir build/valgrind -T memcheck -j 2 --output-on-failure --timeout 900 -E '^python_module[.]' \
  --overwrite MemoryCheckCommand="$(command -v valgrind)" \
  --overwrite "MemoryCheckCommandOptions=--tool=memcheck --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite --track-origins=yes --num-callers=30" \
  "$@"
