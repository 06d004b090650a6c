#!/usr/bin/env bash
# The analysis page's test: builds the page (scripts/build-page.sh) and runs
# tests/page/page_test.py in Debian's chromium, headless, against the
# command of the default build (build/default/bin/timing-adjust, built
# first). Options are passed on to build-page.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
program=build/default/bin/timing-adjust
if [ ! -x "$program" ]; then
    echo "test-page.sh: $program is not built; build the default preset first" >&2
    exit 1
fi
scripts/build-page.sh "$@"
work=$(mktemp -d "${TMPDIR:-/tmp}/page-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Debian's interpreter, where python3-websockets and python3-pil live.
/usr/bin/python3 tests/page/page_test.py build/wasm/page "$program" "$work"
