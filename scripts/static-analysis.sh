#!/usr/bin/env bash
# clang-tidy (.clang-tidy) and cppcheck (cppcheck-suppressions.txt) over the
# sources of src/ and host/, using the compile commands of a default-preset
# configuration in build/static-analysis. Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=build/static-analysis

cmake --preset default -B "$build" >/dev/null

# Only the translation units of src/ and host/.
python3 - "$build" "$root" <<'PY'
import json, sys
build, root = sys.argv[1], sys.argv[2]
commands = json.load(open(f"{build}/compile_commands.json"))
wanted = [c for c in commands if c["file"].startswith((f"{root}/src/", f"{root}/host/"))]
json.dump(wanted, open(f"{build}/src-host-commands.json", "w"), indent=1)
print(f"{len(wanted)} translation units in src/ and host/")
PY

status=0
echo "== clang-tidy"
if ! run-clang-tidy -p "$build" -quiet -j "$(nproc)" "^$root/(src|host)/" >"$build/clang-tidy.log" 2>&1; then
  grep -E '(warning|error):' "$build/clang-tidy.log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u
  status=1
fi

echo "== cppcheck"
if ! cppcheck --project="$build/src-host-commands.json" --enable=warning,performance,portability \
       --inline-suppr --suppressions-list=cppcheck-suppressions.txt --error-exitcode=1 --quiet \
       -j "$(nproc)" >"$build/cppcheck.log" 2>&1; then
  cat "$build/cppcheck.log"
  status=1
fi

if [ $status -ne 0 ]; then
  echo "static analysis FAILED"
  exit 1
fi
echo "static analysis clean: clang-tidy and cppcheck on src/ and host/"
