#!/bin/bash
# The sample campaign's first mission pages walked in the game's own window
# under Xvfb: from the main menu into the Vale, the leader walked into the
# glade, where Elder Ysolde's dialog opens and is answered by clicks on its
# answer lines; a message box the quest shows afterwards is closed by its OK;
# the journal with its briefing page, the help screen with a topic's video
# playing inside its window, and the help again after the clip has ended. A
# screenshot (F9) at each stop; the screenshots' pixels are checked: the
# dialog's texts change from node to node, the briefing page holds the
# briefing, the help panel stays shown around the video and its lists are
# filled after it. The windows' centres come from one headless run of the
# same clicks ("rects").
# Usage: walk_mission_pages.sh BUILD_DIR SOURCE_DIR [KEEP_DIR]
# KEEP_DIR receives the screenshots and run.log. Exit 77 (skipped) without
# xvfb-run or xdotool.
set -u
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
keep=${3:-}
. "$source/tests/screens/walk_lib.sh"
fail() { echo "FAIL: $*"; exit 1; }
# The glade's hex (in the quest's trigger zone, beside the leader).
glade=45

# The same clicks headless, from the main menu, with the windows' places.
cat > "$work/places.txt" << EOF
wait-open MainMenu
frames 10
rects new:1000
click 1000
frames 5
rects campaign:1010
click 1010
wait-open SelectCompany
frames 30
rects start:5005
click 5005
wait-open MRVProgressLoading
frames 5
rects continue:34543534
click 34543534
wait-open WorldMapInterface
frames 60
rects leader:unit:aldric glade:hex:$glade journal:1713 help:1612
clickat unit:aldric
frames 5
clickat hex:$glade
frames 5
clickat hex:$glade
wait-open DialogInterface 600
frames 20
rects answers:2003 dtext:2002
key 32
frames 5
key 32
frames 5
key 32
frames 150
click 1713
wait-open Journal 300
frames 10
rects briefing:4242341 jclose:5465465 page:4534232
click 4242341
frames 5
click 5465465
wait-open WorldMapInterface 300
frames 10
click 1612
wait-open HelpInterface 300
frames 10
rects hclose:50010 hplay:50030 video:50000 topics:50020
click 50010
frames 10
EOF
timeout 120 "$zptool" screens run "$work/places.txt" --program "$build/game" --size 1280x1024 \
    2> /dev/null > "$work/places.out" || { tail -n 5 "$work/places.out"; fail "the headless run of the walk failed"; }
awk '$1 == "rects" { key = toupper($2); printf "%s=\"%d %d\" %s_RECT=\"%d %d %d %d\"\n", key, ($3 + $5) / 2, ($4 + $6) / 2, key, $3, $4, $5, $6 }' \
    "$work/places.out" >> "$work/centres.sh"
. "$work/centres.sh"
for key in NEW CAMPAIGN START CONTINUE LEADER GLADE JOURNAL HELP ANSWERS DTEXT BRIEFING JCLOSE PAGE HCLOSE HPLAY VIDEO TOPICS; do
    [ -n "${!key:-}" ] || fail "the headless run gave no place for $key"
done
# The first answer line: the top of the answers window (its lines lie from
# its top down). The OK button of the game's one-button message box
# (system\MRVMsgBox_OK.rs: the box centred on the screen, its button at
# (180, 180) in it, 120 x 40).
read -r l t r b <<< "$ANSWERS_RECT"
printf 'ANSWER="%d %d"\nBOXOK="640 592"\n' $((l + 100)) $((t + 6)) >> "$work/centres.sh"

