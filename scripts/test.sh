#!/usr/bin/env bash
# Installs what is missing, checks that no two src folders include each
# other (scripts/check_layers.sh) and that every source file compiles on its
# own, outside the unity batches the trees build in (scripts/check_sources.sh),
# builds, and runs every test once:
#   1. the sanitizer tree (build-asan/, clang): the test binaries under
#      AddressSanitizer and UndefinedBehaviorSanitizer, one process per suite,
#      the test files tests/release_tests.txt does not name. The same tree,
#      its objects carrying libFuzzer's coverage instrumentation, links the
#      fuzz targets, so one build serves both; it builds neither zptool nor
#      the game;
#   2. the release tree (build/): builds the game, zptool, zpbench and the
#      test binaries of the files tests/release_tests.txt names, and runs
#      them: the ones that start zptool or the game, draw whole pictures, or
#      need an optimised build (docs/testing.md, "Which tree runs which tests");
#   3. every fuzz target of the sanitizer tree over its committed seeds
#      (tests/fuzz/seeds/<target>/) and then a fixed number of generated
#      inputs from a fixed seed, so every run does the same work and gives the
#      same answer. ZP_FUZZ_RUNS sets that number (default 3000; 0 skips the
#      fuzz stage). Open-ended campaigns: scripts/fuzz.sh (a tree of its own).
# ZP_STAGES=fuzz runs the fuzz stage alone: the sanitizer tree builds only the
# fuzz targets, and nothing else is built or run.
# Every build goes through ccache with the repository as its base folder (see
# scripts/build.sh), so a clone anywhere reuses what earlier builds stored.
# Each stage prints its wall time and the CPU time (user + system) of what it
# ran; the run ends with the ten slowest suites of each tree and one summary
# line with the totals.
# ZP_JOBS sets the parallel jobs (default: all cores); no more test or fuzz
# processes than that run at once.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${ZP_JOBS:-$(nproc)}"
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs"
# llvmpipe draws in the calling thread of every test and tool process: the
# test pictures are small, and a team of rasteriser threads per process (one
# per core, in each of the $jobs processes at once) costs more CPU to start,
# wake and stop than the drawing takes.
export LP_NUM_THREADS=0
fuzz_runs="${ZP_FUZZ_RUNS:-3000}"
# The generator's seed of the fuzz stage.
fuzz_seed=1
# The release tree's options, which scripts/run.sh builds the game with.
. "$root/scripts/build_options.sh"
# Line tables only: enough for sanitizer reports and backtraces, and much
# cheaper to compile and link than full debug info, which nobody reads here.
common=(-DZP_DEBUG_INFO=lines)
# The sanitizer tree: one process per test suite (ctest names them "Suite.*");
# clang, so that the fuzz targets link from its objects (one build instead of
# a sanitizer tree and a fuzz tree); -O1, the level the sanitizers' and
# libFuzzer's documentation advise; lld links the large sanitized programs.
sanitizer_tree=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  "-DCMAKE_C_FLAGS_DEBUG=-O1 -g" "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld
  -DZP_SANITIZE=ON -DZP_FUZZ=ON -DZP_BENCH=OFF -DZP_TEST_PROCESS=suite)
# The sanitizer tree builds in unity batches as the release tree does.
common+=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16)

# CPU time (user + system, in clock ticks) of this shell's finished children.
clock_ticks="$(getconf CLK_TCK)"
child_ticks() {
  local stat
  stat="$(< "/proc/$$/stat")"
  stat="${stat##*) }"
  # shellcheck disable=SC2086
  set -- $stat
  echo $(( ${14} + ${15} ))
}
seconds_of() { awk -v t="$1" -v hz="$clock_ticks" 'BEGIN { printf "%.0f", t / hz }'; }

summary=()
run_start=$SECONDS
run_ticks="$(child_ticks)"
stage() {
  local name="$1"; shift
  local start=$SECONDS ticks
  ticks="$(child_ticks)"
  echo "== $name"
  "$@"
  local took=$((SECONDS - start)) cpu
  cpu="$(seconds_of $(( $(child_ticks) - ticks )))"
  echo "== $name: ${took}s wall, ${cpu}s cpu"
  summary+=("$name ${took}s/${cpu}s cpu")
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

# The output of one test of the last ctest run in the tree.
test_output() {
  awk -v name="$2" '
    $0 ~ /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); inside = ($0 == name); next }
    inside && /^<end of output>$/ { inside = 0 }
    inside' "$1/Testing/Temporary/LastTest.log"
}

