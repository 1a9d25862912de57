#!/usr/bin/env bash
# Writes the sample animation, mesh, model and vertex-frame files from their
# listings with zptool anim build, zptool mesh build and zptool model build:
# data/Sources/<path>.txt becomes data/Resources/<path> (for example
# data/Sources/Test/turn.anm.txt -> data/Resources/Test/turn.anm, and the hex
# map's object models data/Sources/Hexagons/Models/rock.mesh.txt ->
# data/Resources/Hexagons/Models/rock.mesh), and
# data/Sources/System/<path>.txt becomes data/System/<path>.
# Usage: scripts/make_meshes.sh [ZPTOOL]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
sources="$root/data/Sources"
resources="$root/data/Resources"
find "$sources" -type f \( -name '*.anm.txt' -o -name '*.a2.txt' \) | sort | while read -r listing; do
  relative="${listing#"$sources"/}"
  out="$resources/${relative%.txt}"
  mkdir -p "$(dirname "$out")"
  "$zptool" anim build "$out" "$listing"
done
find "$sources" -type f \( -name '*.g.txt' -o -name '*.mesh.txt' \) | sort | while read -r listing; do
  relative="${listing#"$sources"/}"
  out="$resources/${relative%.txt}"
  case "$relative" in System/*) out="$root/data/${relative%.txt}" ;; esac
  mkdir -p "$(dirname "$out")"
  "$zptool" mesh build "$out" "$listing"
done
find "$sources" -type f \( -name '*.mdl.txt' -o -name '*.vfr.txt' \) | sort | while read -r listing; do
  relative="${listing#"$sources"/}"
  out="$resources/${relative%.txt}"
  mkdir -p "$(dirname "$out")"
  "$zptool" model build "$out" "$listing"
done
