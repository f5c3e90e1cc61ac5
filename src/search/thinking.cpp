/*
 * Prints the search's progress as UCI info lines, xboard posts and stat01 replies, and a console
 * table written through PrintInfo. Each printer reads the search record, the time control and the
 * root position's PV. SAN lines are built by making each move on pos and then unmaking them all,
 * so pos is unchanged on return. Bounds, new-best notices, iteration ends and current-move lines
 * wait until a second has passed. PV lines wait too, except under UCI or infinite analysis.
 */
#include "search/thinking.h"

#include <cstdio>
#include <cstring>

#include "board/makemove.h"
#include "board/notation.h"
#include "board/print.h"
#include "core/output.h"
#include "core/state.h"
#include "search/root.h"
#include "search/state.h"
#include "tablebase/syzygy.h"
#include "search/threads.h"
#include "search/timecontrol.h"
#include "search/tt.h"
#include "tablebase/probe.h"

namespace tarrock {

namespace {

// The console prefix "  %2d/%-2d %6s %6s   " is at least 24 columns wide, so WrapBreak indents
// continuations 24 spaces to sit under the first move.
constexpr int WrapColumn = 49;
constexpr const char* WrapBreak = "\n                        ";

int fullMoveNumber(const Position& pos) { return FullMoveNumber(pos); }

// Mate distance in moves for UCI, 0 when the score is not a mate score.
int uciMate(int score) {
  // Example: 32764 gives (32768 - 32764) / 2 = 2; -32764 gives -2.
  if (score > 30000) return (32768 - score) / 2;
  if (score < -30000) return -((score + 32768) / 2);
  return 0;
}

// Elapsed counts hundredths of a second: the UCI time field multiplies it by 10 for milliseconds.
bool afterOneSecond() { return Elapsed() >= 100; }

const char* elapsedText() { return FormatTime(timeControl.searchStartTicks, Ticks()); }

// The xboard form of a line: SAN moves, numbers only with move numbers on.
void printXboardMoves(Position& pos, const Move* moves, int count) {
  int number = fullMoveNumber(pos);
  // With Black to move the line opens "N. ..." so the first move reads as Black's.
  if (frontend.moveNumbers && pos.sideToMove == Black) std::printf(" %d.", number);
  if (pos.sideToMove == Black) std::printf(" ...");
  int made = 0;
  for (int i = 0; i < count; ++i) {
    if (frontend.moveNumbers && pos.sideToMove == White) std::printf(" %d.", number);
    std::printf(" %s", moveToSan(pos, moves[i]));
    if (pos.sideToMove == Black) ++number;
    // Made so that the next SAN is written from the position it is played in; the loop below
    // unmakes in reverse, restoring pos.
    makeMove(pos, moves[i]);
    ++made;
  }
  while (made > 0) unmakeMove(pos, moves[--made]);
}

void printUciMoves(const Move* moves, int count) {
  std::printf(" pv");
  for (int i = 0; i < count; ++i) std::printf(" %s", moveToCoordinate(moves[i]));
}

}  // namespace

const char* FormatScore(int score) {
  // One static buffer: the text lasts only until the next call, so a single printf can hold just
  // one result.
  static char text[32];
  // Example: -32764 prints "-#02", 123 prints "1.23".
  if (score > 30000) std::snprintf(text, sizeof text, "#%02d", (32768 - score) / 2);
  else if (score < -30000) std::snprintf(text, sizeof text, "-#%02d", (score + 32768) / 2);
  else std::snprintf(text, sizeof text, "%.2f", score / 100.0);
  return text;
}

void PrintWrappedLine(Position& pos, const Move* moves, int count, bool moveNumberRules) {
  // With moveNumberRules false, both the numbers and "..." are dropped; with it true, "..." stays
  // even when numbers are off.
  const bool numbers = moveNumberRules && frontend.moveNumbers;
  int number = fullMoveNumber(pos);
  int printed = 0;
  if (pos.sideToMove == Black && numbers) printed += PrintInfo(" %d.", number);
  if (pos.sideToMove == Black && moveNumberRules) printed += PrintInfo(" ...");
  int made = 0;
  for (int i = 0; i < count; ++i) {
    bool whiteNumber = numbers && pos.sideToMove == White;
    // Breaks once 49 columns are used, or before a White number that would leave under 4 columns,
    // so a number never ends a line without its move.
    if (printed >= WrapColumn || (whiteNumber && printed + 4 >= WrapColumn)) {
      PrintInfo("%s", WrapBreak);
      printed = 0;
    }
    if (whiteNumber) printed += PrintInfo(" %d.", number);
    printed += PrintInfo(" %s", moveToSan(pos, moves[i]));
    if (pos.sideToMove == Black) ++number;
    makeMove(pos, moves[i]);
    ++made;
  }
  while (made > 0) unmakeMove(pos, moves[--made]);
}

void PrintSearchHeader(const Position& pos) {
  PrintInfo("\n");
  PrintPositionLine(pos);
  PrintInfo("\n");
  PrintInfo("  Depth   Time  Score    Best line\n");
}

void PrintPvLine(Position& pos, int depth, int score) {
  // Runs before the output checks, so the PV is extended even when nothing is printed.
  ExtendPvFromHash(pos);
  if (!frontend.showOutput) return;
  if (frontend.protocolMode != Uci && !frontend.infiniteAnalysis && !afterOneSecond()) return;
  // Depth is in twelfths of a ply: 36 shows as 3.
  const int plies = depth / 12;
  const Move* line = pos.pv[0];
  const int length = pos.pvLength[0];
  if (frontend.protocolMode == Uci) {
    std::printf("info depth %d seldepth %d nodes %ld", plies, search.selDepth, long(TotalNodes()));
    std::printf(" nps %d time %d", NodesPerSecond(), int(Elapsed() * 10));
    if (int m = uciMate(score)) std::printf(" score mate %d", m);
    else std::printf(" score cp %d", score);
    if (syzygy.maxMen) std::printf(" tbhits %lu", (unsigned long)tablebases.tbHits.load());
    printUciMoves(line, length);
    std::printf("\n");
    std::fflush(stdout);
  } else if (frontend.protocolMode == Xboard && frontend.xboardPost) {
    // xboard post order: plies, centipawns, hundredths of a second, nodes, line.
    std::printf("%d %d %d %ld ", plies, score, int(Elapsed()), long(TotalNodes()));
    printXboardMoves(pos, line, length);
    std::printf("\n");
    std::fflush(stdout);
  }
  // The console line follows any UCI or xboard line, whatever the protocol.
  PrintInfo("  %2d/%-2d %6s %6s   ", plies, search.selDepth, elapsedText(), FormatScore(score));
  PrintWrappedLine(pos, line, length, true);
  PrintInfo("\n");
}

namespace {

// Shows only the PV's first move, marked lowerbound/upperbound in UCI and ++/-- elsewhere.
void printBound(Position& pos, int depth, int score, bool high) {
  if (!frontend.showOutput || !afterOneSecond()) return;
  const int plies = depth / 12;
  const Move move = pos.pv[0][0];
  if (frontend.protocolMode == Uci) {
    std::printf("info depth %d seldepth %d", plies, search.selDepth);
    std::printf(" nodes %ld", long(TotalNodes()));
    std::printf(high ? " score cp %d lowerbound" : " score cp %d upperbound", score);
    std::printf(" nps %d", NodesPerSecond());
    std::printf(" pv %s\n", moveToCoordinate(move));
    std::fflush(stdout);
    return;
  }
  if (frontend.protocolMode == Xboard && frontend.xboardPost) {
    std::printf("%d %d %d %ld %s\n", plies, score, int(Elapsed()), long(TotalNodes()), moveToSan(pos, move));
    if (frontend.infiniteAnalysis) std::printf(high ? "++\n" : "--\n");
    std::fflush(stdout);
  }
  PrintInfo(high ? "  %2d/%-2d %6s     ++   " : "  %2d/%-2d %6s     --   ", plies, search.selDepth,
            elapsedText());
  PrintInfo(pos.sideToMove == Black ? " ... %s" : " %s", moveToSan(pos, move));
  PrintInfo(high ? "    \n" : "     \n");
}

}  // namespace

void PrintFailHigh(Position& pos, int depth, int score) { printBound(pos, depth, score, true); }
void PrintFailLow(Position& pos, int depth, int score) { printBound(pos, depth, score, false); }

void PrintNewBestComing(Position& pos, int depth, Move move) {
  if (!frontend.showOutput || !afterOneSecond()) return;
  // The score column shows x.xx, as no score is passed in.
  PrintInfo("  %2d/%-2d %6s   x.xx   ", depth / 12, search.selDepth, elapsedText());
  PrintInfo(pos.sideToMove == Black ? " ... %s" : " %s", moveToSan(pos, move));
  PrintInfo("    \n");
}

void PrintIterationEnd(Position& pos, int depth, int score) {
  if (!frontend.showOutput || !afterOneSecond()) return;
  PrintInfo("  %2d--> %6s %6s   ", depth / 12, elapsedText(), FormatScore(score));
  PrintWrappedLine(pos, pos.pv[0], pos.pvLength[0], true);
  if (pos.pvLength[0] > 2) PrintInfo("\n");
  else {
    PrintInfo("   ");
    PrintInfo("\n");
  }
}

void PrintCurrentMove(Position& pos, int depth, Move move) {
  const int plies = depth / 12;
  if (afterOneSecond()) {
    if (frontend.protocolMode == Uci) {
      std::printf("info depth %d seldepth %d nodes %ld", plies, search.selDepth, long(TotalNodes()));
      std::printf(" hashfull %d nps %d", HashFull(), NodesPerSecond());
      // currmovenumber is 1-based.
      std::printf(" currmove %s currmovenumber %d\n", moveToCoordinate(move), search.currentRootIndex + 1);
    } else if (frontend.protocolMode == Console && frontend.showOutput) {
      PrintInfo(plies >= 10 ? "  %d..." : "   %d...", plies);
      // Ends in a carriage return, so the next console line overwrites this one.
      PrintInfo(" %6s  %2d/%-2d    %s   \r", elapsedText(), search.currentRootIndex + 1, pos.rootCount,
                moveToSan(pos, move));
    }
  }
  std::fflush(stdout);
}

void PrintAnalysisStatus(const Position& pos) {
  if (!frontend.showOutput) return;
  // stat01 fields: time, nodes, depth in plies, moves left after the current one, and the root
  // move count.
  std::printf("stat01: %d %ld %d %d %d", int(Elapsed()), long(TotalNodes()), search.iterationDepth / 12,
              pos.rootCount - search.currentRootIndex - 1, pos.rootCount);
  // Protocol 2 and up also gets the SAN of the move being searched, while the index is inside the
  // root list.
  if (frontend.xboardProtover >= 2 && search.currentRootIndex < pos.rootCount)
    std::printf(" %s\n", search.currentRootSan);
  else
    std::printf("\n");
  std::fflush(stdout);
}

void PrintSearchStatistics() {
  uint32_t ticks = Ticks() - timeControl.searchStartTicks;
  // The percentage is 0 when no ticks have passed, so nothing divides by zero. Example: 150 CPU
  // over 200 ticks gives 75%, sent as cpuload 750 per mille.
  double cpu = ticks ? double(ProcessCpuTime() - timeControl.searchStartCpu) * 100.0 / ticks : 0.0;
  if (frontend.protocolMode == Uci && frontend.showOutput) {
    std::printf("info nps %d nodes %ld cpuload %d tbhits %lu\n", NodesPerSecond(), long(TotalNodes()),
                int(cpu) * 10, (unsigned long)tablebases.tbHits.load());
    std::fflush(stdout);
  }
  PrintInfo("\n\nTime: %s, cpu %2.2f%%, nodes %ld, nps %d\n", elapsedText(), cpu, long(TotalNodes()),
            NodesPerSecond());
  PrintHashStatistics();
  PrintTablebaseStatistics();
  PrintInfo("\n");
}

}  // namespace tarrock
