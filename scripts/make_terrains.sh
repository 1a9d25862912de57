#!/usr/bin/env bash
# Writes the sample sculpted terrain and its side files with zptool terrain:
# data/Sources/Terrain/sculpt_small.scene.txt (a terrain listing) becomes
# data/Resources/Maps/Terrain/sculpt_small.scene with `terrain build`, then
# data/Sources/Terrain/side_files.run writes the texture-set file grass.pmt
# and the macros file hills.pmm beside it with `terrain run`. The stamp file
# rock.stamp is plain text and kept as written. `zptool terrain dump SCENE`
# prints a scene's listing back. Each tile terrain listing
# data/Sources/Terrain/tile_<name>.scene.txt becomes
# data/Resources/Maps/Terrain/tile_<name>.scene the same way.
# The tile terrain sample's brush and stamp images come from
# data/Sources/Terrain/make_tile_images.py. The sculpted terrain's stamp
# atlases (rock.stamp, ridge.stamp: raw 16-bit heights of 8 MiB each,
# lightmaps and material masks) are written from the listing
# data/Sources/Terrain/stamp_atlases.txt by make_stamp_atlases.py; they are
# kept out of git, and scripts/test.sh writes the missing ones before the
# tests.
# Usage: scripts/make_terrains.sh [ZPTOOL]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
sources="$root/data/Sources/Terrain"
out="$root/data/Resources/Maps/Terrain"
mkdir -p "$out"
cd "$root"
"$zptool" terrain build "$out/sculpt_small.scene" "$sources/sculpt_small.scene.txt" 2>/dev/null
"$zptool" terrain run "$sources/side_files.run" >/dev/null 2>&1
python3 "$sources/make_stamp_atlases.py" "$out"
# Tile terrains.
for listing in "$sources"/tile_*.scene.txt; do
  name="$(basename "${listing%.txt}")"
  "$zptool" terrain build "$out/$name" "$listing"
done
# The tile terrain's brush and stamp images (run-length TGA files).
python3 "$sources/make_tile_images.py" "$out"
