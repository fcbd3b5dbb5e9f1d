#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time (seconds, default 30),
# starting from its sample inputs in corpus/<target>/. A crash, leak of the sanitizers or hang fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-30}

shopt -s nullglob
targets=("$here"/targets/*.cmake)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets"
  exit 0
fi

build="${ZENTREL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j "$(nproc)"

work=$(mktemp -d "${TMPDIR:-/tmp}/zentrel-fuzz.XXXXXX")
trap 'rm -rf "$work" || true' EXIT
passed=0; failed=0; failed_names=""
for t in "${targets[@]}"; do
  name=$(basename "$t" .cmake)
  corpus="$work/$name"; mkdir -p "$corpus"
  [ -d "$here/corpus/$name" ] && cp -r "$here/corpus/$name/." "$corpus/"
  echo "fuzz: $name for ${seconds}s"
  if (cd "$work" && ASAN_OPTIONS=detect_leaks=1 "$build/$name" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 "$corpus" >"$work/$name.log" 2>&1); then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)); failed_names="$failed_names $name"
    echo "fuzz: $name FAILED"; tail -n 60 "$work/$name.log"
  fi
done
echo "fuzz: $passed passed, $failed failed${failed_names:+ (failed:$failed_names)}"
[ $failed -eq 0 ]
