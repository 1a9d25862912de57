#!/bin/bash
# What the window walks share: the tools they need, a user folder and a
# program folder of their own, the windows' centres from the headless game,
# and the game run inside a virtual display with a drive script beside it.
# Sourced by the walk_*.sh scripts after setting build, source
# and keep (the folders of the build, the sources and the kept screenshots).

for tool in xvfb-run xdotool; do
    if ! command -v "$tool" > /dev/null; then
        echo "skipped: $tool is not installed (Debian packages xvfb and xdotool)"
        exit 77
    fi
done
zptool=$build/tools/zptool/zptool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
export ZPTOOL_DOCUMENTS=$work/tool
unset XDG_DOCUMENTS_DIR WAYLAND_DISPLAY SDL_VIDEODRIVER
# The game and the tool draw through llvmpipe: at most two threads each
# (the test run asks for none beside the caller's), whatever the machine has.
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
user="$HOME/Documents/My Games/Morvain Quorlith"
mkdir -p "$user" "$ZPTOOL_DOCUMENTS"
printf 'int gScreenSizeX = 1280;\nint gScreenSizeY = 1024;\nint gFullScreen = 0;\nint gCenterWindow = 1;\n' \
    > "$user/user.ini"
# The centres the drive script reads, one NAME="X Y" line per window.
: > "$work/centres.sh"

