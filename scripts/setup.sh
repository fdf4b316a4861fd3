#!/usr/bin/env bash
# Installs what tov needs on Debian 12, builds it, and plays a game or runs the tests.
#   scripts/setup.sh play [GAME_DIR]   build and play (default: the demo game)
#   scripts/setup.sh test              build and run the whole test suite
#   scripts/setup.sh build             build only
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
action=${1:-build}
shift || true
build_dir=${TOV_BUILD_DIR:-$here/build}

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-mixer-dev libimgui-dev libstb-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
  nlohmann-json3-dev libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev zlib1g-dev libpixman-1-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
  xvfb xauth clang libclang-rt-14-dev
)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
  cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOV_WERROR="${TOV_WERROR:-OFF}" -DTOV_SANITIZE="${TOV_SANITIZE:-OFF}" >/dev/null
  cmake --build "$build_dir" -j "$(nproc)"
}

install_packages
build
case "$action" in
  build) ;;
  play)
    game=${1:-$here/examples/demo}
    [ "$game" = "$here/examples/demo" ] && bash "$here/examples/demo/make_movie.sh"
    exec "$build_dir/src/tov" "$game"
    ;;
  test)
    # The SDL backend's tests need a display; a virtual one is used when there is none.
    if [ -z "${DISPLAY:-}" ]; then
      xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
    else
      ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
    fi
    ;;
  *) echo "usage: $0 play [GAME_DIR] | test | build" >&2; exit 1 ;;
esac
