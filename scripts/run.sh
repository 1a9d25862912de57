#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game on the sample data in
# data/. Arguments are handed to the game.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
. "$root/scripts/build_options.sh"
bash "$root/scripts/build.sh" "$root/build" "${release_options[@]}" --target MorvainOreth
cd "$root/build/game"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
  echo "run: no display, running headless (Ctrl+C ends the game)"
fi
exec ./MorvainOreth "$@"