# The GL tests run on Mesa through EGL and SDL: what those libraries keep for
# the process is no leak of ours (scripts/lsan_suppressions.txt).
asan_tests() {
  local tree="$root/build-asan"
  (cd "$tree" && ASAN_OPTIONS=detect_leaks=1 \
    LSAN_OPTIONS="suppressions=$root/scripts/lsan_suppressions.txt:print_suppressions=0" \
    ctest --output-on-failure -j "$jobs" -LE release) | tee "$tree/ctest-ci.log"
}

release_build() {
  bash "$root/scripts/build.sh" "$root/build" "${release_options[@]}" \
    --target MorvainOreth zptool zpbench tests_release
  # The sculpted terrain's stamp atlases are kept out of git: the tests that
  # place stamps read them.
  python3 "$root/data/Sources/Terrain/make_stamp_atlases.py" --missing
}

release_tests() {
  (cd "$root/build" && ctest --output-on-failure -j "$jobs" -L release) | tee "$root/build/ctest-ci.log"
}

# The ten suites of a tree's last test run that took longest, from ctest's
# lines ("12/649 Test #20: Suite.* .....   Passed   28.37 sec"); a tree that
# runs each test on its own adds its tests' times up by suite.
slowest_suites() {
  local log="$1/ctest-ci.log"
  [ -f "$log" ] || return 0
  echo "ten slowest suites of $(basename "$1"):"
  awk '/ Test +#[0-9]+: / && / sec$/ {
         name = $4; sub(/\..*/, "", name); time[name] += $(NF - 1)
       }
       END { for (n in time) printf "  %8.1f s  %s\n", time[n], n }' "$log" | sort -nr | awk 'NR <= 10'
}

# A tree that an earlier run configured with another compiler starts afresh.
sanitizer_build() {
  local tree="$root/build-asan" fresh=()
  local targets=("$@")
  if [ -f "$tree/CMakeCache.txt" ] &&
    ! grep -q -x 'CMAKE_CXX_COMPILER:[A-Z]*=\(/usr/bin/\)\?clang++' "$tree/CMakeCache.txt"; then
    fresh=(--fresh)
  fi
  bash "$root/scripts/build.sh" "$tree" "${fresh[@]}" "${sanitizer_tree[@]}" "${common[@]}" "${targets[@]}"
}

# Every target over its seeds, then fuzz_runs generated inputs from the fixed
# seed; up to $jobs targets at a time. New inputs go to an empty folder that
# is thrown away, so each run starts from the committed seeds alone, and
# -reload=0 keeps libFuzzer from rereading that folder on a timer (which made
# the work depend on the machine's speed). The addresses the target's heap
# hands out reach libFuzzer through the target's comparisons, so the heap must
# do the same on every run: -purge_allocator_interval=-1 keeps libFuzzer from
# emptying the sanitizer's quarantine back into the heap once a second. A
# target whose memory in use passes 2 GB is a finding (-rss_limit_mb; its
# watching thread takes nothing from the heap the target sees, so the runs
# stay the same), and so is one allocation over 2 GB (-malloc_limit_mb). An input that runs for a minute is a
# finding (-timeout; libFuzzer's own default of 20 minutes would hold the
# stage that long before saying so).
# The engine measures and compares the paths it meets (its own program's, the
# working folder's, HOME, TMPDIR), and every string a target sees moves what
# libFuzzer tries next, so each target runs in a world that is the same on
# every run and in every clone: /tmp/zp-fuzz/<target>/ (/tmp, not $TMPDIR,
# whose length differs between machines; one world, see fuzz_world) holds the
# program under the target's name, its seeds, the folders for new inputs and
# findings, an empty working folder, HOME and TMPDIR, and the program starts
# with nothing else in its environment or its arguments.
fuzz_run() {
  local out="$root/build-asan/fuzz-ci" target name seeds pid failed=0 line world dir
  local -A names=()
  # Without address-space randomisation the pointers that comparisons feed
  # into libFuzzer's mutations are the same on every run.
  local fixed_layout=()
  if setarch "$(uname -m)" -R true 2> /dev/null; then
    fixed_layout=(setarch "$(uname -m)" -R)
  fi
  rm -rf "$out"
  mkdir -p "$out"
  fuzz_world > "$out/world" || return 1
  world="$(< "$out/world")"
  trap "rm -rf '$world'" EXIT
  # Every target's folder is made before the first target starts: the world's
  # listing then stays the same while they run.
  local targets=()
  for target in "$root"/build-asan/tests/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name="$(basename "$target")"
    targets+=("$name")
    dir="$world/$name"
    mkdir -p "$dir/run" "$dir/home" "$dir/tmp" "$dir/new" "$dir/finding" "$out/$name.finding"
    # Every target is a link of one program, zpfuzz (its name picks the
    # target); where /tmp is on another file system, the world holds one copy
    # of it and links that.
    if ! ln "$target" "$dir/$name" 2> /dev/null; then
      [ -e "$world/zpfuzz" ] || cp "$root/build-asan/tests/fuzz/zpfuzz" "$world/zpfuzz"
      ln "$world/zpfuzz" "$dir/$name"
    fi
    if [ -d "$root/tests/fuzz/seeds/$name" ]; then
      cp -R "$root/tests/fuzz/seeds/$name" "$dir/seeds"
    fi
  done
  for name in "${targets[@]}"; do
    while [ "${#names[@]}" -ge "$jobs" ]; do
      fuzz_reap || failed=1
    done
    dir="$world/$name"
    seeds=""
    [ -d "$dir/seeds" ] && seeds="$dir/seeds"
    (cd "$dir/run" && exec env -i HOME="$dir/home" TMPDIR="$dir/tmp" PATH=/usr/bin:/bin \
      "${fixed_layout[@]}" "$dir/$name" -seed="$fuzz_seed" -runs="$fuzz_runs" -reload=0 \
      -rss_limit_mb=2048 -purge_allocator_interval=-1 -malloc_limit_mb=2048 -timeout=60 \
      -artifact_prefix="$dir/finding/" "$dir/new" $seeds) > "$out/$name.log" 2>&1 &
    names[$!]="$name"
  done
  while [ "${#names[@]}" -gt 0 ]; do
    fuzz_reap || failed=1
  done
  rm -rf "$world"
  return "$failed"
}

