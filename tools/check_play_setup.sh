#!/usr/bin/env bash
# The player's set-up needs no test toolchain: the build that "setup.sh play" configures looks for
# none of the test, benchmark or fuzzing packages and has no test targets.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
TOV_BUILD_DIR="$dir" bash scripts/setup.sh configure-play
if grep -Eq '^(GTest_DIR|GTEST_[A-Z_]*|benchmark_DIR|PIXMAN_[A-Z_]*):' "$dir/CMakeCache.txt"; then
  echo "the play build looks for the test toolchain:"
  grep -E '^(GTest_DIR|GTEST_[A-Z_]*|benchmark_DIR|PIXMAN_[A-Z_]*):' "$dir/CMakeCache.txt"
  exit 1
fi
targets=$(ninja -C "$dir" -t targets all)
if grep -Eq '(^|/)(test_[a-z]+|[a-z_]+_bench|[a-z_]+_fuzz):' <<<"$targets"; then
  echo "the play build has test, benchmark or fuzz targets"
  exit 1
fi
grep -q '^src/tov:' <<<"$targets" || { echo "the play build has no tov target"; exit 1; }
echo "play set-up: ok"
