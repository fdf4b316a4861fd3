#!/usr/bin/env bash
# Makes the demo's two-second opening movie, Movie/op.mpg (a test picture and a tone), with the
# ffmpeg command's test sources; without ffmpeg the demo plays on without it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v ffmpeg >/dev/null 2>&1 || { echo "make_movie: no ffmpeg, the demo has no movie" >&2; exit 0; }
mkdir -p "$here/Movie"
[ -s "$here/Movie/op.mpg" ] && exit 0
sound=(-f lavfi -i "sine=frequency=523:duration=2" -c:a mp2 -b:a 128k)
ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=640x480:rate=30:duration=2" "${sound[@]:0:4}" \
  -vf "drawtext=text='tov':fontsize=96:fontcolor=white:x=(w-tw)/2:y=(h-th)/2" \
  -c:v mpeg1video -q:v 3 "${sound[@]:4}" "$here/Movie/op.mpg" 2>/dev/null ||
  ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=640x480:rate=30:duration=2" "${sound[@]:0:4}" \
    -c:v mpeg1video -q:v 3 "${sound[@]:4}" "$here/Movie/op.mpg"
