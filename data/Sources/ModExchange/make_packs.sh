#!/usr/bin/env bash
# Builds the sample packs of the mod exchange from their folders: Banners, a
# modification, and Ridge, a map pack (a scene and its dialog texts). Each
# folder's files go into the pack with an "index" that names the pack, its
# UUID and type and lists every file with its MD5 and SHA-256 digests.
# Usage: make_packs.sh [ZPTOOL [OUT_DIR]]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
out="${2:-$here}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
pack() {
  local folder="$1" name="$2" uuid="$3" type="$4"
  mkdir -p "$work/$folder"
  cp -r "$here/$folder/." "$work/$folder/"
  {
    printf 'name "%s"\nUUID "%s"\nType "%s"\n' "$name" "$uuid" "$type"
    (cd "$here/$folder" && find . -type f | LC_ALL=C sort) | while read -r file; do
      local path="${file#./}"
      printf 'File "%s" "%s" "%s"\n' "${path//\//\\}" \
        "$("$zptool" hash md5 --file "$here/$folder/$path")" "$("$zptool" hash sha256 --file "$here/$folder/$path")"
    done
  } > "$work/$folder/index"
  "$zptool" pack build "$out/$folder.zppack" "$work/$folder" --format pack >/dev/null
}
pack Banners "Banners" "6d6f6462-616e-6e65-7273-000000000001" Mod
pack Ridge "Ridge" "6d617072-6964-6765-0000-000000000002" Map
