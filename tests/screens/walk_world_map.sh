#!/bin/bash
# The world map played by hand in the game's own window under Xvfb: the
# sample mission started from the command line, then clicks and keys only
# (xdotool at the centres "zptool screens rect" prints for a 1280x1024
# screen): the raiders' card while the right button is held over them; the
# leader selected, the way to a free hex shown by the first click and walked
# by the second (the road out of the capital gives an objective, whose
# notice line shows); a minimap click moves the camera, the fog button changes the
# minimap, the town arrow centres the next town; the skill menu opened and a
# skill used; the game saved under a typed name; the turn ended until the
# computer side has played (its turn, or its attack on the leader). The save
# read back headless says where the leader stands. A screenshot (F9) at each
# stop.
# Usage: walk_world_map.sh BUILD_DIR SOURCE_DIR [KEEP_DIR]
# KEEP_DIR receives the screenshots and run.log. Exit 77 (skipped) without
# xvfb-run or xdotool.
set -u
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
keep=${3:-}
. "$source/tests/screens/walk_lib.sh"
mission='resources\maps\mission_vale'
# The leader's way: from its start (hex 64) to a free hex in its range.
to_hex=63
# The world map under the game's camera at the start, and the screens the
# walk opens over it.
printf 'frames 30\nescape\nwait-open GameMenuInterface\nframes 10\n' > "$work/menu.txt"
printf 'frames 30\nclick 1110\nwait-open SkillInterface\nframes 10\n' > "$work/skills.txt"
need WorldMapInterface "leader:unit:aldric to:hex:$to_hex raiders:unit:vale_raiders minimap:1101 fog:1115 \
nexttown:1531 skills:1110 endturn:1112 menu:1551" --mission --frames 30
need SkillInterface "row:7201 use:6993" --mission --script "$work/skills.txt"
need GameMenuInterface "save:6046566" --mission --script "$work/menu.txt"
need SaveGameInterface "savebutton:2342342 savename:6745342" --mission

cat > "$work/drive.sh" << 'DRIVE'
. "$DRIVE_LIB"
wait_line "screen WorldMapInterface opened"; sleep 1.5; shot
# The raiders' card while the right button is held over them.
xdotool mousemove $RAIDERS
sleep 0.3
xdotool mousedown 3
wait_line "screen UnitInfoInterface opened"; sleep 1; shot
# Let go, the card closes.
xdotool mouseup 3
wait_line "screen UnitInfoInterface closed"; sleep 0.5
# The leader selected; the first click on the hex shows the way, the
# second walks it.
click $LEADER
click $TO; sleep 1; shot
click $TO
# Aldric on the road out of the capital: the quest gives a secondary
# objective, whose notice line the next shot shows.
wait_line "end script 'Vale Road'" 300; sleep 0.6; shot
# The HUD: a minimap click moves the camera, the fog button, the next town.
click $MINIMAP; sleep 1.5; shot
click $FOG; sleep 0.5; shot
click $NEXTTOWN; sleep 1.5; shot
# The skill menu: a row chosen (its icon) and used.
click $SKILLS
wait_line "screen SkillInterface opened"; sleep 0.5; shot
click $ROW; sleep 0.3
click $USE
wait_line "screen SkillInterface closed"; sleep 0.5; shot
save_game Walked
# The turn ends: the computer side plays its turn, up to the empire's next
# turn or its attack on the leader (the start of a battle).
click $ENDTURN
wait_line "side: legions, turn: 1" 1200
wait_line_or "side: empire, turn: 2" "screen StartBattleInterface opened" 1800
sleep 1.5; shot
echo "walked"
DRIVE

walk_drive "world map" "$work/drive.sh" -s "$mission"
echo "screenshots: $shots"
# The leader stands where the clicks sent it: the save read back headless.
save="$user/Save/Walked.dat"
[ -f "$save" ] || { echo "FAIL: no save under the typed name"; ls "$user/Save"; exit 1; }
# (A copy: the user folder's path holds spaces, which the script's words
# do not.)
cp "$save" "$work/walked.dat"
printf 'load %s\nunit aldric\n' "$work/walked.dat" > "$work/read.txt"
stands=$("$zptool" core run "$work/read.txt" --program "$build/game" 2> /dev/null | grep -a '^unit aldric ')
echo "$stands"
case "$stands" in
    *" hex $to_hex "*) ;;
    *) echo "FAIL: the leader is not on hex $to_hex after the walk"; exit 1 ;;
esac
# The minimap click and the town arrow moved the camera: most of the map's
# pixels changed; the fog button changed the minimap.
changed() # A B [WxH+X+Y]: the number of pixels that differ (in that part of the screen)
{
    local part=()
    [ -n "${3:-}" ] && part=(-crop "$3" +repage)
    convert "$program/shot_$1.tga" -auto-orient "${part[@]}" "$work/a.png"
    convert "$program/shot_$2.tga" -auto-orient "${part[@]}" "$work/b.png"
    compare -metric AE -fuzz 5% "$work/a.png" "$work/b.png" null: 2>&1 | awk '{ printf "%d\n", $1 }'
}
moved=$(changed 0003 0004)
fog=$(changed 0004 0005 180x180+10+640)
town=$(changed 0005 0006)
echo "pixels changed: minimap click $moved, fog button $fog (minimap), next town $town"
[ "$moved" -gt 200000 ] || { echo "FAIL: the minimap click did not move the camera"; exit 1; }
[ "$fog" -gt 500 ] || { echo "FAIL: the fog button did not change the minimap"; exit 1; }
[ "$town" -gt 200000 ] || { echo "FAIL: the town arrow did not move the camera"; exit 1; }
exit 0
