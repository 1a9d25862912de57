#!/usr/bin/env bash
# Writes the sample textures with zptool: pictures drawn as TGA files by
# "texture make", turned into the engine's ".t" files by "texture make-t".
# - System/resources: dat_logo.t (128 x 32 DXT5, one level), while.t (32 x 32
#   DXT5, the busy sign), mouse.t (32 x 32 A8R8G8B8, one level, the cursor),
#   no_clouds.t (4 x 4 A8R8G8B8, white with alpha 0: no cloud shadow),
#   noisegradientbits.t (64 x 64) and noisepermutation.t (256 x 4), grey
#   noise for the contour glow;
# - Resources/textures: sample_cube.t (a 32 x 32 DXT1 cube map, one colour per
#   face), sample_anim.t (three 32 x 32 frames at 4 frames per second) and
#   sample_fade.t (two 32 x 32 frames at 4 frames per second, cross-faded);
# - Resources/Test: stripes.t (16 x 16, red and white halves under a blue
#   band: scrolling texture channels show on it), from the picture
#   data/Sources/Test/stripes.tga kept beside its listings.
# Usage: scripts/make_textures.sh [ZPTOOL]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
own="$root/data/System/resources"
textures="$root/data/Resources/textures"
mkdir -p "$own" "$textures"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
draw() { local out="$1"; shift; "$zptool" texture make procedural "$@" --out "$work/$out" >/dev/null; }

draw logo.tga --size 128x32 --format 5 --fill-rgb 203060 --fill-alpha 255 --noise C0A040 0.5 --seed 7 \
  --filter 4 3 --radial 0.5 0.5 0.1 0.6 255 96
"$zptool" texture make-t "$own/dat_logo.t" "$work/logo.tga" --format 8 --no-mips >/dev/null
draw while.tga --size 32x32 --format 5 --fill-rgb F0D020 --radial 0.5 0.5 0.2 0.5 255 0
"$zptool" texture make-t "$own/while.t" "$work/while.tga" --format 8 >/dev/null
draw mouse.tga --size 32x32 --format 5 --fill-rgb FFFFFF --radial 0 0 0.2 0.7 255 0
"$zptool" texture make-t "$own/mouse.t" "$work/mouse.tga" --format 5 --no-mips >/dev/null
draw no_clouds.tga --size 4x4 --format 5 --fill-rgb FFFFFF --fill-alpha 0
"$zptool" texture make-t "$own/no_clouds.t" "$work/no_clouds.tga" --format 5 --no-mips >/dev/null
draw noisegradientbits.tga --size 64x64 --format 5 --fill-rgb 808080 --fill-alpha 255 --noise FFFFFF 0.5 --seed 7
"$zptool" texture make-t "$own/noisegradientbits.t" "$work/noisegradientbits.tga" --format 5 --no-mips >/dev/null
draw noisepermutation.tga --size 256x4 --format 5 --fill-rgb 808080 --fill-alpha 255 --noise FFFFFF 1 --seed 11
"$zptool" texture make-t "$own/noisepermutation.t" "$work/noisepermutation.tga" --format 5 --no-mips >/dev/null

faces=()
for colour in C04040 40C040 4040C0 C0C040 40C0C0 C040C0; do
  draw "face_$colour.tga" --size 32x32 --format 4 --fill-rgb "$colour"
  faces+=("$work/face_$colour.tga")
done
"$zptool" texture make-t "$textures/sample_cube.t" --cube "${faces[@]}" --format 6 >/dev/null

frames=()
for i in 0 1 2; do
  draw "frame_$i.tga" --size 32x32 --format 5 --fill-rgb "$(printf '%02X4020' $((64 + i * 80)))" \
    --fill-alpha 255 --radial 0.5 0.5 "0.$((i + 1))" 0.5 255 64
  frames+=("$work/frame_$i.tga")
