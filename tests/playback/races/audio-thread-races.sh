#!/usr/bin/env bash
# Looks for data races between the audio thread and the others with ThreadSanitizer: builds
# AudioThreadRaces.cpp with the playback sources it exercises and the JUCE modules they need, all
# instrumented (JUCE's own writes count too), and runs it. Fails on any report. Run by hand: the
# modules take a few minutes to build the first time (kept in the build folder after that), too
# long for every test run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build="${ZENTREL_TSAN_BUILD_DIR:-$root/build-tsan}"
mkdir -p "$build"

flags=(-std=c++17 -g -O1 -fsanitize=thread -w -I/usr/share/juce/modules -I"$root"
       -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 -DJUCE_STANDALONE_APPLICATION=1 -DJUCE_ALSA=0 -DJUCE_JACK=0
       -DJUCE_USE_CURL=0 -DJUCE_WEB_BROWSER=0 -DJUCE_DEBUG=0 -DNDEBUG=1
       -DJUCE_MODULE_AVAILABLE_juce_core=1 -DJUCE_MODULE_AVAILABLE_juce_events=1
       -DJUCE_MODULE_AVAILABLE_juce_audio_basics=1 -DJUCE_MODULE_AVAILABLE_juce_audio_devices=1)
modules=(juce_core juce_events juce_audio_basics juce_audio_devices)

pids=()
for m in "${modules[@]}"; do
  [ -f "$build/$m.o" ] && continue
  echo "#include <$m/$m.cpp>" >"$build/$m.cpp"
  { clang++ "${flags[@]}" -c "$build/$m.cpp" -o "$build/$m.o.part" && mv "$build/$m.o.part" "$build/$m.o"; } &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

objects=()
for m in "${modules[@]}"; do objects+=("$build/$m.o"); done
clang++ "${flags[@]}" "$here/AudioThreadRaces.cpp" \
  "$root/playback/HoldableSource.cpp" "$root/playback/ReadAheadSource.cpp" "$root/playback/SystemVolume.cpp" \
  "$root/playback/MasterVolume.cpp" "$root/app/Log.cpp" \
  "${objects[@]}" -o "$build/audio_thread_races" -lpthread -ldl -lrt -lz -lasound

TSAN_OPTIONS="halt_on_error=0 exitcode=66" "$build/audio_thread_races"
