/*
 * Turns Syzygy answers into search scores. ProbeSyzygyScore serves inner nodes.
 * FilterRootMovesBySyzygy prunes the root list once per search and records per-move scores, which
 * SyzygyRootScore then looks up by move.
 */
#include "search/tbscore.h"

#include "search/state.h"
#include "search/tt.h"
#include "tablebase/state.h"
#include "tablebase/syzygy.h"

namespace tarrock {

bool ProbeSyzygyScore(Position& pos, int ply, int& score, int& bound) {
  const SyzygyResult r = SyzygyProbeWdl(pos);
  if (!r.ok) return false;
  tablebases.tbHits.fetch_add(1, std::memory_order_relaxed);
  const int draw = search.drawValue[pos.sideToMove];
  int wdl = r.value;
  // Without the fifty-move rule a cursed win (1) or blessed loss (-1) is a real result, so it is
  // raised to 2 or -2.
  if (!syzygy.fiftyMoveRule) wdl = wdl > 0 ? 2 : wdl < 0 ? -2 : 0;
  switch (wdl) {
    case 2: score = TbWinScore - ply; bound = LowerBound; break;
    case -2: score = -TbWinScore + ply; bound = UpperBound; break;
    // Example: a cursed win with draw value 0 scores 1, exact.
    default: score = draw + wdl; bound = Exact; break;
  }
  return true;
}

namespace {

// 2 win, 1 win spoilt by the fifty-move rule, 0 draw, -1, -2 the losses.
int rankOf(int dtz, int fifty) {
  if (dtz == 0) return 0;
  const int plies = dtz > 0 ? dtz : -dtz;
  // Example: dtz 30 with the counter at 80 gives 110 > 100, so the win ranks 1, below any in-time
  // win.
  const bool inTime = !syzygy.fiftyMoveRule || plies + fifty <= 100;
  return dtz > 0 ? (inTime ? 2 : 1) : (inTime ? -2 : -1);
}

}  // namespace

void FilterRootMovesBySyzygy(Position& pos) {
  // Reset first, so an early return leaves no scores from the last search for SyzygyRootScore to
  // find.
  search.syzygyRootCount = 0;
  if (!syzygy.maxMen || pos.rootCount == 0 || !SyzygyCandidate(pos)) return;
  Move moves[MaxRootMoves];
  int dtz[MaxRootMoves];
  const int count = pos.rootCount;
  for (int i = 0; i < count; ++i) moves[i] = pos.rootList[i].move;
  if (!SyzygyRootDtz(pos, moves, count, dtz)) return;
  tablebases.tbHits.fetch_add(uint32_t(count), std::memory_order_relaxed);
  const int fifty = int(pos.fifty());
  int best = -2;
  for (int i = 0; i < count; ++i) best = std::max(best, rankOf(dtz[i], fifty));
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (rankOf(dtz[i], fifty) != best) continue;
    // Compacts in place; kept never passes i, so no unread entry is overwritten.
    pos.rootList[kept++] = pos.rootList[i];
    if (best == 2 || best == -2) {
      search.syzygyRootMove[search.syzygyRootCount] = moves[i];
      // Losses carry negative dtz: -40 gives -TbWinScore + 40, above -10's -TbWinScore + 10, so
      // the longest loss scores best, as the shortest win does.
      search.syzygyRootScore[search.syzygyRootCount++] = best == 2 ? TbWinScore - dtz[i] : -TbWinScore - dtz[i];
    }
  }
  pos.rootCount = kept;
}

bool SyzygyRootScore(Move move, int& score) {
  for (int i = 0; i < search.syzygyRootCount; ++i)
    if (search.syzygyRootMove[i] == move) {
      score = search.syzygyRootScore[i];
      return true;
    }
  return false;
}

}  // namespace tarrock