done
"$zptool" texture make-t "$textures/sample_anim.t" --frames "${frames[@]}" --fps 4 >/dev/null

draw fade_0.tga --size 32x32 --format 5 --fill-rgb 204080 --fill-alpha 255
draw fade_1.tga --size 32x32 --format 5 --fill-rgb E0C000 --fill-alpha 255
"$zptool" texture make-t "$textures/sample_fade.t" --frames "$work/fade_0.tga" "$work/fade_1.tga" --fps 4 --blend \
  >/dev/null

# - Resources/Maps: nodes.t, nodes_green.t and nodes_red.t (32 x 32, the
#   colours of the nodes grid's state and highlight overlays) and
#   nodes_border.t (128 x 128 A8R8G8B8, one level: a 4 x 4 atlas of 32 x 32
#   cells, cell k for border code k, opaque white on the differing sides and
#   corners over a faint white inside).
maps="$root/data/Resources/Maps"
mkdir -p "$maps"
draw nodes.tga --size 32x32 --format 5 --fill-rgb 3070E0 --fill-alpha 160
"$zptool" texture make-t "$maps/nodes.t" "$work/nodes.tga" --format 5 >/dev/null
draw nodes_green.tga --size 32x32 --format 5 --fill-rgb 30E040 --fill-alpha 160
"$zptool" texture make-t "$maps/nodes_green.t" "$work/nodes_green.tga" --format 5 >/dev/null
draw nodes_red.tga --size 32x32 --format 5 --fill-rgb E03030 --fill-alpha 160
"$zptool" texture make-t "$maps/nodes_red.t" "$work/nodes_red.tga" --format 5 >/dev/null
awk 'BEGIN {
  # Sides per code: W E N S, then the corner square (NW NE SW SE) of codes 9 to 12.
  split("0000 1010 0010 0110 0100 0101 0001 1001 1000 0000 0000 0000 0000 0000 0000 1111", sides, " ")
  corner[9] = "SE"; corner[10] = "SW"; corner[11] = "NW"; corner[12] = "NE"
  printf "000002000000000000000000800080002028"
  for (y = 0; y < 128; ++y) {
    for (x = 0; x < 128; ++x) {
      k = int(y / 32) * 4 + int(x / 32); cx = x % 32; cy = y % 32; s = sides[k + 1]; w = 4
      edge = (substr(s, 1, 1) == "1" && cx < w) || (substr(s, 2, 1) == "1" && cx >= 32 - w) ||
             (substr(s, 3, 1) == "1" && cy < w) || (substr(s, 4, 1) == "1" && cy >= 32 - w)
      c = corner[k]
      if ((c == "NW" && cx < w && cy < w) || (c == "NE" && cx >= 32 - w && cy < w) ||
          (c == "SW" && cx < w && cy >= 32 - w) || (c == "SE" && cx >= 32 - w && cy >= 32 - w))
        edge = 1
      printf "ffffff%s", edge ? "ff" : "30"
    }
    printf "\n"
  }
}' | xxd -r -p >"$work/nodes_border.tga"
"$zptool" texture make-t "$maps/nodes_border.t" "$work/nodes_border.tga" --format 5 --no-mips >/dev/null

# - Resources/Hexagons/Models/Water/water2_diffuse.t and Resources/arena_water.t
#   (64 x 64 A8R8G8B8, blue with lighter noise: the water material's two
#   layers) and Resources/roundshadow.t (64 x 64, black with a round alpha
#   fading out: the projected shadows' default texture).
water="$root/data/Resources/Hexagons/Models/Water"
mkdir -p "$water"
# The noise takes the alpha with it: the alpha is filled after it.
draw water2_diffuse.tga --size 64x64 --format 5 --fill-rgb 2060A0 --noise 80C0FF 0.4 --seed 5 --filter 2 2 \
  --fill-alpha 200
