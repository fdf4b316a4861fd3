#!/usr/bin/env bash
# The platform wall: only src/platform may include OS, SDL, font or conversion headers, or call
# fopen, getenv or chdir. Everything else reaches the system through platform/platform.h.
set -u
cd "$(dirname "$0")/.."
headers='SDL|ft2build|freetype|fontconfig|iconv\.h|dlfcn\.h|unistd\.h|fcntl\.h|windows\.h|sys/|pthread\.h|dirent\.h|signal\.h|imgui'
bad=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($headers)" src --include='*.h' --include='*.cpp' \
        | grep -v '^src/platform/' || true)
calls=$(grep -rnE '\b(std::)?(fopen|getenv|chdir|freopen|popen|system)[[:space:]]*\(' src --include='*.h' --include='*.cpp' \
        | grep -v '^src/platform/' || true)
if [ -n "$bad$calls" ]; then
  echo "platform wall broken (use platform/platform.h):"
  [ -n "$bad" ] && echo "$bad"
  [ -n "$calls" ] && echo "$calls"
  exit 1
fi
echo "platform wall: ok"
