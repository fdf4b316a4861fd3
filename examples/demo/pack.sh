#!/usr/bin/env bash
# Packs the demo with tovtool into OUT_DIR (default: build/demo-packed): tovcfg.txt beside
# demo.tov, which holds the scripts and pictures under their own names (--recursive; archives
# hold no directories, the engine finds their files by name).
#   examples/demo/pack.sh [TOVTOOL] [OUT_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tovtool=${1:-$here/../../build/src/tovtool}
out=${2:-$here/../../build/demo-packed}
mkdir -p "$out"
"$tovtool" pack --recursive "$here" -o "$out/demo.tov"
cp "$here/tovcfg.txt" "$out/"
echo "packed demo in $out (play it with: tov $out)"