"$zptool" texture make-t "$water/water2_diffuse.t" "$work/water2_diffuse.tga" --format 5 >/dev/null
draw arena_water.tga --size 64x64 --format 5 --fill-rgb 306080 --noise A0D0E0 0.3 --seed 9 --filter 2 2 \
  --fill-alpha 200
"$zptool" texture make-t "$root/data/Resources/arena_water.t" "$work/arena_water.tga" --format 5 >/dev/null
draw roundshadow.tga --size 64x64 --format 5 --fill-rgb 000000 --fill-alpha 0 --radial 0.5 0.5 0.1 0.5 255 0
"$zptool" texture make-t "$root/data/Resources/roundshadow.t" "$work/roundshadow.tga" --format 5 >/dev/null
# - Resources/Props: crate.t (64 x 64, brown planks with noise) and lid.t
#   (64 x 64, a lighter lid with a dark centre mark), the crate's two
#   materials.
props="$root/data/Resources/Props"
mkdir -p "$props"
# The noise takes the alpha with it: the alpha is filled after it.
draw crate.tga --size 64x64 --format 5 --fill-rgb 8A5A2B --noise 3A2410 0.5 --seed 3 --fill-alpha 255
"$zptool" texture make-t "$props/crate.t" "$work/crate.tga" --format 5 >/dev/null
draw lid.tga --size 64x64 --format 5 --fill-rgb D8B070 --fill-alpha 255 --radial 0.5 0.5 0.1 0.3 255 255
"$zptool" texture make-t "$props/lid.t" "$work/lid.tga" --format 5 >/dev/null
# - Resources/Hexagons: per paint set its texture (64 x 64, the land's colour
#   with noise), the neutral land's tile atlas (256 x 256: 8 columns of hexes,
#   rows 55/512 apart, every tile the land's colour with its own noise) and
#   bump map (64 x 64 grey noise); the map border in Maps (border.t); the hex
#   border blend ramps in System/resources (hex_border_multiply.t and
#   hex_border_blending.t); the shore meshes' shore.t; the two water foams in
#   Resources (foam3.t and foam.t, 64 x 64 white noise over transparent) and
#   the wakes' foam4.t.
hex="$root/data/Resources/Hexagons"
mkdir -p "$hex/Textures" "$hex/Maps" "$hex/Models"
set -- neutral 7A8A50 empire 8A8060 legions 6A4A3A elves 4A7A3A undead 5A5A5A dwarves 8A7A6A river 3A6A90 sea 2A4A80
seed=21
while [ $# -gt 0 ]; do
  # The noise lies around its own colour and replaces what was there: the
  # land's colour goes into it.
  draw "$1.tga" --size 64x64 --format 5 --noise "$2" 0.3 --seed "$seed" --filter 2 2 --fill-alpha 255
  "$zptool" texture make-t "$hex/Textures/$1.t" "$work/$1.tga" --format 5 >/dev/null
  seed=$((seed + 1))
  shift 2
done
draw neutral_tiles.tga --size 256x256 --format 5 --fill-rgb 7A8A50 --noise 304020 0.4 --seed 31 --fill-alpha 255
"$zptool" texture make-t "$hex/Textures/neutral_tiles.t" "$work/neutral_tiles.tga" --format 5 >/dev/null
draw neutral_bump.tga --size 64x64 --format 5 --fill-rgb 808080 --noise FFFFFF 0.3 --seed 33 --filter 2 2 --fill-alpha 128
"$zptool" texture make-t "$hex/Textures/neutral_bump.t" "$work/neutral_bump.tga" --format 5 >/dev/null
draw border.tga --size 64x64 --format 5 --fill-rgb FFFFFF --fill-alpha 255 --radial 0.5 0.5 0.3 0.5 255 160
"$zptool" texture make-t "$hex/Maps/border.t" "$work/border.tga" --format 5 >/dev/null
draw hex_border_multiply.tga --size 64x64 --format 5 --fill-rgb C0C0C0 --fill-alpha 255 --radial 0.5 0.5 0.0 0.5 255 0
"$zptool" texture make-t "$own/hex_border_multiply.t" "$work/hex_border_multiply.tga" --format 5 >/dev/null
draw hex_border_blending.tga --size 64x64 --format 5 --fill-rgb FFFFFF --fill-alpha 255 --noise 000000 0.2 --seed 35 \
  --radial 0.5 0.5 0.0 0.5 255 0
"$zptool" texture make-t "$own/hex_border_blending.t" "$work/hex_border_blending.tga" --format 5 >/dev/null
draw shore.tga --size 64x64 --format 5 --fill-rgb 3A6A90 --noise C0E0F0 0.3 --seed 13 --filter 2 2 --fill-alpha 255
"$zptool" texture make-t "$hex/Models/shore.t" "$work/shore.tga" --format 5 >/dev/null
draw foam3.tga --size 64x64 --format 5 --fill-rgb FFFFFF --fill-alpha 0 --noise FFFFFF 0.4 --seed 41 --filter 2 2
"$zptool" texture make-t "$root/data/Resources/foam3.t" "$work/foam3.tga" --format 5 >/dev/null
draw foam.tga --size 64x64 --format 5 --fill-rgb FFFFFF --fill-alpha 0 --noise FFFFFF 0.6 --seed 43 --filter 2 2
"$zptool" texture make-t "$root/data/Resources/foam.t" "$work/foam.tga" --format 5 >/dev/null
# The wakes' foam (foam4.t): a soft white spot of noise over transparent, 64 x 64.
draw foam4.tga --size 64x64 --format 5 --fill-rgb FFFFFF --fill-alpha 0 --noise FFFFFF 0.5 --seed 45 --filter 2 2 \
  --radial 0.5 0.5 0.1 0.5 255 0
"$zptool" texture make-t "$root/data/Resources/foam4.t" "$work/foam4.tga" --format 5 >/dev/null
# - Resources/Hexagons/Models: the placed objects' textures, 64 x 64 with
#   noise around their colour: stone.t (rocks and cliffs), wood.t (the bridge,
#   the moorage and the gate) and tree.t (leaves).
set -- stone 7A746A wood 7A5432 tree 3E6A2E
seed=61
while [ $# -gt 0 ]; do
  draw "$1.tga" --size 64x64 --format 5 --noise "$2" 0.25 --seed "$seed" --filter 2 2 --fill-alpha 255
  "$zptool" texture make-t "$hex/Models/$1.t" "$work/$1.tga" --format 5 >/dev/null
  seed=$((seed + 1))
  shift 2
done
# - the arena move-area overlay: its node texture (32 x 32 white noise ring)
#   and the map ornament (64 x 64 gold noise), both 32-bit.
mkdir -p "$hex/Models/arena/arena_nodes"
draw arena_node.tga --size 32x32 --format 5 --fill-rgb FFFFFF --fill-alpha 200 --noise C0C0C0 0.3 --seed 51 \
  --radial 0.5 0.5 0.3 0.5 255 0
"$zptool" texture make-t "$hex/Models/arena/arena_nodes/arena_node_diffuse.t" "$work/arena_node.tga" --format 5 >/dev/null
draw ornament.tga --size 64x64 --format 5 --fill-rgb C0A040 --fill-alpha 255 --noise FFE080 0.4 --seed 53 --filter 2 2
"$zptool" texture make-t "$hex/Maps/ornament.t" "$work/ornament.tga" --format 5 >/dev/null
# - Resources/Hexagons/grass: the grass atlases, 32-bit with one level:
#   meadow.t (128 x 64, 4 x 2 cells of 32 x 32, one to three blades per cell
#   in greens and straw, transparent around them), flowers.t (64 x 64, 2 x 2
#   cells: a stem with a coloured head) and its extension texture
#   flowers_glow.t (the heads alone, glowing; black elsewhere).
grass="$hex/grass"
mkdir -p "$grass"
atlas() {
  # atlas OUT WIDTH HEIGHT COLUMNS KIND: KIND blades or flowers or glow.
  awk -v W="$2" -v H="$3" -v C="$4" -v kind="$5" 'function hex2(v) { return sprintf("%02x", v) }
  BEGIN {
    printf "000002000000000000000000%s%s%s%s2028", hex2(W % 256), hex2(int(W / 256)), hex2(H % 256), hex2(int(H / 256))
    cw = W / C
    for (y = 0; y < H; ++y) {
      for (x = 0; x < W; ++x) {
        k = int(y / cw) * C + int(x / cw); cx = (x % cw) / cw; cy = (y % cw) / cw
        # cy runs from the top (0) to the ground (1).
        b = 0; g = 0; r = 0; a = 0
        if (kind == "blades") {
          n = 1 + k % 3
          for (i = 0; i < n; ++i) {
            lean = (i - (n - 1) / 2) * 0.18 + (k % 2 ? 0.08 : -0.08)
            top = 0.08 + 0.1 * ((k + i) % 3)
            centre = 0.5 + (i - (n - 1) / 2) * 0.22 + lean * (1 - cy)
            half = 0.09 * (cy - top) / (1 - top)
            if (cy >= top && cx > centre - half && cx < centre + half) {
              shade = 0.55 + 0.45 * cy
              if (k == 7) { r = int(200 * shade); g = int(180 * shade); b = int(90 * shade) }
              else { r = int((50 + 12 * k) * shade); g = int((150 + 10 * (k % 4)) * shade); b = int(50 * shade) }
              a = 255
            }
          }
        } else {
          stem = cy > 0.35 && cx > 0.47 && cx < 0.53
          dx = cx - 0.5; dy = cy - 0.25; head = dx * dx + dy * dy < 0.03
          hr = (k == 0) ? 230 : (k == 1) ? 240 : (k == 2) ? 140 : 250
          hg = (k == 0) ? 60 : (k == 1) ? 210 : (k == 2) ? 90 : 250
          hb = (k == 0) ? 70 : (k == 1) ? 60 : (k == 2) ? 230 : 250
          if (kind == "flowers") {
            if (head) { r = hr; g = hg; b = hb; a = 255 }
            else if (stem) { r = 60; g = 140; b = 50; a = 255 }
          } else if (head) { r = int(hr * 0.8); g = int(hg * 0.8); b = int(hb * 0.8); a = 255 }
        }
        printf "%s%s%s%s", hex2(b), hex2(g), hex2(r), hex2(a)
      }
      printf "\n"
    }
  }' | xxd -r -p >"$work/$1.tga"
  "$zptool" texture make-t "$grass/$1.t" "$work/$1.tga" --format 5 --no-mips >/dev/null
}
atlas meadow 128 64 4 blades
atlas flowers 64 64 2 flowers
atlas flowers_glow 64 64 2 glow

"$zptool" texture make-t "$root/data/Resources/Test/stripes.t" "$root/data/Sources/Test/stripes.tga" --no-mips >/dev/null

# - Resources/Textures/Terrain: grass.tga, flowers.tga and rock.tga (64 x 64
#   A8R8G8B8), the ground textures the sculpted terrain sample paints with,
#   read by the texture loader as they are.
ground="$root/data/Resources/Textures/Terrain"
mkdir -p "$ground"
"$zptool" texture make procedural --size 64x64 --format 5 --fill-rgb 4A8A30 --fill-alpha 255 \
  --noise 2C5A18 0.6 --seed 3 --out "$ground/grass.tga" >/dev/null
"$zptool" texture make procedural --size 64x64 --format 5 --fill-rgb 5C9A38 --fill-alpha 255 \
  --noise E8D040 0.35 --seed 5 --out "$ground/flowers.tga" >/dev/null
"$zptool" texture make procedural --size 64x64 --format 5 --fill-rgb 807870 --fill-alpha 255 \
  --noise 4A4440 0.7 --seed 9 --filter 4 2 --out "$ground/rock.tga" >/dev/null

# - Resources/Trees: tree_bark_0001.t (64 x 64, brown bark streaks),
#   branch.t (64 x 64, a forked twig on clear ground, cut by the alpha test)
#   and tree_leaves_autumn.t (64 x 64, a 2 x 2 atlas of leaves in four
#   autumn colours on clear ground) of the procedural trees; leaves.t
#   (64 x 64, a 2 x 2 atlas of green leaves) of the leaf clouds, also as
#   Resources/_test_tree/empire_arena_tree_big_diffuse.t, their default.
trees="$root/data/Resources/Trees"
mkdir -p "$trees"
draw bark.tga --size 64x64 --format 5 --fill-rgb 8A6444 --noise 4A3020 0.4 --seed 21 --fill-alpha 255
"$zptool" texture make-t "$trees/tree_bark_0001.t" "$work/bark.tga" --format 5 >/dev/null
tree_picture() {
  # tree_picture OUT KIND: KIND twig, autumn or green (a 64 x 64 TGA).
  awk -v kind="$2" 'function hex2(v) { return sprintf("%02x", v) }
  BEGIN {
    printf "000002000000000000000000400040002028"
    for (y = 0; y < 64; ++y) {
      for (x = 0; x < 64; ++x) {
        b = 0; g = 0; r = 0; a = 0
        if (kind == "twig") {
          # A stem up the middle with two side shoots; u across, v down.
          u = x / 64; v = y / 64
          stem = u > 0.46 && u < 0.54
          left = v > 0.2 && v < 0.6 && (u - (0.5 - (0.6 - v) * 0.6)) ^ 2 < 0.0016
          right = v > 0.1 && v < 0.45 && (u - (0.5 + (0.45 - v) * 0.7)) ^ 2 < 0.0016
          if (stem || left || right) { r = 96; g = 70; b = 40; a = 255 }
          dx = u - 0.5; dy = v - 0.12
          if (dx * dx / 0.04 + dy * dy / 0.012 < 1) { r = 70; g = 130; b = 40; a = 255 }
        } else {
          k = int(y / 32) * 2 + int(x / 32); cx = (x % 32) / 32 - 0.5; cy = (y % 32) / 32 - 0.5
          # A leaf: an ellipse along the diagonal with a darker rib.
          p = (cx + cy) * 0.7071; q = (cx - cy) * 0.7071
          if (p * p / 0.2 + q * q / 0.06 < 1) {
            if (kind == "autumn") {
              r = (k == 0) ? 220 : (k == 1) ? 200 : (k == 2) ? 230 : 150
              g = (k == 0) ? 110 : (k == 1) ? 50 : (k == 2) ? 190 : 150
              b = (k == 0) ? 30 : (k == 1) ? 30 : (k == 2) ? 40 : 50
            } else { r = 50 + 15 * k; g = 140 + 12 * k; b = 40 }
            if (q * q < 0.0008) { r = int(r * 0.7); g = int(g * 0.7); b = int(b * 0.7) }
            a = 255
          }
        }
        printf "%s%s%s%s", hex2(b), hex2(g), hex2(r), hex2(a)
      }
      printf "\n"
    }
  }' | xxd -r -p >"$work/$1.tga"
}
tree_picture branch twig
"$zptool" texture make-t "$trees/branch.t" "$work/branch.tga" --format 5 --no-mips >/dev/null
tree_picture tree_leaves_autumn autumn
"$zptool" texture make-t "$trees/tree_leaves_autumn.t" "$work/tree_leaves_autumn.tga" --format 5 --no-mips >/dev/null
tree_picture leaves green
"$zptool" texture make-t "$trees/leaves.t" "$work/leaves.tga" --format 5 --no-mips >/dev/null
# The leaf clouds' own default atlas, the same green leaves.
mkdir -p "$root/data/Resources/_test_tree"
"$zptool" texture make-t "$root/data/Resources/_test_tree/empire_arena_tree_big_diffuse.t" "$work/leaves.tga" \
  --format 5 --no-mips >/dev/null
# The sun's own textures (Resources/olds): red_sun.t, the disc; flares.t, a
# soft pale-blue disc the lens flares show parts of; halo.t, a wide warm
# glow; streak.t, a soft white spot the streaks stretch.
olds="$root/data/Resources/olds"
mkdir -p "$olds"
draw red_sun.tga --size 64x64 --format 5 --fill-rgb FFD890 --radial 0.5 0.5 0.2 0.5 255 0
"$zptool" texture make-t "$olds/red_sun.t" "$work/red_sun.tga" --format 5 --no-mips >/dev/null
draw flares.tga --size 64x64 --format 5 --fill-rgb B0D0FF --radial 0.5 0.5 0.3 0.5 200 0
"$zptool" texture make-t "$olds/flares.t" "$work/flares.tga" --format 5 --no-mips >/dev/null
draw halo.tga --size 64x64 --format 5 --fill-rgb FFC080 --radial 0.5 0.5 0.0 0.5 180 0
"$zptool" texture make-t "$olds/halo.t" "$work/halo.tga" --format 5 --no-mips >/dev/null
draw streak.tga --size 32x32 --format 5 --fill-rgb FFFFFF --radial 0.5 0.5 0.0 0.5 255 0
"$zptool" texture make-t "$olds/streak.t" "$work/streak.tga" --format 5 --no-mips >/dev/null
# - The tile terrain's water: Resources/water.t (64 x 64, deep blue with
#   lighter noise), watern.t (64 x 64, a normal map of soft noise around
#   straight up), sea_foam003.t (64 x 64, white noise) and sea_foam_alpha.t
#   (64 x 64, white, its alpha fading out from the middle); the cloud layer's
#   Resources/Hexagons/Models/Clouds/clouds_big.t (128 x 128, white with
#   noise, one soft round cloud in the alpha).
draw water.tga --size 64x64 --format 5 --fill-rgb 1E4E7A --noise 4A8AB0 0.35 --seed 61 --filter 2 2 \
  --fill-alpha 255
"$zptool" texture make-t "$root/data/Resources/water.t" "$work/water.tga" --format 5 >/dev/null
draw watern.tga --size 64x64 --format 5 --fill-rgb 8080FF --noise A0A0FF 0.5 --seed 63 --filter 3 2 --fill-alpha 255
"$zptool" texture make-t "$root/data/Resources/watern.t" "$work/watern.tga" --format 5 >/dev/null
draw sea_foam003.tga --size 64x64 --format 5 --fill-rgb E8F4FF --noise FFFFFF 0.5 --seed 65 --fill-alpha 255
"$zptool" texture make-t "$root/data/Resources/sea_foam003.t" "$work/sea_foam003.tga" --format 5 >/dev/null
draw sea_foam_alpha.tga --size 64x64 --format 5 --fill-rgb FFFFFF --radial 0.5 0.5 0.1 0.7 255 40
"$zptool" texture make-t "$root/data/Resources/sea_foam_alpha.t" "$work/sea_foam_alpha.tga" --format 5 >/dev/null
mkdir -p "$root/data/Resources/Hexagons/Models/Clouds"
draw clouds_big.tga --size 128x128 --format 5 --fill-rgb FFFFFF --noise D0D8E0 0.5 --seed 69 \
  --radial 0.5 0.5 0.05 0.3 230 0
"$zptool" texture make-t "$root/data/Resources/Hexagons/Models/Clouds/clouds_big.t" "$work/clouds_big.tga" \
  --format 5 >/dev/null
