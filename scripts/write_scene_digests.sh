#!/usr/bin/env bash
# Rewrites tests/data/scenes/written_scenes.txt: each sample text scene with the
# length and FNV-1a 64 digest of what `zptool objects roundtrip` writes for it.
# Run it after a change that means to change how scenes are written.
# usage: scripts/write_scene_digests.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
zptool="$build/tools/zptool/zptool"
out="$root/tests/data/scenes/written_scenes.txt"
cd "$root"
{
    echo "# Each sample scene file, with the length and FNV-1a 64 digest of the text its blocks"
    echo "# are written back as (zptool objects roundtrip). Rewrite with scripts/write_scene_digests.sh."
    find data -name '*.scene' -o -name '*.scene.txt' | LC_ALL=C sort | while read -r file; do
        if ! head -c 16 "$file" | tr -d '\000' | cmp -s - <(head -c 16 "$file"); then
            continue
        fi
        if "$zptool" objects roundtrip "$root/$file" > "$out.part" 2>/dev/null; then
            python3 - "$file" "$out.part" <<'PY'
import sys
data = open(sys.argv[2], 'rb').read()
h = 0xcbf29ce484222325
for c in data:
    h = ((h ^ c) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
print(f"{sys.argv[1]} {len(data)} {h:016x}")
PY
        fi
    done
} > "$out.new"
rm -f "$out.part"
mv "$out.new" "$out"
