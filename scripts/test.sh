#!/usr/bin/env bash
# Installs what is missing, checks that no two src folders include each
# other (scripts/check_layers.sh), builds, and runs every test once:
#   1. the sanitizer tree (build-asan/): every unit test under AddressSanitizer
#      and UndefinedBehaviorSanitizer, the zptool tests included;
#   2. the release tree (build/): builds the game, zptool and zpbench and runs
#      the tests that start the real game and the few that need an optimised
#      build;
#   3. the fuzz tree (build-fuzz/, clang): all fuzz targets at the same time,
#      each for ZP_FUZZ_SECONDS (default 15; 0 skips the fuzz run).
# Every build goes through ccache with the repository as its base folder (see
# scripts/build.sh), so a clone anywhere reuses what earlier builds stored.
# Each stage prints its duration, the run ends with one summary line.
# ZP_JOBS sets the parallel jobs (default: all cores).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${ZP_JOBS:-$(nproc)}"
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs"
# The tests that start the real program; they run in the release tree only.
game_tests='^ProgramRun\.'
# Tests that need an optimised build without sanitizers (they skip themselves
# elsewhere); the release tree runs them beside the game's.
release_only='^Digest\.RangeOf512MiBGetsItsFullBitLength$'
# A gl test after which the leak checker's tracer crashes at exit under the
# sanitizer run's full load (the test itself passes); it runs in the release
# tree instead.
asan_exit_crash='^GlFfpStages\.EveryAlphaOperationFollowsItsFormula$'

summary=()
run_start=$SECONDS
stage() {
  local name="$1"; shift
  local start=$SECONDS
  echo "== $name"
  "$@"
  local took=$((SECONDS - start))
  echo "== $name: ${took}s"
  summary+=("$name ${took}s")
}

# ccache counts this run's hits and misses in its own log.
mkdir -p "$root/build-ci"
export CCACHE_STATSLOG="$root/build-ci/ccache-stats.log"
rm -f "$CCACHE_STATSLOG"
cache_report() {
  command -v ccache > /dev/null || return 0
  [ -f "$CCACHE_STATSLOG" ] || { echo "ccache: nothing compiled"; return 0; }
  ccache --show-log-stats -v | grep -E -i "hits|misses|uncacheable" | sed 's/^/ccache: /'
}

# The GL tests run on Mesa through EGL and SDL: what those libraries keep for
# the process is no leak of ours (scripts/lsan_suppressions.txt). Under full
# load the leak checker's own tracer can crash at exit while Mesa's threads
# wind down ("Tracer caught signal 11"), after the test has passed: a failed
# test runs once more, and its first output stays in the log.
asan_tests() {
  (cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 \
    LSAN_OPTIONS="suppressions=$root/scripts/lsan_suppressions.txt:print_suppressions=0" \
    ctest --output-on-failure -j "$jobs" -E "$game_tests|$asan_exit_crash" --repeat until-pass:2)
}

release_build() {
  bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    --target MorvainOreth zptool zpbench tests_process tests_kernel
}

release_tests() {
  (cd "$root/build" && ctest --output-on-failure -j "$jobs" -R "$game_tests|$release_only|$asan_exit_crash")
}

fuzz_build() {
  bash "$root/scripts/build.sh" "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DZP_FUZZ=ON -DZP_TESTS=OFF -DZP_BENCH=OFF --target fuzz_all
}

# All targets run side by side; each stops after the bounded time.
fuzz_run() {
  local seconds="$1" pids=() names=() failed=0 target name corpus seeds i
  for target in "$root"/build-fuzz/tests/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name="$(basename "$target")"
    corpus="$root/build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds="$root/tests/fuzz/seeds/$name"
    [ -d "$seeds" ] || seeds=""
    "$target" -max_total_time="$seconds" "$corpus" $seeds > "$root/build-fuzz/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
  done
  for i in "${!pids[@]}"; do
    name="${names[$i]}"
    if wait "${pids[$i]}"; then
      echo "-- $name: $(tail -n 1 "$root/build-fuzz/$name.log")"
    else
      cat "$root/build-fuzz/$name.log"
      echo "fuzz target $name failed"
      failed=1
    fi
  done
  return "$failed"
}

stage setup bash "$root/scripts/setup.sh"
stage layers bash "$root/scripts/check_layers.sh"
stage "sanitizer build" bash "$root/scripts/build.sh" "$root/build-asan" \
  -DCMAKE_BUILD_TYPE=Debug -DZP_SANITIZE=ON -DZP_BENCH=OFF
stage "sanitizer tests" asan_tests
stage "release build" release_build
stage "release tests" release_tests
seconds="${ZP_FUZZ_SECONDS:-15}"
if [ "$seconds" != "0" ]; then
  stage "fuzz build" fuzz_build
  stage "fuzz run" fuzz_run "$seconds"
fi
cache_report
echo "all tests passed; $(IFS=,; echo "${summary[*]}" | sed 's/,/, /g'); total $((SECONDS - run_start))s"
