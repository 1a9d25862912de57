#!/usr/bin/env bash
# The engine's script machine side by side with Lua 5.4 on the program pairs
# of bench/peers/ (NAME.s for `zptool script`, NAME.lua for lua5.4): both must
# print the same result; each is timed as a whole process, best of RUNS runs.
# Prints one line per pair: name, engine ms, Lua ms, ratio (engine / Lua);
# then whether string appends grow linearly (200,000 against 100,000).
#
#   bash bench/compare_lua.sh [ZPTOOL] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
runs="${2:-5}"
peers="$root/bench/peers"

if ! command -v lua5.4 >/dev/null 2>&1; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    $sudo apt-get install -y --no-install-recommends lua5.4 >/dev/null
fi
if [ ! -x "$zptool" ]; then
    echo "compare_lua: no zptool at $zptool (build first, or give its path)" >&2
    exit 1
fi

# Both sides run with a C library heap that keeps freed memory: on machines
# where page faults are slow, returning memory to the system at every free
# would time the machine instead of the interpreters (Lua's appends copy the
# text into a new block each time).
export GLIBC_TUNABLES=glibc.malloc.trim_threshold=1073741824:glibc.malloc.mmap_threshold=1073741824:glibc.malloc.top_pad=67108864

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

now_ns() { date +%s%N; }

# best_ms OUTFILE COMMAND...: runs the command $runs times, keeps its output
# of the last run, prints the shortest wall time in milliseconds.
best_ms() {
    local out="$1"; shift
    local best="" start end ms
    for ((r = 0; r < runs; r++)); do
        start=$(now_ns)
        "$@" >"$out"
        end=$(now_ns)
        ms=$(( (end - start) / 1000000 ))
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    echo "$best"
}

# The name of the global each engine program leaves its result in.
result_name() {
    case "$1" in
        appends) echo text ;;
        *) echo result ;;
    esac
}

status=0
printf '%-10s %10s %10s %7s\n' pair "engine ms" "lua ms" ratio
for program in "$peers"/*.s; do
    name="$(basename "$program" .s)"
    peer="$peers/$name.lua"
    [ -f "$peer" ] || continue
    engine_ms=$(best_ms "$work/engine.txt" "$zptool" script "$program" --print "$(result_name "$name")")
    lua_ms=$(best_ms "$work/lua.txt" lua5.4 "$peer")
    if ! cmp -s "$work/engine.txt" "$work/lua.txt"; then
        echo "$name: the two programs print different results:" >&2
        head -c 200 "$work/engine.txt" >&2; echo >&2
        head -c 200 "$work/lua.txt" >&2; echo >&2
        status=1
        continue
    fi
    [ "$lua_ms" -gt 0 ] || lua_ms=1
    ratio=$(awk -v e="$engine_ms" -v l="$lua_ms" 'BEGIN { printf "%.2f", e / l }')
    printf '%-10s %10d %10d %7s\n' "$name" "$engine_ms" "$lua_ms" "$ratio"
done

# Appends: the same loop for 0, 100,000 and 200,000 appends; the run of 0
# appends (start-up, compiling) is taken off the other two.
appends() {
    cat >"$work/appends_$1.s" <<EOF
string text;
int count;
void main()
{
    int i;
    text = "";
    for (i = 0; i < $1; i++)
        text = text + "x";
    count = i;
}
EOF
    best_ms "$work/appends_$1.txt" "$zptool" script "$work/appends_$1.s" --print count
}
base=$(appends 0)
one=$(appends 100000)
two=$(appends 200000)
grep -qx "count = 200000" "$work/appends_200000.txt" || { echo "appends: wrong count" >&2; status=1; }
awk -v b="$base" -v o="$one" -v t="$two" 'BEGIN {
    n1 = o - b; n2 = t - b; if (n1 < 1) n1 = 1;
    printf "appends: 100000 in %d ms, 200000 in %d ms (after %d ms of start-up): %.2f times\n", n1, n2, b, n2 / n1 }'
exit $status
