/*
 * Parses FEN and EPD text into a Position and writes a Position back as FEN. setupFromFen clears
 * the current stack entries and reads the placement, side, castling and en-passant words, plus the
 * two counters when they are numeric. It then calls finishSetup, which drops rights whose king or
 * rook is missing and rebuilds material, sets and both hash keys. Every rejection path also goes
 * through finishSetup, so the Position is consistent even when false is returned. fenString walks
 * ranks 8 down to 1 and reads rights, en-passant square and counters through the Position's
 * accessors.
 */
#include "board/fen.h"

#include <cstring>
#include <string_view>

#include "core/output.h"

namespace tarrock {

// Indexed by square number: a1 = 0 up to h8 = 63, with the file changing fastest.
const char* const squareNames[64] = {
    "a1", "b1", "c1", "d1", "e1", "f1", "g1", "h1", "a2", "b2", "c2", "d2", "e2", "f2", "g2", "h2",
    "a3", "b3", "c3", "d3", "e3", "f3", "g3", "h3", "a4", "b4", "c4", "d4", "e4", "f4", "g4", "h4",
    "a5", "b5", "c5", "d5", "e5", "f5", "g5", "h5", "a6", "b6", "c6", "d6", "e6", "f6", "g6", "h6",
    "a7", "b7", "c7", "d7", "e7", "f7", "g7", "h7", "a8", "b8", "c8", "d8", "e8", "f8", "g8", "h8"};

namespace {

// The same six characters isspace accepts in the C locale, without depending on the current
// locale.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Splits off the next whitespace-separated word; empty when there is none.
std::string_view nextWord(const char*& p) {
  while (*p && isBlank(*p)) ++p;
  // p is left just past the word, so repeated calls walk the text. At the terminator both loops
  // stop at once and the word is empty.
  const char* start = p;
  while (*p && !isBlank(*p)) ++p;
  return std::string_view(start, size_t(p - start));
}

// Zero for any other character, and the placement loop then skips that character.
PieceCode pieceFromLetter(char c) {
  switch (c) {
    case 'P': return WhitePawn;
    case 'N': return WhiteKnight;
    case 'B': return WhiteBishop;
    case 'R': return WhiteRook;
    case 'Q': return WhiteQueen;
    case 'K': return WhiteKing;
    case 'p': return BlackPawn;
    case 'n': return BlackKnight;
    case 'b': return BlackBishop;
    case 'r': return BlackRook;
    case 'q': return BlackQueen;
    case 'k': return BlackKing;
    default: return 0;
  }
}

// A move counter: a word of digits only, held within min..max.
bool readCounter(std::string_view word, uint32_t min, uint32_t max, uint32_t& value) {
  // At most nine digits, so n stays below 10^9 and the uint32_t cannot overflow.
  if (word.empty() || word.size() > 9) return false;
  uint32_t n = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + uint32_t(c - '0');
  }
  // Out-of-range values are clamped, not refused. For example, a move number of "0" becomes 1.
  value = n < min ? min : n > max ? max : n;
  return true;
}

}  // namespace

void removeUnsupportedRights(Position& pos) {
  // Edits the current top entry in place. For example, with no white rook on h1 only the white
  // short right is dropped.
  uint32_t& rights = pos.castleStack[pos.castleTop];
  if (pos.board[E1] != WhiteKing) rights &= ~(WhiteShort | WhiteLong);
  if (pos.board[E8] != BlackKing) rights &= ~(BlackShort | BlackLong);
  if (pos.board[A1] != WhiteRook) rights &= ~WhiteLong;
  if (pos.board[H1] != WhiteRook) rights &= ~WhiteShort;
  if (pos.board[A8] != BlackRook) rights &= ~BlackLong;
  if (pos.board[H8] != BlackRook) rights &= ~BlackShort;
}

// Rights are pruned before computeKey runs, so the key reflects only the rights that remain.
void finishSetup(Position& pos) {
  removeUnsupportedRights(pos);
  rebuildMaterial(pos);
  rebuildBoardSets(pos);
  checkMaterial(pos);
  pos.keyStack[pos.keyTop] = computeKey(pos);
  pos.pawnKeyStack[pos.pawnKeyTop] = computePawnKey(pos);
}

namespace {

// Echoes the text without its leading blanks and leaves an empty board. finishSetup then strips
// every castling right, since no king or rook is on its home square.
bool badFormat(Position& pos, const char* text) {
  while (*text && isBlank(*text)) ++text;
  PrintOut("Bad epd format: %s\n", text);
  std::memset(pos.board, 0, sizeof pos.board);
  finishSetup(pos);
  return false;
}

}  // namespace

