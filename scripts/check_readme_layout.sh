#!/usr/bin/env bash
# Fails when docs/layout.md does not name a folder under src/ (as
# "src/<folder>/"), so a new folder is described where a newcomer looks.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
layout="$(cat "$root/docs/layout.md")"
missing=0
while IFS= read -r folder; do
  if ! grep -qE "(^|[[:space:]\`])${folder}/([[:space:]\`]|$)" <<< "$layout"; then
    echo "docs/layout.md does not name $folder/"
    missing=1
  fi
done < <(cd "$root" && find src -mindepth 1 -type d | sort)
[ "$missing" = 0 ] && echo "docs/layout.md names every folder under src"
exit "$missing"
