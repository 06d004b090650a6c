#!/usr/bin/env bash
# The program finds its libraries only where it lies: every run-path entry is
# relative to $ORIGIN, and none is empty (an empty entry means the current
# directory, where anyone can put a library of the same name).
set -euo pipefail
program="$1"
runpath=$(readelf -d "$program" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
[ -n "$runpath" ] || { echo "FAIL: $program has no run path" >&2; exit 1; }
[[ "$runpath" != *: && "$runpath" != :* && "$runpath" != *::* ]] || { echo "FAIL: empty entry in '$runpath'" >&2; exit 1; }
IFS=':' read -r -a entries <<<"$runpath"
for e in "${entries[@]}"; do
  case "$e" in
    '$ORIGIN'/*) ;;
    *) echo "FAIL: run-path entry '$e' of $program is not relative to \$ORIGIN" >&2; exit 1 ;;
  esac
done
echo "run path: $runpath"
