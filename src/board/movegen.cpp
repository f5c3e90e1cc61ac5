/*
 * Generates moves for the side to move in three sets: captures (with promotions and en passant),
 * non-captures (with standard or Chess960 castling), and check evasions. Each generator is a
 * template on the colour, so the scan direction, pawn step and promotion rank are constants. Each
 * writes into the caller's array and returns the count. generateAll puts non-captures right after
 * captures in one buffer, and countLegalMoves hands that list to filterLegal. Several checks read
 * the board array directly, so a set-up position with a missing king or a stray en-passant square
 * produces no moves from those squares. isMoveValid tests a stored move word against the same
 * conditions generation uses.
 */
#include "board/movegen.h"

#include "board/attacks.h"
#include "board/tables.h"

namespace tarrock {

namespace {

// Bit 0 is a1 and bit 7 is h1, so FileA is bits 0, 8, ..., 56 and FileH is the same mask seven
// files over.
constexpr Bitboard FileA = 0x0101010101010101ull;
constexpr Bitboard FileH = FileA << 7;
// Rank2 is bits 8..15. Shifting it by 40 moves it five ranks up to rank 7, bits 48..55.
constexpr Bitboard Rank2 = 0xFF00ull;
constexpr Bitboard Rank7 = Rank2 << 40;

// Loops of one scan direction: lowest square first or highest first.
template <bool Ascending>
inline Square popNext(Bitboard& b) {
  // White scans ascending and black descending, so each side starts from its own back rank.
  if constexpr (Ascending)
    return popFirst(b);
  else
    return popLast(b);
}

// Squares attacked by a pawn of the colour standing on s.
template <Colour C>
inline Bitboard pawnAttacks(Square s) {
  return C == White ? boardTables.whitePawnAttacks[s] : boardTables.blackPawnAttacks[s];
}

template <int Type>
inline Bitboard attacksFrom(const Position& pos, Square s) {
  if constexpr (Type == Knight)
    return boardTables.knightAttacks[s];
  else if constexpr (Type == Bishop)
    return bishopAttackSet(pos, s);
  else if constexpr (Type == Rook)
    return rookAttackSet(pos, s);
  else
    return queenAttackSet(pos, s);
}

// The enemy men a man of the type on s attacks. A line with no enemy man on
// it at all on an empty board is not looked up.
template <int Type>
inline Bitboard capturesFrom(const Position& pos, Square s, Bitboard enemy) {
  // A slider skips the attack lookup when no enemy man lies anywhere on its rays of an empty
  // board. A queen tests the diagonal and straight rays separately.
  const BoardTables& t = boardTables;
  if constexpr (Type == Knight) {
    return t.knightAttacks[s] & enemy;
  } else {
    Bitboard set = 0;
    if constexpr (Type != Rook)
      if (t.diagonalReach[s] & enemy) set |= bishopAttackSet(pos, s);
    if constexpr (Type != Bishop)
      if (t.straightReach[s] & enemy) set |= rookAttackSet(pos, s);
    return set & enemy;
  }
}

template <int Type>
inline Bitboard menOf(const Position& pos, Colour c) {
  if constexpr (Type == Knight)
    return pos.knights[c];
  else if constexpr (Type == Bishop)
    return pos.bishops[c];
  else if constexpr (Type == Rook)
    return pos.rooks[c];
  else
    return pos.queens[c];
}

template <Colour C>
inline int attackedBy(const Position& pos, Square s) {
  return C == White ? isAttackedByWhite(pos, s) : isAttackedByBlack(pos, s);
}

// Squares next to the king. Empty when the board has no king where the record
// says (a set-up position may lack one): nothing may move from that square.
template <Colour Us>
inline Bitboard kingSteps(const Position& pos) {
  const Square king = pos.kingSquare[Us];
  return pos.board[king] == makePiece(Us, King) ? boardTables.kingAttacks[king] : 0;
}

// Queen, rook, bishop, knight: the order promotions are always written in.
inline Move* addPromotions(Move* out, Square from, Square to, int piece, int captured) {
  out[0] = buildMove(from, to, piece, captured, PromoteQueen);
  out[1] = buildMove(from, to, piece, captured, PromoteRook);
  out[2] = buildMove(from, to, piece, captured, PromoteBishop);
  out[3] = buildMove(from, to, piece, captured, PromoteKnight);
  return out + 4;
}

// Captures by knights, bishops, rooks or queens: movers in the side's scan
// order, targets in the opposite order.
template <Colour Us, int Type>
inline Move* pieceCaptures(const Position& pos, Move* out) {
  // For example, white pieces are taken from a1 upward, and each one's targets from h8 downward.
  constexpr bool Up = Us == White;
  constexpr int code = makePiece(Us, Type);
  const Bitboard enemy = pos.pieces[Us ^ 1];
  Bitboard movers = menOf<Type>(pos, Us);
  while (movers) {
    const Square from = popNext<Up>(movers);
    Bitboard targets = capturesFrom<Type>(pos, from, enemy);
    while (targets) {
      const Square to = popNext<!Up>(targets);
      *out++ = buildMove(from, to, code, pos.board[to]);
    }
  }
  return out;
}

template <Colour Us>
int captures(const Position& pos, Move* moves) {
  constexpr Colour Them = Us ^ 1;
  constexpr bool Up = Us == White;
  constexpr Bitboard PromotionRank = Up ? Rank7 : Rank2;
  constexpr int pawnCode = makePiece(Us, Pawn);
  Move* out = moves;
  const Bitboard enemy = pos.pieces[Them];
  const Bitboard pawns = pos.pawns[Us];

  // Pawns with a target or on the promotion rank.
  const Bitboard withTarget = Up ? ((enemy >> 7) & ~FileA) | ((enemy >> 9) & ~FileH)
                                 : ((enemy << 9) & ~FileA) | ((enemy << 7) & ~FileH);
  // For white, enemy >> 7 puts each target on the square a pawn would take it from up-left. ~FileA
  // removes squares where that step would wrap across the edge, and >> 9 with ~FileH does the same
  // for up-right. Pawns on the promotion rank are always candidates, since they may also promote
  // quietly.
  Bitboard candidates = pawns & (PromotionRank | withTarget);
  while (candidates) {
    const Square from = popNext<Up>(candidates);
    Bitboard targets = pawnAttacks<Us>(from) & enemy;
    if (bit(from) & PromotionRank) {
      const Square ahead = Up ? from + 8 : from - 8;
      // The quiet promotion needs an empty square ahead. Each promoting capture then adds four
      // moves.
      if (!pos.board[ahead]) out = addPromotions(out, from, ahead, pawnCode, 0);
      while (targets) {
        const Square to = popNext<!Up>(targets);
        out = addPromotions(out, from, to, pawnCode, pos.board[to]);
      }
    } else {
      while (targets) {
        const Square to = popNext<!Up>(targets);
        *out++ = buildMove(from, to, pawnCode, pos.board[to]);
      }
    }
  }

  // hasRealEnPassant requires an empty square with an enemy pawn just beyond it. The takers are
  // our pawns on the squares an enemy pawn standing on ep would attack.
  if (pos.epSquare() && hasRealEnPassant(pos)) {
    const Square ep = pos.epSquare();
    Bitboard takers = pawnAttacks<Them>(ep) & pawns;
    while (takers) *out++ = buildMove(popFirst(takers), ep, pawnCode, makePiece(Them, Pawn));
  }

  // Order in the list: pawn captures and promotions, en passant, knights, bishops, rooks, queens,
  // then the king.
  out = pieceCaptures<Us, Knight>(pos, out);
  out = pieceCaptures<Us, Bishop>(pos, out);
  out = pieceCaptures<Us, Rook>(pos, out);
  out = pieceCaptures<Us, Queen>(pos, out);

  const Square king = pos.kingSquare[Us];
  // kingSteps is empty when the recorded square holds no king, and then no king capture is
  // produced.
  Bitboard targets = kingSteps<Us>(pos) & enemy;
  while (targets) {
    const Square to = popNext<Up>(targets);
    *out++ = buildMove(king, to, makePiece(Us, King), pos.board[to]);
  }
  return int(out - moves);
}

template <Colour Us, int Type>
inline Move* pieceQuietMoves(const Position& pos, Move* out, Bitboard empty) {
  constexpr bool Up = Us == White;
  constexpr int code = makePiece(Us, Type);
  Bitboard movers = menOf<Type>(pos, Us);
  while (movers) {
    const Square from = popNext<Up>(movers);
    Bitboard targets = attacksFrom<Type>(pos, from) & empty;
    while (targets) *out++ = buildMove(from, popNext<Up>(targets), code);
  }
  return out;
}

// Castling: the right, an empty path, and neither the king's square nor the
// square it crosses attacked. The destination is left to the legality test.
// The king and rook on their home squares go with the right; checking them
// keeps a carelessly set right from moving men that are not there.
template <Colour Us, bool Short>
inline bool canCastle(const Position& pos) {
  constexpr Colour Them = Us ^ 1;
  constexpr uint32_t right = Us == White ? (Short ? WhiteShort : WhiteLong) : (Short ? BlackShort : BlackLong);
  constexpr Square home = Us == White ? E1 : E8;
  // The rook's home is home + 3 (h1/h8) on the short side and home - 4 (a1/a8) on the long side.
  // The crossed square is f1/f8 or d1/d8.
  constexpr Square rookHome = Short ? home + 3 : home - 4;
  constexpr Square crossed = Short ? home + 1 : home - 1;
  const Bitboard path = Short ? boardTables.castleShortPath[Us] : boardTables.castleLongPath[Us];
  // The cheap tests on rights, path and home squares run before the two attack tests.
  return (pos.castleRights() & right) && !(pos.occupied & path) && pos.board[home] == makePiece(Us, King) &&
         pos.board[rookHome] == makePiece(Us, Rook) && !attackedBy<Them>(pos, home) &&
         !attackedBy<Them>(pos, crossed);
}

// Castling in a Chess960 position by the right of the index: the right, the
// king and its rook in place, every square either man crosses or reaches
// empty but for the two, and the king's squares before its destination not
// attacked. The destination is left to the legality test, as above, which
// sees it with the rook already moved.
template <Colour Us>
inline bool canCastle960(const Position& pos, int index) {
  constexpr Colour Them = Us ^ 1;
  // index is 2 * colour, plus 1 for the long side, and is also the bit number of the right.
  // castleRook, castleEmpty and castleSafe are the Position's tables for each right.
  const Square king = pos.kingSquare[Us], rook = pos.castleRook[index];
  if (!(pos.castleRights() & (1u << index)) || (pos.occupied & pos.castleEmpty[index]) ||
      pos.board[king] != makePiece(Us, King) || pos.board[rook] != makePiece(Us, Rook))
    return false;
  for (Bitboard safe = pos.castleSafe[index]; safe;)
    if (attackedBy<Them>(pos, popFirst(safe))) return false;
  return true;
}

template <Colour Us>
inline Move castle960Move(const Position& pos, int index) {
  // The word runs from the king's square to its rook's square, not to the king's destination, with
  // Castle960Flag set.
  return buildMove(pos.kingSquare[Us], pos.castleRook[index], makePiece(Us, King)) | Castle960Flag;
}

template <Colour Us>
int nonCaptures(const Position& pos, Move* moves) {
  constexpr bool Up = Us == White;
  constexpr Bitboard PromotionRank = Up ? Rank7 : Rank2;
  constexpr Bitboard StartRank = Up ? Rank2 : Rank7;
  constexpr int pawnCode = makePiece(Us, Pawn);
  constexpr int forward = Up ? 8 : -8;
  Move* out = moves;
  const Bitboard empty = ~pos.occupied;

  // empty >> 8 moves each empty square down one rank, onto the white pawn that could push to it.
  // Pawns on the promotion rank are left out here because captures() makes their quiet promotions.
  Bitboard candidates = pos.pawns[Us] & ~PromotionRank & (Up ? empty >> 8 : empty << 8);
  while (candidates) {
    const Square from = popNext<Up>(candidates);
    *out++ = buildMove(from, from + forward, pawnCode);
    // The square between is already known empty from the single step, so only the landing square
    // is tested.
    if ((bit(from) & StartRank) && !pos.board[from + 2 * forward])
      *out++ = buildMove(from, from + 2 * forward, pawnCode);
  }

  out = pieceQuietMoves<Us, Knight>(pos, out, empty);
  out = pieceQuietMoves<Us, Bishop>(pos, out, empty);
  out = pieceQuietMoves<Us, Rook>(pos, out, empty);
  out = pieceQuietMoves<Us, Queen>(pos, out, empty);

  const Square king = pos.kingSquare[Us];
  Bitboard steps = kingSteps<Us>(pos) & empty;
  while (steps) *out++ = buildMove(king, popNext<Up>(steps), makePiece(Us, King));

  // In Chess960 the standard castling words are never produced.
  if (pos.chess960) {
    constexpr int shortIndex = Up ? 0 : 2;
    if (canCastle960<Us>(pos, shortIndex)) *out++ = castle960Move<Us>(pos, shortIndex);
    if (canCastle960<Us>(pos, shortIndex + 1)) *out++ = castle960Move<Us>(pos, shortIndex + 1);
    return int(out - moves);
  }
  if (canCastle<Us, true>(pos)) *out++ = Up ? WhiteCastleShort : BlackCastleShort;
  if (canCastle<Us, false>(pos)) *out++ = Up ? WhiteCastleLong : BlackCastleLong;
  return int(out - moves);
}

// Captures of the checker by knights .. queens, movers lowest first.
template <Colour Us, int Type>
inline Move* checkerCaptures(const Position& pos, Move* out, Square checker, Square king) {
  // The squares a man of this type attacks from the checker's square, with current occupancy, are
  // the squares from which such a man attacks the checker.
  Bitboard movers = attacksFrom<Type>(pos, checker) & menOf<Type>(pos, Us);
  while (movers) {
    const Square from = popFirst(movers);
    // A pinned man may never take a lone checker. Its pinner is a different slider, because the
    // checker's line to the king is open, so taking would expose the king.
    if (!isPinned(pos, from, king)) *out++ = buildMove(from, checker, makePiece(Us, Type), pos.board[checker]);
  }
  return out;
}

// Interpositions by knights .. queens onto the blocking squares.
template <Colour Us, int Type>
inline Move* interpositions(const Position& pos, Move* out, Bitboard block, Square king) {
  constexpr bool Up = Us == White;
  Bitboard movers = menOf<Type>(pos, Us);
  while (movers) {
    const Square from = popNext<Up>(movers);
    Bitboard targets = attacksFrom<Type>(pos, from) & block;
    // A man with no blocking square in reach skips the pin test.
    if (!targets || isPinned(pos, from, king)) continue;
    while (targets) *out++ = buildMove(from, popNext<Up>(targets), makePiece(Us, Type));
  }
  return out;
}

template <Colour Us>
int evasions(const Position& pos, Move* moves) {
  constexpr Colour Them = Us ^ 1;
  constexpr bool Up = Us == White;
  constexpr Bitboard PromotionRank = Up ? Rank7 : Rank2;
  constexpr Bitboard StartRank = Up ? Rank2 : Rank7;
  constexpr int pawnCode = makePiece(Us, Pawn), kingCode = makePiece(Us, King);
  constexpr int forward = Up ? 8 : -8;
  Move* out = moves;
  const Square king = pos.kingSquare[Us];
  // No evasions are produced for a missing king or for a side that is not in check.
  if (pos.board[king] != kingCode) return 0;
  const Bitboard checkers = attackersOf(pos, king, Them);
  if (!checkers) return 0;
  // first == last means a single checker. With two checkers only king moves follow.
  const Square first = firstSquare(checkers), last = lastSquare(checkers);
  const Bitboard pawns = pos.pawns[Us];

  if (first == last) {
    const Square checker = first;
    Bitboard takers = pawnAttacks<Them>(checker) & pawns;
    while (takers) {
      const Square from = popFirst(takers);
      if (isPinned(pos, from, king)) continue;
      if (bit(from) & PromotionRank)
        out = addPromotions(out, from, checker, pawnCode, pos.board[checker]);
      else
        *out++ = buildMove(from, checker, pawnCode, pos.board[checker]);
    }
    const Square ep = pos.epSquare();
    // En passant helps only when the checker is the pawn that just double-stepped. For example,
    // for white, a pawn on e5 (36) with ep e6 (44) gives 36 + 8 = 44.
    if (ep && ep == checker + forward && hasRealEnPassant(pos)) {
      takers = pawnAttacks<Them>(ep) & pawns;
      while (takers) {
        const Square from = popFirst(takers);
        if (!isPinned(pos, from, king)) *out++ = buildMove(from, ep, pawnCode, makePiece(Them, Pawn));
      }
    }
    out = checkerCaptures<Us, Knight>(pos, out, checker, king);
    out = checkerCaptures<Us, Bishop>(pos, out, checker, king);
    out = checkerCaptures<Us, Rook>(pos, out, checker, king);
    out = checkerCaptures<Us, Queen>(pos, out, checker, king);
  }

  // A king step is refused when the square is attacked with the king still in
  // place, or when it runs straight away from a checking slider (the slider's
  // line through the king reaches that square once the king has left).
  const int awayFirst = pieceType(pos.board[first]) == Pawn ? 0 : boardTables.direction[king][first];
  const int awayLast = pieceType(pos.board[last]) == Pawn ? 0 : boardTables.direction[king][last];
  // The step along the line from to toward the king matching a checker's step away from the king
  // means the square lies behind the king on the checker's line. Example: rook a1, king a4, to a5.
  // direction[a4][a1] and direction[a5][a4] are both -8, so a5 is refused, though with the king
  // still on a4 it looks unattacked. A pawn checker gets 0, which no adjacent square's step
  // equals.
  auto kingMayGo = [&](Square to) {
    const int step = boardTables.direction[to][king];
    if (step == awayFirst || step == awayLast) return false;
    return !attackedBy<Them>(pos, to);
  };

  // King captures come before blocks and quiet steps, and take the checker itself only when
  // kingMayGo allows.
  Bitboard targets = boardTables.kingAttacks[king] & pos.pieces[Them];
  while (targets) {
    const Square to = popFirst(targets);
    if (kingMayGo(to)) *out++ = buildMove(king, to, kingCode, pos.board[to]);
  }

  if (first == last) {
    // Squares strictly between king and checker. This is empty for a knight, a pawn or an adjacent
    // slider, so no block is tried.
    const Bitboard block = boardTables.between[king][first];
    if (block) {
      // Pawns one step behind a blocking square push onto it, and promote when on the promotion
      // rank.
      Bitboard pushers = pawns & (Up ? block >> 8 : block << 8);
      while (pushers) {
        const Square from = popNext<Up>(pushers);
        if (isPinned(pos, from, king)) continue;
        if (bit(from) & PromotionRank)
          out = addPromotions(out, from, from + forward, pawnCode, 0);
        else
          *out++ = buildMove(from, from + forward, pawnCode);
      }
      const Bitboard empty = ~pos.occupied;
      // block >> 16 finds start squares two ranks below a blocking square, and empty >> 8 requires
      // the square crossed to be empty.
      Bitboard doubles = pawns & StartRank & (Up ? (block >> 16) & (empty >> 8) : (block << 16) & (empty << 8));
      while (doubles) {
        const Square from = popNext<Up>(doubles);
        if (!isPinned(pos, from, king)) *out++ = buildMove(from, from + 2 * forward, pawnCode);
      }
      out = interpositions<Us, Knight>(pos, out, block, king);
      out = interpositions<Us, Bishop>(pos, out, block, king);
      out = interpositions<Us, Rook>(pos, out, block, king);
      out = interpositions<Us, Queen>(pos, out, block, king);
    }
  }

  // Quiet king steps come last and are filtered by kingMayGo like the captures.
  Bitboard steps = boardTables.kingAttacks[king] & ~pos.occupied;
  while (steps) {
    const Square to = popNext<Up>(steps);
    if (kingMayGo(to)) *out++ = buildMove(king, to, kingCode);
  }
  return int(out - moves);
}

}  // namespace

// Returns 1 only for an empty ep square with the enemy pawn just beyond it. For white to move,
// that is ep on rankOf 5 with a black pawn on ep - 8.
int hasRealEnPassant(const Position& pos) {
  const Square ep = pos.epSquare();
  if (ep == 0 || ep >= 64 || pos.board[ep]) return 0;
  if (pos.sideToMove == White) return rankOf(ep) == 5 && pos.board[ep - 8] == BlackPawn;
  return rankOf(ep) == 2 && pos.board[ep + 8] == WhitePawn;
}

int generateCaptures(const Position& pos, Move* moves) {
  return pos.sideToMove == White ? captures<White>(pos, moves) : captures<Black>(pos, moves);
}

int generateNonCaptures(const Position& pos, Move* moves) {
  return pos.sideToMove == White ? nonCaptures<White>(pos, moves) : nonCaptures<Black>(pos, moves);
}

int generateEvasions(const Position& pos, Move* moves) {
  return pos.sideToMove == White ? evasions<White>(pos, moves) : evasions<Black>(pos, moves);
}

int generateAll(const Position& pos, Move* moves) {
  // The array must hold both lists, because non-captures are written right after the captures.
  int n = generateCaptures(pos, moves);
  return n + generateNonCaptures(pos, moves + n);
}

int countLegalMoves(Position& pos) {
  Move moves[MaxMoves];
  return filterLegal(pos, moves, generateAll(pos, moves));
}

int isPinned(const Position& pos, Square from, Square king) {
  // Only a man on a line with its king can be pinned; step is 0 otherwise.
  const int step = boardTables.direction[from][king];
  if (!step) return 0;
  const Colour enemy = colourOf(pos.board[from]) ^ 1;
  Bitboard line, sliders;
  // ±1 selects the rank, ±8 the file, ±9 the a1-h8 diagonal, and anything else the h1-a8 diagonal.
  // The man's attacks along that line reach the king on one side, and an enemy slider of the
  // matching kind on the other side means a pin.
  switch (step) {
    case 1: case -1:
      line = rankAttackSet(pos, from);
      sliders = pos.rooks[enemy] | pos.queens[enemy];
      break;
    case 8: case -8:
      line = fileAttackSet(pos, from);
      sliders = pos.rooks[enemy] | pos.queens[enemy];
      break;
    case 9: case -9:
      line = diagA1H8AttackSet(pos, from);
      sliders = pos.bishops[enemy] | pos.queens[enemy];
      break;
    default:
      line = diagH1A8AttackSet(pos, from);
      sliders = pos.bishops[enemy] | pos.queens[enemy];
      break;
  }
  if (!(line & bit(king))) return 0;
  return (line & sliders) ? 1 : 0;
}

int isMoveValid(const Position& pos, Move move) {
  const Square from = moveFrom(move), to = moveTo(move);
  const int piece = movePiece(move), captured = moveCaptured(move);
  const uint32_t promotion = movePromotion(move);
  const Colour us = pos.sideToMove;
  // The move word must match the board: the given man on from, belonging to the side to move.
  if (piece == 0 || pos.board[from] != piece || colourOf(piece) != us) return 0;
  if (isCastle960(move)) {
    if (!pos.chess960 || pieceType(piece) != King) return 0;
    const int index = 2 * int(us) + !isShortCastle960(move);
    // The word must equal the one generation builds, so any stray bits make it invalid.
    const bool fits = to == pos.castleRook[index] && move == (us == White ? castle960Move<White>(pos, index)
                                                                         : castle960Move<Black>(pos, index));
    return fits && (us == White ? canCastle960<White>(pos, index) : canCastle960<Black>(pos, index));
  }
  const int target = pos.board[to];
  if (target && colourOf(target) == us) return 0;
  if (pieceType(target) == King) return 0;  // a king is never taken
  const Bitboard toBit = bit(to);

  switch (pieceType(piece)) {
    case Pawn: {
      const int forward = us == White ? 8 : -8;
      const int lastRank = us == White ? 7 : 0, startRank = us == White ? 1 : 6;
      const bool promotes = rankOf(to) == lastRank;
      // On the last rank the promotion code must lie from PromoteKnight to PromoteQueen; elsewhere
      // it must be zero.
      if (promotes ? (promotion < PromoteKnight || promotion > PromoteQueen) : promotion != 0) return 0;
      const int step = int(to) - int(from);
      // Pushes need an empty target and no captured code. A double push also needs the start rank
      // and an empty square between.
      if (step == forward) return target == 0 && captured == 0;
      if (step == 2 * forward)
        return rankOf(from) == startRank && !pos.board[from + forward] && target == 0 && captured == 0;
      const Bitboard reach = us == White ? boardTables.whitePawnAttacks[from] : boardTables.blackPawnAttacks[from];
      if (!(reach & toBit)) return 0;
      if (target) return captured == target;
      // A diagonal step onto an empty square is valid only as en passant, carrying the code of an
      // enemy pawn.
      return to == pos.epSquare() && hasRealEnPassant(pos) && captured == makePiece(us ^ 1, Pawn);
    }
    case Knight:
      if (!(boardTables.knightAttacks[from] & toBit)) return 0;
      break;
    case Bishop:
      if (!(bishopAttackSet(pos, from) & toBit)) return 0;
      break;
    case Rook:
      if (!(rookAttackSet(pos, from) & toBit)) return 0;
      break;
    case Queen:
      if (!(queenAttackSet(pos, from) & toBit)) return 0;
      break;
    case King:
      if (from != pos.kingSquare[us]) return 0;  // a second king a FEN placed
      // A step beyond the king's reach is valid only as one of the four standard castling words,
      // under the same tests as generation.
      if (!(boardTables.kingAttacks[from] & toBit)) {
        // Only the castling words, under the conditions of generation.
        if (pos.chess960) return 0;
        switch (move) {
          case WhiteCastleShort: return canCastle<White, true>(pos);
          case WhiteCastleLong: return canCastle<White, false>(pos);
          case BlackCastleShort: return canCastle<Black, true>(pos);
          case BlackCastleLong: return canCastle<Black, false>(pos);
          default: return 0;
        }
      }
      break;
    default:
      return 0;
  }
  // For the other men, the stored captured code must equal what stands on the target square, 0
  // when it is empty.
  return promotion == 0 && captured == target;
}

}  // namespace tarrock