# The one world of every fuzz run on this machine, /tmp/zp-fuzz, held through
# a lock on /tmp/zp-fuzz.lock for as long as the run lasts: another run waits
# for it. A world per run (zp-fuzz.0, zp-fuzz.1, ...) would give the engine
# other paths to hash and compare whenever two runs overlap, and so other
# coverage. A world left by a killed run is cleared: its lock went with it.
fuzz_world() {
  local world=/tmp/zp-fuzz
  exec {fuzz_lock}>> "$world.lock" || return 1
  if ! flock -n "$fuzz_lock"; then
    echo "fuzz run: waiting for another fuzz run to finish with $world" >&2
    flock "$fuzz_lock" || return 1
  fi
  rm -rf "$world"
  mkdir "$world" || return 1
  echo "$world"
}

# Waits for one target of fuzz_run and reports it: the runs made and the
# coverage reached, which are the same on every run.
fuzz_reap() {
  local pid status=0 name line
  wait -n -p pid || status=$?
  name="${names[$pid]}"
  unset "names[$pid]"
  if [ "$status" -eq 0 ]; then
    line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$out/$name.log" | tail -n 1 || true)"
    echo "-- $name: $(sed -E 's/^#([0-9]+)[[:space:]]+DONE +cov: ([0-9]+) ft: ([0-9]+) corp: ([^ ]+).*/\1 runs, cov \2, ft \3, corpus \4/' <<< "$line")"
    return 0
  fi
  cp -R "$world/$name/finding/." "$out/$name.finding/"
  cat "$out/$name.log"
  echo "fuzz target $name failed; the input is in $out/$name.finding/:" \
    "mend the fault and keep the input in tests/fuzz/seeds/$name/"
  return 1
}

case "${ZP_STAGES:-all}" in
  all)
    stage setup bash "$root/scripts/setup.sh"
    stage layers bash "$root/scripts/check_layers.sh"
    stage sources bash "$root/scripts/check_sources.sh"
    stage "sanitizer build" sanitizer_build --target tests_sanitized fuzz_all
    stage "sanitizer tests" asan_tests
    stage "release build" release_build
    stage "release tests" release_tests
    if [ "$fuzz_runs" != "0" ]; then
      stage "fuzz run" fuzz_run
    fi
    ;;
  fuzz)
    stage "fuzz build" sanitizer_build --target fuzz_all
    stage "fuzz run" fuzz_run
    ;;
  *)
    echo "ZP_STAGES must be all or fuzz, not $ZP_STAGES" >&2
    exit 2
    ;;
esac
cache_report
if [ "${ZP_STAGES:-all}" = all ]; then
  slowest_suites "$root/build-asan"
  slowest_suites "$root/build"
fi
total_cpu="$(awk -v t="$(( $(child_ticks) - run_ticks ))" -v hz="$clock_ticks" 'BEGIN { printf "%.1f", t / hz / 60 }')"
passed="all tests passed"
[ "${ZP_STAGES:-all}" = all ] || passed="the fuzz stage passed"
echo "$passed; $(IFS=,; echo "${summary[*]}" | sed 's/,/, /g'); total $((SECONDS - run_start))s wall, ${total_cpu} CPU minutes"
