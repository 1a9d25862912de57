#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. the release tree (build/): all unit tests;
#   2. the sanitizer tree (build-asan/): the unit tests under AddressSanitizer
#      and UndefinedBehaviorSanitizer;
#   3. the fuzz tree (build-fuzz/, clang): each fuzz target for a bounded time
#      (ZP_FUZZ_SECONDS, default 15; 0 skips the fuzz run).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
bash "$root/scripts/setup.sh"

echo "== release build and tests"
bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$root/build" && ctest --output-on-failure -j "$jobs")

echo "== sanitizer build and tests"
bash "$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DZP_SANITIZE=ON -DZP_BENCH=OFF
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs")

seconds="${ZP_FUZZ_SECONDS:-15}"
if [ "$seconds" != "0" ]; then
  echo "== fuzz targets, ${seconds}s each"
  cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DZP_FUZZ=ON -DZP_TESTS=OFF -DZP_BENCH=OFF
  cmake --build "$root/build-fuzz" --target fuzz_all
  for target in "$root"/build-fuzz/tests/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    corpus="$root/build-fuzz/corpus/$(basename "$target")"
    mkdir -p "$corpus"
    seeds="$root/tests/fuzz/seeds/$(basename "$target")"
    [ -d "$seeds" ] || seeds=""
    log="$root/build-fuzz/$(basename "$target").log"
    echo "-- $(basename "$target")"
    if ! "$target" -max_total_time="$seconds" "$corpus" $seeds > "$log" 2>&1; then
      cat "$log"
      echo "fuzz target $(basename "$target") failed"
      exit 1
    fi
    tail -n 1 "$log"
  done
fi
echo "all tests passed"
