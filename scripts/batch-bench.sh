#!/usr/bin/env bash
# Throughput and memory of `timing-adjust engine` on many scans in one
# process: the same A3 PNG scans with --jobs 1 and --jobs 2 (scans per
# second from the wall time, peak resident size from /usr/bin/time), beside
# one scan alone (one decode buffer). Not part of the test run.
#
# Options: --scans N (default 200), --preset NAME (default release; the
# build folder build/NAME must be configurable by cmake --preset NAME),
# --runs R (default 1: each run of 200 A3 PNGs takes a minute or more).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scan_count=200
preset=release
runs=1
while [ $# -gt 0 ]; do
  case "$1" in
    --scans) scan_count=$2; shift 2 ;;
    --preset) preset=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: $0 [--scans N] [--preset NAME] [--runs R]" >&2; exit 2 ;;
  esac
done

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target timing-adjust
program=$root/build/$preset/bin/timing-adjust

scans=$(mktemp -d "${TMPDIR:-/tmp}/batch-bench.XXXXXX")
trap 'rm -rf "$scans"' EXIT
# One rendered A3 chart; every further scan is another name for the same
# bytes (a hard link): each is opened and decoded on its own all the same.
"$program" render engine -o "$scans/scan-000.png" --dv-mm 0.5 --du-mm -0.3 --blur 0.8 --toner 20 --paper-level 240
for i in $(seq 1 $((scan_count - 1))); do
  ln "$scans/scan-000.png" "$(printf '%s/scan-%03d.png' "$scans" "$i")"
done

# Prints "wall_seconds peak_rss_kib cpu_seconds" of one run.
measure() {
  local t
  t=$(mktemp)
  /usr/bin/time -f '%e %M %U %S' -o "$t" "$program" "$@" >/dev/null 2>/dev/null || true
  awk '{printf "%s %s %.2f\n", $1, $2, $3 + $4}' "$t"
  rm -f "$t"
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), preset $preset"
read -r one_s one_rss one_cpu < <(measure engine --json "$scans/scan-000.png")
echo "one scan: ${one_s} s (CPU ${one_cpu} s), peak RSS $((one_rss / 1024)) MiB"
declare -A best_s rss cpu
for jobs in 1 2; do
  for run in $(seq 1 "$runs"); do
    read -r s m c < <(measure engine --json --jobs "$jobs" "$scans"/scan-*.png)
    echo "--jobs $jobs run $run: ${s} s (CPU ${c} s), peak RSS $((m / 1024)) MiB"
    if [ -z "${best_s[$jobs]:-}" ] || awk -v a="$s" -v b="${best_s[$jobs]}" 'BEGIN{exit !(a < b)}'; then
      best_s[$jobs]=$s
      rss[$jobs]=$m
      cpu[$jobs]=$c
    fi
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| --jobs | $scan_count A3 PNG scans, wall | CPU (user + sys) | scans/s | speed-up | peak RSS |"
echo "|---|---|---|---|---|---|"
for jobs in 1 2; do
  awk -v j="$jobs" -v n="$scan_count" -v s="${best_s[$jobs]}" -v s1="${best_s[1]}" -v m="${rss[$jobs]}" \
    -v c="${cpu[$jobs]}" \
    'BEGIN{printf "| %d | %.1f s | %.1f s | %.2f | %.2fx | %.1f MiB |\n", j, s, c, n / s, s1 / s, m / 1024}'
done
awk -v s="$one_s" -v c="$one_cpu" -v m="$one_rss" \
  'BEGIN{printf "| one scan alone | %.2f s | %.2f s | | | %.1f MiB |\n", s, c, m / 1024}'

