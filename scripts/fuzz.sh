#!/usr/bin/env bash
# Open-ended fuzzing campaigns, outside CI:
#   fuzz.sh MINUTES [TARGET...]
# builds the fuzz targets (build-fuzz/, clang) and runs the given ones (all by
# default) for MINUTES each with random seeds, up to ZP_JOBS at a time (default:
# all cores). Each target keeps what it learnt in build-fuzz/corpus/<target>/,
# so the next campaign goes on from there. A finding (a crash, a leak, a
# timeout, a runaway allocation) is saved as a file under
# build-fuzz/findings/<target>/; each finding must be mended and its input added
# to tests/fuzz/seeds/<target>/, where the CI run (scripts/test.sh) replays it
# on every run. The script ends with the list of findings.
#   fuzz.sh build [CMAKE_OPTIONS...]
# only configures and builds the fuzz tree (scripts/test.sh builds it this way).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tree="$root/build-fuzz"
jobs="${ZP_JOBS:-$(nproc)}"

build() {
  bash "$root/scripts/build.sh" "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DZP_FUZZ=ON -DZP_TESTS=OFF -DZP_BENCH=OFF "$@" --target fuzz_all -j "$jobs"
}

if [ "${1:-}" = "build" ]; then
  shift
  build "$@"
  exit 0
fi

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]] || [ "$1" -eq 0 ]; then
  echo "usage: fuzz.sh MINUTES [TARGET...] | fuzz.sh build [CMAKE_OPTIONS...]" >&2
  exit 2
fi
seconds=$(( $1 * 60 )); shift
build

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for target in "$tree"/tests/fuzz/fuzz_*; do
    [ -x "$target" ] && targets+=("$(basename "$target")")
  done
fi

declare -A names=()
campaign() {
  local name="$1" seeds="$root/tests/fuzz/seeds/$1"
  [ -d "$seeds" ] || seeds=""
  mkdir -p "$tree/corpus/$name" "$tree/findings/$name"
  # Findings do not end the campaign: it goes on until the time is up.
  "$tree/tests/fuzz/$name" -max_total_time="$seconds" -fork=1 -ignore_crashes=1 -ignore_ooms=1 \
    -ignore_timeouts=1 -artifact_prefix="$tree/findings/$name/" \
    "$tree/corpus/$name" $seeds > "$tree/findings/$name.log" 2>&1 &
  names[$!]="$name"
}
reap() {
  local pid
  wait -n -p pid || true
  echo "-- ${names[$pid]}: $(grep -E '^#[0-9]+' "$tree/findings/${names[$pid]}.log" | tail -n 1 || true)"
  unset "names[$pid]"
}

for name in "${targets[@]}"; do
  if [ ! -x "$tree/tests/fuzz/$name" ]; then
    echo "no fuzz target $name" >&2
    exit 2
  fi
  while [ "${#names[@]}" -ge "$jobs" ]; do reap; done
  echo "== $name: $((seconds / 60)) min (log: build-fuzz/findings/$name.log)"
  campaign "$name"
done
while [ "${#names[@]}" -gt 0 ]; do reap; done

found=0
for name in "${targets[@]}"; do
  for file in "$tree/findings/$name"/*; do
    [ -f "$file" ] || continue
    echo "finding: $file"
    found=1
  done
done
if [ "$found" -eq 1 ]; then
  echo "Each finding: reproduce with build-fuzz/tests/fuzz/<target> <file>, mend the fault, and add the" \
    "input to tests/fuzz/seeds/<target>/ so that the CI run replays it."
  exit 1
fi
echo "no findings"
