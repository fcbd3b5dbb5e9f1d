#!/usr/bin/env bash
# Runs a test program with a name server of the test's own: in a private mount namespace the
# program sees an /etc/resolv.conf that names a random loopback address, on whose port 53 the
# program runs its stand-in name server (tests/name_lookups/StandInNameServer.h) and passes that
# address in ZENTREL_TEST_NAME_SERVER. Its /etc/hosts also names desk-files.zentrel.test
# (127.0.0.1), a name the system answers without asking any name server. It is the launcher of the name lookup tests. Listing the
# tests, and runs without root or without mount namespaces, go straight to the program (the tests
# that need the name server then skip and say why).
set -uo pipefail
if [ "${2:-}" = "--gtest_list_tests" ] || [ "$(id -u)" -ne 0 ] \
   || ! unshare --mount --propagation private true 2>/dev/null; then
  exec "$@"
fi

address="127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1))"
conf=$(mktemp "${TMPDIR:-/tmp}/zentrel-resolv.XXXXXX")
hosts=$(mktemp "${TMPDIR:-/tmp}/zentrel-hosts.XXXXXX")
trap 'rm -f "$conf" "$hosts"' EXIT
# A name server that never answers fails a lookup after 4 s (the system's default waits 10 s).
printf 'nameserver %s\noptions timeout:4 attempts:1\n' "$address" > "$conf"
{ cat /etc/hosts; printf '127.0.0.1 desk-files.zentrel.test\n'; } > "$hosts"

ZENTREL_TEST_NAME_SERVER="$address" unshare --mount --propagation private sh -c '
  conf=$1; hosts=$2; shift 2
  mount --bind "$conf" /etc/resolv.conf || unset ZENTREL_TEST_NAME_SERVER
  mount --bind "$hosts" /etc/hosts || true
  exec "$@"' sh "$conf" "$hosts" "$@"
