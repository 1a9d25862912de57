#!/usr/bin/env bash
# Writes the sample sounds of data/Resources/Sounds/Test with zptool:
# beep.wav (mono 440 Hz sine, amplitude 0.5, 1 s), chord.wav (stereo: 440 Hz
# left, 660 Hz right, 1 s) and click.wav (mono 2 kHz, 50 ms).
# Usage: scripts/make_sounds.sh [ZPTOOL]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
out="$root/data/Resources/Sounds/Test"
mkdir -p "$out"
"$zptool" sound tone "$out/beep.wav" --freq 440 --seconds 1 --rate 44100 --channels 1 --amplitude 0.5
"$zptool" sound tone "$out/chord.wav" --freq 440 --seconds 1 --rate 44100 --channels 2 --amplitude 0.5
"$zptool" sound tone "$out/click.wav" --freq 2000 --seconds 0.05 --rate 44100 --channels 1 --amplitude 0.5
