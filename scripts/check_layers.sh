#!/usr/bin/env bash
# Prints which src folders include which (platform layers count one by one:
# platform/win32, platform/crash ...) with the number of includes, and fails
# when the folders include each other in a cycle.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root/src"

# One line per include between two folders: "from to".
edges="$(
  grep -rEo --include='*.h' --include='*.cpp' '^#include "[A-Za-z0-9_]+/[^"]+"' . |
  awk -F'"' '
    function folder(path,   parts) {
      split(path, parts, "/")
      return parts[1] == "platform" ? parts[1] "/" parts[2] : parts[1]
    }
    {
      file = $1; sub(/^\.\//, "", file); sub(/:#include $/, "", file)
      from = folder(file); to = folder($2)
      if (from != to) count[from " " to]++
    }
    END { for (edge in count) print edge, count[edge] }' | sort
)"

echo "src include graph (folder -> folder: includes):"
echo "$edges" | awk 'NF == 3 { printf "  %s -> %s: %s\n", $1, $2, $3 }'

if ! cycle="$(echo "$edges" | awk 'NF == 3 { print $1, $2 }' | tsort 2>&1 > /dev/null)"; then
  echo "include cycle between src folders:"
  echo "$cycle" | sed -n 's/^tsort: //p' | sed 's/^/  /'
  exit 1
fi
if [ -n "$cycle" ]; then
  echo "include cycle between src folders:"
  echo "$cycle" | sed 's/^tsort: /  /'
  exit 1
fi
echo "no include cycle"
