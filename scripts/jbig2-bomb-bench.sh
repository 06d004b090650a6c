#!/usr/bin/env bash
# Measures what hostile JBIG2 scans cost one analysis: wall time and peak
# resident size of `timing-adjust engine` on PDFs written by
# scripts/jbig2-bomb.py, a few KB each, whose regions pass the JBIG2
# decoder's limits (page-sized region, no generic region):
#
# - text: a Huffman-coded text region drawing one page-sized all-white
#   symbol N times, each instance a pass of jbig2dec over the region;
# - symbols: arithmetic-coded symbol dictionaries whose every pixel jbig2dec
#   decodes, K dictionaries of 2^30 pixels, each exporting nothing.
#
# - drawings: a small text-region page drawn N times as slices of one page,
#   decoded once for all its drawings.
#
# The goal: no input makes one analysis exceed 1 GB or 20 s of CPU; every
# decoding of an analysis draws on one budget of 20 s of CPU, the command's
# and its children's together ("cpu" below: user and system time of the
# command and the children it waited for). Not part of the test run. The
# max RSS is the largest one process reached: the command's, or a
# decoding's child.
#
#   scripts/jbig2-bomb-bench.sh [BUILD_DIR] [TIMEOUT_S]   (default build/release, 300 s)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
limit=${2:-300}
exe=$build/bin/timing-adjust
[ -x "$exe" ] || { echo "no $exe: build the release preset first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {
  local name=$1
  shift
  python3 scripts/jbig2-bomb.py "$@" "$work/$name.pdf"
  echo "== $name: $* ($(stat -c %s "$work/$name.pdf") bytes)"
  local status=0
  # time waits for timeout, which waits for the command: the resident size
  # is the command's.
  /usr/bin/time -v -o "$work/time.txt" timeout "$limit" "$exe" engine "$work/$name.pdf" \
    >/dev/null 2>"$work/stderr.txt" || status=$?
  [ "$status" -eq 124 ] && echo "   stopped after $limit s"
  echo "   exit status $status"
  echo "   stderr: $(head -n 1 "$work/stderr.txt") ($(wc -l <"$work/stderr.txt") lines)"
  if [ -s "$work/time.txt" ]; then
    sed -n -e 's/^\s*Elapsed (wall clock) time (h:mm:ss or m:ss): /   wall /p' \
      -e 's/^\s*Maximum resident set size (kbytes): \(.*\)/   max RSS \1 KiB/p' "$work/time.txt"
    awk -F': ' '/User time|System time/ { cpu += $2 } END { printf "   cpu %.1f s\n", cpu }' "$work/time.txt"
  fi
}

for n in 2000 6000 20000 100000; do
  run "text-$n" text --instances "$n"
done
for k in 1 4 8; do
  run "symbols-$k" symbols --dictionaries "$k" --symbol-pixels $((1 << 30))
done
for n in 1 20; do
  run "drawings-$n" text --instances 300 --width 1200 --height 1200 --drawings "$n"
done
