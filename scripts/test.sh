#!/usr/bin/env bash
# Sets up, builds and runs every test: the full build's tests, the core tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer, and a short
# run of each fuzz target over its seed corpus.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"

echo "== build and test"
"$root/scripts/build.sh" build
(cd "$root/build" && ctest --output-on-failure --parallel "$(nproc)")

echo "== core tests under AddressSanitizer and UndefinedBehaviorSanitizer"
"$root/scripts/build.sh" build-asan -DSOVIR_SANITIZE=ON -DSOVIR_CORE_ONLY=ON -DSOVIR_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure --parallel "$(nproc)")

echo "== fuzz targets, briefly"
CC=clang CXX=clang++ "$root/scripts/build.sh" build-fuzz -DSOVIR_FUZZ=ON -DSOVIR_BENCH=OFF \
  -DSOVIR_TESTS=OFF
for target in "$root"/build-fuzz/fuzz/fuzz_*; do
  name="$(basename "$target")"
  corpus="$root/fuzz/corpus/$name"
  work="$(mktemp -d)"
  [ -d "$corpus" ] && cp -r "$corpus/." "$work/"
  "$target" -max_total_time="${SOVIR_FUZZ_SECONDS:-30}" -print_final_stats=0 "$work" 2>"$work.log" ||
    { tail -50 "$work.log"; echo "fuzz target $name failed"; exit 1; }
  echo "$name: $(grep -c . "$work.log" >/dev/null; grep -o 'Done [0-9]* runs' "$work.log" | tail -1)"
  rm -rf "$work" "$work.log"
done
echo "all tests passed"
