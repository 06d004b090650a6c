#!/usr/bin/env bash
# Peak memory of `timing-adjust engine` on a 1200-dpi scan of an 11 x 17 in
# chart on a bed, in each format a scanner sends (PNG, JPEG, TIFF, PDF): the
# analysis alone (--json), the text report with its failure hints (the
# sheet fed the wrong way, so that the analysis fails and the hints look at
# the scan), the overlay and the PDF report, each against the analysis
# alone. Peak resident size from /usr/bin/time. Not part of the test run.
#
# Usage: scripts/memory-bench.sh [BUILD_DIR]   (default build/release, built
# first with cmake --build when it is a preset's folder)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [ -z "${1:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target timing-adjust timing-adjust-overlay >/dev/null
fi
program=$build/bin/timing-adjust
[ -x "$program" ] || { echo "no $program: build it first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (the time package)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/memory-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Peak RSS in MiB of one run, and its exit status.
peak() {
  local status=0
  /usr/bin/time -f '%M' -o "$work/time" "$program" "$@" >/dev/null 2>"$work/err" || status=$?
  printf '%.1f MiB (exit %d)' "$(echo "$(tail -1 "$work/time") / 1024" | bc -l)" "$status"
}

render() {  # FORMAT NAME EXTRA...
  local format=$1 name=$2
  shift 2
  "$program" render engine -o "$work/$name" --format "$format" --paper 11x17 --bed 10 --background 40 --dpi 1200 \
    --tilt-deg 1.5 "$@" >/dev/null
}

printf '| Format | File | Analysis alone (--json) | Text report, failed (hints) | --overlay | --report |\n'
printf '|---|---|---|---|---|---|\n'
for format in png jpeg tiff pdf; do
  ext=$format
  [ "$format" = jpeg ] && ext=jpg
  [ "$format" = tiff ] && ext=tif
  render "$format" "bed.$ext"
  render "$format" "turned.$ext" --rotate 180
  size=$(du -k "$work/bed.$ext" | cut -f1)
  alone=$(peak engine "$work/bed.$ext" --json)
  hints=$(peak engine "$work/turned.$ext")
  overlay=$(peak engine "$work/bed.$ext" --json --overlay "$work/overlay.png")
  report=$(peak engine "$work/bed.$ext" --json --report "$work/report.pdf")
  printf '| %s | %s KiB | %s | %s | %s | %s |\n' "$format" "$size" "$alone" "$hints" "$overlay" "$report"
done
