/*
 * Converts between Move values and text: coordinate text for UCI or dashed form, SAN with
 * disambiguation and check marks, and parsing of castling, coordinate and SAN input. parseMove
 * copies the text into a bounded work buffer and strips promotion letters, annotation marks and an
 * "ep" suffix. It then hands the bare move to the castling, coordinate, pawn-SAN or piece-SAN
 * helpers. moveToSan and parsePieceSan make and unmake moves on the given Position to test king
 * safety, so it is changed only while they run. The strings returned live in static buffers and
 * are overwritten by the next call.
 */
#include "board/notation.h"

#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/print.h"
#include "core/output.h"
#include "core/state.h"

namespace tarrock {

namespace {

// Longest input parseMove accepts; the work buffer holds this many characters plus the terminator.
constexpr size_t MaxMoveText = 31;

bool isFileLetter(char c) { return c >= 'a' && c <= 'h'; }
bool isRankDigit(char c) { return c >= '1' && c <= '8'; }
// The c guard is needed because strchr matches the terminator when given '\0', which would make an
// empty character count as a promotion letter.
bool isPromotionLetter(char c) { return c && std::strchr("QRBNqrbn", c); }

// Either case maps to the same promotion field; any other character, including 0 for no letter,
// gives 0.
uint32_t promotionOf(char letter) {
  switch (letter) {
    case 'Q': case 'q': return PromoteQueen;
    case 'R': case 'r': return PromoteRook;
    case 'B': case 'b': return PromoteBishop;
    case 'N': case 'n': return PromoteKnight;
    default: return 0;
  }
}

// Index 1..4 of a promotion field (knight .. queen); 0 for none or junk.
int promotionIndex(Move move) {
  // The promotion field starts at bit 12. Values outside 1..4 give 0, so the result can index the
  // five-entry suffix tables and the " NBRQ" letter string.
  const uint32_t p = movePromotion(move) >> 12;
  return p >= 1 && p <= 4 ? int(p) : 0;
}

// The king comes from kingSquare rather than a bitboard; an unknown type gives an empty set.
Bitboard menOfType(const Position& pos, Colour c, int type) {
  switch (type) {
    case Pawn: return pos.pawns[c];
    case Knight: return pos.knights[c];
    case Bishop: return pos.bishops[c];
    case Rook: return pos.rooks[c];
    case Queen: return pos.queens[c];
    case King: return bit(pos.kingSquare[c]);
    default: return 0;
  }
}

// A pawn move of the parsed texts: promotion by letter, a queen by default on
// the first or last rank, else plain.
Move pawnMove(Square from, Square to, int piece, int captured, uint32_t promotion) {
  // A pawn reaching rank 0 or 7 with no letter promotes to a queen, so "e8" or "e7e8" becomes
  // e7e8=Q.
  if (!promotion && (rankOf(to) == 0 || rankOf(to) == 7)) promotion = PromoteQueen;
  return buildMove(from, to, piece, captured, promotion);
}

// Castling by the right of the index in a Chess960 position, or 0 when the
// right is gone.
Move castle960(const Position& pos, int index) {
  // The index selects a bit of castleRights. index >> 1 gives the colour, so 0 and 1 are White's
  // rights and 2 and 3 are Black's.
  if (!(pos.castleRights() & (1u << index))) return 0;
  const Colour us = Colour(index >> 1);
  return buildMove(pos.kingSquare[us], pos.castleRook[index], makePiece(us, King)) | Castle960Flag;
}

// Coordinate castling in a Chess960 position: the king taking its own
// castling rook, or the king going to its castling destination where that
// is no king step.
Move parseCastle960(const Position& pos, Square from, Square to) {
  const Colour us = pos.sideToMove;
  // The move must start on our king's square and stay on its rank; from & 56 is the rank's first
  // square.
  if (from != pos.kingSquare[us] || (from & 56) != (to & 56)) return 0;
  for (int index = 2 * int(us); index < 2 * int(us) + 2; ++index) {
    if (!(pos.castleRights() & (1u << index))) continue;
    // Even indices send the king to file 6 and odd ones to file 2. For White with index 0, kingTo
    // is 0 + 6 = g1.
    const Square kingTo = (from & 56) + ((index & 1) ? 2 : 6);
    // A one-square king move onto kingTo, such as f1g1, is left as a plain king move rather than
    // castling.
    const bool step = to == from + 1 || to + 1 == from;
    if (to == pos.castleRook[index] || (to == kingTo && !step)) return castle960(pos, index);
  }
  return 0;
}

Move parseCoordinate(const Position& pos, const char* text, uint32_t promotion) {
  // parseMove has already checked that the first four characters are file, rank, file, rank.
  const Square from = makeSquare(text[0] - 'a', text[1] - '1');
  const Square to = makeSquare(text[2] - 'a', text[3] - '1');
  // Chess960 castling is tried first and never when a promotion letter was given.
  if (pos.chess960 && !promotion)
    if (const Move castle = parseCastle960(pos, from, to)) return castle;
  const uint32_t rights = pos.castleRights();
  // Standard castling is matched on the exact four-character text, and only while the matching
  // right remains.
  if ((rights & WhiteShort) && !std::strcmp(text, "e1g1")) return WhiteCastleShort;
  if ((rights & WhiteLong) && !std::strcmp(text, "e1c1")) return WhiteCastleLong;
  if ((rights & BlackShort) && !std::strcmp(text, "e8g8")) return BlackCastleShort;
  if ((rights & BlackLong) && !std::strcmp(text, "e8c8")) return BlackCastleLong;
  const int piece = pos.board[from];
  if (pieceType(piece) == Pawn) {
    // A pawn changing file onto an empty square is taken as en passant, capturing an enemy pawn.
    if (fileOf(from) != fileOf(to) && !pos.board[to])
      return buildMove(from, to, piece, makePiece(pos.sideToMove ^ 1, Pawn));
    return pawnMove(from, to, piece, pos.board[to], promotion);
  }
  // The captured piece is whatever stands on the target, 0 when it is empty.
  return buildMove(from, to, piece, pos.board[to], promotion);
}

Move parsePawnSan(const Position& pos, const char* text, size_t length, uint32_t promotion) {
  const char* destination = text + length - 2;
  const Square to = makeSquare(destination[0] - 'a', destination[1] - '1');
  const bool white = pos.sideToMove == White;
  int from;
  int captured;
  // Capture forms "exd5" and "ed5" both have the source file first.
  if (text[1] == 'x' || isFileLetter(text[1])) {
    const char targetFile = text[1] == 'x' ? text[2] : text[1];
    // From the right means the source file letter is higher. For White exd5: to = 35 and e is
    // right of d, so from = 35 - 7 = 28 = e4.
    const bool fromRight = text[0] > targetFile;
    from = white ? int(to) - (fromRight ? 7 : 9) : int(to) + (fromRight ? 9 : 7);
    // An empty target is taken as en passant.
    captured = pos.board[to] ? pos.board[to] : makePiece(pos.sideToMove ^ 1, Pawn);
  } else {
    const int step = white ? -8 : 8;
    from = int(to) + step;
    // Single step back from the target; if that square is empty, try the double step. For White
    // e4: 28 - 8 = 20 (e3) is empty, so from = 12 (e2).
    if (from >= 0 && from < 64 && !pos.board[from]) from += step;
    captured = 0;
  }
  // Off-board sources, for example from a push to the first rank, give 0.
  if (from < 0 || from >= 64) return 0;
  return pawnMove(Square(from), to, pos.board[from], captured, promotion);
}

// Candidates are our men of the named type that attack the target square. The king is taken as is,
// without an attack test.
Move parsePieceSan(Position& pos, const char* text, size_t length) {
  const char* destination = text + length - 2;
  const Square to = makeSquare(destination[0] - 'a', destination[1] - '1');
  const Colour us = pos.sideToMove;
  Bitboard candidates;
  switch (text[0]) {
    case 'K': candidates = bit(pos.kingSquare[us]); break;
    case 'N': candidates = boardTables.knightAttacks[to] & pos.knights[us]; break;
    case 'B': candidates = bishopAttackSet(pos, to) & pos.bishops[us]; break;
    case 'R': candidates = rookAttackSet(pos, to) & pos.rooks[us]; break;
    case 'Q': candidates = queenAttackSet(pos, to) & pos.queens[us]; break;
    default: return 0;
  }
  if (!candidates) return 0;
  // Narrow by the file or rank given after the piece letter.
  auto narrow = [&](char c) {
    if (isFileLetter(c)) candidates &= boardTables.fileMask[makeSquare(c - 'a', 0)];
    else if (isRankDigit(c)) candidates &= boardTables.rankMask[makeSquare(0, c - '1')];
  };
  // "Nd2" has no disambiguator, so text[1] is read only when longer. An 'x' matches neither a file
  // nor a rank and narrows nothing, as in "Nxd2".
  if (popCount(candidates) > 1 && length > 3) narrow(text[1]);
  // The second character narrows "Nb1d2" further; in "Nbxd2" it is the 'x' and does nothing.
  if (popCount(candidates) != 1 && length > 4) narrow(text[2]);
  if (popCount(candidates) == 1) {
    const Square from = firstSquare(candidates);
    return buildMove(from, to, pos.board[from], pos.board[to]);
  }
  // Still ambiguous: keep the candidates whose move leaves their king safe. A
  // destination holding one of our own men cannot be tried.
  if (!candidates || (pos.board[to] && colourOf(pos.board[to]) == us)) return 0;
  // Each remaining candidate is made and unmade in turn, and the Position is restored after each.
  // Exactly one legal candidate gives the move; none or several give 0.
  Move found = 0;
  int legal = 0;
  while (candidates) {
    const Square from = popFirst(candidates);
    const Move m = buildMove(from, to, pos.board[from], pos.board[to]);
    makeMove(pos, m);
    if (!inCheck(pos, us)) {
      found = m;
      ++legal;
    }
    unmakeMove(pos, m);
  }
  return legal == 1 ? found : 0;
}

}  // namespace

// Returns a static buffer, or the literal "Nomove" for move 0.
const char* moveToCoordinate(Move move) {
  static char text[16];
  if (!move) return "Nomove";
  // Chess960 castling: UCI's king taking its own rook, else the castling word.
  if (isCastle960(move) && frontend.protocolMode != Uci) return isShortCastle960(move) ? "O-O" : "O-O-O";
  // Suffixes are indexed by promotionIndex. UCI gets a bare lowercase letter ("e7e8q"); other
  // protocols get the dashed form with "=q" ("e7-e8=q").
  static const char* const uciSuffix[5] = {"", "n", "b", "r", "q"};
  static const char* const otherSuffix[5] = {"", "=n", "=b", "=r", "=q"};
  const int p = promotionIndex(move);
  if (frontend.protocolMode == Uci)
    std::snprintf(text, sizeof text, "%s%s%s", squareNames[moveFrom(move)], squareNames[moveTo(move)], uciSuffix[p]);
  else
    std::snprintf(text, sizeof text, "%s-%s%s", squareNames[moveFrom(move)], squareNames[moveTo(move)],
                  otherSuffix[p]);
  return text;
}

// Builds SAN in a static buffer: piece letter, disambiguator, 'x', target, promotion, then '+' or
// '#' found by making the move.
const char* moveToSan(Position& pos, Move move) {
  static char text[64];
  const Square from = moveFrom(move), to = moveTo(move);
  const int piece = movePiece(move), type = pieceType(piece);

  // A word that does not fit the board would corrupt the Position if made.
  if (!isMoveValid(pos, move)) {
    std::snprintf(text, sizeof text, "Illegal move: %s", moveToCoordinate(move));
    return text;
  }
  if (move == WhiteCastleShort || move == BlackCastleShort) return "O-O";
  if (move == WhiteCastleLong || move == BlackCastleLong) return "O-O-O";
  if (isCastle960(move)) return isShortCastle960(move) ? "O-O" : "O-O-O";

  char* out = text;
  if (type == Pawn) {
    // A pawn capture is named by its source file, as in "exd5".
    if (moveCaptured(move)) *out++ = char('a' + fileOf(from));
  } else {
    *out++ = " PNBRQK"[type];
    // Other men of the same type attacking the target force a disambiguator. Two on the file and
    // two on the rank give both. Two on the file only give the rank, as for rooks a1 and a5
    // reaching a3: "R1a3". Otherwise the file is given.
    Bitboard candidates = attackersOf(pos, to, pos.sideToMove) & menOfType(pos, pos.sideToMove, type);
    if (popCount(candidates) > 1) {
      const int onFile = popCount(candidates & boardTables.fileMask[from]);
      const int onRank = popCount(candidates & boardTables.rankMask[from]);
      if (onFile == 2 && onRank == 2) {
        *out++ = char('a' + fileOf(from));
        *out++ = char('1' + rankOf(from));
      } else if (onFile == 2) {
        *out++ = char('1' + rankOf(from));
      } else {
        *out++ = char('a' + fileOf(from));
      }
    }
  }
  if (moveCaptured(move)) *out++ = 'x';
  *out++ = squareNames[to][0];
  *out++ = squareNames[to][1];
  if (const int p = promotionIndex(move)) {
    *out++ = '=';
    *out++ = " NBRQ"[p];
  }
  *out = 0;

  // The move is made to judge it. If it leaves the mover in check, the text is replaced by the
  // illegal-move message. If the other side is in check, '+' is added, or '#' when it has no legal
  // replies. unmakeMove restores the Position.
  const Colour mover = pos.sideToMove;
  makeMove(pos, move);
  if (inCheck(pos, mover)) {
    std::snprintf(text, sizeof text, "Illegal move: %s", moveToCoordinate(move));
  } else if (inCheck(pos, pos.sideToMove)) {
    *out++ = countLegalMoves(pos) == 0 ? '#' : '+';
    *out = 0;
  }
  unmakeMove(pos, move);
  return text;
}

Move parseMove(Position& pos, const char* text) {
  if (!text) return 0;
  // strnlen scans at most MaxMoveText + 1 characters, so longer text is rejected without reading
  // past that bound.
  size_t length = strnlen(text, MaxMoveText + 1);
  if (length > MaxMoveText) return 0;
  char work[MaxMoveText + 1];
  std::memcpy(work, text, length);
  work[length] = 0;

  char letter = 0;
  // '=' ends the move; the character after it is kept only if it is a promotion letter.
  if (char* equals = std::strchr(work, '=')) {
    if (isPromotionLetter(equals[1])) letter = equals[1];
    *equals = 0;
    length = size_t(equals - work);
  }
  while (length > 0 && std::strchr("+#?!", work[length - 1])) work[--length] = 0;
  // A promotion letter with no '=', as in "e7e8q", is taken from the end.
  if (length > 0 && isPromotionLetter(work[length - 1])) {
    letter = work[--length];
    work[length] = 0;
  }
  const uint32_t promotion = promotionOf(letter);
  // The first "ep" and everything after it are cut, so "exd6ep" becomes "exd6".
  if (char* ep = std::strstr(work, "ep")) {
    *ep = 0;
    length = size_t(ep - work);
  }
  if (length == 0) return 0;

  const bool white = pos.sideToMove == White;
  // Letter O or digit zero both start castling. In Chess960 the right index is used (0/1 White,
  // 2/3 Black, short first); any other such text gives 0.
  if ((work[0] == 'O' || work[0] == '0') && pos.chess960) {
    const int shortIndex = white ? 0 : 2;
    if (!std::strcmp(work, "O-O") || !std::strcmp(work, "0-0")) return castle960(pos, shortIndex);
    if (!std::strcmp(work, "O-O-O") || !std::strcmp(work, "0-0-0")) return castle960(pos, shortIndex + 1);
    return 0;
  }
  if (work[0] == 'O' || work[0] == '0') {
    if (!std::strcmp(work, "O-O") || !std::strcmp(work, "0-0")) return white ? WhiteCastleShort : BlackCastleShort;
    if (!std::strcmp(work, "O-O-O") || !std::strcmp(work, "0-0-0")) return white ? WhiteCastleLong : BlackCastleLong;
    return 0;
  }
  // Coordinate form is recognised by its first four characters.
  if (length >= 4 && isFileLetter(work[0]) && isRankDigit(work[1]) && isFileLetter(work[2]) && isRankDigit(work[3]))
    return parseCoordinate(pos, work, promotion);
  // Both SAN forms end in the destination square.
  if (length < 2 || !isFileLetter(work[length - 2]) || !isRankDigit(work[length - 1])) return 0;
  // A leading file letter means a pawn move; anything else is read as a piece letter.
  if (isFileLetter(work[0])) return parsePawnSan(pos, work, length, promotion);
  return parsePieceSan(pos, work, length);
}

void reportInvalidMove(const Position& pos, Move move) {
  PrintBoard(pos);
  PrintInfo("Invalid move: %s\n", moveToCoordinate(move));
}

}  // namespace tarrock
