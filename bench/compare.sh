#!/usr/bin/env bash
# Runs zpbench and prints one line per pair of cases that run the same pattern
# two ways: "name engine_time glibc_time ratio" (times in milliseconds, ratio =
# engine / other; below 1 the engine is faster).
#
# zpbench pairs: every case named .../engine... with a twin of the same name
# with "glibc" in place of "engine". Other comparisons (an engine tool against
# a system command, say) print their line with `pair NAME ENGINE_MS OTHER_MS`
# at the end of this script.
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

filter="${ZPBENCH_FILTER:-/engine|/glibc|PackOpenFileAndLookup1000}"
repetitions="${ZPBENCH_REPETITIONS:-5}"
json="$(mktemp)"
trap 'rm -f "$json"' EXIT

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
for name, t in runs.items():
    if "/engine" not in name:
        continue
    twin = name.replace("/engine", "/glibc", 1)
    if twin in runs:
        print("%s %.3f %.3f %.2f" % (name.replace("/engine", "", 1), t, runs[twin], t / runs[twin]))
for name, extra in counters.items():
    if "/engine" in name or "/glibc" in name:
        continue
    print("%s %.3f - - %s" % (name, runs[name], " ".join("%s=%g" % kv for kv in extra.items())))
PY

# Further pairs go here, e.g.:
# pair Tokenizer/words "$engine_ms" "$wc_ms"
