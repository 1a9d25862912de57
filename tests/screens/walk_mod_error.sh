#!/bin/bash
# A program folder whose game data has lost its main index, played in the
# game's own window under Xvfb: start-up logs the index error, the game's
# error box opens (over the intro, and again over the main menu once the
# switch to the menu has closed it), and a click on its OK restarts the
# program, which finds the same fault and opens the box again.
# Usage: walk_mod_error.sh BUILD_DIR SOURCE_DIR [KEEP_DIR]
# KEEP_DIR receives the screenshots and run.log. Exit 77 (skipped) without
# xvfb-run or xdotool.
set -u
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
keep=${3:-}
. "$source/tests/screens/walk_lib.sh"
rm -f "$program/index"
need MessageBoxInterface "ok:10000"

cat > "$work/drive.sh" << 'DRIVE'
. "$DRIVE_LIB"
wait_line "Index error : str_error_load_main_index"
wait_line "screen MainMenu opened"
wait_line "screen MessageBoxInterface opened"
sleep 1
shot
# The next start numbers its screenshots from 0 again: this one is put aside.
folder=$(dirname "$GAME")
for i in $(seq 1 50); do
    [ -f "$folder/shot_0000.tga" ] && break
    sleep 0.1
done
sleep 0.5
mv "$folder/shot_0000.tga" "$folder/shot_first_box.tga" || fail "no screenshot of the box"
# A line of the walk's own marks the log of this start.
echo "walk: before the OK" >> "$log"
click $OK
# The restart: the same process starts the program again, whose log begins
# anew (or goes on with a second start).
restarted=0
for i in $(seq 1 300); do
    if ! grep -qF "walk: before the OK" "$log" 2> /dev/null || [ "$(grep -c "Start time" "$log")" -ge 2 ]; then
        restarted=1
        break
    fi
    kill -0 "$GAMEPID" 2> /dev/null || fail "the game ended instead of restarting"
    sleep 0.1
done
[ $restarted = 1 ] || fail "no restart after the box's OK"
seen=0
[ "$(grep -c "Start time" "$log")" -ge 2 ] && seen=$(grep -n "Start time" "$log" | tail -n 1 | cut -d: -f1)
wait_line "Index error : str_error_load_main_index"
wait_line "screen MainMenu opened"
wait_line "screen MessageBoxInterface opened"
sleep 1
shot
exit 0
DRIVE

walk_drive "mod error" "$work/drive.sh"
[ "$shots" -ge 2 ] || { echo "FAIL: $shots screenshots"; exit 1; }
echo "mod error walk: the error box opened, its OK restarted the program, which showed it again"
