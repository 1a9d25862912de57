#!/usr/bin/env bash
# Configures and builds one tree:
#   build.sh BUILD_DIR [cmake options...] [--target TARGET...]
# Without --target everything is built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$1"; shift
options=()
while [ $# -gt 0 ] && [ "$1" != "--target" ]; do
  options+=("$1"); shift
done
cmake -S "$root" -B "$dir" -G Ninja "${options[@]}"
cmake --build "$dir" "$@"
