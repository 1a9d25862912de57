#!/usr/bin/env bash
# The tokenizer and the preprocessor on a generated 10 MB settings file, beside
# `wc -w` on the same file. Prints one line per pair:
#
#   name engine_ms reference_ms ratio
#
# tokenizer: zpbench Parser/TokenizeSettings10MB against `wc -w`;
# preprocessor: zpbench Parser/PreprocessSettings10MB against the tokenizer.
# Times are CPU milliseconds (user + system for `wc -w`, the median of several
# runs each), so other work on the machine disturbs them little.
#
# BUILD_DIR (default build/) must hold bench/zpbench; RUNS (default 7).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
runs="${RUNS:-7}"
zpbench="$build/bench/zpbench"
if [ ! -x "$zpbench" ]; then
  echo "no $zpbench: build it first (cmake --build $build --target zpbench)" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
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
  for _ in $(seq "$runs"); do
    t="$( { TIMEFORMAT='%3U %3S'; time wc -w < "$file" > /dev/null; } 2>&1 )"
    awk -v u="${t% *}" -v s="${t#* }" 'BEGIN { printf "%.1f\n", (u + s) * 1000 }'
  done | median
)"

csv="$(ZPBENCH_SETTINGS_FILE="$file" "$zpbench" \
  --benchmark_filter='^Parser/(Tokenize|Preprocess)Settings10MB$' \
  --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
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

echo "name engine_ms reference_ms ratio"
awk -v e="$tokenize_ms" -v r="$wc_ms" 'BEGIN { printf "tokenizer %.1f %.1f %.2f\n", e, r, e / r }'
awk -v e="$preprocess_ms" -v r="$tokenize_ms" 'BEGIN { printf "preprocessor %.1f %.1f %.2f\n", e, r, e / r }'
