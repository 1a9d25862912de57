#!/bin/bash
# The main path walked in the game's own window under Xvfb: xdotool clicks at
# the centres of the windows that "zptool screens rect" prints for a
# 1280x1024 screen, a screenshot (F9, shot_%04d.tga) at each stop, then the
# run.log sequence of screen and mode lines compared with the headless walk's
# (tests/data/screens/main_path.out).
# Usage: [WALK_BATTLE=0] walk_window.sh BUILD_DIR SOURCE_DIR [KEEP_DIR]
# KEEP_DIR receives the screenshots and run.log. Exit 77 (skipped) without
# xvfb-run or xdotool.
set -u
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
keep=${3:-}
. "$source/tests/screens/walk_lib.sh"
printf 'click 1000\n' > "$work/page.txt"
printf 'frames 30\nescape\nwait-open GameMenuInterface\nframes 10\nclick 6224588\nwait-open MessageBoxInterface\n' \
    > "$work/quit.txt"
printf 'frames 30\nattack vale_raiders\nwait-open StartBattleInterface\nframes 10\n' > "$work/attack.txt"
printf 'frames 30\nattack vale_raiders\nwait-open StartBattleInterface\nframes 10\nclick 4000\nwait-open ArenaInterface\n' \
    > "$work/fight.txt"
printf '%s\nframes 10\nendbattle win\nwait-open ArenaEndInterface 1000\nframes 10\n' "$(cat "$work/fight.txt")" \
    > "$work/won.txt"
# The HUD with a unit of the player's on its turn (the action bar shown),
# and the item window over it.
printf 'frames 30\narena aldric vale_raiders\nawait\nframes 2\n' > "$work/await.txt"
printf '%s\nclick 1009\nwait-open ArenaInventoryInterface\nframes 2\n' "$(cat "$work/await.txt")" > "$work/items.txt"
need MainMenu "new:1000 load:1001"
need MainMenu "campaign:1010" --script "$work/page.txt"
need SelectCompany "start:5005"
need MRVProgressLoading "continue:34543534"
need WorldMapInterface "inventory:1114 menu:1551 raiders:unit:vale_raiders" --mission --frames 30
need PartyInventory "back:4305" --mission
need GameMenuInterface "save:6046566 exit:6224588" --mission
need SaveGameInterface "savebutton:2342342 savename:6745342" --mission
need MessageBoxInterface "yes:10000" --mission --script "$work/quit.txt"
need LoadGameInterface "loadbutton:24234234"
# The battle: the raiders' hex under the game's camera, fight, the battle by
# clicks on the field (the HUD's skill, item and pass buttons, the arena's
# hexes), and the end screen's leave button. WALK_BATTLE=0 walks round it
# (to look at the rest of the path alone).
battle=0
if [ "${WALK_BATTLE:-1}" = 1 ]; then
    need ArenaEndInterface "leave:1000" --mission --script "$work/won.txt"
    need ArenaInterface "items:1009 pass:1042 coveryes:1020" --mission --script "$work/await.txt"
    need ArenaInventoryInterface "itemgrid:1000" --mission --script "$work/items.txt"
    arena_hexes --mission --script "$work/fight.txt"
    need StartBattleInterface "fight:4000" --mission --script "$work/attack.txt"
    # Every fighter of both parties is on the screen when the HUD opens.
    need ArenaInterface "auto:1006 fighter1:unit:aldric fighter2:unit:aldric_guard fighter3:unit:aldric_archer \
fighter4:unit:vale_raiders fighter5:unit:vale_raider_pup" --mission --script "$work/fight.txt"
    battle=1
else
    echo "the battle is left out (WALK_BATTLE=0)"
fi

# The walk, run inside the virtual display.
echo "BATTLE=$battle" >> "$work/centres.sh"
cat > "$work/drive.sh" << 'DRIVE'
. "$DRIVE_LIB"
wait_line "screen MainMenu opened"; sleep 1; shot
click $NEW; click $CAMPAIGN
wait_line "screen SelectCompany opened"; sleep 1; shot
click $START
wait_line "screen MRVProgressLoading opened"; sleep 1.5; shot
click $CONTINUE
wait_line "screen WorldMapInterface opened"; sleep 1; shot
click $INVENTORY; sleep 1; shot
click $BACK
wait_line "screen WorldMapInterface opened"; sleep 1
if [ "$BATTLE" = 1 ]; then
    # The first click shows the way, the second gives the order.
    click $RAIDERS; sleep 0.5; click $RAIDERS
    wait_line "screen StartBattleInterface opened"; sleep 1; shot
    click $FIGHT
    wait_line "screen ArenaInterface opened"; sleep 1; shot
    # The battle by clicks on the field: the archer shoots, the guard
    # casts its firebolt, the others walk up and strike; a potion for the
    # first one hurt.
    fight_by_clicks aldric_archer aldric_guard 5 4
    echo "orders:$ORDERS_GIVEN"
    for want in move strike skill potion; do
        [[ " $ORDERS_GIVEN " == *" $want "* ]] || echo "note: no $want order in this battle"
    done
    sleep 1; shot
    click $LEAVE
    wait_line "screen WorldMapInterface opened"; sleep 1; shot
fi
save_game Loop
click $MENU
wait_line "screen GameMenuInterface opened"; sleep 0.5
click $EXIT
wait_line "screen MessageBoxInterface opened"; sleep 0.5; shot
click $YES
wait_line "screen MainMenu opened"; sleep 1
click $LOAD
wait_line "screen LoadGameInterface opened"; sleep 0.5; shot
# The newest save is selected: the one just written.
click $LOADBUTTON
wait_line "game mode 0 -> 2"
wait_line "screen WorldMapInterface opened"; sleep 1; shot
# The log as far as the walk went: the close at the end is the shutdown's.
head -n "$seen" "$log" > "$WORK/walked.log"
echo "walked"
DRIVE

walk_drive window "$work/drive.sh"
[ "$shots" -gt 0 ] || { echo "FAIL: no screenshot"; exit 1; }
echo "screenshots: $shots"

# The same screens in the same order as the headless walk, from the main
# menu on (the logo and intro come before it in the game only).
# The item window opens and closes as the battle goes, which differs from
# battle to battle: it is left out of both.
from_menu() { sed -n '/^screen MainMenu opened$/,$p' | grep -v '^screen ArenaInventoryInterface '; }
tr -d '\r' < "$work/walked.log" | grep -E '^\[  \] (screen |game mode )' | sed 's/^\[  \] //' | from_menu > "$work/window.seq"
if [ $battle = 1 ]; then
    from_menu < "$source/tests/data/screens/main_path.out" > "$work/want.seq"
else
    # Without the battle: from the attack up to the world map after it.
    from_menu < "$source/tests/data/screens/main_path.out" |
        awk '/^game mode 2 -> 9$/ { skip = 1 } !skip { print } skip && /^screen WorldMapInterface opened$/ { skip = 0 }' \
            > "$work/want.seq"
fi
if ! diff "$work/want.seq" "$work/window.seq"; then
    echo "FAIL: the window walk's screens differ from the headless walk's (< headless, > window)"
    exit 1
fi
echo "same sequence: $(wc -l < "$work/want.seq") screen and mode lines"
if [ ! -f "$user/Save/Loop.dat" ]; then
    echo "FAIL: no save under the typed name"
    ls "$user/Save"
    exit 1
fi
exit 0
