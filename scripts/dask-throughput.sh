#!/usr/bin/env bash
# Throughput of the Python module spread over Dask worker processes against
# the command's own threads: the same A3 PNG scans analysed by
# tools/python/examples/dask_engine.py on a LocalCluster of N worker
# processes (one thread each) and by `timing-adjust engine --jobs N --json`.
# Each is timed by the wall clock from start to end, the Dask run including
# the start of its cluster; both outputs must be equal as JSON values.
# Prints scans per second of each and their ratio. Not part of the test run.
#
# Options: --scans S (default 200), --workers N (default 2), --preset NAME
# (default release; the build folder build/NAME must be configurable by
# cmake --preset NAME). Needs Debian's python3-dask and python3-distributed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scan_count=200
workers=2
preset=release
while [ $# -gt 0 ]; do
  case "$1" in
    --scans) scan_count=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    --preset) preset=$2; shift 2 ;;
    *) echo "usage: $0 [--scans S] [--workers N] [--preset NAME]" >&2; exit 2 ;;
  esac
done

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target timing-adjust timing_adjust_python
program=$root/build/$preset/bin/timing-adjust
module_dir=$(dirname "$(dirname "$(find "$root/build/$preset/lib" -path '*/timing_adjust/__init__*.so' | head -1)")")
# The interpreter the module was built for.
python=$(sed -n 's/^UTL_PYTHON_EXECUTABLE:INTERNAL=//p' "$root/build/$preset/CMakeCache.txt")

work=$(mktemp -d "${TMPDIR:-/tmp}/dask-throughput.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/scans"
# One rendered A3 chart; every further scan is another name for the same
# bytes (a hard link): each is opened and decoded on its own all the same.
"$program" render engine -o "$work/scans/scan-000.png" --dv-mm 0.5 --du-mm -0.3 --blur 0.8 --toner 20 --paper-level 240
for i in $(seq 1 $((scan_count - 1))); do
  ln "$work/scans/scan-000.png" "$(printf '%s/scan-%03d.png' "$work/scans" "$i")"
done

seconds() { date +%s.%N; }
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), preset $preset, $scan_count A3 PNG scans"

start=$(seconds)
"$program" engine --jobs "$workers" --json --quiet "$work"/scans/*.png >"$work/command.jsonl" || true
command_s=$(echo "$(seconds) - $start" | bc -l)

start=$(seconds)
PYTHONPATH=$module_dir "$python" tools/python/examples/dask_engine.py "$work/scans" "$work/dask.jsonl" \
  --workers "$workers" || true
dask_s=$(echo "$(seconds) - $start" | bc -l)

"$python" - "$work/command.jsonl" "$work/dask.jsonl" <<'PY'
import json, sys
command, dask = ([json.loads(line) for line in open(path)] for path in sys.argv[1:3])
if command != dask:
    sys.exit("the Dask run's objects differ from the command's")
PY

awk -v n="$scan_count" -v c="$command_s" -v d="$dask_s" -v w="$workers" 'BEGIN {
  printf "timing-adjust engine --jobs %d: %.1f s, %.2f scans/s\n", w, c, n / c
  printf "Dask, %d local worker processes:  %.1f s, %.2f scans/s\n", w, d, n / d
  printf "Dask / command throughput: %.2f\n", c / d
}'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
