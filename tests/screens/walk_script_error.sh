#!/bin/bash
# A modder's mission whose quest script breaks, played in the game's own
# window under Xvfb: the sample mission with its second-dawn quest started on
# the first turn and given a text where its wait wants a number. The system
# box "Script Error" opens with the error's line; while it is open the game
# stands still (a screenshot key sent to the game's window is taken only once
# the box is gone); a click on the box's OK closes it and the game goes on.
# Usage: walk_script_error.sh BUILD_DIR SOURCE_DIR [KEEP_DIR]
# KEEP_DIR receives the screenshots and run.log. Exit 77 (skipped) without
# xvfb-run or xdotool.
set -u
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
keep=${3:-}
. "$source/tests/screens/walk_lib.sh"
for tool in python3 xwininfo; do
    if ! command -v "$tool" > /dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
mkdir -p "$user/Maps"
mission="$user/Maps/broken_vale.scene"
python3 - "$source/data/Resources/Maps/mission_vale.scene" "$mission" << 'PY' || { echo "FAIL: no mission"; exit 1; }
import sys
data = open(sys.argv[1], "rb").read()
for old, new in [(b'"Second Dawn","SideTurn","empire","",2,0;', b'"Second Dawn","SideTurn","empire","",1,0;'),
                 (b'Wait(1500);', b'Wait("15");')]:
    if data.count(old) != 1:
        sys.exit(1)
    data = data.replace(old, new)
open(sys.argv[2], "wb").write(data)
PY

cat > "$work/drive.sh" << 'DRIVE'
. "$DRIVE_LIB"
wait_line "Error in script 'Second Dawn' at 2 : '15' is not an INTEGER"
# The box: a window of its own named after its title.
box=""
for i in $(seq 1 100); do
    box=$(xwininfo -root -tree | grep -F '"Script Error"' | head -n 1)
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || fail "no \"Script Error\" box"
read -r w h x y <<< "$(echo "$box" | grep -oE '[0-9]+x[0-9]+\+[0-9]+\+[0-9]+' | head -n 1 | tr 'x+' '   ')"
echo "box ${w}x${h} at $x,$y"
# The game waits while the box is open: its screenshot key waits too.
game=$(xwininfo -root -tree | grep -F '"Morvain Oreth"' | head -n 1 | awk '{print $1}')
[ -n "$game" ] || fail "no game window"
xdotool key --window "$game" F9
sleep 2
ls "$(dirname "$GAME")"/shot_*.tga > /dev/null 2>&1 && fail "the game drew a frame while the box was open"
kill -0 "$GAMEPID" || fail "the game ended with the box open"
# OK, at the middle of the box's bottom row.
click $((x + w / 2)) $((y + h - 29))
for i in $(seq 1 50); do
    xwininfo -root -tree | grep -qF '"Script Error"' || break
    sleep 0.1
done
xwininfo -root -tree | grep -qF '"Script Error"' && fail "the box stayed open after its OK"
# The game goes on: the waiting screenshot is taken, and another one.
for i in $(seq 1 100); do
    ls "$(dirname "$GAME")"/shot_*.tga > /dev/null 2>&1 && break
    sleep 0.1
done
ls "$(dirname "$GAME")"/shot_*.tga > /dev/null 2>&1 || fail "no frame after the box closed"
shot
sleep 1
kill -0 "$GAMEPID" || fail "the game ended after the box"
exit 0
DRIVE

walk_drive "script error" "$work/drive.sh" -s "$mission"
[ "$shots" -ge 2 ] || { echo "FAIL: $shots screenshots"; exit 1; }
grep -c "Error in script 'Second Dawn'" "$user/run.log" | grep -qx 1 || { echo "FAIL: not one error line"; exit 1; }
echo "script error walk: the box opened, held the game and closed by its OK"
