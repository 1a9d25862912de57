#!/usr/bin/env bash
# Runs zpbench and prints one line per pair of cases that run the same pattern
# two ways: "name engine_time glibc_time ratio" (times in milliseconds, ratio =
# engine / other; below 1 the engine is faster).
#
# zpbench pairs: every case named .../engine... with a twin of the same name
# with "glibc" (or "astar": the hex graph's path search beside a plain A* over
# the same graph; or "floor": the same work done the plainest way, such as the
# same draws issued straight to the device or the same data walked in a plain
# loop; or "variable": a script whose loop compares with an expression beside
# the same script with that bound in a variable) in place of "engine". Other
# comparisons print their line with `pair NAME ENGINE_MS OTHER_MS` at the end
# of this script: the tokenizer on a generated 10 MB settings file beside
# `wc -w` on the same file, and the preprocessor beside the tokenizer.
#
# Three more pairs run the engine side by side with a peer program, one run of
# each in turn (interleaved, medians compared), headless:
#   Startup/MainLoop-vs-gl_peer: the game from its start until its main loop
#     begins ("-openautomate startup") beside bench/peers/gl_peer.c opening an
#     SDL2 window with a GL context and presenting one frame (wall clock);
#   EmptyFrame-vs-gl_peer: zpbench's EmptyFrame (the graphics service clearing,
#     presenting and finishing a frame of 1280 x 720 cut to the desktop, in a
#     window of that size) beside gl_peer clearing, swapping and finishing
#     frames of the size the engine's frame had (wall clock per frame);
#   VideoPlay/Intro-vs-ffmpeg: `zptool video play` of the sample video beside
#     the ffmpeg command line decoding the same file to null (CPU time). The
#     tool keeps one user folder over the runs (--documents), as a player's
#     does: the untimed first round fills its compiled-shader cache, so the
#     timed runs are second starts; the line before the pair says so.
# ffmpeg is installed through apt-get when missing and possible; otherwise its
# pair says it was skipped.
#
# Usage: bash bench/compare.sh [build folder] [extra zpbench flags...]
# Environment: ZPBENCH_FILTER (default: the paired cases and the pack open),
# ZPBENCH_REPETITIONS (default 5; the median is compared).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
zpbench="$build/bench/zpbench"
[ -x "$zpbench" ] || { echo "compare.sh: no zpbench in $build (build it first)" >&2; exit 1; }

filter="${ZPBENCH_FILTER:-/engine|/glibc|/astar|/floor|/variable|PackOpenFileAndLookup1000}"
repetitions="${ZPBENCH_REPETITIONS:-5}"
json="$(mktemp)"
work="$(mktemp -d)"
trap 'rm -rf "$json" "$work"' EXIT

"$zpbench" --benchmark_filter="$filter" --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only=true --benchmark_format=json "$@" >"$json"

pair() {
  awk -v n="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%s %.3f %.3f %.2f\n", n, a, b, (b > 0 ? a / b : 0) }'
}

# Medians in milliseconds, by name; unpaired cases with counters are listed
# after the pairs with their counters.
python3 - "$json" <<'PY'
import json, sys
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
runs = {}
counters = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    name = b["run_name"]
    runs[name] = b["real_time"] * scale[b["time_unit"]]
    extra = {k: v for k, v in b.items() if k in ("faults",)}
    if extra:
        counters[name] = extra


def ms(t):
    """Three decimals; four significant digits below 0.1 ms, where decimals would lose them."""
    return "%.3f" % t if t >= 0.1 else "%.4g" % t


for name, t in runs.items():
    if "/engine" not in name:
        continue
    for other in ("/glibc", "/astar", "/floor", "/variable"):
        twin = name.replace("/engine", other, 1)
        if twin in runs:
            print("%s %s %s %.2f" % (name.replace("/engine", "", 1), ms(t), ms(runs[twin]), t / runs[twin]))
for name, extra in counters.items():
    if "/engine" in name or "/glibc" in name or "/astar" in name or "/floor" in name or "/variable" in name:
        continue
    print("%s %.3f - - %s" % (name, runs[name], " ".join("%s=%g" % kv for kv in extra.items())))
PY

# The tokenizer against `wc -w` and the preprocessor against the tokenizer,
# on one generated 10 MB settings file (CPU milliseconds, medians).
work="$(mktemp -d)"
file="$work/settings.ini"

# The same lines as the text zpbench generates when no file is given.
awk 'BEGIN {
  ORS = ""; n = 0
  for (i = 0; n < 10485760; i++) {
    s = sprintf("// group %u\r\nint gValue%u = %u;\r\nfloat fValue%u = %u.%06u;\r\nstring sValue%u = \"text %u\";\r\nint nValue%u = -%u;\r\n",
                i, i, i % 1000, i, i % 100, i % 1000000, i, i, i, i % 97)
    print s
    n += length(s)
  }
}' > "$file"

median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

wc_ms="$(
  for _ in $(seq "$repetitions"); do
    t="$( { TIMEFORMAT='%3U %3S'; time wc -w < "$file" > /dev/null; } 2>&1 )"
    awk -v u="${t% *}" -v s="${t#* }" 'BEGIN { printf "%.1f\n", (u + s) * 1000 }'
  done | median
)"

csv="$(ZPBENCH_SETTINGS_FILE="$file" "$zpbench" \
  --benchmark_filter='^Parser/(Tokenize|Preprocess)Settings10MB$' \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2> /dev/null)"

