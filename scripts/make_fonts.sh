#!/bin/sh
# Rebuilds the sample fonts of data/Resources/Fonts from the packaged DejaVu
# faces (fonts-dejavu-core): glyph tables baked into ".tga" fonts and TrueType
# descriptions (".fd") that name the installed faces.
# Usage: scripts/make_fonts.sh [BUILD_DIR]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
zptool=${1:-$here/build}/tools/zptool/zptool
out=$here/data/Resources/Fonts
"$zptool" font bake "DejaVu Sans" 14 "$out/DejaVuSans_14.tga" --kerning
"$zptool" font bake "DejaVu Sans" 18 "$out/DejaVuSans_18.tga" --kerning
"$zptool" font make-fd "$out/DejaVuSans_18_bold.fd" --face "DejaVu Sans" --height 18 --bold
"$zptool" font make-fd "$out/DejaVuSans_24.fd" --face "DejaVu Sans" --height 24 --border 1
"$zptool" font make-fd "$out/Linotype_30_border.fd" --face "DejaVu Serif" --height 30 --border 2 --bold --outline 000000 2
"$zptool" font make-fd "$out/Linotype_32_border.fd" --face "DejaVu Serif" --height 32 --border 2 --bold --outline 000000 2
"$zptool" font make-fd "$out/Linotype_24_border.fd" --face "DejaVu Serif" --height 24 --border 2 --bold --outline 000000 2
