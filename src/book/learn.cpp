/*
 * Adjusts the learning value of the book records the engine's moves reached, once a game has ended
 * in a win or a loss. The position is taken back to the game's first position, then replayed move
 * by move through the game record's redo tail; after each engine move the resulting position is
 * looked up in the book. A win raises the record's value by ten percent and a loss lowers it by
 * ten percent, within fixed bounds, and the last-result flags are set to match.
 */
#include "book/learn.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "board/notation.h"
#include "book/bookfile.h"
#include "book/state.h"
#include "core/output.h"

namespace tarrock {

namespace {

// With the display factor of 0.00002, the ceiling shows as 4.00 and the floor as 0.25.
constexpr int64_t LearnCeiling = 200000;
constexpr int64_t LearnFloor = 12500;

}  // namespace

void BookLearn(Position& pos, Colour engineColour) {
  if (pos.chess960) return;  // a Chess960 game is not from the book's start
  if (book.file && book.readOnly) {
    PrintInfo("Book learning disabled\n");
    return;
  }
  if (!book.file) return;
  PrintInfo("Learning from result\n");
  const GameRecord& game = *pos.game;
  if (game.result == 4) {
    PrintInfo("Ignoring result\n");
    return;
  }
  if (game.result == 3) {
    PrintInfo("Ignoring draw\n");
    return;
  }
  // Result 2 is the only one left besides 1 here, since 3 and 4 returned above.
  bool won = (game.result == 1 && engineColour == White) || (game.result != 1 && engineColour == Black);
  if (won && game.engineRating > int64_t(game.opponentRating) + 150) {
    PrintInfo("Ignore learning weak opponent\n");
    return;
  }
  if (!won && int64_t(game.engineRating) + 150 < game.opponentRating) {
    PrintInfo("Ignore learning strong opponent\n");
    return;
  }
  BookHeader header;
  if (!ReadBookHeader(header)) {
    PrintInfo("Reading book header: %s\n", std::strerror(errno));
    return;
  }

  const int plies = game.count;
  // After these take-backs every game move sits in the redo tail, and game.moves[game.count] is
  // the next move to replay.
  for (int i = 0; i < plies; ++i) takeBack(pos);
  PrintInfo("Learning:");
  int misses = 0;
  for (int i = 0; i < plies; ++i) {
    bool own = pos.sideToMove == engineColour;
    char san[32];
    std::snprintf(san, sizeof san, "%s", moveToSan(pos, game.moves[game.count]));
    replayMove(pos);
    // Once three engine moves have not been found in the book, the remaining plies are replayed
    // only to restore the position, without learning.
    if (misses >= 3) continue;
    if (!own) {
      PrintInfo(" %s", san);
      continue;
    }
    // Counted as a miss until the record is found and written, when the miss is undone.
    ++misses;
    int32_t r = BookFind(pos.key(), 0, book.count);
    if (r < 0) continue;
    BookEntry entry;
    ReadBookEntry(r, entry);
    if (entry.key != pos.key()) {
      PrintInfo("Book failure\n");
      std::exit(1);
    }
    entry.flags &= ~LastResultMask;
    int64_t learn;
    if (won) {
      entry.flags |= LastWon;
      // A value of 50000 shows as 1.00 and becomes 55000, shown as 1.10; a loss would make it
      // 45000, shown as 0.90.
      learn = int64_t(entry.learn) * 110 / 100;
      if (learn > LearnCeiling) learn = LearnCeiling;
      PrintInfo(" %s! (%.02f==>%.02f)", san, entry.learn * 0.00002, learn * 0.00002);
    } else {
      entry.flags |= LastLost;
      learn = int64_t(entry.learn) * 90 / 100;
      if (learn < LearnFloor) learn = LearnFloor;
      PrintInfo(" %s? (%.02f==>%.02f)", san, entry.learn * 0.00002, learn * 0.00002);
    }
    entry.learn = uint32_t(learn);
    WriteBookEntry(r, entry);
    --misses;
  }
  PrintInfo("\n");
  std::fflush(book.file);
}

}  // namespace tarrock
