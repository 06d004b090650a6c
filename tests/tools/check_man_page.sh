#!/usr/bin/env bash
# The manual page renders through man and groff without a warning, and holds
# the program's version, every subcommand the program lists (and those under
# them) and the JSON output section.
# Usage: check_man_page.sh PAGE PROGRAM
set -euo pipefail
page="$1"; program="$2"
[ -s "$page" ] || { echo "FAIL: no manual page at $page" >&2; exit 1; }

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || { echo "FAIL: groff warns about $page:" >&2; echo "$warnings" >&2; exit 1; }
text=$(MANWIDTH=100 MANPAGER=cat PAGER=cat man -l "$page" 2>&1)

expect() {
  grep -qxF -- "$1" <<<"$text" || { echo "FAIL: the rendered page has no line '$1'" >&2; exit 1; }
}
expect "NAME"
expect "SYNOPSIS"
expect "SUBCOMMANDS"
expect "JSON OUTPUT"
version=$("$program" --version)
grep -qF -- "$version" <<<"$text" || { echo "FAIL: the page does not name '$version'" >&2; exit 1; }

# Every option and argument of a help, as CLI11 prints its name column (the
# first 30 columns, or the whole line when the name is longer).
option_names() {
  "$program" "$@" --help | awk '
    /^  [-A-Z]/ {
      line = $0
      if (length(line) > 30 && substr(line, 30, 1) == " ") line = substr(line, 1, 30)
      sub(/^ +/, "", line); sub(/ +$/, "", line)
      print line
    }'
}
# The rendered page with its lines trimmed, and its minus signs typed.
trimmed=$(sed -e 's/^ *//' -e 's/ *$//' -e 's/\xe2\x88\x92/-/g' -e 's/\xe2\x80\x90/-/g' <<<"$text")
# Each option is named whole on one line, as the help names it (its
# description may follow on that line when the name is short).
expect_options() {
  local name
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    awk -v n="$name" '$0 == n || index($0, n " ") == 1 { found = 1 } END { exit !found }' <<<"$trimmed" ||
      { echo "FAIL: the rendered page does not name '$name' on one line (timing-adjust $*)" >&2; exit 1; }
  done < <(option_names "$@")
}
expect_options

# The subcommands, read from the program's own help, each a heading.
subcommands() {
  "$program" "$@" --help | sed -n '/^Subcommands:$/,/^$/s/^  \([a-z0-9-]\+\) .*/\1/p'
}
count=0
for sub in $(subcommands); do
  expect "   timing-adjust $sub"
  expect_options "$sub"
  count=$((count + 1))
  for inner in $(subcommands "$sub"); do
    expect "   timing-adjust $sub $inner"
    expect_options "$sub" "$inner"
  done
done
[ "$count" -gt 0 ] || { echo "FAIL: $program --help lists no subcommand" >&2; exit 1; }
echo "$page renders: $count subcommands"
