#!/usr/bin/env bash
# Installs what tov needs on Debian 12, builds it, and plays a game or runs the tests.
#   scripts/setup.sh play [GAME_DIR]   install what the engine needs, build tov only, and play
#                                      (default: the demo game)
#   scripts/setup.sh test              install everything, build everything, run the test suite
#   scripts/setup.sh build             install everything and build everything (tests,
#                                      benchmarks, plug-ins, tools)
#   scripts/setup.sh configure-play    install what the engine needs and configure the play build
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
action=${1:-build}
shift || true
build_dir=${TOV_BUILD_DIR:-$here/build}

# What tov needs to build and run (ffmpeg makes the demo's opening movie).
engine_packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libimgui-dev libstb-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
  nlohmann-json3-dev libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev zlib1g-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
)
# What the tests, benchmarks, fuzzers and CI need besides.
test_packages=(
  git libgtest-dev libgmock-dev libbenchmark-dev libsdl2-mixer-dev
  libpixman-1-dev
  xvfb xauth clang libclang-rt-14-dev
)

install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure() {
  cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOV_WERROR="${TOV_WERROR:-OFF}" -DTOV_SANITIZE="${TOV_SANITIZE:-OFF}" "$@" >/dev/null
}

build_all() {
  install_packages "${engine_packages[@]}" "${test_packages[@]}"
  configure -DTOV_TESTS=ON -DTOV_BENCH=ON
  cmake --build "$build_dir" -j "$(nproc)"
}

configure_play() {
  install_packages "${engine_packages[@]}"
  # A build that already has the tests keeps them: only the tov target is built either way.
  if [ -f "$build_dir/CMakeCache.txt" ] && grep -q '^TOV_TESTS:BOOL=ON' "$build_dir/CMakeCache.txt"; then
    configure
  else
    configure -DTOV_TESTS=OFF -DTOV_BENCH=OFF -DTOV_FUZZ=OFF
  fi
}

case "$action" in
  build) build_all ;;
  configure-play) configure_play ;;
  play)
    configure_play
    cmake --build "$build_dir" -j "$(nproc)" --target tov
    game=${1:-$here/examples/demo}
    [ "$game" = "$here/examples/demo" ] && bash "$here/examples/demo/make_movie.sh"
    exec "$build_dir/src/tov" "$game"
    ;;
  test)
    build_all
    # The SDL backend's tests need a display; a virtual one is used when there is none.
    if [ -z "${DISPLAY:-}" ]; then
      xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
    else
      ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
    fi
    ;;
  *) echo "usage: $0 play [GAME_DIR] | test | build | configure-play" >&2; exit 1 ;;
esac