cat > "$work/drive.sh" << 'DRIVE'
. "$DRIVE_LIB"
# Stops of the walk, in screenshot order.
stop() { echo "$1" >> "$WORK/stops.txt"; shot; }
wait_line "screen MainMenu opened"; sleep 1
click $NEW; click $CAMPAIGN
wait_line "screen SelectCompany opened"; sleep 1
click $START
wait_line "screen MRVProgressLoading opened"; sleep 1.5
click $CONTINUE
wait_line "screen WorldMapInterface opened"; sleep 1.5
# The leader into the glade: the first click shows the way, the second
# walks it; the quest opens the elder's dialog.
click $LEADER
click $GLADE; sleep 0.5
click $GLADE
wait_line "screen DialogInterface opened"; sleep 1; stop greeting
click $ANSWER; sleep 1; stop ford
click $ANSWER; sleep 1; stop blessing
click $ANSWER
wait_line "screen DialogInterface closed"
mark=$seen
since() { tail -n +$((mark + 1)) "$log" | grep -q -F -- "$1"; }
# The quest goes on after the dialog: a message box, when it shows one, is
# closed by its OK.
for i in $(seq 1 30); do
    if since "screen MessageBoxInterface opened"; then
        wait_line "screen MessageBoxInterface opened"; sleep 1; stop box
        click $BOXOK
        wait_line "screen MessageBoxInterface closed"
        break
    fi
    sleep 0.1
done
# The dialog's end resumed the quest, which ran to its end; the world map
# is back (before or after the box).
since "end script 'Chest Glade'" || wait_line "end script 'Chest Glade'" 300
since "screen WorldMapInterface opened" || wait_line "screen WorldMapInterface opened"
sleep 1.5
# The journal and its briefing page.
click $JOURNAL
wait_line "screen Journal opened"; sleep 1; stop tasks
click $BRIEFING; sleep 1; stop briefing
click $JCLOSE
wait_line "screen Journal closed"
wait_line "screen WorldMapInterface opened"; sleep 1
# The help: its topic's video (two seconds) plays inside the window, then
# ends. A shot that came too late for the clip (its middle black again) is
# taken once more after the play button.
click $HELP
wait_line "GMMRV_HELP_INTERFACE::PlayVideo("
read -r l t r b <<< "$VIDEO_RECT"
for try in 1 2 3; do
    sleep 0.3; stop video; sleep 0.5
    newest=$(printf 'shot_%04d.tga' $(($(wc -l < "$WORK/stops.txt") - 1)))
    middle=$(convert "$newest" -auto-orient -format "%[fx:int(255*p{$(((l + r) / 2)),$(((t + b) / 2 + 80))}.g)]" info:)
    [ "${middle:-0}" -gt 24 ] && break
    echo "the clip was over before its shot: played again"
    click $HPLAY
    wait_line "GMMRV_HELP_INTERFACE::PlayVideo("
done
sleep 3; stop ended
click $HCLOSE
wait_line "GMMRV_HELP_INTERFACE::Close()"; sleep 1; stop closed
echo "walked"
DRIVE

walk_drive "mission pages" "$work/drive.sh"
echo "screenshots: $shots"
stops=$(cat "$work/stops.txt" 2> /dev/null | tr '\n' ' ')
echo "stops: $stops"
for want in "Dialog Complete" "screen Journal opened" "Intro.wmv"; do
    grep -q -F "$want" "$user/run.log" || fail "run.log has no '$want'"
done

