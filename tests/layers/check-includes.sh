#!/bin/bash
# Checks the layering of the sources: a folder includes nothing from a folder above it.
#   app <- model <- playback, control <- ui dialogs (settings, slot_editor, exchange) <- ui/main
#   <- program; Lumbrex includes nothing of Zentrel's.
# Prints every offending include and fails when there is one.
set -u
root=${1:?source folder}
cd "$root" || exit 2

status=0
# check FOLDER FORBIDDEN-PREFIX...
check() {
  local folder=$1; shift
  [ -d "$folder" ] || return 0
  local prefix
  for prefix in "$@"; do
    local found
    found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]$prefix" "$folder" \
              --include='*.h' --include='*.cpp' --include='*.hpp' || true)
    if [ -n "$found" ]; then
      echo "$folder must not include $prefix:"
      echo "$found"
      status=1
    fi
  done
}

check app model/ playback/ control/ ui/ program/ lumbrex/
check model playback/ control/ ui/ program/ lumbrex/
check playback control/ ui/ program/ lumbrex/
check control playback/ ui/ program/ lumbrex/
for dialogs in ui/settings ui/slot_editor ui/exchange; do
  check "$dialogs" ui/main/ program/ lumbrex/
done
check ui/main program/ lumbrex/
check program lumbrex/
check lumbrex app/ model/ playback/ control/ ui/ program/

[ $status -eq 0 ] && echo "layering OK"
exit $status
