#!/usr/bin/env bash
# Fails when the README's two commands are not the ones the project runs.
# The README's first fenced block must hold exactly two commands (a "#" starts
# a comment): the first runs scripts/run.sh, the script that builds the game
# target and starts the game; the second is the one command .ci/run runs
# (its lines other than comments, "set" and "cd"). Both scripts must install
# the packages through scripts/setup.sh, as the README says they do.
#   check_readme_commands.sh [ROOT]   (the repository by default)
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
failed=0
fail() { echo "$*"; failed=1; }
trim() { sed -E 's/[[:space:]]+#.*$//; s/^#.*$//; s/^[[:space:]]+//; s/[[:space:]]+$//' | awk 'NF'; }

block="$(awk '/^```/ { if (inside) exit; inside = 1; next } inside' "$root/README.md" | trim)"
mapfile -t commands <<< "$block"
if [ -z "$block" ] || [ "${#commands[@]}" -ne 2 ]; then
  fail "README.md: the first code block must hold two commands, not: ${block:-nothing}"
  exit 1
fi
run_command="${commands[0]}"
test_command="${commands[1]}"

# The CI's command: .ci/run's one line that is neither a comment nor set-up.
ci="$(grep -vE '^[[:space:]]*(set|cd)([[:space:]]|$)' "$root/.ci/run" | trim)"
mapfile -t ci_commands <<< "$ci"
if [ -z "$ci" ] || [ "${#ci_commands[@]}" -ne 1 ]; then
  fail ".ci/run must run one command, not: ${ci:-nothing}"
elif [ "$test_command" != "${ci_commands[0]}" ]; then
  fail "README.md's test command \"$test_command\" is not .ci/run's \"${ci_commands[0]}\""
fi

if [ "$run_command" != "bash scripts/run.sh" ]; then
  fail "README.md's run command \"$run_command\" is not \"bash scripts/run.sh\""
fi
run_script="$root/scripts/run.sh"
if [ ! -f "$run_script" ]; then
  fail "scripts/run.sh is missing"
else
  grep -qE -- '--target MorvainOreth([[:space:]]|$)' "$run_script" ||
    fail "scripts/run.sh does not build the game target MorvainOreth"
  grep -qE '^[[:space:]]*exec \./MorvainOreth' "$run_script" || fail "scripts/run.sh does not start the game"
fi

# Both commands install what is missing.
for command in "$run_command" "$test_command"; do
  script="${command#bash }"
  if [ "$script" = "$command" ] || [ ! -f "$root/$script" ]; then
    fail "\"$command\" does not run a script of the repository with bash"
  elif ! grep -qE '^[^#]*scripts/setup\.sh' "$root/$script"; then
    fail "$script does not install the packages through scripts/setup.sh"
  fi
done

[ "$failed" = 0 ] && echo "README.md's commands are scripts/run.sh and .ci/run's \"$test_command\""
exit "$failed"