# The screenshot of a stop, as a PNG.
shotof() # STOP
{
    local n
    n=$(grep -n -x -F "$1" "$work/stops.txt" | tail -n 1 | cut -d: -f1)
    [ -n "$n" ] || fail "no screenshot of '$1'"
    n=$(printf '%04d' $((n - 1)))
    [ -f "$work/$1.png" ] || convert "$program/shot_$n.tga" -auto-orient "$work/$1.png"
    echo "$work/$1.png"
}
# The pixels of a rectangle brighter than 60 % grey (text drawn light).
light() # STOP "L T R B"
{
    local l t r b
    read -r l t r b <<< "$2"
    convert "$(shotof "$1")" -crop "$((r - l))x$((b - t))+$l+$t" +repage -colorspace Gray -threshold 60% \
        -format '%[fx:int(mean*w*h+0.5)]' info:
}
# The pixels of a rectangle darker than 35 % grey (text drawn dark).
dark() # STOP "L T R B"
{
    local l t r b
    read -r l t r b <<< "$2"
    convert "$(shotof "$1")" -crop "$((r - l))x$((b - t))+$l+$t" +repage -colorspace Gray -negate -threshold 65% \
        -format '%[fx:int(mean*w*h+0.5)]' info:
}
# One pixel as "R G B".
pixel() # STOP X Y
{
    convert "$(shotof "$1")" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:
}
# Whether a pixel lies within 24 of a colour in each channel.
near() # "R G B" "R G B"
{
    local a b
    read -r -a a <<< "$1"
    read -r -a b <<< "$2"
    for i in 0 1 2; do
        local d=$((a[i] - b[i]))
        [ ${d#-} -le 24 ] || return 1
    done
}
changed() # A B "L T R B": the number of pixels that differ there
{
    local l t r b
    read -r l t r b <<< "$3"
    compare -metric AE -fuzz 5% "$(shotof "$1")" "$(shotof "$2")" -crop "$((r - l))x$((b - t))+$l+$t" null: 2>&1 |
        awk '{ printf "%d\n", $1 }'
}

# The dialog: its text is shown and changes from node to node.
greeting=$(light greeting "$DTEXT_RECT")
echo "dialog text pixels: $greeting"
[ "$greeting" -gt 100 ] || fail "the dialog shows no text"
for pair in "greeting ford" "ford blessing"; do
    read -r a b <<< "$pair"
    n=$(changed $a $b "$DTEXT_RECT")
    echo "dialog text $a -> $b: $n pixels changed"
    [ "$n" -gt 300 ] || fail "the answer did not lead from the $a to the $b"
done
# The briefing page: the briefing's text at the top of the page.
read -r l t r b <<< "$PAGE_RECT"
briefing=$(light briefing "$l $t $r $((t + 60))")
tasks=$(light tasks "$l $t $r $((t + 60))")
echo "briefing page text pixels: $briefing (tasks page: $tasks)"
[ "$briefing" -gt 300 ] || fail "the journal's briefing page is empty"
[ "$(changed tasks briefing "$PAGE_RECT")" -gt 300 ] || fail "the briefing page looks like the tasks page"
# The help while its video plays: the panel around the video window, the
# topics listed, and the picture inside the video window.
read -r l t r b <<< "$VIDEO_RECT"
middle=$(pixel video $(((l + r) / 2)) $(((t + b) / 2 + 80)))
panel=$(pixel video 150 125)
beside=$(pixel video $((r + 8)) $(((t + b) / 2)))
echo "help while playing: panel $panel, beside the video $beside, video middle $middle"
near "$panel" "24 36 48" || fail "the help panel is not shown while the video plays ($panel)"
near "$beside" "24 36 48" || fail "the video covers the panel beside its window ($beside)"
near "$middle" "0 0 0" && fail "the video window is black while the video plays"
near "$middle" "24 36 48" && fail "no video in the video window"
topics=$(light video "$TOPICS_RECT")
echo "topics list text pixels: $topics"
[ "$topics" -gt 200 ] || fail "the help's topics list is empty while the video plays"
# After the clip: the panel with its lists, the video window black again.
after=$(pixel ended $(((l + r) / 2)) $(((t + b) / 2 + 80)))
echo "help after the clip: video middle $after, topics $(light ended "$TOPICS_RECT")"
near "$after" "0 0 0" || fail "the video window is not cleared after the clip ($after)"
[ "$(light ended "$TOPICS_RECT")" -gt 200 ] || fail "the help's topics list is empty after the clip"
near "$(pixel ended 150 125)" "24 36 48" || fail "the help panel is gone after the clip"
# Closed: the world map again, no panel.
near "$(pixel closed 150 125)" "24 36 48" && fail "the help panel stays after its close"
exit 0