# The rectangles, from the headless game at the window's size: one zptool run
# per screen, each KEY:ID given its window's centre.
rect() # NAME "KEY:ID..." [options...]; false when a window is missing
{
    local name=$1 pairs=$2 ids=() keys=() pair line i=0 key
    shift 2
    for pair in $pairs; do
        keys+=("${pair%%:*}")
        ids+=("${pair#*:}")
    done
    while read -r line; do
        read -r _ l t r b <<< "$line"
        key=$(echo "${keys[$i]}" | tr '[:lower:]' '[:upper:]')
        echo "$key=\"$(((l + r) / 2)) $(((t + b) / 2))\" ${key}_RECT=\"$l $t $r $b\"" >> "$work/centres.sh"
        i=$((i + 1))
    done < <(timeout 60 "$zptool" screens rect "$name" "${ids[@]}" --program "$build/game" --size 1280x1024 "$@" \
        2> /dev/null | grep '^rect ')
    [ $i -eq ${#keys[@]} ]
}
need() { rect "$@" || { echo "FAIL: no rect for $1 $2"; exit 1; }; }
# The arena's hexes under the game's camera when the battle HUD opens (the
# tool run with OPTIONS reaches it), for fight_by_clicks.
arena_hexes() # [options...]
{
    timeout 60 "$zptool" screens rect ArenaInterface hexes --program "$build/game" --size 1280x1024 "$@" \
        2> /dev/null | grep '^hex ' > "$work/hexes.txt"
    [ -s "$work/hexes.txt" ] || { echo "FAIL: no arena hexes"; exit 1; }
    printf 'ARENA_HEXES="%s"\nBATTLE_ORDERS="%s"\n' "$work/hexes.txt" "$source/tests/screens/battle_orders.awk" \
        >> "$work/centres.sh"
}

# What every drive script starts with: waits on run.log lines, clicks as a
# hand gives them, screenshots (F9).
cat > "$work/drive_lib.sh" << 'DRIVE'
set -u
. "$CENTRES"
log="$USERDIR/run.log"
seen=0
fail() { echo "FAIL: $*"; exit 1; }
# Waits for the next run.log line with that text (after the last one found).
wait_line() # TEXT [TENTHS OF A SECOND, 900]
{
    local i n
    for i in $(seq 1 "${2:-900}"); do
        n=$(tail -n +$((seen + 1)) "$log" 2> /dev/null | grep -n -F -m1 -- "$1" | cut -d: -f1)
        if [ -n "$n" ]; then
            seen=$((seen + n))
            return 0
        fi
        kill -0 "$GAMEPID" 2> /dev/null || fail "the game ended while waiting for '$1'"
        sleep 0.1
    done
    fail "timeout waiting for '$1'"
}
# Waits for the next run.log line with the first text (true) or the second
# (false), whichever comes first.
wait_line_or() # FIRST SECOND [TENTHS OF A SECOND, 900]
{
    local i n line
    for i in $(seq 1 "${3:-900}"); do
        n=$(tail -n +$((seen + 1)) "$log" 2> /dev/null | grep -n -F -m1 -e "$1" -e "$2" | head -n 1)
        if [ -n "$n" ]; then
            line=${n#*:}
            seen=$((seen + ${n%%:*}))
            [[ $line == *"$1"* ]]
            return
        fi
        kill -0 "$GAMEPID" 2> /dev/null || fail "the game ended while waiting for '$1' or '$2'"
        sleep 0.1
    done
    fail "timeout waiting for '$1' or '$2'"
}
# The cursor over the window a frame before the press, as a hand moves it.
press() # BUTTON X Y
{
    xdotool mousemove $2 $3
    sleep 0.3
    xdotool mousedown $1
    sleep 0.2
    xdotool mouseup $1
    sleep 0.3
}
click() { press 1 "$@"; }
# The game menu's save under a typed name over the proposed one, with a
# screenshot of the name typed (MENU, SAVE, SAVENAME and SAVEBUTTON centres).
save_game() # NAME
{
    click $MENU
    wait_line "screen GameMenuInterface opened"; sleep 0.5
    click $SAVE
    wait_line "screen SaveGameInterface opened"; sleep 0.5
    click $SAVENAME
    xdotool key End
    xdotool key --repeat 30 --delay 20 BackSpace
    xdotool type --delay 50 "$1"
    sleep 0.5; shot
    click $SAVEBUTTON
    wait_line "screen SaveGameInterface closed"; sleep 1
}
rclick() { press 3 "$@"; }
shot() { xdotool key F9; sleep 0.3; }
# The next time the battle waits for the player ($line holds that run.log
# line; true) or its end (false): the end screen, or the world map again
# when the battle has none for this player (a defence against the computer's
# side); after TENTHS of a second without either, the acting unit passes (a
# refused order leaves the battle waiting as it was).
battle_wait() # [TENTHS, 300]
{
    local i n text
    while :; do
        for i in $(seq 1 "${1:-300}"); do
            n=$(tail -n +$((seen + 1)) "$log" 2> /dev/null |
                grep -n -F -m1 -e "Arena waits for" -e "screen ArenaEndInterface opened" -e "game mode 3 -> 2" |
                head -n 1)
            if [ -n "$n" ]; then
                text=${n#*:}
                seen=$((seen + ${n%%:*}))
                [[ $text == *"Arena waits for"* ]] || return 1
                # The same wait again (a window opened and closed over the
                # field) is no answer.
                if [ "$text" != "$line" ]; then
                    line=$text
                    return 0
                fi
                continue 2
            fi
            kill -0 "$GAMEPID" 2> /dev/null || fail "the game ended in the battle"
            sleep 0.1
        done
        echo "no answer to the last order: the unit passes"
        click $PASS
    done
}
# The battle fought by hand to its end screen: at each wait for the player
# the order battle_orders.awk picks from the field (ARENA_HEXES, the hexes
# under the game's camera), given by clicks: the cursor over the target a
# moment first (the move area, the way and the target marked) and a
# screenshot, then the press; the first skill by its key (1), the potion
# from the HUD's item window (its first cell); a cover question answered
# yes; a unit with nothing to do passes. ITEMS, PASS and COVERYES are the
# centres of those windows,
# ITEMGRID_RECT the item grid's rectangle (four cells by three). With the
# fifth word "done" the potion and the skill count as given: the units walk
# up and strike.
fight_by_clicks() # SHOOTERS CASTERS SHOOT_RANGE SKILL_RANGE [done]
{
    local order hex x y potion=0 skill=0 moved=0 hold orders=0 line="" l t r b
    [ "${5:-}" = done ] && potion=1 skill=1
    read -r l t r b <<< "${ITEMGRID_RECT:-0 0 0 0}"
    local cell="$((l + (r - l) / 8)) $((t + (b - t) / 6))"
    ORDERS_GIVEN=""
    while battle_wait; do
        orders=$((orders + 1))
        [ $orders -le 80 ] || fail "the battle did not end after 80 orders"
        if [[ $line == *"cover answer"* ]]; then
            sleep 1; shot
            click $COVERYES
            ORDERS_GIVEN="$ORDERS_GIVEN cover"
            continue
        fi
        sleep 0.5
        # After the first move the units hold their ground, striking only
        # at enemies beside them (the enemy comes to them), until the caster
        # has cast and the first one hurt has had the potion, for at most 30
        # orders.
        hold=0
        [ $moved = 1 ] && [ $((potion * skill)) = 0 ] && [ $orders -le 30 ] && hold=1
        read -r order hex x y < <(awk -v wait="$line" -v potion=$potion -v skill=$skill -v hold=$hold -v shooters="$1" \
            -v casters="$2" -v shoot_range="$3" -v skill_range="$4" -f "$BATTLE_ORDERS" "$ARENA_HEXES")
        echo "order $orders: $order $hex (${line#Arena waits for })"
        ORDERS_GIVEN="$ORDERS_GIVEN $order"
        case $order in
        move | strike)
            xdotool mousemove $x $y; sleep 1; shot
            click $x $y
            [ $order = move ] && moved=1 ;;
        skill)
            # The first skill by its key (the skill bar's place on the
            # screen depends on the turn queue shown beside it).
            sleep 1
            xdotool key 1; sleep 1
            xdotool mousemove $x $y; sleep 1; shot
            click $x $y
            skill=1 ;;
        potion)
            click $ITEMS
            wait_line "screen ArenaInventoryInterface opened"; sleep 0.5; shot
            click $cell
            wait_line "screen ArenaInventoryInterface closed"; sleep 1
            xdotool mousemove $x $y; sleep 1; shot
            click $x $y
            potion=1 ;;
        *) click $PASS ;;
        esac
    done
}
DRIVE

