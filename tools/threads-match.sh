#!/usr/bin/env bash
# A match of build/tarrock with more search threads against itself with one,
# at equal time, through a real xboard under Xvfb, pondering off. Games are
# played in chunks (xboard alternates the colours); after each chunk the
# running score, its 95% interval and the Elo difference are printed. Both
# engines start in directories of their own with a copy of the default book.
#
#   tools/threads-match.sh [GAMES] [THREADS] [TIMECONTROL] [INCREMENT]
#
# Defaults: 100 games, 2 threads, 10 seconds a game each (xboard's 0:10),
# 0.1 seconds a move. Environment: MATCH_CHUNK games per xboard session (10),
# MATCH_DIR keeps the games there (default: a temporary directory),
# MATCH_ENGINE plays another binary than build/tarrock (a copy, so that the
# tree can be rebuilt while a long match runs).
#
# xboard sends every engine that announces "feature smp=1" the same "cores"
# command at the start of each game; each engine here is started through a
# small filter that replaces it by its own thread count.
set -u
games=${1:-100}
threads=${2:-2}
tc=${3:-0:10}
inc=${4:-0.1}
chunk=${MATCH_CHUNK:-10}

top=$(cd "$(dirname "$0")/.." && pwd)
engine=${MATCH_ENGINE:-$top/build/tarrock}
xboard=$(command -v xboard || echo /usr/games/xboard)
for need in "$xboard" "$(command -v xvfb-run)" "$engine"; do
  if [ ! -x "$need" ]; then
    echo "threads match: ${need:-xvfb-run} is missing"
    exit 2
  fi
done
work=${MATCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/tarrock-match-XXXXXX")}
mkdir -p "$work"

for n in "$threads" 1; do
  dir="$work/t$n"
  mkdir -p "$dir"
  [ -f "$top/build/tarrock.bok" ] && cp "$top/build/tarrock.bok" "$dir/"
  cat >"$dir/engine.sh" <<EOF
#!/bin/sh
# xboard's interrupt goes to this shell, not to the engine behind the filter.
trap '' INT
exec sed -u 's/^cores .*/cores $n/' | "$engine"
EOF
  chmod +x "$dir/engine.sh"
done

score() {  # the PGN files: wins, draws, losses of the engine with more threads
  cat "$work"/games-*.pgn 2>/dev/null | awk -v name="t$threads" '
    /^\[White / { white = $0 }
    /^\[Result / {
      r = $2; gsub(/[]"]/, "", r)
      mine_white = (white ~ name)
      if (r == "1/2-1/2") d++
      else if ((r == "1-0") == mine_white && (r == "1-0" || r == "0-1")) w++
      else if (r == "1-0" || r == "0-1") l++
    }
    END {
      n = w + d + l
      if (n == 0) { print "no games"; exit }
      s = (w + d / 2) / n
      var = (w * (1 - s) ^ 2 + d * (0.5 - s) ^ 2 + l * s ^ 2) / n
      e = 1.96 * sqrt(var / n)
      elo = function_elo(s)
      printf "games %d: +%d =%d -%d, score %.3f +- %.3f (95%%), Elo %+.0f [%+.0f, %+.0f]\n",
        n, w, d, l, s, e, elo, function_elo(s - e), function_elo(s + e)
    }
    function function_elo(x) {
      if (x <= 0) return -999
      if (x >= 1) return 999
      return -400 * log(1 / x - 1) / log(10)
    }'
}

played=0
k=0
while [ "$played" -lt "$games" ]; do
  k=$((k + 1))
  count=$(( games - played < chunk ? games - played : chunk ))
  timeout $(( count * 200 + 120 )) xvfb-run -a "$xboard" \
    -fcp "$work/t$threads/engine.sh" -fd "$work/t$threads" -fn "t$threads" \
    -scp "$work/t1/engine.sh" -sd "$work/t1" -sn "t1" \
    -mg "$count" -tc "$tc" -inc "$inc" -mps 0 -smpCores "$threads" \
    -autoCallFlag true -xexit -xpopup -xponder \
    -sgf "$work/games-$k.pgn" >"$work/xboard-$k.out" 2>&1
  played=$(( played + count ))
  echo "$(date -u +%H:%M) load $(cut -d' ' -f1-3 /proc/loadavg): $(score)"
done
