/*
 * Runs the engine's iterative-deepening search from the root position and reports its lines. Think
 * resets shared state through StartSearch, then deepens one ply per iteration, calling RootSearch
 * with a window of 35 either side of the last score and reopening that window after a fail low or
 * fail high. RootSearch walks pos.rootList: tablebase-resolved moves get their score at once, and
 * the rest are searched through Search or Quiesce, with the best move moved to the front. The
 * Searched, FailedHigh and FirstFailedLow bits on each RootMove carry over between passes of the
 * same iteration, so a re-search skips moves already settled. ThinkMultiPv instead gives each root
 * move its own window and line in pvLines, keeps them ordered by score and prints the best ones.
 * All of these share the global search, timeControl and frontend state and the per-ply arrays of
 * the Position.
 */
#include "search/root.h"

#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "core/output.h"
#include "core/state.h"
#include "eval/evaluate.h"
#include "search/search.h"
#include "search/state.h"
#include "search/thinking.h"
#include "search/threads.h"
#include "search/timecontrol.h"
#include "search/tt.h"
#include "search/tbscore.h"
#include "tablebase/probe.h"

namespace tarrock {

namespace {

// Distinct bits, so they combine in RootMove::flags; Think clears them all at the start of each
// iteration.
constexpr uint32_t FailedHigh = 1, FirstFailedLow = 2, Searched = 4;

bool restrictedAway(const Position& pos, Move move) {
  // searchMoves is a zero-terminated list; an empty list (first entry 0) restricts nothing.
  if (!pos.searchMoves[0]) return false;
  for (const Move* m = pos.searchMoves; *m; ++m)
    if (*m == move) return false;
  return true;
}

// Only the two kings remain when exactly two squares are occupied; RootSearch scores such a result
// 0.
bool bareKings(const Position& pos) { return popCount(pos.occupied) == 2; }

// The move the table holds for the current position, 0 if none.
Move storedMove(const Position& pos) { return HashMoveOf(pos.key()); }

bool leavesKingSafe(Position& pos, Move move) {
  // Read before makeMove, so the check test afterwards looks at the side that made the move.
  Colour mover = pos.sideToMove;
  makeMove(pos, move);
  bool safe = !inCheck(pos, mover);
  unmakeMove(pos, move);
  return safe;
}

// A position without its two kings, or with a king that can be taken, is
// not searched: the search would take kings. The line is left empty.
bool refuseSearch(Position& pos) {
  const char* fault = positionFault(pos);
  if (!fault) return false;
  PrintInfo("Illegal position: %s\n", fault);
  // The line, move count, node count and scores are zeroed so later output reports an empty
  // search, not one left over from before.
  pos.pv[0][0] = 0;
  pos.pvLength[0] = 0;
  pos.rootCount = 0;
  search.nodes = 0;
  ForgetHelperCounts();
  search.rootScore = 0;
  search.ponderMove = 0;
  timeControl.searchStartTicks = Ticks();
  return true;
}

bool timeStopsAllowed() {
  // Time-based early stops only apply to a timed game: not during a test suite, infinite analysis
  // or pondering.
  return !search.testSuiteRunning && !frontend.infiniteAnalysis && !frontend.pondering;
}

}  // namespace

void StartSearch(Position& pos) {
  search.thinking = true;
  search.nodes = 0;
  ResetHashStatistics();
  tablebases.tbProbes = 0;
  tablebases.tbHits = 0;
  search.abortSearch = 0;
  timeControl.searchStartTicks = Ticks();
  timeControl.searchStartCpu = ProcessCpuTime();
  evalState.lazyMargin = InitialLazyMargin;
  evalState.rootSide = pos.sideToMove;
  pos.pvLength[0] = 0;
  pos.threat[0] = 0;
  pos.laterMove[0] = 0;
  pos.extFlags[0] = 0;
  search.qsDepth = 0;
  pos.plyInCheck[0] = inCheck(pos, pos.sideToMove);
  search.ponderMove = 0;
  search.selDepth = 0;
  // Draw values are seen from each side: a drawScore of 20 makes a draw +20 for the root side and
  // -20 for its opponent.
  search.drawValue[pos.sideToMove] = pos.game->drawScore;
  search.drawValue[pos.sideToMove ^ 1] = -pos.game->drawScore;
  // Helpers start last, after every shared field above has been reset.
  StartHelpers(pos);
}

void buildRootList(Position& pos) {
  int a = -32767, b = 32767;
  // The probe is made for its effect on hashMove[0], which the picker tries first; the bounds a
  // and b are local and thrown away.
  ProbeHash(pos, 768, 0, a, b);
  // Puts the list back at the bottom of the move stack, because rootList holds its own copy of the
  // moves.
  ResetRootPicker(pos);
  pos.rootCount = 0;
  const Colour mover = pos.sideToMove;
  for (Move move = StartMovePicker(pos, 0); move; move = PickNextMove(pos, 0)) {
    makeMove(pos, move);
    bool legal = !inCheck(pos, mover);
    unmakeMove(pos, move);
    // The list follows the picker's order; a move is kept only when it is legal, allowed by
    // searchMoves and there is still room, and moves past MaxRootMoves are dropped.
    if (!legal || restrictedAway(pos, move) || pos.rootCount >= MaxRootMoves) continue;
    pos.rootList[pos.rootCount++] = RootMove{move, 0, 0};
  }
}

int isLegalMove(Position& pos, Move move) {
  // Nothing is legal in a position without its two kings or with a king that
  // can be taken: a move there could take a king or leave none on the board.
  if (!move || positionFault(pos)) return 0;
  // With no hash move the picker returns only generated moves, so a move is found only if the
  // generator produces it here; the check flag makes the picker use evasions.
  pos.hashMove[0] = 0;
  pos.plyInCheck[0] = inCheck(pos, pos.sideToMove);
  ResetRootPicker(pos);
  Move found = 0;
  for (Move m = StartMovePicker(pos, 0); m; m = PickNextMove(pos, 0))
    if (m == move) {
      found = m;
      break;
    }
  if (!found) return 0;
  // Returns 1 only when the move was generated and does not leave the mover's king attacked.
  return leavesKingSafe(pos, found) ? 1 : 0;
}

void MoveToFront(Position& pos, int index) {
  RootMove chosen = pos.rootList[index];
  // The ranges overlap, hence memmove: index 2 turns A,B,C,D into C,A,B,D and keeps the other
  // moves in their order.
  std::memmove(pos.rootList + 1, pos.rootList, size_t(index) * sizeof(RootMove));
  pos.rootList[0] = chosen;
}

void SortRootMoves(Position& pos) {
  RootMove* list = pos.rootList;
  // Orders the list by the scores the first iterations recorded, highest first.
  SelectionSortDescending(
      pos.rootCount, [list](int i) { return list[i].score; },
      [list](int a, int b) { std::swap(list[a], list[b]); });
}

void ExtendPvFromHash(Position& pos) {
  int length = pos.pvLength[0];
  if (length > MaxPly) length = MaxPly;
  int made = 0;
  // Plays the existing line on the board; a move that is not valid there stops the program.
  for (; made < length; ++made) {
    Move m = pos.pv[0][made];
    if (!isMoveValid(pos, m)) fatalError("Invalid pv move");
    makeMove(pos, m);
  }
  // The key stack is left room for each move made.
  while (length < MaxPly && pos.keyTop + 1 < MaxGamePlies) {
    Move m = storedMove(pos);
    if (!m || !isMoveValid(pos, m) || !leavesKingSafe(pos, m)) break;
    bool repeated = false;
    // A move already in the line ends the extension, which keeps the loop from going round a cycle
    // of stored moves.
    for (int i = 0; i < length; ++i)
      if (pos.pv[0][i] == m) repeated = true;
    if (repeated) break;
    pos.pv[0][length++] = m;
    makeMove(pos, m);
    ++made;
  }
  pos.pvLength[0] = length;
  while (made > 0) unmakeMove(pos, pos.pv[0][--made]);
}

void StorePvInHash(Position& pos) {
  int savedAbort = search.abortSearch;
  // The flag is cleared while storing and restored afterwards, so the line is stored even after an
  // aborted iteration.
  search.abortSearch = 0;
  int made = 0;
  int length = pos.pvLength[0] < MaxPly ? pos.pvLength[0] : MaxPly;
  for (int k = 0; k < length; ++k) {
    Move m = pos.pv[0][k];
    // Storing stops at the first move that is not valid in the position reached.
    if (!isMoveValid(pos, m)) break;
    // A real probe: it also sets threat[k], which the store writes back.
    int alpha = -Infinity, beta = Infinity;
    ProbeHash(pos, 0, k, alpha, beta);
    // Depth 0 and a lower bound of -32766 give the entry the move without a bound that would cut.
    if (pos.hashMove[k] != m) StoreHash(pos, m, 0, k, -32766, LowerBound);
    makeMove(pos, m);
    ++made;
  }
  while (made > 0) unmakeMove(pos, pos.pv[0][--made]);
  search.abortSearch = savedAbort;
}

int RootSearch(Position& pos, int depth, int alpha, int beta) {
  // The root's key is recomputed so that repetition tests in the subtree compare against it.
  pos.keyStack[pos.keyTop] = computeKey(pos);
  search.nodes++;
  search.rootAlpha = alpha;
  search.rootBeta = beta;
  // Children build their move lists from the bottom of the stack.
  pos.moveStackTop[1] = 0;
  // Only passes with depth below 24 rebuild and filter the list; deeper passes keep the order
  // earlier passes left.
  if (depth < 24) {
    buildRootList(pos);
    FilterRootMovesBySyzygy(pos);
  }

  const int entryAlpha = alpha;
  // Early iterations, or any with randomness, search every move with a full window so its score
  // can be recorded and sorted.
  const bool firstIterations = search.iterationDepth < 36 || search.randomness;
  int bestIndex = -1;
  search.tbRootCount = 0;
  bool aborted = false;

  for (int i = 0; i < pos.rootCount; ++i) {
    RootMove& record = pos.rootList[i];
    search.currentRootIndex = i;
    // Stops after the first move when more than half the allocated time is gone and the best score
    // has not dropped more than 5 below the last: with 1000 allocated, 600 elapsed, lastScore 30
    // and alpha 26, 31 >= 30 stops.
    if (!search.rootTrouble && i >= 1 && !search.testSuiteRunning &&
        Elapsed() > uint32_t(timeControl.allocatedTime) / 2 && alpha + 5 >= search.lastScore &&
        !timeControl.fixedMoveTime && !frontend.infiniteAnalysis && !frontend.pondering) {
      search.abortSearch = 1;
      return alpha;
    }
    // Moves settled in an earlier pass of this iteration are skipped.
    if (record.flags & Searched) continue;
    record.flags |= Searched;

    const Move move = record.move;
    pos.currentMove[0] = move;
    std::snprintf(search.currentRootSan, sizeof search.currentRootSan, "%s", moveToSan(pos, move));
    PrintCurrentMove(pos, depth, move);
    makeMove(pos, move);

    int score;
    bool resolved = false;
    if (TablebaseCandidate(pos)) {
      int s = 0;
      if (bareKings(pos)) {
        unmakeMove(pos, move);
        resolved = true;
        score = 0;
      } else if (ProbeTablebase(pos, s)) {
        unmakeMove(pos, move);
        resolved = true;
        // Seen from the root a won child value loses one point per ply, as
        // the search does at ply 1: a mate in n scores 32768 - 2n.
        s = -s;
        // The child's value is negated to the root side; a positive value loses one point, so a
        // child score of -32766 becomes 32765.
        score = s > 0 ? s - 1 : s;
      }
    }
    if (!resolved && SyzygyRootScore(move, score)) {
      unmakeMove(pos, move);
      resolved = true;
    }
    // Resolved moves are never searched; each counts toward tbRootCount.
    if (resolved) {
      search.tbRootCount++;
      if (score > alpha) {
        pos.pv[0][0] = move;
        pos.pvLength[0] = 1;
        search.ponderMove = 0;
        if (score > 0) frontend.noPonder = 1;
        bestIndex = i;
        if (score >= beta) {
          // This tests the root position, the move having been unmade.
          if (bareKings(pos)) search.rootTrouble = 1;
          PrintFailHigh(pos, depth, score);
          MoveToFront(pos, i);
          return score;
        }
        PrintPvLine(pos, depth, score);
        alpha = score;
      }
      continue;
    }

    const Colour toMove = pos.sideToMove;
    // After the move the side to move is the opponent, so this tells whether the move gives check.
    const int givesCheck = inCheck(pos, toMove);
    pos.plyInCheck[1] = givesCheck;
    int extension = 0;
    if (givesCheck) extension += 12;
    if (pawnToSeventh(move)) extension += 12;
    // A check and a pawn step to the seventh rank each add 12, but together still only 12.
    if (extension > 12) extension = 12;
    const int newDepth = depth - OnePly + extension;

    if (firstIterations) {
      score = newDepth < OnePly ? -Quiesce(pos, 1, -Infinity, Infinity)
                                : -Search(pos, newDepth, 1, -Infinity, Infinity, 1);
      if (search.randomness && score <= MateBound && score >= -MateBound)
        score += int(random32() % uint32_t(search.randomness)) - search.randomness / 2;
      record.score = score;
    } else if (i > 0) {
      // Raised only while this move's subtree is searched, then restored.
      search.rootTrouble++;
      pos.laterMove[0] = 0;
      // A null window first; only a score inside (alpha, beta) is searched again with the full
      // window.
      score = -Search(pos, newDepth, 1, -alpha - 1, -alpha, 1);
      if (!search.abortSearch && score > alpha && score < beta) {
        unmakeMove(pos, move);
        // The move is unmade around the print so the output sees the root position.
        PrintNewBestComing(pos, depth, move);
        makeMove(pos, move);
        score = -Search(pos, newDepth, 1, -beta, -alpha, 1);
      }
      search.rootTrouble--;
    } else {
      pos.laterMove[0] = 0;
      score = -Search(pos, newDepth, 1, -beta, -alpha, 1);
    }
    unmakeMove(pos, move);
    // An aborted search leaves this move's score unused.
    if (search.abortSearch) {
      aborted = true;
      break;
    }

    if (score <= alpha) {
      // Later moves failing low are just dropped; the first failing low ends the pass, and Think
      // then lowers alpha.
      if (i > 0) continue;
      search.rootTrouble = 1;
      PrintFailLow(pos, depth, score);
      return score;
    }
    alpha = score;
    bestIndex = i;
    UpdatePv(pos, move, 0);
    search.ponderMove = pos.pvLength[0] > 1 ? pos.pv[0][1] : 0;
    // A fail high moves the move to the front so the re-search starts with it.
    if (score >= beta) {
      RecordGoodMove(pos, move, depth, 0);
      search.rootTrouble = 1;
      PrintFailHigh(pos, depth, score);
      MoveToFront(pos, i);
      return score;
    }
    PrintPvLine(pos, depth, score);
    if (search.testSuiteRunning && search.suiteNewBest) search.suiteNewBest();
  }

  // No move: mated if in check, else stalemate; a searchMoves list that allows none also lands
  // here.
  if (pos.rootCount == 0) return pos.plyInCheck[0] ? -Infinity : 0;
  if (alpha > entryAlpha && bestIndex >= 0) {
    RecordGoodMove(pos, pos.pv[0][0], depth, 0);
    MoveToFront(pos, bestIndex);
    if (!aborted && !search.abortSearch) PrintIterationEnd(pos, depth, alpha);
  }
  // With a single move, a depth of at least 36 is enough.
  if (depth >= 36 && pos.rootCount == 1 && !frontend.infiniteAnalysis && !frontend.pondering)
    search.abortSearch = 1;
  // Every move resolved by tablebases and the best known: nothing is left to search.
  if (alpha > entryAlpha && search.tbRootCount == pos.rootCount) search.abortSearch = 1;
  // Sorting here replaces the order MoveToFront made.
  if (firstIterations) SortRootMoves(pos);
  return alpha;
}

int Think(Position& pos) {
  if (refuseSearch(pos)) return 0;
  if (search.multiPv > 1) return ThinkMultiPv(pos, search.multiPv);
  StartSearch(pos);
  PrintSearchHeader(pos);
  search.rootScore = 0;
  search.easyMove = 0;
  int s = 0;
  for (search.iterationDepth = OnePly;
       search.iterationDepth <= search.maxSearchDepth && !search.abortSearch;
       search.iterationDepth += OnePly) {
    // The quiescence limit grows with depth: an iteration of 8 plies gives 8 / 4 + 5 = 7.
    search.qsDepthLimit = (search.iterationDepth / OnePly) / 4 + 5;
    search.rootTrouble = 0;
    for (RootMove& record : pos.rootList) record.flags = 0;
    int alpha = -Infinity, beta = Infinity;
    if (search.iterationDepth > OnePly) {
      // A previous score of 50 gives the window (15, 85).
      alpha = s - 35;
      beta = s + 35;
    }
    // A score more than 40 below the last one marks trouble, unless lastScore is at or below -200.
    if (search.rootScore + 40 < search.lastScore && search.lastScore > -200) search.rootTrouble = 1;

    while (!search.abortSearch) {
      s = RootSearch(pos, search.iterationDepth + 3, alpha, beta);
      // rootScore changes only when the pass beats alpha.
      if (s > alpha) search.rootScore = s;
      // An interrupted pass did not fail low or high: its first move keeps
      // its flags, so a ponder result cut short by the opponent's move stays
      // usable.
      if (search.abortSearch) break;
      if (s > alpha && s < beta) break;
      if (s <= alpha) {
        if (alpha <= -Infinity) break;
        // After a fail low every move is searched again with alpha at -Infinity; an already
        // infinite alpha ends the loop.
        for (RootMove& record : pos.rootList) record.flags &= ~Searched;
        pos.rootList[0].flags |= FirstFailedLow;
        alpha = -Infinity;
      } else {
        if (beta >= Infinity) break;
        // Only the first move is searched again: the moves searched before it in that pass scored
        // at most alpha and keep their Searched bit.
        pos.rootList[0].flags |= FailedHigh;
        pos.rootList[0].flags &= ~Searched;
        beta = Infinity;
        if (search.testSuiteRunning && search.suiteFailHigh) search.suiteFailHigh();
      }
    }

    // A mate score ends the search unless analysis is infinite.
    if ((s > MateBound || s < -MateBound) && !frontend.infiniteAnalysis) search.abortSearch = 1;
    StorePvInHash(pos);
    if (search.testSuiteRunning && search.suiteIterationEnd) search.suiteIterationEnd();

    // continue skips the time tests; the loop condition then sees any abort.
    if (!timeStopsAllowed() || search.abortSearch) continue;
    const uint32_t elapsed = Elapsed();
    const uint32_t allocated = uint32_t(timeControl.allocatedTime);
    // At iteration depth 24 a lead of more than 100 marks an easy move: recorded scores 150 and 40
    // differ by 110.
    if (search.iterationDepth == 24 && pos.rootCount >= 2 && pos.rootList[0].score - 100 > pos.rootList[1].score)
      search.easyMove = pos.rootList[0].move;
    // The easy move stops the search once it still leads the line, the score is not more than 10
    // below its recorded score and an eighth of the time is used.
    if (search.iterationDepth >= 24 && search.easyMove && pos.pv[0][0] == search.easyMove &&
        s + 10 >= pos.rootList[0].score && elapsed > allocated / 8 && !timeControl.fixedMoveTime) {
      search.abortSearch = 1;
      continue;
    }
    const GameRecord& game = *pos.game;
    Move last = game.count > 0 ? game.moves[game.count - 1] : 0;
    // A recapture on the square of the last game move, scoring no worse than before, stops after a
    // quarter of the time.
    if (!search.rootTrouble && last && moveCaptured(last) && moveTo(pos.pv[0][0]) == moveTo(last) &&
        s >= search.lastScore && !timeControl.fixedMoveTime) {
      if (elapsed > allocated / 4) search.abortSearch = 1;
      continue;
    }
    CheckTimeAfterIteration();
  }
  ReleaseHelpers();
  search.thinking = false;
  PrintSearchStatistics();
  return search.rootScore;
}

}  // namespace tarrock

