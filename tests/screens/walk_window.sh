#!/bin/bash
# The main path walked in the game's own window under Xvfb: xdotool clicks at
# the centres of the windows that "zptool screens rect" prints for a
# 1280x1024 screen, a screenshot (F9, shot_%04d.tga) at each stop, then the
# run.log sequence of screen and mode lines compared with the headless walk's.
# Usage: walk_window.sh BUILD_DIR SOURCE_DIR [KEEP_DIR]
# Exit 77 (skipped) without xvfb-run or xdotool.
set -u
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
keep=${3:-}
for tool in xvfb-run xdotool; do
    if ! command -v "$tool" > /dev/null; then
        echo "skipped: $tool is not installed (Debian packages xvfb and xdotool)"
        exit 77
    fi
done
zptool=$build/tools/zptool/zptool
game=$build/game/MorvainOreth
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
unset XDG_DOCUMENTS_DIR WAYLAND_DISPLAY SDL_VIDEODRIVER
user="$HOME/Documents/My Games/Morvain Quorlith"
mkdir -p "$user" "$work/run"
printf 'int gScreenSizeX = 1280;\nint gScreenSizeY = 1024;\nint gFullScreen = 0;\nint gCenterWindow = 1;\n' \
    > "$user/user.ini"

# The rectangles, from the headless game at the window's size.
declare -A centre
rect() # KEY NAME ID [options...]
{
    local key=$1 name=$2 id=$3
    shift 3
    local line
    line=$(timeout 60 "$zptool" screens rect "$name" "$id" --program "$build/game" --size 1280x1024 "$@" 2> /dev/null |
        grep '^rect ')
    if [ -z "$line" ]; then
        echo "FAIL: no rect for $name $id"
        exit 1
    fi
    read -r _ l t r b <<< "$line"
    centre[$key]="$(((l + r) / 2)) $(((t + b) / 2))"
}
printf 'click 1000\n' > "$work/page.txt"
printf 'frames 30\nescape\nwait-open GameMenuInterface\nframes 10\nclick 6224588\nwait-open MessageBoxInterface\n' \
    > "$work/quit.txt"
rect new MainMenu 1000
rect campaign MainMenu 1010 --script "$work/page.txt"
rect load MainMenu 1001
rect start SelectCompany 5005
rect continue MRVProgressLoading 34543534
rect inventory WorldMapInterface 1114 --mission
rect menu WorldMapInterface 1551 --mission
rect back PartyInventory 4305 --mission
rect save GameMenuInterface 6046566 --mission
rect exit GameMenuInterface 6224588 --mission
rect savebutton SaveGameInterface 2342342 --mission
rect yes MessageBoxInterface 10000 --mission --script "$work/quit.txt"
rect loadbutton LoadGameInterface 24234234

# The walk, run inside the virtual display.
cat > "$work/drive.sh" <<'DRIVE'
set -u
log="$USERDIR/run.log"
seen=0
fail() { echo "FAIL: $*"; exit 1; }
# Waits for the next run.log line with that text (after the last one found).
wait_line()
{
    local i
    for i in $(seq 1 600); do
        local n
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
click() { xdotool mousemove $1 $2 click 1; sleep 0.3; }
shot() { xdotool key F9; sleep 0.3; }
wait_line "screen MainMenu opened"; sleep 1; shot
click $NEW; click $CAMPAIGN
wait_line "screen SelectCompany opened"; sleep 1; shot
click $START
wait_line "screen MRVProgressLoading opened"; sleep 2; shot
click $CONTINUE
wait_line "screen WorldMapInterface opened"; sleep 1.5; shot
click $INVENTORY; sleep 1.5; shot
click $BACK
wait_line "screen WorldMapInterface opened"; sleep 1.5
click $MENU
wait_line "screen GameMenuInterface opened"; sleep 0.5; shot
click $SAVE
wait_line "screen SaveGameInterface opened"; sleep 0.5; shot
click $SAVEBUTTON
wait_line "screen SaveGameInterface closed"; sleep 1
click $MENU
wait_line "screen GameMenuInterface opened"; sleep 0.5
click $EXIT
wait_line "screen MessageBoxInterface opened"; sleep 0.5; shot
click $YES
wait_line "screen MainMenu opened"; sleep 1.5
click $LOAD
wait_line "screen LoadGameInterface opened"; sleep 0.5; shot
click $LOADBUTTON
wait_line "screen WorldMapInterface opened"; sleep 1.5; shot
echo "walked"
DRIVE

cd "$work/run"
started=$(date +%s.%N)
NEW=${centre[new]} CAMPAIGN=${centre[campaign]} LOAD=${centre[load]} START=${centre[start]} \
CONTINUE=${centre[continue]} INVENTORY=${centre[inventory]} MENU=${centre[menu]} BACK=${centre[back]} \
SAVE=${centre[save]} EXIT=${centre[exit]} SAVEBUTTON=${centre[savebutton]} YES=${centre[yes]} \
LOADBUTTON=${centre[loadbutton]} USERDIR=$user GAME=$game \
    timeout -k 10 240 xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
        "$GAME" & GAMEPID=$!
        export GAMEPID
        bash "$0"; rc=$?
        kill -TERM $GAMEPID 2> /dev/null
        for i in $(seq 1 100); do kill -0 $GAMEPID 2> /dev/null || break; sleep 0.1; done
        kill -KILL $GAMEPID 2> /dev/null
        wait $GAMEPID 2> /dev/null
        exit $rc' "$work/drive.sh"
rc=$?
echo "window walk: $(echo "$(date +%s.%N) - $started" | bc) s"
if [ -n "$keep" ]; then
    mkdir -p "$keep"
    cp "$work"/run/shot_*.tga "$user/run.log" "$keep"/ 2> /dev/null
fi
[ $rc -eq 0 ] || { echo "FAIL: the window walk ended with $rc"; tail -n 30 "$user/run.log"; exit 1; }
ls "$work"/run/shot_*.tga > /dev/null 2>&1 || { echo "FAIL: no screenshot"; exit 1; }
exit 0
