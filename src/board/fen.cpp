#include "board/fen.h"

#include <cstring>
#include <utility>
#include <string_view>

#include "core/output.h"
#include "core/state.h"

namespace tarrock {

const char* const squareNames[64] = {
    "a1", "b1", "c1", "d1", "e1", "f1", "g1", "h1", "a2", "b2", "c2", "d2", "e2", "f2", "g2", "h2",
    "a3", "b3", "c3", "d3", "e3", "f3", "g3", "h3", "a4", "b4", "c4", "d4", "e4", "f4", "g4", "h4",
    "a5", "b5", "c5", "d5", "e5", "f5", "g5", "h5", "a6", "b6", "c6", "d6", "e6", "f6", "g6", "h6",
    "a7", "b7", "c7", "d7", "e7", "f7", "g7", "h7", "a8", "b8", "c8", "d8", "e8", "f8", "g8", "h8"};

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Splits off the next whitespace-separated word; empty when there is none.
std::string_view nextWord(const char*& p) {
  while (*p && isBlank(*p)) ++p;
  const char* start = p;
  while (*p && !isBlank(*p)) ++p;
  return std::string_view(start, size_t(p - start));
}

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
  if (word.empty() || word.size() > 9) return false;
  uint32_t n = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + uint32_t(c - '0');
  }
  value = n < min ? min : n > max ? max : n;
  return true;
}

}  // namespace

void removeUnsupportedRights(Position& pos) {
  uint32_t& rights = pos.castleStack[pos.castleTop];
  if (pos.board[E1] != WhiteKing) rights &= ~(WhiteShort | WhiteLong);
  if (pos.board[E8] != BlackKing) rights &= ~(BlackShort | BlackLong);
  if (pos.board[A1] != WhiteRook) rights &= ~WhiteLong;
  if (pos.board[H1] != WhiteRook) rights &= ~WhiteShort;
  if (pos.board[A8] != BlackRook) rights &= ~BlackLong;
  if (pos.board[H8] != BlackRook) rights &= ~BlackShort;
}

namespace {

constexpr Square StandardRook[4] = {H1, A1, H8, A8};

// The colour's king on its first rank, 64 when there is none there or when
// the colour has more than one king (a set-up board may): castling needs the
// one king the move generator knows.
Square backRankKing(const Position& pos, Colour c) {
  const Square base = c == White ? A1 : A8;
  Square found = 64;
  int kings = 0;
  for (Square s = 0; s < 64; ++s)
    if (pos.board[s] == makePiece(c, King)) {
      ++kings;
      if (s >= base && s < base + 8) found = s;
    }
  return kings == 1 ? found : 64;
}

// The squares of the first rank from a to b, both included.
Bitboard span(Square a, Square b) {
  if (a > b) std::swap(a, b);
  Bitboard set = 0;
  for (Square s = a; s <= b; ++s) set |= bit(s);
  return set;
}

// The rook a right asks for, as a square; 64 when the board has none that
// fits (no king on the first rank, no rook of the colour on that side).
Square findCastleRook(const Position& pos, int index, int asked) {
  const Colour c = Colour(index >> 1);
  const bool shortSide = !(index & 1);
  const Square king = backRankKing(pos, c);
  if (king == 64 || asked == NoCastleRook) return 64;
  const PieceCode rook = makePiece(c, Rook);
  if (asked != OutermostRook)
    return pos.board[asked] == rook && (Square(asked) > king) == shortSide && Square(asked) != king ? Square(asked)
                                                                                                     : 64;
  const Square base = c == White ? A1 : A8;
  if (shortSide) {
    for (Square s = base + 7; s > king; --s)
      if (pos.board[s] == rook) return s;
  } else {
    for (Square s = base; s < king; ++s)
      if (pos.board[s] == rook) return s;
  }
  return 64;
}

}  // namespace

