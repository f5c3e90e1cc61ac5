/*
 * Writes the engine's moves and illegal-move notices to standard output in xboard's text form,
 * flushing after each line so the interface sees it at once.
 */
#include "frontend/replies.h"

#include <cstdio>

#include "board/fen.h"

namespace tarrock {

void SendXboardMove(Move m) {
  static const char* const suffix[5] = {"", "=n", "=b", "=r", "=q"};
  if (isCastle960(m)) {  // xboard's form of Fischer random castling
    std::printf("move %s\n", isShortCastle960(m) ? "O-O" : "O-O-O");
    std::fflush(stdout);
    return;
  }
  std::printf("move %s%s%s\n", squareNames[moveFrom(m)], squareNames[moveTo(m)],
              suffix[(movePromotion(m) >> 12) % 5]);
  std::fflush(stdout);
}

void SendIllegalMove(Move m, const char* received) {
  // With no move to name, the text as received is echoed instead.
  if (m)
    std::printf("Illegal move: %s%s\n", squareNames[moveFrom(m)], squareNames[moveTo(m)]);
  else
    std::printf("Illegal move: %s\n", received);
  std::fflush(stdout);
}

}  // namespace tarrock
