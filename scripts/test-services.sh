# Sourced by the test scripts: gives the run a private home, starts the real services the tests
# talk to, each private to this run, and stops them again (removing the home). Exports:
#   HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME, XDG_STATE_HOME, XDG_RUNTIME_DIR
#                                folders inside a fresh temporary folder of mode 0700, so no test
#                                reads or writes the user's own settings, logs or documents
#   ZENTREL_TEST_HOME            that folder; the test programs refuse to run without it
#   DISPLAY                      an Xvfb server
#   JACK_DEFAULT_SERVER          a JACK server on the dummy driver (48 kHz, 512 frames)
#   ZENTREL_TEST_MQTT_PORT       a mosquitto broker on 127.0.0.1 that takes anonymous clients
#   ZENTREL_TEST_MQTT_AUTH_PORT  a listener of the same broker that requires a login
#   ZENTREL_TEST_MQTT_USER / ZENTREL_TEST_MQTT_PASSWORD  that login

zentrel_services_dir=""
zentrel_service_pids=()
zentrel_test_home=""

zentrel_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# Waits until the JACK server of the given process answers; fails once the process has ended, or
# after 20 seconds.
zentrel_jack_started() { # pid
  local tries=200
  while kill -0 "$1" 2>/dev/null; do
    jack_lsp >/dev/null 2>&1 && return 0
    tries=$((tries - 1))
    [ $tries -gt 0 ] || return 1
    sleep 0.1
  done
  return 1
}

zentrel_wait_for() { # seconds, command...
  local tries=$(( $1 * 10 )); shift
  while ! "$@" >/dev/null 2>&1; do
    tries=$(( tries - 1 ))
    [ $tries -gt 0 ] || return 1
    sleep 0.1
  done
}

# The programs under test read and write settings.json, logs, show files in Documents and a
# private runtime folder below HOME and the XDG folders. The test programs check that they run
# inside ZENTREL_TEST_HOME (tests/common/PrivateHome.h).
start_private_home() {
  zentrel_test_home=$(mktemp -d "${TMPDIR:-/tmp}/zentrel-test-home.XXXXXX")
  chmod 700 "$zentrel_test_home"
  export ZENTREL_TEST_HOME="$zentrel_test_home"
  export HOME="$zentrel_test_home"
  export XDG_CONFIG_HOME="$HOME/.config"
  export XDG_CACHE_HOME="$HOME/.cache"
  export XDG_DATA_HOME="$HOME/.local/share"
  export XDG_STATE_HOME="$HOME/.local/state"
  export XDG_RUNTIME_DIR="$HOME/.runtime"
  mkdir -p -m 700 "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
  unset XAUTHORITY
}

