#!/bin/bash
# The sample mission's map objects used by hand in the game's own window
# under Xvfb (xdotool at the centres a headless run of the same clicks
# prints with "rects", for a 1280x1024 screen): the town view's shop opened
# and closed; the leader walked to the old shrine north of the capital,
# where the sell-swords' camp opens the hire screen with the camp's units,
# the standing stone's quest tells of its rite in a message box (closed by
# its OK) and gives its objective, and the bag of items opens
# the found-items box, whose OK closes it; the turn ended, the computer's
# attack on the capital fought by clicks on the field; at the empire's next
# turn the second dawn's message box is closed by its OK and the magic zone
# around the shrine has blessed the leader, whose card
# (the right button held over him) shows it. A screenshot (F9) at each stop.
# Usage: walk_map_objects.sh BUILD_DIR SOURCE_DIR [KEEP_DIR]
# KEEP_DIR receives the screenshots and run.log. Exit 77 (skipped) without
# xvfb-run or xdotool.
set -u
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
keep=${3:-}
. "$source/tests/screens/walk_lib.sh"
mission='resources\maps\mission_vale'
fail() { echo "FAIL: $*"; exit 1; }
# The hexes of the walk: the shrine's free hex (inside the magic zone) and
# the camp, the stone and the bag beside it.
stand=42
camp=21
stone=22
bag=23

# The same clicks headless, with the windows' places at each stop: the
# unit and hex places follow the camera, which follows the leader's walk.
cat > "$work/places.txt" << EOF
frames 30
rects town:1133 endturn:1112 leader:unit:aldric stand:hex:$stand
click 1133
wait-open TownViewInterface 300
frames 40
rects shop:4383 leavetown:4305
click 4383
wait-open Shop2Interface 300
frames 10
rects shopclose:17001
click 17001
frames 20
click 4305
wait-open WorldMapInterface 300
frames 30
clickat unit:aldric
frames 5
clickat hex:$stand
frames 5
clickat hex:$stand
frames 300
rects walked:unit:aldric camp:hex:$camp
clickat hex:$camp
frames 5
clickat hex:$camp
wait-open TownHireUnitInterface 300
frames 10
text 2300
rects hireclose:1000
click 1000
frames 150
rects stone:hex:$stone bag:hex:$bag
clickat hex:$stone
frames 5
clickat hex:$stone
wait-open MessageBoxInterface 300
frames 10
rects boxok:10000
click 10000
frames 150
rects bag2:hex:$bag
clickat hex:$bag
frames 5
clickat hex:$bag
wait-open GetItemInterface 300
frames 10
rects itemok:65445005
click 65445005
frames 10
click 1112
wait-open StartBattleInterface 3000
frames 10
rects fight:4000
click 4000
wait-open ArenaInterface 1000
frames 30
rects items:1009 pass:1042 coveryes:1020 hexes
EOF
timeout 120 "$zptool" screens run "$work/places.txt" --mission --program "$build/game" --size 1280x1024 \
    2> /dev/null > "$work/places.out" || { tail -n 5 "$work/places.out"; fail "the headless run of the walk failed"; }
awk '$1 == "rects" { key = toupper($2); printf "%s=\"%d %d\" %s_RECT=\"%d %d %d %d\"\n", key, ($3 + $5) / 2, ($4 + $6) / 2, key, $3, $4, $5, $6 }' \
    "$work/places.out" >> "$work/centres.sh"
grep '^hex ' "$work/places.out" > "$work/hexes.txt"
[ -s "$work/hexes.txt" ] || fail "no arena hexes"
printf 'ARENA_HEXES="%s"\nBATTLE_ORDERS="%s"\n' "$work/hexes.txt" "$source/tests/screens/battle_orders.awk" \
    >> "$work/centres.sh"
# The camp's hire screen lists the camp's units: its first row is the
# first unit the camp's description names for this map.
hired=$(grep '^text 2300 ' "$work/places.out")
echo "hire screen's first row: $hired"
[ "$hired" = 'text 2300 "Empire Warrior"' ] || fail "the camp's hire screen does not list the camp's units"

cat > "$work/drive.sh" << 'DRIVE'
. "$DRIVE_LIB"
wait_line "screen WorldMapInterface opened"; sleep 1.5; shot
# The town view's shop, then back to the map.
click $TOWN
wait_line "screen TownViewInterface opened"; sleep 1; shot
click $SHOP
wait_line "screen Shop2Interface opened"; sleep 1; shot
click $SHOPCLOSE
wait_line "screen Shop2Interface closed"; sleep 0.5
click $LEAVETOWN
wait_line "screen WorldMapInterface opened"; sleep 1.5
# The leader to the shrine: the first click shows the way, the second
# walks it.
click $LEADER
click $STAND; sleep 1; shot
click $STAND
wait_line "end script 'Vale Road'" 300
sleep 6; shot
# The camp: the hire screen with the camp's units.
click $CAMP; sleep 0.5; click $CAMP
wait_line "screen TownHireUnitInterface opened"; sleep 1; shot
click $HIRECLOSE
# Leaving the hire screen brings the camera back over the camp.
wait_line "screen TownHireUnitInterface closed"; sleep 4; shot
# The standing stone: its quest tells of the rite in a message box, whose
# OK closes it, and gives an objective, whose line shows.
click $STONE; sleep 0.5; click $STONE
wait_line "screen MessageBoxInterface opened" 300
wait_line "end script 'Standing Stone'" 300; sleep 1; shot
click $BOXOK
wait_line "screen MessageBoxInterface closed"; sleep 3; shot
# The bag: the found-items box, closed by its OK.
click $BAG2; sleep 0.5; click $BAG2
wait_line "screen GetItemInterface opened"; sleep 1; shot
click $ITEMOK
wait_line "screen GetItemInterface closed"; sleep 0.5
# The turn ends. The computer's side attacks the capital: its defence is
# fought by clicks (no shooter, no caster, no potion: the defenders walk up
# and strike).
click $ENDTURN
wait_line "side: legions, turn: 1" 1200
if wait_line_or "screen StartBattleInterface opened" "side: empire, turn: 2" 3000; then
    sleep 1; shot
    click $FIGHT
    wait_line "screen ArenaInterface opened"; sleep 1; shot
    fight_by_clicks - - 0 0 done
    echo "orders:$ORDERS_GIVEN"
    # The defender's battle has no end screen: the world map comes back
    # and the computer's side plays on.
    wait_line "side: empire, turn: 2" 3000
fi
# The empire's turn begins inside the zone: the blessing, and the
# leader's card while the right button is held over him.
wait_line "effect 'Blessing_Strength' on 'aldric'" 600
# The second dawn's message box, closed by its OK.
wait_line "screen MessageBoxInterface opened" 600; sleep 1; shot
click $BOXOK
wait_line "screen MessageBoxInterface closed"
sleep 3; shot
xdotool mousemove $WALKED
sleep 0.3
xdotool mousedown 3
wait_line "screen UnitInfoInterface opened"; sleep 1; shot
xdotool mouseup 3
wait_line "screen UnitInfoInterface closed"; sleep 0.5
echo "walked"
DRIVE

walk_drive "map objects" "$work/drive.sh" -s "$mission"
echo "screenshots: $shots"
for want in "screen Shop2Interface opened" "screen TownHireUnitInterface opened" "AddObjectiveID(\"obj_stone_rite\"" \
    "screen MessageBoxInterface closed" \
    "screen GetItemInterface closed" "effect 'Blessing_Strength' on 'aldric'" "screen UnitInfoInterface opened"; do
    grep -q -F "$want" "$user/run.log" || fail "run.log has no '$want'"
done
exit 0
