#!/usr/bin/env bash
# Writes the sample videos of data/Resources/Video with zptool: Logo.wmv
# (320 x 240, 25 frames at 25 fps) and Intro.wmv (640 x 480, 50 frames at
# 25 fps) and Credits.wmv (320 x 240, 20 frames at 25 fps: the credits clip
# that sCreditsVideo names), wmv2 video and a 440 Hz wmav2 tone in ASF. Each frame's upper half
# has a colour of its own, the lower half stays grey. A name that asks for
# "Intro.bik" plays Intro.wmv when no Bink file is there.
# Usage: scripts/make_video.sh [ZPTOOL]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
out="$root/data/Resources/Video"
mkdir -p "$out"
"$zptool" video make-wmv "$out/Logo.wmv" --size 320x240 --frames 25 --fps 25
"$zptool" video make-wmv "$out/Intro.wmv" --size 640x480 --frames 50 --fps 25
"$zptool" video make-wmv "$out/Credits.wmv" --size 320x240 --frames 20 --fps 25