# cpu_time of the median aggregate, in milliseconds (the benchmarks' unit).
cpu_ms() {
  printf '%s\n' "$csv" | awk -F, -v name="\"$1_median\"" '$1 == name { printf "%.1f\n", $4 }'
}
tokenize_ms="$(cpu_ms Parser/TokenizeSettings10MB)"
preprocess_ms="$(cpu_ms Parser/PreprocessSettings10MB)"
if [ -z "$tokenize_ms" ] || [ -z "$preprocess_ms" ]; then
  echo "zpbench gave no result for the parser benchmarks" >&2
  exit 1
fi

pair Parser/TokenizeSettings10MB-vs-wc "$tokenize_ms" "$wc_ms"
pair Parser/PreprocessSettings10MB-vs-tokenizer "$preprocess_ms" "$tokenize_ms"

# The engine beside its peer programs (see the top of this file).
if ! command -v ffmpeg > /dev/null 2>&1 && [ "$(id -u)" = 0 ] && command -v apt-get > /dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ffmpeg > /dev/null 2>&1 ||
    { apt-get update -qq > /dev/null 2>&1 &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ffmpeg > /dev/null 2>&1; } || true
fi
python3 - "$build" "$root" "$repetitions" <<'PY'
import json, os, shutil, statistics, subprocess, sys, tempfile, time

build, root, repetitions = sys.argv[1], sys.argv[2], max(1, int(sys.argv[3]))
game = os.path.join(build, "game", "MorvainOreth")
peer = os.path.join(build, "bench", "gl_peer")
zpbench = os.path.join(build, "bench", "zpbench")
zptool = os.path.join(build, "tools", "zptool", "zptool")
video = os.path.join(root, "data", "Resources", "Video", "Intro.wmv")

env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_DOCUMENTS_DIR")}
env.update(SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
home = tempfile.mkdtemp()
game_env = dict(env, HOME=home)


def pair(name, engine, other):
    print("%s %.3f %.3f %.2f" % (name, engine, other, engine / other if other > 0 else 0), flush=True)


def run(command, environment=None, cwd=None):
    """Runs a command; gives its standard output and its CPU milliseconds."""
    process = subprocess.Popen(command, env=environment or env, cwd=cwd, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, text=True)
    out = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise RuntimeError("%s exited with %d" % (command[0], process.returncode))
    return out, (usage.ru_utime + usage.ru_stime) * 1000.0


def until_main_loop(command, environment):
    """Milliseconds from the start of the process to its "main loop:" line."""
    start = time.monotonic() * 1000.0
    out, _ = run(command, environment)
    for line in out.splitlines():
        if line.startswith("main loop: "):
            return float(line.split()[2]) - start
    raise RuntimeError("%s printed no 'main loop' line" % command[0])


def interleaved(engine, other):
    """Medians of one engine run and one peer run in turn; one untimed round first."""
    engine(), other()
    times = [(engine(), other()) for _ in range(repetitions)]
    return statistics.median(t[0] for t in times), statistics.median(t[1] for t in times)


# The size of the engine's frame, from EmptyFrame's label ("gl 1024x720":
# headless, the desktop may cut it); the peer's frames take it.
frame_size = ["1280", "720"]


def empty_frame_ms():
    out, _ = run([zpbench, "--benchmark_filter=^EmptyFrame$", "--benchmark_format=json",
                  "--benchmark_min_time=0.5"])
    b = json.loads(out)["benchmarks"][0]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    size = b.get("label", "").split()[-1:]
    if size and size[0].count("x") == 1 and all(side.isdigit() for side in size[0].split("x")):
        frame_size[:] = size[0].split("x")
    return b["real_time"] * scale


def peer_frame_ms():
    out, _ = run([peer, "frames", "500"] + frame_size)
    return float(out.split()[-1])


try:
    for tool in (game, peer):
        if not os.access(tool, os.X_OK):
            raise RuntimeError("no %s (build it first)" % tool)
    pair("Startup/MainLoop-vs-gl_peer",
         *interleaved(lambda: until_main_loop([game, "-openautomate", "startup"], game_env),
                      lambda: until_main_loop([peer, "start"], env)))
    pair("EmptyFrame-vs-gl_peer", *interleaved(empty_frame_ms, peer_frame_ms))
    if shutil.which("ffmpeg") and os.access(zptool, os.X_OK):
        documents = os.path.join(home, "video-user-folder")
        print("# VideoPlay/Intro: zptool keeps its user folder over the runs; the untimed first run fills its "
              "compiled-shader cache (timed runs are second starts)", flush=True)
        pair("VideoPlay/Intro-vs-ffmpeg",
             *interleaved(lambda: run([zptool, "video", "play", "Resources\\Video\\Intro.wmv", "--program",
                                       os.path.join(build, "game"), "--documents", documents])[1],
                          lambda: run(["ffmpeg", "-nostdin", "-v", "error", "-i", video, "-f", "null", "-"])[1]))
    else:
        print("VideoPlay/Intro-vs-ffmpeg - - - skipped: no ffmpeg or zptool", flush=True)
except RuntimeError as error:
    print("compare.sh: %s" % error, file=sys.stderr)
    sys.exit(1)
finally:
    shutil.rmtree(home, ignore_errors=True)
PY
