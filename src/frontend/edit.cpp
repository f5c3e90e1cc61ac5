/*
 * Runs an interactive board setup on a Position, one command per line, until "." or end of input.
 * Commands clear the board, switch the placing colour, set or clear castling bits, or place a
 * piece on a square or empty it. finishSetup runs on both exits, and the board is printed only
 * after ".".
 */
#include "frontend/edit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/print.h"
#include "core/output.h"
#include "core/state.h"
#include "frontend/input.h"

namespace tarrock {

namespace {

struct CastleEdit {
  const char* text;
  uint32_t right;
  bool set;
};

constexpr CastleEdit CastleEdits[] = {
    {"+w00", WhiteShort, true},  {"+w000", WhiteLong, true},  {"-w00", WhiteShort, false},
    {"-w000", WhiteLong, false}, {"+b00", BlackShort, true},  {"+b000", BlackLong, true},
    {"-b00", BlackShort, false}, {"-b000", BlackLong, false},
};

int placementType(char c) {
  switch (c) {
    case 'P': case 'p': return Pawn;
    case 'N': case 'n': return Knight;
    case 'B': case 'b': return Bishop;
    case 'R': case 'r': return Rook;
    case 'Q': case 'q': return Queen;
    case 'K': case 'k': return King;
    case 'X': case 'x': return 0;
    default: return -1;
  }
}

}  // namespace

void EditMode(Position& pos) {
  // Before any command, the en passant entry and the game record are reset and the castling entry
  // gets 15, so castling commands only change bits from that value.
  pos.epStack[pos.epTop] = 0;
  pos.game->count = 0;
  pos.game->firstPly = 0;
  pos.castleStack[pos.castleTop] = 15;
  Colour colour = White;
  char line[64];
  for (;;) {
    if (frontend.protocolMode != Xboard) {
      std::printf("Edit> ");
      std::fflush(stdout);
    }
    if (!ReadInputLine(line, sizeof line)) {
      // End of input: leave a consistent Position behind all the same.
      finishSetup(pos);
      return;
    }
    TrimLineEnd(line);  // a carriage return before the newline is no part of the command
    if (std::strcmp(line, ".") == 0) break;
    if (std::strcmp(line, "#") == 0) {
      std::memset(pos.board, 0, sizeof pos.board);
      continue;
    }
    // Colour starts as White and no command switches it back, so White pieces must be placed
    // before "c".
    if (std::strcmp(line, "c") == 0) {
      colour = Black;
      continue;
    }
    bool castleEdit = false;
    // Entries are compared whole, so "+w00" never matches "+w000"; at most one entry matches, and
    // it changes only the castling entry at castleTop.
    for (const CastleEdit& edit : CastleEdits)
      if (std::strcmp(line, edit.text) == 0) {
        uint32_t& rights = pos.castleStack[pos.castleTop];
        rights = edit.set ? (rights | edit.right) : (rights & ~edit.right);
        castleEdit = true;
      }
    if (castleEdit) continue;
    int type = placementType(line[0]);
    if (type >= 0) {
      // On a one-character line, line[1] is the terminator, so line[2] is not read and the rank
      // check rejects the command.
      char file = line[1], rank = file ? line[2] : '\0';
      if (file < 'a' || file > 'h' || rank < '1' || rank > '8') {
        std::printf("Edit outside board\n");
        std::fflush(stdout);
        CloseLog();
        // A bad square ends the whole process, not just the setup.
        std::exit(1);
      }
      // For "Pe2" the index is (2-1)*8 + (e-a) = 8 + 4 = 12. X or x gives type 0, which empties
      // the square.
      pos.board[(rank - '1') * 8 + (file - 'a')] = type ? makePiece(colour, type) : 0;
      continue;
    }
    std::printf("Uknown edit command\n");
    std::fflush(stdout);
  }
  finishSetup(pos);
  PrintBoard(pos);
}

}  // namespace tarrock