void setCastling(Position& pos, const int asked[4], bool fileLetters, bool detect960) {
  uint32_t& rights = pos.castleStack[pos.castleTop];
  Square rookOf[4];
  bool offCorners = false;
  rights = 0;
  for (int i = 0; i < 4; ++i) {
    rookOf[i] = findCastleRook(pos, i, asked[i]);
    if (rookOf[i] == 64) continue;
    rights |= 1u << i;
    if (rookOf[i] != StandardRook[i] || backRankKing(pos, Colour(i >> 1)) != (i < 2 ? E1 : E8)) offCorners = true;
  }
  setStandardCastling(pos);
  // Rights named by file letters (or found off the corners) make a Chess960
  // position; without any right left there is nothing to tell it apart.
  if (!(frontend.chess960 || (rights && (fileLetters || (detect960 && offCorners))))) {
    // Standard chess: the rights of the letters KQkq, kept where king and
    // rook stand on their home squares.
    rights = 0;
    for (int i = 0; i < 4; ++i)
      if (asked[i] == OutermostRook) rights |= 1u << i;
    removeUnsupportedRights(pos);
    return;
  }
  pos.chess960 = 1;
  std::memset(pos.castleKeep, 0xFF, sizeof pos.castleKeep);
  for (int i = 0; i < 4; ++i) {
    if (rookOf[i] == 64) continue;
    const Square base = i < 2 ? A1 : A8, king = backRankKing(pos, Colour(i >> 1)), rook = rookOf[i];
    const bool shortSide = !(i & 1);
    const Square kingTo = base + (shortSide ? 6 : 2), rookTo = base + (shortSide ? 5 : 3);
    pos.castleRook[i] = rook;
    pos.castleKeep[rook] &= uint8_t(~(1u << i));
    pos.castleEmpty[i] = (span(king, kingTo) | span(rook, rookTo)) & ~(bit(king) | bit(rook));
    pos.castleSafe[i] = (span(king, kingTo) & ~bit(kingTo)) | bit(king);
  }
  for (uint32_t mask = 0; mask < 16; ++mask) {
    HashKey k = 0;
    for (int i = 0; i < 4; ++i)
      if ((mask & (1u << i)) && pos.castleRook[i] != StandardRook[i])
        k ^= keys.castleFileKeys[i][fileOf(pos.castleRook[i])];
    pos.castleKeys[mask] = k;
  }
}

void finishSetup(Position& pos) {
  // Rights set as bits name the outermost rooks, as the letters KQkq do.
  const uint32_t rights = pos.castleRights();
  int asked[4];
  for (int i = 0; i < 4; ++i) asked[i] = (rights & (1u << i)) ? OutermostRook : NoCastleRook;
  setCastling(pos, asked, false, false);
  finishDerived(pos);
}

void finishDerived(Position& pos) {
  rebuildMaterial(pos);
  rebuildBoardSets(pos);
  checkMaterial(pos);
  pos.keyStack[pos.keyTop] = computeKey(pos);
  pos.pawnKeyStack[pos.pawnKeyTop] = computePawnKey(pos);
}

namespace {

bool badFormat(Position& pos, const char* text) {
  while (*text && isBlank(*text)) ++text;
  PrintOut("Bad epd format: %s\n", text);
  std::memset(pos.board, 0, sizeof pos.board);
  finishSetup(pos);
  return false;
}

}  // namespace

