#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and fuzzes each for a bounded time, starting
# from the seed corpora (synthesized charts in every format and the structure
# of PDF scans for the scan-file target) and the inputs that once broke
# something.
#
#   scripts/fuzz.sh                       60 s per target
#   scripts/fuzz.sh --time 20             the short run of CI
#   scripts/fuzz.sh --targets analyses --time 600 --whole-scans
#
# A crash leaves its input in build/fuzz/artifacts/<target>/. Fix the fault,
# then copy the input into fuzz/regressions/<target>/: every build replays
# that folder as a test from then on.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
targets="calculations analyses scan_file"
whole_scans=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) seconds="$2"; shift 2 ;;
    --targets) targets="$2"; shift 2 ;;
    --whole-scans) whole_scans=(--whole-scans); shift ;;
    *) echo "usage: $0 [--time SECONDS] [--targets LIST] [--whole-scans]" >&2; exit 2 ;;
  esac
done

mkdir -p build
cmake --preset fuzz >build/fuzz-configure.log 2>&1 || { cat build/fuzz-configure.log; exit 1; }
cmake --build --preset fuzz

work=build/fuzz/run
rm -rf "$work/seeds"
mkdir -p "$work"
ASAN_OPTIONS=detect_leaks=0 build/fuzz/fuzz/utl_fuzz_seeds "${whole_scans[@]}" "$work/seeds"

# One analysis may use at most 1 GiB (the README's limits); no single block
# may be larger. The fuzz build's AddressSanitizer adds shadow memory (an
# eighth of what the program maps), its quarantine of freed blocks (256 MiB
# by default) and redzones: the limit of a run's whole memory is twice the
# budget, 2 GiB, so that an input over budget is caught and none within it.
budget_mb=1024
rss_limit_mb=$((budget_mb * 2))
malloc_limit_mb=$budget_mb

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
failed=()
for t in $targets; do
  exe=build/fuzz/fuzz/fuzz_$t
  if [ ! -x "$exe" ]; then
    echo "fuzz target $t is not built (the scan-file target needs the image scanner and the synthesizer)" >&2
    failed+=("$t")
    continue
  fi
  corpus="$work/corpus/$t"
  artifacts="build/fuzz/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  inputs=("$corpus" "$work/seeds/$t")
  [ -d "fuzz/regressions/$t" ] && inputs+=("fuzz/regressions/$t")
  echo "== fuzz $t for ${seconds}s"
  if "$exe" -max_total_time="$seconds" -timeout=20 -rss_limit_mb="$rss_limit_mb" -malloc_limit_mb="$malloc_limit_mb" -max_len=65536 \
       -print_final_stats=1 -artifact_prefix="$artifacts/" "${inputs[@]}" >"$work/$t.log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$work/$t.log" | tr '\n' ' '
    echo
  else
    tail -40 "$work/$t.log"
    echo "fuzz target $t FAILED; the input is in $artifacts/" >&2
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing FAILED: ${failed[*]}"
  exit 1
fi
echo "fuzzing passed: $targets, ${seconds}s each"