bool setupFromFen(Position& pos, const char* text) {
  // The current top entries are reset before parsing, so every early return leaves known values.
  pos.sideToMove = White;
  pos.game->count = 0;
  pos.game->firstPly = 0;
  pos.epStack[pos.epTop] = 0;
  pos.fiftyStack[pos.fiftyTop] = 0;
  pos.castleStack[pos.castleTop] = 15;
  std::memset(pos.board, 0, sizeof pos.board);

  const char* p = text;
  std::string_view placement = nextWord(p);
  std::string_view side = nextWord(p);
  // Only the side word is required. Missing castling and en-passant words count as "-".
  if (side.empty()) return badFormat(pos, text);
  std::string_view castling = nextWord(p);
  if (castling.empty()) castling = "-";
  std::string_view ep = nextWord(p);
  if (ep.empty()) ep = "-";
  // The halfmove clock and the move number, when the next two words are
  // numbers (an EPD line has operations there instead).
  const char* counters = p;
  uint32_t halfmoves = 0, moveNumber = 1;
  // The move number is read only after a valid halfmove clock. An EPD operation in that place
  // fails the first read, which leaves 0 and 1.
  if (readCounter(nextWord(counters), 0, MaxHalfmoveClock, halfmoves)) {
    readCounter(nextWord(counters), 1, MaxMoveNumber, moveNumber);
  }

  // Placement from a8. A rank may list fewer than eight squares; a man that
  // would fall outside its rank is refused rather than written off the board.
  int rankStart = 56, square = 56;
  // Characters other than digits, '/' and piece letters are skipped. After eight slashes rankStart
  // is -8, and the loop stops at the next character.
  for (char c : placement) {
    if (square < 0) break;
    if (c == '/') {
      rankStart -= 8;
      square = rankStart;
    } else if (c >= '1' && c <= '8') {
      square += c - '0';
    } else if (PieceCode code = pieceFromLetter(c)) {
      // Example: on the eighth rank rankStart is 56. In "8K" the digit moves square to 64, so the
      // king is refused.
      if (square >= rankStart + 8) return badFormat(pos, text);
      pos.board[square++] = code;
    }
  }

  // Any side word other than "w" means black.
  pos.sideToMove = side == "w" ? White : Black;

  uint32_t& rights = pos.castleStack[pos.castleTop];
  rights = 0;
  // An unknown letter rejects the line. Rights read before it stay set and are then pruned by
  // finishSetup.
  for (char c : castling) {
    switch (c) {
      case '-': break;
      case 'K': rights |= WhiteShort; break;
      case 'Q': rights |= WhiteLong; break;
      case 'k': rights |= BlackShort; break;
      case 'q': rights |= BlackLong; break;
      default:
        PrintOut("Setboard: Bad castle info\n");
        finishSetup(pos);
        return false;
    }
  }

  // Any square name is kept as given; text that names no square means none.
  if (ep != "-" && ep.size() >= 2 && ep[0] >= 'a' && ep[0] <= 'h' && ep[1] >= '1' && ep[1] <= '8')
    pos.epStack[pos.epTop] = Square(ep[0] - 'a') + 8 * Square(ep[1] - '1');

  pos.fiftyStack[pos.fiftyTop] = halfmoves;
  // Half-moves before this position. For example, move 10 with black to move gives 2 * 9 + 1 = 19.
  pos.game->firstPly = 2 * int(moveNumber - 1) + (pos.sideToMove == Black ? 1 : 0);
  finishSetup(pos);
  return true;
}

std::string fenString(const Position& pos) {
  // Indexed by code & 7, plus 8 for a black man, so codes 1 to 6 give pawn to king in each half.
  static const char letters[] = " PNBRQK  pnbrqk";
  std::string out;
  for (int rank = 7; rank >= 0; --rank) {
    if (rank != 7) out += '/';
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      int code = pos.board[rank * 8 + file];
      if (!code) {
        ++empty;
        continue;
      }
      // A run of empty squares is written before each man and again at the end of the rank.
      if (empty) out += char('0' + empty);
      empty = 0;
      out += letters[(code & 7) + (isBlackPiece(code) ? 8 : 0)];
    }
    if (empty) out += char('0' + empty);
  }
  out += pos.sideToMove == White ? " w " : " b ";
  uint32_t rights = pos.castleRights();
  if (rights & WhiteShort) out += 'K';
  if (rights & WhiteLong) out += 'Q';
  if (rights & BlackShort) out += 'k';
  if (rights & BlackLong) out += 'q';
  if (!(rights & 15)) out += '-';
  out += ' ';
  // Square 0 stands for no en-passant square here, as it does in the parser.
  out += pos.epSquare() ? squareNames[pos.epSquare()] : "-";
  out += ' ';
  out += std::to_string(pos.fifty()) + ' ' + std::to_string(FullMoveNumber(pos)) + ' ';
  return out;
}

void writeFen(FILE* stream, const Position& pos) { std::fputs(fenString(pos).c_str(), stream); }

}  // namespace tarrock