# Starts an Xvfb server that writes its files into the given folder and exports DISPLAY. The
# server picks a free display number itself (-displayfd), so servers started side by side never
# race for one. The screen is 1600 x 1000 unless ZENTREL_TEST_SCREEN gives another size (WxH).
zentrel_start_display() {
  local folder=$1
  Xvfb -displayfd 3 -screen 0 "${ZENTREL_TEST_SCREEN:-1600x1000}x24" -nolisten tcp -noreset 3>"$folder/display" >"$folder/xvfb.log" 2>&1 &
  zentrel_service_pids+=($!)
  zentrel_wait_for 20 grep -q . "$folder/display" || { echo "test-services: Xvfb did not start" >&2; cat "$folder/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -n 1 "$folder/display")"
  zentrel_wait_for 20 xdpyinfo || { echo "test-services: Xvfb did not answer" >&2; cat "$folder/xvfb.log" >&2; return 1; }
  # A bare X server has no window manager, so the window-manager atoms JUCE looks up (without
  # creating them) do not exist, and a window opened with atom 0 ends the test program. Any
  # desktop has them; create them once (-noreset keeps them while the server runs).
  xprop -root -format ZENTREL_TEST_ATOMS 32a -set ZENTREL_TEST_ATOMS \
    "WM_PROTOCOLS,WM_TAKE_FOCUS,WM_DELETE_WINDOW,_NET_WM_PING,WM_CHANGE_STATE,WM_STATE,_NET_WM_WINDOW_TYPE,_NET_WM_STATE,_NET_WM_STATE_HIDDEN,_NET_WM_WINDOW_TYPE_NORMAL,_NET_SUPPORTED,_NET_ACTIVE_WINDOW,_NET_WM_NAME,_NET_WM_ICON,_MOTIF_WM_HINTS,XdndAware" \
    || { echo "test-services: could not create the window-manager atoms" >&2; return 1; }
}

start_test_services() {
  start_private_home
  zentrel_services_dir=$(mktemp -d "${TMPDIR:-/tmp}/zentrel-services.XXXXXX")
  chmod 700 "$zentrel_services_dir"

  zentrel_start_display "$zentrel_services_dir" || return 1

  # JACK on the dummy driver, under a name of its own so parallel runs never share one
  export JACK_DEFAULT_SERVER="zentrel-test-$$"
  export JACK_NO_AUDIO_RESERVATION=1
  # JACK allows only a few servers per machine ("Too many servers already active"): when other
  # runs hold them all, wait for one of them to end.
  local jackd_pid tries=0
  while true; do
    jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 512 >"$zentrel_services_dir/jackd.log" 2>&1 &
    jackd_pid=$!
    zentrel_jack_started "$jackd_pid" && break
    kill "$jackd_pid" 2>/dev/null || true
    wait "$jackd_pid" 2>/dev/null || true
    tries=$((tries + 1))
    if [ $tries -ge 60 ] || ! grep -q "Too many servers" "$zentrel_services_dir/jackd.log"; then
      echo "test-services: jackd did not start" >&2; cat "$zentrel_services_dir/jackd.log" >&2; return 1
    fi
    [ $tries -eq 1 ] && echo "test-services: waiting for a free JACK server slot" >&2
    sleep 2
  done
  zentrel_service_pids+=("$jackd_pid")

  # mosquitto: one anonymous listener and one that requires a login
  export ZENTREL_TEST_MQTT_PORT=$(zentrel_free_port)
  export ZENTREL_TEST_MQTT_AUTH_PORT=$(zentrel_free_port)
  export ZENTREL_TEST_MQTT_USER="zentrel-test"
  export ZENTREL_TEST_MQTT_PASSWORD="pw-$RANDOM$RANDOM"
  mosquitto_passwd -c -b "$zentrel_services_dir/mqtt.passwd" "$ZENTREL_TEST_MQTT_USER" "$ZENTREL_TEST_MQTT_PASSWORD" >/dev/null 2>&1
  chmod 600 "$zentrel_services_dir/mqtt.passwd"
  cat >"$zentrel_services_dir/mosquitto.conf" <<CONF
per_listener_settings true
persistence false
log_dest stderr
listener $ZENTREL_TEST_MQTT_PORT 127.0.0.1
allow_anonymous true
listener $ZENTREL_TEST_MQTT_AUTH_PORT 127.0.0.1
allow_anonymous false
password_file $zentrel_services_dir/mqtt.passwd
CONF
  # As root, mosquitto drops to the "mosquitto" user: let it read its files.
  if [ "$(id -u)" -eq 0 ] && id mosquitto >/dev/null 2>&1; then
    chown -R mosquitto "$zentrel_services_dir/mqtt.passwd" "$zentrel_services_dir/mosquitto.conf"
    chmod 711 "$zentrel_services_dir"
  fi
  mosquitto -c "$zentrel_services_dir/mosquitto.conf" >"$zentrel_services_dir/mosquitto.log" 2>&1 &
  zentrel_service_pids+=($!)
  zentrel_wait_for 20 mosquitto_pub -h 127.0.0.1 -p "$ZENTREL_TEST_MQTT_PORT" -t zentrel/probe -m up || {
    echo "test-services: mosquitto did not start" >&2; cat "$zentrel_services_dir/mosquitto.log" >&2; return 1; }
}

# The processes of this run that are still there after the tests, other than the services: every
# process a test starts inherits ZENTREL_TEST_HOME.
zentrel_left_processes() {
  local file pid service
  [ -n "$zentrel_test_home" ] || return 0
  # One grep reads every environment (entries end in NUL); processes that end meanwhile, and
  # zombies, whose environment is empty, are not listed.
  for file in $(grep -lxzF "ZENTREL_TEST_HOME=$zentrel_test_home" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    for service in "${zentrel_service_pids[@]}" $$ "$BASHPID"; do [ "$pid" = "$service" ] && continue 2; done
    echo "$pid"
  done
  return 0
}

# Stops what the run started and removes its folders. A process a test left running is a fault of
# that test: it is named, stopped before the home is removed (so it cannot write into it
# meanwhile), and the function returns 1, which fails the run (test-all.sh). A folder that cannot
# be removed is only a warning.
stop_test_services() {
  local pid left status=0 tries=15
  left=$(zentrel_left_processes)
  # A process that a test stopped without waiting for it may still be ending: it gets a moment.
  while [ -n "$left" ] && [ $tries -gt 0 ]; do
    sleep 0.2
    tries=$((tries - 1))
    left=$(zentrel_left_processes)
  done
  for pid in $left; do
    echo "test-services: a test left process $pid running: $({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null)" >&2
    kill -KILL "$pid" 2>/dev/null || true
    status=1
  done
  for pid in "${zentrel_service_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${zentrel_service_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  zentrel_service_pids=()
  for pid in $left; do zentrel_wait_for 5 test ! -e "/proc/$pid" || true; done
  if [ -n "$zentrel_services_dir" ]; then
    rm -rf "$zentrel_services_dir" || echo "test-services: could not remove $zentrel_services_dir" >&2
  fi
  zentrel_services_dir=""
  if [ -n "$zentrel_test_home" ]; then
    rm -rf "$zentrel_test_home" || echo "test-services: could not remove $zentrel_test_home" >&2
  fi
  zentrel_test_home=""
  return $status
}
