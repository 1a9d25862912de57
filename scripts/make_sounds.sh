#!/usr/bin/env bash
# Writes the sample sounds with zptool (and oggenc for the Ogg Vorbis ones):
# - Sounds/Test: beep.wav (mono 440 Hz sine, amplitude 0.5, 1 s), chord.wav
#   (stereo: 440 Hz left, 660 Hz right, 1 s) and click.wav (mono 2 kHz, 50 ms);
# - Sounds/Music/theme.ogg: stereo 44100 Hz, 25 s (220 Hz left, 330 Hz right),
#   longer than the 4 MB ring of a streamed sound;
# - Sounds/Voice/line.ogg: mono 44100 Hz, 3 s at 523 Hz;
# - Sounds/Voice/briefing_vale.ogg: the sample mission's briefing speech,
#   mono 44100 Hz, 2 s at 392 Hz;
# - Sounds/Units: step1.wav, step2.wav, step3.wav (mono, 0.2 s);
# - Sounds/Ambient: wind.wav, birds.wav, water.wav (mono, 1 s);
# - Sounds/Voices/action_voices: the units' voices (the voice profiles name
#   them below "$(Sounds)\voices\action_voices\"): hire.wav, select.wav,
#   strike.wav, victory.wav (mono, 0.1 to 0.5 s).
# Usage: scripts/make_sounds.sh [ZPTOOL]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
sounds="$root/data/Resources/Sounds"
mkdir -p "$sounds/Test" "$sounds/Music" "$sounds/Voice" "$sounds/Units" "$sounds/Ambient" "$sounds/Voices/action_voices"
tone() { "$zptool" sound tone "$@" --rate 44100; }
tone "$sounds/Test/beep.wav" --freq 440 --seconds 1 --channels 1 --amplitude 0.5
tone "$sounds/Test/chord.wav" --freq 440 --seconds 1 --channels 2 --amplitude 0.5
tone "$sounds/Test/click.wav" --freq 2000 --seconds 0.05 --channels 1 --amplitude 0.5
tone "$sounds/Units/step1.wav" --freq 300 --seconds 0.2 --channels 1 --amplitude 0.4
tone "$sounds/Units/step2.wav" --freq 350 --seconds 0.2 --channels 1 --amplitude 0.4
tone "$sounds/Units/step3.wav" --freq 400 --seconds 0.2 --channels 1 --amplitude 0.4
tone "$sounds/Ambient/wind.wav" --freq 110 --seconds 1 --channels 1 --amplitude 0.3
tone "$sounds/Ambient/birds.wav" --freq 1760 --seconds 1 --channels 1 --amplitude 0.3
tone "$sounds/Ambient/water.wav" --freq 587 --seconds 1 --channels 1 --amplitude 0.3
voices="$sounds/Voices/action_voices"
tone "$voices/hire.wav" --freq 523 --seconds 0.3 --channels 1 --amplitude 0.4
tone "$voices/select.wav" --freq 659 --seconds 0.1 --channels 1 --amplitude 0.4
tone "$voices/strike.wav" --freq 196 --seconds 0.2 --channels 1 --amplitude 0.5
tone "$voices/victory.wav" --freq 784 --seconds 0.5 --channels 1 --amplitude 0.4
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tone "$work/theme.wav" --freq 220 --seconds 25 --channels 2 --amplitude 0.4
tone "$work/line.wav" --freq 523 --seconds 3 --channels 1 --amplitude 0.4
# A fixed serial number keeps the files the same from run to run.
oggenc --quiet --serial 1 -q 1 -o "$sounds/Music/theme.ogg" "$work/theme.wav"
oggenc --quiet --serial 2 -q 1 -o "$sounds/Voice/line.ogg" "$work/line.wav"
tone "$work/briefing_vale.wav" --freq 392 --seconds 2 --channels 1 --amplitude 0.4
oggenc --quiet --serial 3 -q 1 -o "$sounds/Voice/briefing_vale.ogg" "$work/briefing_vale.wav"
