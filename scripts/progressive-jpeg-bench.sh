#!/usr/bin/env bash
# Measures what a progressive JPEG of many scans costs one analysis: wall
# time and peak resident size of `timing-adjust engine` on a gray JPEG of
# 16200 x 16200 pixels in 99 scans (about 600 KB), and on one of 20000 x
# 20000, whose coefficients (800 MB) are just inside the JPEG decoder's
# memory limit. The goal: no input makes one analysis exceed 1 GB or 20 s. Not part of the test run (cjpeg alone needs minutes and 1 GB).
#
#   scripts/progressive-jpeg-bench.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
exe=$build/bin/timing-adjust
[ -x "$exe" ] || { echo "no $exe: build the release preset first" >&2; exit 1; }
command -v cjpeg >/dev/null || { echo "cjpeg is missing (libjpeg-turbo-progs)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# DC, then each AC coefficient in a scan of its own, the first 35 in two
# passes of successive approximation: 1 + 63 + 35 = 99 scans.
{
  echo "0: 0-0, 0, 0;"
  for k in $(seq 1 63); do
    if [ "$k" -le 35 ]; then echo "0: $k-$k, 0, 1;"; else echo "0: $k-$k, 0, 0;"; fi
  done
  for k in $(seq 1 35); do echo "0: $k-$k, 1, 0;"; done
} >"$work/scans.txt"

# A gray picture of broad bands, written a row at a time into cjpeg.
gray_pgm() {
  python3 -c '
import sys
n = int(sys.argv[1])
out = sys.stdout.buffer
out.write(b"P5\n%d %d\n255\n" % (n, n))
rows = [bytes((40 + 60 * ((x // 1000 + k) % 3)) for x in range(n)) for k in range(3)]
for y in range(n):
    out.write(rows[(y // 1000) % 3])
' "$1"
}

for size in 16200 20000; do
  jpeg="$work/progressive-$size.jpg"
  gray_pgm "$size" | cjpeg -grayscale -quality 75 -scans "$work/scans.txt" -outfile "$jpeg"
  echo "== $size x $size, 99 scans, $(stat -c %s "$jpeg") bytes"
  /usr/bin/time -f "wall %e s, peak resident %M KiB" "$exe" engine "$jpeg" --assume-600dpi >/dev/null || true
done
