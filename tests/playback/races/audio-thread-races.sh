#!/usr/bin/env bash
# Looks for data races with ThreadSanitizer: between the audio thread and the others
# (AudioThreadRaces.cpp), and between the threads that ask the record of media files and its own
# (MediaPresenceRaces.cpp). Builds each with the sources it exercises and the JUCE modules they
# need, all instrumented (JUCE's own writes count too), and runs them. Fails on any report.
# scripts/test-all.sh runs it when it is given no arguments; the modules take a minute or two to
# build the first time (kept in the build folder after that).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build="${ZENTREL_TSAN_BUILD_DIR:-$root/build-tsan}"
mkdir -p "$build"

flags=(-std=c++17 -g -O1 -fsanitize=thread -w -I/usr/share/juce/modules -I"$root"
       -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 -DJUCE_STANDALONE_APPLICATION=1 -DJUCE_ALSA=0 -DJUCE_JACK=0
       -DJUCE_USE_CURL=0 -DJUCE_WEB_BROWSER=0 -DJUCE_DEBUG=0 -DNDEBUG=1
       -DJUCE_MODULE_AVAILABLE_juce_core=1 -DJUCE_MODULE_AVAILABLE_juce_events=1
       -DJUCE_MODULE_AVAILABLE_juce_audio_basics=1 -DJUCE_MODULE_AVAILABLE_juce_audio_devices=1
       -DJUCE_MODULE_AVAILABLE_juce_audio_formats=1)
modules=(juce_core juce_events juce_audio_basics juce_audio_devices juce_audio_formats)

# The compiles run side by side, as many at once as there are cores.
jobs=$(nproc)
failed=0
reap_one() { local st=0; wait -n || st=$?; [ $st -eq 0 ] || failed=1; }
throttle() { while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do reap_one; done; }

for m in "${modules[@]}"; do
  [ -f "$build/$m.o" ] && continue
  echo "#include <$m/$m.cpp>" >"$build/$m.cpp"
  throttle
  { clang++ "${flags[@]}" -c "$build/$m.cpp" -o "$build/$m.o.part" && mv "$build/$m.o.part" "$build/$m.o"; } &
done

# The checks' own sources are compiled on every run (they change with the code).
audio_sources=("$here/AudioThreadRaces.cpp"
               "$root/playback/HoldableSource.cpp" "$root/playback/ReadAheadSource.cpp" "$root/playback/SystemVolume.cpp"
               "$root/playback/MasterVolume.cpp" "$root/app/Log.cpp"
               "$root/playback/PlayingSlot.cpp" "$root/playback/ChainLoader.cpp" "$root/playback/AudioFileInfo.cpp"
               "$root/playback/FFmpegAudioFormat.cpp" "$root/app/BackgroundWorker.cpp")
record_sources=("$here/MediaPresenceRaces.cpp" "$root/playback/MediaPresence.cpp")
object_of() { echo "$build/$(basename "$1" .cpp).o"; }
for source in "${audio_sources[@]}" "${record_sources[@]}"; do
  object=$(object_of "$source")
  rm -f "$object"
  throttle
  clang++ "${flags[@]}" -c "$source" -o "$object" &
done
while [ -n "$(jobs -p)" ]; do reap_one; done
[ $failed -eq 0 ] || { echo "audio-thread-races: a compile failed" >&2; exit 1; }

objects=()
for source in "${audio_sources[@]}"; do objects+=("$(object_of "$source")"); done
for m in "${modules[@]}"; do objects+=("$build/$m.o"); done
clang++ "${flags[@]}" "${objects[@]}" -o "$build/audio_thread_races" -lpthread -ldl -lrt -lz -lasound \
  $(pkg-config --libs libavformat libavcodec libswresample libavutil flac vorbis vorbisfile vorbisenc ogg)
objects=()
for source in "${record_sources[@]}"; do objects+=("$(object_of "$source")"); done
clang++ "${flags[@]}" "${objects[@]}" "$build/juce_core.o" "$build/juce_events.o" -o "$build/media_presence_races" \
  -lpthread -ldl -lrt -lz

# Runs a check with its log beside it; its status is the program's (66 on any report). The
# record's check ends with the record's threads still alive and nothing left to find after them,
# so it skips the sanitizer's second of waiting at exit. ThreadSanitizer of clang 14 cannot run on
# kernels that place mappings with more randomness than it knows of ("unexpected memory mapping");
# the same run without address randomisation can.
run_check() {
  local program=$1 options="halt_on_error=0 exitcode=66${2:+ $2}" out="$build/$1.log" st=0
  TSAN_OPTIONS="$options" "$build/$program" >"$out" 2>&1 || st=$?
  if [ $st -ne 0 ] && grep -q "unexpected memory mapping" "$out"; then
    st=0
    TSAN_OPTIONS="$options" setarch "$(uname -m)" -R "$build/$program" >"$out" 2>&1 || st=$?
  fi
  cat "$out"
  [ $st -eq 0 ] || echo "audio-thread-races: $program failed ($st)" >&2
  return $st
}
status=0
run_check audio_thread_races || status=$?
run_check media_presence_races "atexit_sleep_ms=0" || status=$?
exit $status
