#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# gives the run a private home (HOME and the XDG folders in a fresh temporary folder, removed
# after: no test touches the user's own settings, logs or documents), starts the services the
# tests need (Xvfb, JACK, mosquitto), runs every test and the fuzz targets for a bounded time, and
# stops the services again. A process that a test leaves running is named, stopped, and fails the
# run. Without arguments it also runs the ThreadSanitizer checks of the audio thread and of the
# record of media files (tests/playback/races/audio-thread-races.sh; ZENTREL_SKIP_RACES=1 leaves
# them out). Arguments go to ctest (for example `ZENTREL_SKIP_FUZZ=1 ./scripts/test-all.sh -R
# Playback` runs only the playback tests, without the race checks).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${ZENTREL_TEST_BUILD_DIR:-$root/build-test}"
jobs=$(nproc)

if [ -z "${ZENTREL_TEST_OUTER_MOUNTS:-}" ]; then
  "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZENTREL_SANITIZE=ON -DZENTREL_BUILD_TESTS=ON
  cmake --build "$build" -j "$jobs"

  # JACK keeps its server registry, sockets and metadata in /dev/shm, which every JACK server of
  # the machine shares: servers of other runs starting and stopping make this run's clients fail
  # to open, and JACK allows only a few servers at once. Where it can (as root), the rest of the
  # run gets a /dev/shm of its own in a private mount namespace.
  if [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2>/dev/null; then
    ZENTREL_TEST_OUTER_MOUNTS=$(readlink /proc/self/ns/mnt) exec unshare --mount --propagation private "$0" "$@"
  fi
elif [ "$(readlink /proc/self/ns/mnt)" != "$ZENTREL_TEST_OUTER_MOUNTS" ]; then
  mount -t tmpfs -o mode=1777 zentrel-test-shm /dev/shm
fi

# shellcheck source=scripts/test-services.sh
source "$root/scripts/test-services.sh"
# The script's exit status is that of the run, and a process a test left running fails the run as
# well. What an EXIT trap returns does not reach the exit status; an exit in it does.
finish_test_run() {
  local status=$?
  stop_test_services || { [ "$status" -ne 0 ] || status=1; }
  exit "$status"
}
trap finish_test_run EXIT
start_test_services

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
fuzz_failed=0
races_failed=0
# The fuzz targets and the race check run first, so the test runner's summary is printed last; a
# failure of theirs is named again after it, where a reader of the run's last lines sees it.
if [ "${ZENTREL_SKIP_FUZZ:-0}" != "1" ]; then
  "$root/tests/fuzz/run-fuzzers.sh" "${ZENTREL_FUZZ_SECONDS:-30}" || { status=1; fuzz_failed=1; }
fi
# The data races of the audio thread and of the media record's threads show only under
# ThreadSanitizer, in a build of its own (a couple of minutes from nothing); a run asked for with
# arguments (a few tests) goes without it.
if [ $# -eq 0 ] && [ "${ZENTREL_SKIP_RACES:-0}" != "1" ]; then
  echo "test-all: ThreadSanitizer checks of the audio thread and the media record"
  "$root/tests/playback/races/audio-thread-races.sh" || { status=1; races_failed=1; }
fi
# A name that matches no test fails the run rather than passing it with nothing run.
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" "$@" || status=$?
[ $fuzz_failed -eq 0 ] || echo "test-all: a fuzz target failed (its output is above the tests')" >&2
[ $races_failed -eq 0 ] || echo "test-all: the ThreadSanitizer check found a data race (its report is above the tests')" >&2
exit $status
