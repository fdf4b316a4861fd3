#!/usr/bin/env bash
# Packs the demo with tovtool into OUT_DIR (default: build/demo-packed): tovcfg.txt beside
# demo.tov, which holds the scripts and pictures side by side (archives hold no directories).
#   examples/demo/pack.sh [TOVTOOL] [OUT_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tovtool=${1:-$here/../../build/src/tovtool}
out=${2:-$here/../../build/demo-packed}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$here"/SCRIPT/* "$here"/DATA/* "$stage"/
mkdir -p "$out"
"$tovtool" pack "$stage" -o "$out/demo.tov"
cp "$here/tovcfg.txt" "$out/"
echo "packed demo in $out (play it with: tov $out)"