namespace tarrock {

namespace {

// One root move of a multi-line analysis with its own window and line.
struct PvLineRecord {
  Move move;
  int score;
  Move line[MaxPly];
  int length;
  int depth;  // iteration depth, twelfths of a ply
  // The window for the next iteration: 35 either side of the last score, or a null window at the
  // cut-off for moves past the wanted count.
  int alpha, beta;
  // Elapsed time when the line was finished, printed with FormatTime.
  uint32_t time;
};

// Shared by every call; sortLines reorders it, so an index does not stay tied to a root move.
PvLineRecord pvLines[MaxRootMoves];

void sortLines(int count) {
  SelectionSortDescending(
      count, [](int i) { return pvLines[i].score; },
      [](int a, int b) { std::swap(pvLines[a], pvLines[b]); });
}

void printSeparator() { PrintInfo("  ------------------------------------------------------------------------\n"); }

void printBestLines(Position& pos, int count, int wanted) {
  // At most wanted lines are printed, fewer when fewer moves exist.
  int shown = count < wanted ? count : wanted;
  for (int r = 0; r < shown; ++r) {
    const PvLineRecord& record = pvLines[r];
    if (frontend.protocolMode == Uci && frontend.showOutput) {
      std::printf("info multipv %d depth %d seldepth %d", r + 1, record.depth / OnePly, search.selDepth);
      std::printf(" time %d", int(Elapsed() * 10));
      std::printf(" score cp %d", record.score);
      std::printf(" nodes %ld nps %d", long(TotalNodes()), NodesPerSecond());
      std::printf(" pv");
      for (int k = 0; k < record.length; ++k) std::printf(" %s", moveToCoordinate(record.line[k]));
      std::printf("\n");
      std::fflush(stdout);
    }
    // The text table is printed for each line whatever the protocol.
    PrintInfo("  %2d/%-2d %6s ", record.depth / OnePly, search.selDepth, FormatTime(0, record.time));
    PrintInfo("%6s   ", FormatScore(record.score));
    PrintWrappedLine(pos, record.line, record.length, false);
    PrintInfo("\n");
  }
}

}  // namespace

int ThinkMultiPv(Position& pos, int lines) {
  if (refuseSearch(pos)) return 0;
  // Set before building the list so the picker generates evasions when in check.
  pos.plyInCheck[0] = inCheck(pos, pos.sideToMove);
  buildRootList(pos);
  const int count = pos.rootCount;
  for (int i = 0; i < count; ++i) {
    PvLineRecord& record = pvLines[i];
    record.move = pos.rootList[i].move;
    record.score = 0;
    record.length = 0;
    record.depth = 0;
    record.alpha = -Infinity;
    record.beta = Infinity;
    record.time = 0;
  }
  PrintSearchHeader(pos);
  StartSearch(pos);
  pos.pvLength[0] = 0;
  // With no depth to search or no move, the helpers are released and the search ends at once.
  if (search.maxSearchDepth < OnePly || count == 0) {
    // With no legal move nothing is left behind: pv[0][0] would still hold
    // the best move of an earlier search, not a move of this position.
    pos.pv[0][0] = count > 0 ? pvLines[0].move : 0;
    pos.pvLength[0] = count > 0 ? 1 : 0;
    ReleaseHelpers();
    search.thinking = false;
    PrintSearchStatistics();
    return 0;
  }

  for (search.iterationDepth = OnePly;
       search.iterationDepth <= search.maxSearchDepth && !search.abortSearch;
       search.iterationDepth += OnePly) {
    search.qsDepthLimit = (search.iterationDepth / OnePly) / 4 + 5;
    search.selDepth = 0;
    for (int i = 0; i < count && !search.abortSearch; ++i) {
      // Sorts only the lines searched so far this iteration, so pvLines[lines-1] is the cut-off;
      // the unsearched lines stay where they are.
      sortLines(i);
      PvLineRecord& record = pvLines[i];
      if (i >= lines) {
        // A move past the wanted count only has to show it beats the cut-off: with a third-best
        // score of 40, the window is (39, 40).
        record.beta = pvLines[lines - 1].score;
        record.alpha = record.beta - 1;
      }
      int alpha = record.alpha, beta = record.beta;
      search.currentRootIndex = i;
      std::snprintf(search.currentRootSan, sizeof search.currentRootSan, "%s", moveToSan(pos, record.move));
      int score = 0;
      for (;;) {
        PrintCurrentMove(pos, search.iterationDepth, record.move);
        search.rootAlpha = alpha;
        search.rootBeta = beta;
        pos.currentMove[0] = record.move;
        makeMove(pos, record.move);
        pos.threat[0] = 0;
        const int givesCheck = inCheck(pos, pos.sideToMove);
        pos.plyInCheck[1] = givesCheck;
        int extension = (givesCheck ? 12 : 0) + (pawnToSeventh(record.move) ? 12 : 0);
        if (extension > 12) extension = 12;
        // The same depth RootSearch gives a child: iteration depth plus 3, less one ply, plus the
        // extension.
        const int newDepth = 3 + search.iterationDepth + extension - OnePly;
        pos.moveStackTop[1] = 0;
        score = newDepth < OnePly ? -Quiesce(pos, 1, -beta, -alpha) : -Search(pos, newDepth, 1, -beta, -alpha, 1);
        unmakeMove(pos, record.move);
        if (search.abortSearch) break;
        if (score > alpha && score < beta) break;
        if (score <= alpha) {
          // Past the wanted count a fail low ends the loop, since the move is not among the best;
          // otherwise alpha, or beta after a fail high, is opened to infinity.
          if (i >= lines || alpha <= -Infinity) break;
          alpha = -Infinity;
        } else {
          if (beta >= Infinity) break;
          beta = Infinity;
        }
      }
      if (search.abortSearch) break;

      record.time = Elapsed();
      record.alpha = score - 35;
      record.beta = score + 35;
      record.depth = search.iterationDepth;
      // false for an extra move that did not beat the cut-off.
      bool improves = !(i >= lines && score <= pvLines[lines - 1].score);
      // The child's line belongs to this move only when its score fell inside
      // the window: a child that failed high or low, or a quiescence child
      // whose stand-pat did not raise alpha, leaves pv[1] as an earlier
      // search wrote it, possibly for another root move.
      const bool exact = score > alpha && score < beta;
      record.score = score;
      pos.pv[0][0] = record.move;
      int childLength = exact ? pos.pvLength[1] : 1;
      int length = 1;
      // The child's line at ply 1 starts at index 1, so it follows the move without shifting.
      for (int k = 1; k < childLength && k < MaxPly; ++k) pos.pv[0][length++] = pos.pv[1][k];
      pos.pvLength[0] = length;
      ExtendPvFromHash(pos);
      record.length = pos.pvLength[0];
      std::memcpy(record.line, pos.pv[0], size_t(record.length) * sizeof(Move));

      // From iteration depth 24 the table is reprinted whenever a move gets into the best lines.
      if (improves && search.iterationDepth >= 24) {
        sortLines(i + 1);
        if (i > 0) printSeparator();
        printBestLines(pos, i + 1, lines);
      }
    }
    if (!search.abortSearch) {
      sortLines(count);
      printSeparator();
      printBestLines(pos, count, lines);
      PrintInfo("  ========================================================================\n");
    }
  }
  // The best line's move is left as a one-move line, and its score is returned.
  pos.pv[0][0] = pvLines[0].move;
  pos.pvLength[0] = 1;
  ReleaseHelpers();
  search.thinking = false;
  PrintSearchStatistics();
  return pvLines[0].score;
}

}  // namespace tarrock
