#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time (seconds, default 30),
# starting from its sample inputs in corpus/<target>/. A crash, leak of the sanitizers or hang fails.
# A fuzz target runs on one core: as many targets run at once as there are cores
# (ZENTREL_FUZZ_JOBS), each for its full time.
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
jobs=${ZENTREL_FUZZ_JOBS:-$(nproc)}
[ "$jobs" -ge 1 ] || jobs=1

# Runs one target into $work/<name>.log and leaves its exit status in $work/<name>.status.
run_target() { # name
  local name=$1 corpus="$work/$1" status=0
  mkdir -p "$corpus"
  [ -d "$here/corpus/$name" ] && cp -r "$here/corpus/$name/." "$corpus/"
  (cd "$work" && ASAN_OPTIONS=detect_leaks=1 "$build/$name" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 "$corpus" >"$work/$name.log" 2>&1) || status=$?
  echo "$status" >"$work/$name.status"
}

names=()
for t in "${targets[@]}"; do names+=("$(basename "$t" .cmake)"); done
running=()
for name in "${names[@]}"; do
  while [ ${#running[@]} -ge "$jobs" ]; do
    wait -n || true
    still=()
    for pid in "${running[@]}"; do kill -0 "$pid" 2>/dev/null && still+=("$pid"); done
    running=("${still[@]}")
  done
  echo "fuzz: $name for ${seconds}s"
  run_target "$name" &
  running+=($!)
done
wait

passed=0; failed=0; failed_names=""
for name in "${names[@]}"; do
  if [ "$(cat "$work/$name.status" 2>/dev/null)" = "0" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)); failed_names="$failed_names $name"
    echo "fuzz: $name FAILED"; tail -n 60 "$work/$name.log"
  fi
done
echo "fuzz: $passed passed, $failed failed${failed_names:+ (failed:$failed_names)}"
[ $failed -eq 0 ]
