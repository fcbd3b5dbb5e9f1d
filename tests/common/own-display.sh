#!/usr/bin/env bash
# Runs a test program on an X display of its own: a fresh Xvfb server, stopped when the program
# ends. Tests running side by side then never share keyboard focus, window stacking, pop-up menus
# or key grabs. It is the launcher of the test programs marked OWN_DISPLAY (tests/CMakeLists.txt).
# Listing the tests, and runs without a display (DISPLAY unset: tests that need one skip), go
# straight to the program.
set -uo pipefail
if [ -z "${DISPLAY:-}" ] || [ "${2:-}" = "--gtest_list_tests" ]; then
  exec "$@"
fi

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/test-services.sh
source "$here/../../scripts/test-services.sh"
zentrel_services_dir=$(mktemp -d "${TMPDIR:-/tmp}/zentrel-display.XXXXXX")
trap stop_test_services EXIT
zentrel_start_display "$zentrel_services_dir" || exit 1

"$@"
