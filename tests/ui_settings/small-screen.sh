#!/usr/bin/env bash
# Runs a test program as tests/common/own-display.sh does, on a screen of 1280 x 720: the size of
# a small show laptop, lower than some editors' full height.
ZENTREL_TEST_SCREEN=1280x720 exec "$(cd "$(dirname "$0")" && pwd)/../common/own-display.sh" "$@"