bool setupFromFen(Position& pos, const char* text, bool detect960) {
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
  if (side.empty()) return badFormat(pos, text);
  std::string_view castling = nextWord(p);
  if (castling.empty()) castling = "-";
  std::string_view ep = nextWord(p);
  if (ep.empty()) ep = "-";
  // The halfmove clock and the move number, when the next two words are
  // numbers (an EPD line has operations there instead).
  const char* counters = p;
  uint32_t halfmoves = 0, moveNumber = 1;
  if (readCounter(nextWord(counters), 0, MaxHalfmoveClock, halfmoves)) {
    readCounter(nextWord(counters), 1, MaxMoveNumber, moveNumber);
  }

  // Placement from a8. A rank may list fewer than eight squares; a man that
  // would fall outside its rank is refused rather than written off the board.
  int rankStart = 56, square = 56;
  for (char c : placement) {
    if (square < 0) break;
    if (c == '/') {
      rankStart -= 8;
      square = rankStart;
    } else if (c >= '1' && c <= '8') {
      square += c - '0';
    } else if (PieceCode code = pieceFromLetter(c)) {
      if (square >= rankStart + 8) return badFormat(pos, text);
      pos.board[square++] = code;
    }
  }

  pos.sideToMove = side == "w" ? White : Black;

  // Castling: KQkq name the outermost rook on the side (X-FEN), a file
  // letter names the rook on that file (Shredder-FEN and X-FEN).
  int asked[4] = {NoCastleRook, NoCastleRook, NoCastleRook, NoCastleRook};
  bool fileLetters = false;
  for (char c : castling) {
    const Colour colour = (c >= 'a' && c <= 'z') ? Black : White;
    const char lower = char(c | 0x20);
    if (c == '-') continue;
    if (lower == 'k' || lower == 'q') {
      asked[2 * colour + (lower == 'q')] = OutermostRook;
    } else if (lower >= 'a' && lower <= 'h') {
      const Square rook = makeSquare(lower - 'a', colour == White ? 0 : 7);
      const Square king = backRankKing(pos, colour);
      fileLetters = true;
      if (king != 64 && rook != king) asked[2 * colour + (rook < king)] = int(rook);
    } else {
      PrintOut("Setboard: Bad castle info\n");
      pos.castleStack[pos.castleTop] = 0;
      for (int i = 0; i < 4; ++i)
        if (asked[i] != NoCastleRook) pos.castleStack[pos.castleTop] |= 1u << i;
      finishSetup(pos);
      return false;
    }
  }
  setCastling(pos, asked, fileLetters, detect960);

  // Any square name is kept as given; text that names no square means none.
  if (ep != "-" && ep.size() >= 2 && ep[0] >= 'a' && ep[0] <= 'h' && ep[1] >= '1' && ep[1] <= '8')
    pos.epStack[pos.epTop] = Square(ep[0] - 'a') + 8 * Square(ep[1] - '1');

  pos.fiftyStack[pos.fiftyTop] = halfmoves;
  pos.game->firstPly = 2 * int(moveNumber - 1) + (pos.sideToMove == Black ? 1 : 0);
  finishDerived(pos);
  return true;
}

std::string fenString(const Position& pos) {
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
      if (empty) out += char('0' + empty);
      empty = 0;
      out += letters[(code & 7) + (isBlackPiece(code) ? 8 : 0)];
    }
    if (empty) out += char('0' + empty);
  }
  out += pos.sideToMove == White ? " w " : " b ";
  const uint32_t rights = pos.castleRights();
  if (!pos.chess960) {
    if (rights & WhiteShort) out += 'K';
    if (rights & WhiteLong) out += 'Q';
    if (rights & BlackShort) out += 'k';
    if (rights & BlackLong) out += 'q';
  } else {
    // X-FEN while Chess960 is in force outside UCI: KQkq for the outermost
    // rook of its side, the file letter for any other. Otherwise Shredder-FEN
    // (file letters), which reads back as Chess960 in any mode.
    const bool xfen = frontend.chess960 && frontend.protocolMode != Uci;
    for (int i = 0; i < 4; ++i) {
      if (!(rights & (1u << i))) continue;
      const Square rook = pos.castleRook[i];
      const bool outermost = findCastleRook(pos, i, OutermostRook) == rook;
      const char letter = xfen && outermost ? "KQkq"[i] : char('A' + fileOf(rook));
      out += i < 2 ? letter : char(letter | 0x20);
    }
  }
  if (!(rights & 15)) out += '-';
  out += ' ';
  out += pos.epSquare() ? squareNames[pos.epSquare()] : "-";
  out += ' ';
  out += std::to_string(pos.fifty()) + ' ' + std::to_string(FullMoveNumber(pos)) + ' ';
  return out;
}

void writeFen(FILE* stream, const Position& pos) { std::fputs(fenString(pos).c_str(), stream); }

}  // namespace tarrock
