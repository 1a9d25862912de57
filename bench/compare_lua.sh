#!/usr/bin/env bash
# The engine's script machine side by side with Lua 5.4 on the program pairs
# of bench/peers/ (NAME.s for `zptool script`, NAME.lua for lua5.4): both must
# print the same result; each is timed as a whole process (processor time),
# best of RUNS runs,
# and the start-up of each side (the same process on an empty program: for
# zptool mostly loading its shared libraries) is taken off its own times.
# The same Lua programs run under LuaJIT's interpreter too (`luajit -joff`,
# its compiler off: one interpreter against the other).
# The engine runs without the game's step budget (--steps 0): the longer
# pairs take more commands than the game allows one script.
# Prints one line per pair: name, engine ms, Lua ms, ratio (engine / Lua),
# and the whole-process times, then LuaJIT's ms and the ratio engine / LuaJIT
# ("-" when LuaJIT printed another result); then whether string appends grow
# linearly (200,000 against 100,000, timed inside the process by
# `zptool script --time`).
#
#   bash bench/compare_lua.sh [ZPTOOL] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
zptool="${1:-$root/build/tools/zptool/zptool}"
runs="${2:-5}"
peers="$root/bench/peers"

command -v python3 >/dev/null 2>&1 || { echo "compare_lua: python3 is needed to time the runs" >&2; exit 1; }
missing=()
command -v lua5.4 >/dev/null 2>&1 || missing+=(lua5.4)
command -v luajit >/dev/null 2>&1 || missing+=(luajit)
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    $sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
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

# cpu_ms OUTFILE COMMAND...: the processor time (user and system) of one run
# in milliseconds, its output into OUTFILE. Processor time, not wall time:
# other work on the machine then changes the figures little.
cpu_ms() {
    python3 - "$@" <<'PY'
import os, subprocess, sys
with open(sys.argv[1], "wb") as out:
    child = subprocess.Popen(sys.argv[2:], stdout=out)
    _, status, usage = os.wait4(child.pid, 0)
print(int((usage.ru_utime + usage.ru_stime) * 1000))
PY
}

# best_ms OUTFILE COMMAND...: runs the command $runs times, keeps its output
# of the last run, prints the shortest time in milliseconds.
best_ms() {
    local best="" ms
    for ((r = 0; r < runs; r++)); do
        ms=$(cpu_ms "$@")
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
printf 'int result;\nvoid main()\n{\n    result = 0;\n}\n' >"$work/empty.s"
printf 'result = 0\nprint(string.format("result = %%d", result))\n' >"$work/empty.lua"
engine_start=$(best_ms "$work/engine.txt" "$zptool" script "$work/empty.s" --steps 0 --print result)
lua_start=$(best_ms "$work/lua.txt" lua5.4 "$work/empty.lua")
jit_start=$(best_ms "$work/jit.txt" luajit -joff "$work/empty.lua")
if ! cmp -s "$work/engine.txt" "$work/lua.txt" || ! cmp -s "$work/engine.txt" "$work/jit.txt"; then
    echo "compare_lua: the empty programs print different results" >&2
    exit 1
fi
echo "start-up taken off: engine $engine_start ms, lua $lua_start ms, luajit $jit_start ms (best of $runs runs each)"
printf '%-10s %10s %10s %7s   %-30s %10s %7s\n' pair "engine ms" "lua ms" ratio "(whole process: engine, lua)" \
    "jit-off ms" ratio
for program in "$peers"/*.s; do
    name="$(basename "$program" .s)"
    peer="$peers/$name.lua"
    [ -f "$peer" ] || continue
    engine_ms=$(best_ms "$work/engine.txt" "$zptool" script "$program" --steps 0 --print "$(result_name "$name")")
    lua_ms=$(best_ms "$work/lua.txt" lua5.4 "$peer")
    jit_ms=$(best_ms "$work/jit.txt" luajit -joff "$peer" 2>/dev/null || true)
    # A program LuaJIT cannot run or that prints another result has no figure.
    cmp -s "$work/engine.txt" "$work/jit.txt" || jit_ms=""
    if ! cmp -s "$work/engine.txt" "$work/lua.txt"; then
        echo "$name: the two programs print different results:" >&2
        head -c 200 "$work/engine.txt" >&2; echo >&2
        head -c 200 "$work/lua.txt" >&2; echo >&2
        status=1
        continue
    fi
    awk -v n="$name" -v e="$engine_ms" -v l="$lua_ms" -v es="$engine_start" -v ls="$lua_start" \
        -v j="$jit_ms" -v js="$jit_start" 'BEGIN {
        ne = e - es; nl = l - ls; if (ne < 1) ne = 1; if (nl < 1) nl = 1;
        whole = sprintf("(%d, %d)", e, l);
        if (j == "") jit = sprintf("%10s %7s", "-", "-");
        else { nj = j - js; if (nj < 1) nj = 1; jit = sprintf("%10d %7.2f", nj, ne / nj) }
        printf "%-10s %10d %10d %7.2f   %-30s %s\n", n, ne, nl, ne / nl, whole, jit }'
done

# Appends: the same loop for 100,000 and 200,000 appends, timed inside the
# process (compiling and running main).
appends_ms() {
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
    local best="" ms
    for ((r = 0; r < runs; r++)); do
        ms=$("$zptool" script "$work/appends_$1.s" --steps 0 --time --print count 2>&1 >"$work/appends.txt" |
             sed -n 's/^time: \([0-9.]*\) ms$/\1/p')
        grep -qx "count = $1" "$work/appends.txt" || { echo "appends: wrong count" >&2; return 1; }
        if [ -z "$best" ] || awk -v a="$ms" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$ms; fi
    done
    echo "$best"
}
one=$(appends_ms 100000)
two=$(appends_ms 200000)
awk -v o="$one" -v t="$two" 'BEGIN {
    printf "appends: 100000 in %.2f ms, 200000 in %.2f ms: %.2f times\n", o, t, t / o }'
exit $status
