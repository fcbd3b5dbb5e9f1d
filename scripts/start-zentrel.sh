#!/usr/bin/env bash
# Installs what is missing, builds Zentrel and Lumbrex (release build) and starts Zentrel.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="${ZENTREL_BUILD_DIR:-$root/build-release}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENTREL_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target Zentrel Lumbrex
exec "$build/bin/Zentrel" "$@"
