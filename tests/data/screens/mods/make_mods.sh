#!/usr/bin/env bash
# Builds the two sample modification packs of the modifications page's tests
# with zptool: src/Alpha and src/Beta, each with an "index" naming its files
# under resources\ with their digests, and an English description. Both hold
# resources\shared_tale.txt, so the second one switched on is blocked.
# Usage: make_mods.sh [ZPTOOL]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$here/Mods"
build() {
  local name="$1" uuid="$2" shown="$3"
  cp -r "$here/src/$name" "$work/$name"
  {
    printf 'name "%s"\nUUID "%s"\nType "Mod"\n' "$shown" "$uuid"
    (cd "$work/$name" && find resources -type f | LC_ALL=C sort) | while read -r file; do
      md5="$("$zptool" hash md5 --file "$work/$name/$file")"
      sha="$("$zptool" hash sha256 --file "$work/$name/$file")"
      printf 'File "%s" "%s" "%s"\n' "${file//\//\\}" "$md5" "$sha"
    done
  } > "$work/$name/index"
  "$zptool" pack build "$here/Mods/$name.zppack" "$work/$name" --format pack >/dev/null
}
build Alpha 0000a001-0000-0000-0000-000000000000 "Alpha tales"
build Beta 0000b002-0000-0000-0000-000000000000 "Beta tales"
