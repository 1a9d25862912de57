#!/usr/bin/env bash
# Writes the sample hex map scenes from their map listings with zptool hex
# build: data/Sources/hexmaps/<path>.scene.txt becomes data/Resources/<path>.scene
# (for example data/Sources/hexmaps/Maps/world_small.scene.txt ->
# data/Resources/Maps/world_small.scene). `zptool hex dump SCENE` prints a
# scene's listing back.
# Usage: scripts/make_hexmaps.sh [ZPTOOL]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
sources="$root/data/Sources/hexmaps"
find "$sources" -type f -name '*.scene.txt' | sort | while read -r listing; do
  relative="${listing#"$sources"/}"
  out="$root/data/Resources/${relative%.txt}"
  mkdir -p "$(dirname "$out")"
  (cd "$root" && "$zptool" hex build "$out" "$listing" 2>/dev/null)
done
