#!/usr/bin/env bash
# Fails when docs/status.md and the README's "What it does not do yet" list
# disagree. The rule (the first lines of docs/status.md say it too): the
# feature of every row of docs/status.md in the state "missing" starts a line
# of that list as "- FEATURE: ...", word for word, and every line of the list
# is such a row. It also fails on a table row that does not have the four
# cells feature | state | how to see it | what is missing, on a state other
# than works, partly or missing, on a partly or missing row that does not say
# what is missing, on a list line that is not a one-line bullet, and on a
# "ctest -R NAME" (NAME a test suite, or Suite.Test) that no test holds.
#   check_docs_status.sh [ROOT]   (the repository by default)
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
status="$root/docs/status.md"
readme="$root/README.md"
failed=0
fail() { echo "$*"; failed=1; }

# The rows: "feature US state US what is missing US line", or "bad US line":
# the unit separator, unlike a tab, keeps an empty cell in its place.
sep=$'\x1f'
rows="$(awk -v sep="$sep" '
  /^\|/ {
    line = $0
    if (line ~ /^\| *feature *\|/ || line ~ /^\|[-| ]+\|$/) next
    n = split(line, cell, "|")
    # "| a | b | c | d |" splits into 6 pieces: empty, a, b, c, d, empty.
    if (n != 6 || cell[1] != "" || cell[6] != "") { printf "bad%s%d\n", sep, NR; next }
    for (i = 2; i <= 5; ++i) { gsub(/^ +| +$/, "", cell[i]) }
    printf "%s%s%s%s%s%s%d\n", cell[2], sep, cell[3], sep, cell[5], sep, NR
  }' "$status")"

missing_rows=()
while IFS="$sep" read -r feature state what line; do
  [ -n "$feature" ] || continue
  if [ "$feature" = bad ]; then
    fail "docs/status.md:$state: a row needs the four cells feature | state | how to see it | what is missing"
    continue
  fi
  case "$state" in
    works) ;;
    partly|missing)
      [ -n "$what" ] || fail "docs/status.md:$line: the $state row \"$feature\" does not say what is missing"
      ;;
    *) fail "docs/status.md:$line: \"$feature\" has the state \"$state\", not works, partly or missing" ;;
  esac
  [ "$state" = missing ] && missing_rows+=("$feature")
done <<< "$rows"

# The README's list: every line between its heading and the next heading.
list="$(awk '
  /^## / { inside = ($0 == "## What it does not do yet"); if (inside) found = 1; next }
  inside && NF { print }
  END { if (!found) print "NO LIST" }' "$readme")"
if [ "$list" = "NO LIST" ]; then
  fail "README.md has no \"## What it does not do yet\" list"
  list=""
fi
bullets=()
while IFS= read -r entry; do
  [ -n "$entry" ] || continue
  # The feature is what stands before the bullet's first ": ".
  if [[ "$entry" == "- "?*": "?* ]]; then
    feature="${entry#- }"
    bullets+=("${feature%%: *}")
  else
    fail "README.md: \"$entry\" is not a one-line \"- FEATURE: why\" bullet of the list"
  fi
done <<< "$list"

in_list() { local wanted="$1"; shift; local item; for item in "$@"; do [ "$item" = "$wanted" ] && return 0; done; return 1; }
for feature in "${missing_rows[@]}"; do
  in_list "$feature" "${bullets[@]}" || fail "docs/status.md: the missing row \"$feature\" is not a line of the README's list"
done
for feature in "${bullets[@]}"; do
  in_list "$feature" "${missing_rows[@]}" || fail "README.md: \"$feature\" is not a missing row of docs/status.md"
done

# Every test docs/status.md names is there: the tests are the GoogleTest
# macros' "Suite.Test" of tests/ and the names add_test gives.
declare -A suites=() tests=()
while IFS= read -r name; do
  suites["${name%%.*}"]=1
  tests["$name"]=1
done < <({
  grep -rhoE 'TEST(_F|_P)?\( *[A-Za-z0-9_]+ *, *[A-Za-z0-9_]+' --include='*.cpp' "$root/tests" |
    sed -E 's/^TEST(_F|_P)?\( *([A-Za-z0-9_]+) *, *([A-Za-z0-9_]+)$/\2.\3/'
  grep -rhoE 'add_test\(NAME [A-Za-z0-9_]+\.[A-Za-z0-9_]+' --include='CMakeLists.txt' "$root/tests" |
    sed -E 's/^add_test\(NAME //'
})
while IFS= read -r name; do
  if [[ "$name" == *.* ]]; then
    [ -n "${tests[$name]:-}" ] || fail "docs/status.md names the test $name, which no test file holds"
  else
    [ -n "${suites[$name]:-}" ] || fail "docs/status.md names the test suite $name, which no test file holds"
  fi
done < <(grep -oE '`ctest -R [A-Za-z0-9_.]+`' "$status" | sed -E 's/`ctest -R ([^`]+)`/\1/' | sort -u)

[ "$failed" = 0 ] &&
  echo "docs/status.md and the README agree: ${#missing_rows[@]} missing rows, ${#bullets[@]} lines in the list"
exit "$failed"
