#!/usr/bin/env bash
# Time to depth with several search threads against one: runs the bench
# positions to DEPTH with 1 and with THREADS threads, alternately ROUNDS times,
# and prints for each the median of the summed search time and of the node
# rate (nodes of every thread over the main thread's time), then the speed-up
# (time with 1 / time with THREADS). With THREADS at or above the number of
# idle cores the figures say more about the machine's load than the search:
# the load average is printed with them.
#
#   tools/threads-measure.sh [DEPTH] [THREADS] [ROUNDS]
#
# Defaults: depth 9, 2 threads, 3 rounds.
set -euo pipefail
depth=${1:-9}
threads=${2:-2}
rounds=${3:-3}
top=$(cd "$(dirname "$0")/.." && pwd)
bench="$top/build/tarrock-bench"
[ -x "$bench" ] || { echo "$bench is missing (run make first)" >&2; exit 2; }

declare -A times rates
for ((r = 1; r <= rounds; r++)); do
  for n in 1 "$threads"; do
    out=$("$bench" bench "$depth" "$n")
    nodes=$(sed -n 's/^Nodes searched: //p' <<<"$out")
    rate=$(sed -n 's/^Nodes\/second: //p' <<<"$out")
    # One thread prints no total time: it is nodes over the node rate.
    t=$(sed -n 's/^Search time: //p' <<<"$out")
    [ -n "$t" ] || t=$(awk -v n="$nodes" -v r="$rate" 'BEGIN { printf "%.3f", n / r }')
    times[$n]+="$t "
    rates[$n]+="$rate "
  done
  echo "round $r of $rounds done (load $(cut -d' ' -f1-3 /proc/loadavg))"
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
t1=$(median <<<"${times[1]}")
tn=$(median <<<"${times[$threads]}")
r1=$(median <<<"${rates[1]}")
rn=$(median <<<"${rates[$threads]}")
echo "depth $depth, median of $rounds:   time s   nodes/s"
printf "  1 thread            %8.2f  %9.0f\n" "$t1" "$r1"
printf "  %d threads           %8.2f  %9.0f\n" "$threads" "$tn" "$rn"
awk -v a="$t1" -v b="$tn" -v c="$r1" -v d="$rn" \
  'BEGIN { printf "  time-to-depth speed-up %.2f, node-rate ratio %.2f\n", a / b, d / c }'
