#!/bin/bash
# The load of a game waiting in a real window: the percentage of one core that tov uses over a
# stretch of wall time after its start-up, from the kernel's count of its user and system time
# (all of its threads, the renderer's among them), with the busiest threads named.
#
#   scripts/idle_cpu.sh [-w START_SECONDS] [-s SECONDS] TOV GAME_DIR
#
# Needs a display; without one, run it under Xvfb:
#   xvfb-run -a -s "-screen 0 1280x1024x24" scripts/idle_cpu.sh build/src/tov examples/demo
# The game directory gets the files a run writes (SAVEDATA, tovcfg.ecf): give it a copy.
set -euo pipefail

start=10
span=60
while getopts "w:s:" opt; do
    case $opt in
        w) start=$OPTARG ;;
        s) span=$OPTARG ;;
        *) exit 1 ;;
    esac
done
shift $((OPTIND - 1))
if [ $# -ne 2 ]; then
    echo "usage: $0 [-w START_SECONDS] [-s SECONDS] TOV GAME_DIR" >&2
    exit 1
fi
tov=$1
game=$2

"$tov" "$game" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT

# utime + stime (fields 14 and 15) of the process, or of one thread; the name field may hold
# spaces, so the fields are counted from its closing parenthesis.
ticks() {
    sed 's/.*) //' "$1" | awk '{ print $12 + $13 }'
}

sleep "$start"
kill -0 "$pid" 2>/dev/null || { echo "tov ended during its start-up" >&2; exit 2; }
declare -A before
for t in /proc/"$pid"/task/*; do before[${t##*/}]=$(ticks "$t/stat"); done
total0=$(ticks /proc/"$pid"/stat)
sleep "$span"
kill -0 "$pid" 2>/dev/null || { echo "tov ended during the measurement" >&2; exit 2; }
total1=$(ticks /proc/"$pid"/stat)
hz=$(getconf CLK_TCK)

awk -v d=$((total1 - total0)) -v hz="$hz" -v s="$span" \
    'BEGIN { printf "tov: %.2f %% of one core over %d s\n", 100 * d / hz / s, s }'
for t in /proc/"$pid"/task/*; do
    id=${t##*/}
    now=$(ticks "$t/stat")
    used=$((now - ${before[$id]:-0}))
    [ "$used" -gt 0 ] && printf '%8d %s\n' "$used" "$(cat "$t/comm")"
done | sort -rn | head -8 | awk -v hz="$hz" -v s="$span" \
    '{ printf "  %-16s %.2f %%\n", $2, 100 * $1 / hz / s }'
