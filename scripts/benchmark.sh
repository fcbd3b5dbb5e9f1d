#!/usr/bin/env bash
# Builds the release program and the end-to-end benchmark (its own build folder, no sanitizers),
# then runs the benchmark against the program. The benchmark starts a private JACK dummy server
# and Xvfb display itself and stops them again. Arguments go to the benchmark, for example
# `./scripts/benchmark.sh --quick` for a short smoke run, or `--keep` to keep the logs.
# Exit code: 0 every figure within its target, 1 some figure over, 2 the run could not complete.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

build="${ZENTREL_BENCH_BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENTREL_SANITIZE=OFF \
  -DZENTREL_BUILD_TESTS=ON -DZENTREL_BUILD_BENCHMARKS=ON
cmake --build "$build" -j "${ZENTREL_BENCH_JOBS:-$(nproc)}" --target Zentrel show_benchmark

exec "$build/bin/show_benchmark" --program "$build/bin/Zentrel" "$@"
