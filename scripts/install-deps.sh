#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Zentrel and Lumbrex need.
# Idempotent: packages that are already installed are skipped, and apt is not touched at all
# when nothing is missing. Needs root (it re-runs itself through sudo when it can).
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev lld
  # JUCE 7 from Debian, and what its modules link against
  juce-modules-source
  libflac-dev libvorbis-dev libogg-dev zlib1g-dev libpng-dev libjpeg-dev libcurl4-openssl-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libxrender-dev
  # Lumbrex's ZIP archives
  libzip-dev
  # the formats JUCE does not read on Linux (.wma, .aac, .m4a) and tags
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  # fonts the interface draws with, and the file chooser helper JUCE calls on Linux
  fonts-dejavu-core fonts-noto-core zenity xdg-utils
  # tests: GoogleTest, benchmarks, and the real peers the tests talk to
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-utils imagemagick jackd2 mosquitto mosquitto-clients liblo-tools ffmpeg unzip zip
  # a second ZIP reader for the archive tests (python3's zipfile)
  python3
  procps psmisc
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    exec sudo "$0" "$@"
  fi
  echo "install-deps: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable realtime scheduling; the tests run jackd --no-realtime.
echo "jackd2 jackd/tweak_rt_limits boolean false" | debconf-set-selections
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
