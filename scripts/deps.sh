#!/usr/bin/env bash
# Installs every Debian package the project needs (build, tests, assets), skipping what is present.
# Non-interactive: safe for CI with no standard input. Run as root (or with sudo available).
set -euo pipefail

PACKAGES=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  # engine libraries
  libirrlicht-dev libode-dev zlib1g-dev libminizip-dev libmpeg2-4-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libopenal-dev libmpg123-dev libcairo2-dev libfreetype-dev libfontconfig-dev libssl-dev
  libjpeg-dev
  # display for window tests and fonts (libxtst6: the automatic player's X clicks, opened at run time)
  xvfb xauth xdotool x11-utils libxtst6 libgl1-mesa-dri libglx-mesa0 fonts-liberation2 fonts-dejavu-core fonts-leckerli-one fonts-roboto-unhinted fontconfig
  # asset build and independent checks
  sox espeak-ng ffmpeg zip nodejs python3-cairo python3-numpy fluidsynth fluid-soundfont-gm
  # the back office (gbfleet): HTTP, password hashing, its two databases, and the browser its
  # dashboard is tested in
  libcpp-httplib-dev libsodium-dev libsqlite3-dev libpqxx-dev nlohmann-json3-dev postgresql-15
  chromium chromium-driver python3-selenium
)

# One query for all packages (every make target runs this first, so it must be quick).
declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed["${name%%:*}"]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "deps: missing ${missing[*]}; run make deps as root" >&2
    exit 1
  fi
  SUDO="sudo"
fi
echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq </dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
