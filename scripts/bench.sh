#!/usr/bin/env bash
# Runs the benchmark suite on the Release build and prints one table:
#  - the library's operations against a scanner that answers at once
#    (Google Benchmark time, callgrind instruction counts),
#  - the host side in one process (loading each scan format, the PNG decode
#    floor, the edge finder per window, rendering the chart),
#  - the whole `timing-adjust engine` process on each scan format, and with
#    the PDF report of the A3 PGM (hyperfine
#    wall time, callgrind instruction counts, peak resident size from
#    /usr/bin/time), against the floor processes that only decode the PNG
#    and the JPEG; and an A3 PNG on a bed (the sheet found) against the decode
#    of the same file.
# Not part of the test run. Options: --quick (fewer runs, for trying it out).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# Runs per process: the decoding ones take a second each, the rest a few
# milliseconds, where more runs find a fastest run less disturbed by load.
runs_slow=10
runs_fast=40
reps=5
if [ "${1:-}" = "--quick" ]; then
  runs_slow=3
  runs_fast=5
  reps=1
fi

# Tools of the measurement itself, installed only when missing.
tools=(valgrind time hyperfine python3)
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

echo "== Configuring and building the release preset"
cmake --preset release >/dev/null
build=$root/build/release
targets=(utl_bench_library utl_bench_instructions utl_bench_png_floor utl_bench_jpeg_floor)
host_ready=0
if grep -q '^build bench/utl_bench_host:' "$build/build.ninja" 2>/dev/null; then
  host_ready=1
  targets+=(utl_bench_host utl_bench_make_scans utl_bench_rss_split utl_bench_render_stages)
fi
cli_ready=0
if grep -q '^build timing-adjust:' "$build/build.ninja" 2>/dev/null; then
  cli_ready=1
  targets+=(timing-adjust)
fi
cmake --build --preset release --target "${targets[@]}"

bench=$build/bench
out=$build/bench-results
scans=$build/bench-scans
mkdir -p "$out" "$scans"
rm -f "$out"/*.json "$out"/*.txt
cat /proc/loadavg >"$out/loadavg.txt"

echo "== Library: Google Benchmark"
"$bench/utl_bench_library" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/library.json" --benchmark_out_format=json >/dev/null

echo "== Library: callgrind instruction counts"
# Each operation runs 100 times; collection is on only inside the operation's
# own functions and off again inside the scanner facade (its host stand-in
# and the backend behind it), so the count is the library's own work.
# LD_BIND_NOW keeps the dynamic linker's lazy binding out of the counts.
count_instructions() {  # operation, count, toggle patterns...
  local op=$1 n=$2
  shift 2
  local args=()
  for pattern in "$@"; do args+=("--toggle-collect=$pattern"); done
  LD_BIND_NOW=1 valgrind --tool=callgrind --callgrind-out-file=/dev/null --collect-atstart=no "${args[@]}" \
    "$bench/utl_bench_instructions" "$op" "$n" 2>&1 |
    sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p'
}
: >"$out/instructions.txt"
while read -r op patterns; do
  IFS=, read -r -a list <<<"$patterns"
  own=$(count_instructions "$op" 100 "${list[@]}" 'tovelandrix::dvc_scn_facade::*')
  with_facade=$(count_instructions "$op" 100 "${list[@]}")
  echo "$op $own $with_facade" >>"$out/instructions.txt"
done < <("$bench/utl_bench_instructions" --list)

if [ "$host_ready" = 1 ]; then
  echo "== Host: writing the scans"
  "$bench/utl_bench_make_scans" "$scans"
  echo "== Host: Google Benchmark"
  "$bench/utl_bench_host" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/host.json" --benchmark_out_format=json "$scans" >/dev/null
  echo "== Host: callgrind instruction counts of the rendering stages"
  for stage in geometry blur noise; do
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bench/utl_bench_render_stages" "$stage" 2>&1 >/dev/null |
      sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' >"$out/render_$stage.txt"
  done
fi

if [ "$host_ready" = 1 ] && [ "$cli_ready" = 1 ]; then
  echo "== Processes: hyperfine and peak resident size"
  # The bed scan's size, for its memory goal (half its decoded plane).
  python3 -c 'import struct, sys; print(*struct.unpack(">II", open(sys.argv[1], "rb").read(24)[16:24]))' \
    "$scans/a3-bed.png" >"$out/bed_size.txt"
  ta=$build/bin/timing-adjust
  floor=$bench/utl_bench_png_floor
  # name|command; the files are in the page cache after the warm-up runs.
  processes=(
    "png_floor|$floor $scans/a3.png"
    "engine_png|$ta engine $scans/a3.png"
    "png_floor_bed|$floor $scans/a3-bed.png"
    "engine_png_bed|$ta engine $scans/a3-bed.png"
    "jpeg_floor|$bench/utl_bench_jpeg_floor $scans/a3.jpg"
    "engine_jpeg|$ta engine $scans/a3.jpg"
    "engine_tiff_deflate|$ta engine $scans/a3-deflate.tiff"
    "engine_tiff_strips|$ta engine $scans/a3.tiff"
    "engine_pgm|$ta engine $scans/a3.pgm"
    "engine_tiff_strips_x4|$ta engine $scans/a3x4.tiff --frame machine"
    "engine_pgm_x4|$ta engine $scans/a3x4.pgm --frame machine --dpi 600"
    "engine_pgm_report|$ta engine $scans/a3.pgm --report $out/engine-report.pdf"
    "baseline_version|$ta --version"
    "driver_pgm|$bench/utl_bench_rss_split $scans/a3.pgm"
  )
  for entry in "${processes[@]}"; do
    name=${entry%%|*}
    cmd=${entry#*|}
    $cmd >/dev/null  # fails the script here if the command does not work
    case $name in png_floor | engine_png | png_floor_bed | engine_png_bed | jpeg_floor | engine_jpeg | engine_tiff_deflate | engine_pgm_report) runs=$runs_slow ;; *) runs=$runs_fast ;; esac
    hyperfine -N --style none --warmup 2 --runs "$runs" --export-json "$out/time_$name.json" "$cmd" >/dev/null
    for _ in 1 2 3; do
      /usr/bin/time -f '%M' -o "$out/rss_$name.tmp" $cmd >/dev/null
      cat "$out/rss_$name.tmp" >>"$out/rss_$name.txt"
    done
    rm -f "$out/rss_$name.tmp"
  done
  # The same load and analysis in a small driver that reports its resident
  # size split into private memory and pages of mapped files.
  for pair in engine_png:a3.png engine_jpeg:a3.jpg engine_tiff_strips:a3.tiff engine_tiff_strips_x4:a3x4.tiff \
    engine_pgm:a3.pgm engine_pgm_x4:a3x4.pgm; do
    "$bench/utl_bench_rss_split" "$scans/${pair#*:}" >"$out/split_${pair%%:*}.txt"
  done
  echo "== Processes: callgrind instruction counts (whole process, load-independent)"
  for entry in "${processes[@]}"; do
    name=${entry%%|*}
    cmd=${entry#*|}
    case $name in engine_tiff_deflate) continue ;; esac
    valgrind --tool=callgrind --callgrind-out-file=/dev/null $cmd 2>&1 >/dev/null |
      sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' >"$out/instr_$name.txt"
  done
fi
cat /proc/loadavg >>"$out/loadavg.txt"

python3 "$root/bench/print_table.py" "$out" --host-ready "$host_ready" --cli-ready "$cli_ready"
