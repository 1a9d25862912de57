#!/usr/bin/env bash
# Writes the sample terrain scenes from their listings with zptool terrain
# build: data/Sources/Terrain/<name>.scene.txt becomes
# data/Resources/Maps/Terrain/<name>.scene. `zptool terrain dump SCENE` prints
# a scene's listing back.
# Usage: scripts/make_terrains.sh [ZPTOOL]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
# Tile terrains.
for listing in "$root"/data/Sources/Terrain/tile_*.scene.txt; do
  name="$(basename "${listing%.txt}")"
  mkdir -p "$root/data/Resources/Maps/Terrain"
  "$zptool" terrain build "$root/data/Resources/Maps/Terrain/$name" "$listing"
done