# A program folder of its own: the game writes its screenshots there.
program=$work/program
mkdir -p "$program"
# The program the player starts and the game it becomes, side by side.
for file in MorvainOreth MorvainOreth.bin; do
    ln "$build/game/$file" "$program/$file" 2> /dev/null || cp "$build/game/$file" "$program/$file"
done
# The data with the main index the build wrote for it.
for entry in System Resources logo.bmp version.txt index; do
    ln -s "$(readlink -f "$build/game/$entry")" "$program/$entry"
done

# Runs DRIVE (a script that sources $DRIVE_LIB first) beside the game
# started with ARGS in a virtual display; the drive script's exit status.
walk_run() # DRIVE [ARGS...]
{
    local drive=$1
    shift
    CENTRES=$work/centres.sh DRIVE_LIB=$work/drive_lib.sh USERDIR=$user GAME=$program/MorvainOreth \
        WORK=$work timeout -k 10 600 xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
        cd "$(dirname "$GAME")"
        drive=$1
        shift
        "$GAME" "$@" 2> /dev/null &
        GAMEPID=$!
        export GAMEPID CENTRES DRIVE_LIB USERDIR WORK
        bash "$drive"
        rc=$?
        kill -TERM $GAMEPID 2> /dev/null
        for i in $(seq 1 100); do kill -0 $GAMEPID 2> /dev/null || break; sleep 0.1; done
        kill -KILL $GAMEPID 2> /dev/null
        wait $GAMEPID 2> /dev/null
        exit $rc' _ "$drive" "$@"
}

# The screenshots and run.log into the kept folder, when one is named.
walk_keep()
{
    if [ -n "$keep" ]; then
        mkdir -p "$keep"
        cp "$program"/shot_*.tga "$user/run.log" "$work/centres.sh" "$keep"/ 2> /dev/null
    fi
}

# The walk named WHAT: walk_run with DRIVE and ARGS, how long it took, its
# files kept; a failed drive script ends the walk with the log's tail.
# Afterwards $shots is the number of screenshots taken.
walk_drive() # WHAT DRIVE [ARGS...]
{
    local what=$1 started rc
    shift
    started=$(date +%s%N)
    walk_run "$@"
    rc=$?
    echo "$what walk: $((($(date +%s%N) - started) / 1000000)) ms"
    walk_keep
    if [ $rc -ne 0 ]; then
        echo "FAIL: the $what walk ended with $rc"
        tail -n 30 "$user/run.log"
        exit 1
    fi
    shots=$(ls "$program"/shot_*.tga 2> /dev/null | wc -l)
}
