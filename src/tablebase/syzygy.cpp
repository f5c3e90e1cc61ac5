/*
 * Probes the tables on a board of its own, copied from the engine's Position. It builds step
 * tables, generates pseudo-legal moves without castling, and settles captures with a small negamax
 * search before the stored WDL value is used; probeWdl also reports whether a capture gives the
 * result. probeDtz answers zeroing results at once, reads the DTZ file when that file holds this
 * side to move, and otherwise searches one ply of quiet moves through dtzByMoves, which recurses
 * back into probeDtz. The public Syzygy* functions refuse castling rights and convert with toBoard
 * first.
 */
#include "tablebase/syzygy.h"

#include <algorithm>

#include "tablebase/syzygyfile.h"

namespace tarrock {

// Shared settings: SyzygyInit writes path, maxMen and fileCount, and SyzygyCandidate reads maxMen
// and probeLimit.
SyzygyState syzygy;

namespace {

// ---------------------------------------------------------------------------
// Attacks on the probing board.

struct Steps {
  Bitboard knight[64];
  Bitboard king[64];
  Bitboard pawn[2][64];  // squares a pawn of the colour on the square attacks
  // Each entry is the set of on-board squares reached by adding a (file, rank) step to the square;
  // steps that leave the board are dropped, so a knight on a1 gets only two squares.
  Steps() {
    auto fill = [](Bitboard* table, const int (*d)[2], int count) {
      for (int sq = 0; sq < 64; ++sq) {
        Bitboard set = 0;
        for (int i = 0; i < count; ++i) {
          int f = fileOf(sq) + d[i][0], r = rankOf(sq) + d[i][1];
          if (f >= 0 && f < 8 && r >= 0 && r < 8) set |= bit(makeSquare(f, r));
        }
        table[sq] = set;
      }
    };
    static const int knightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    static const int kingSteps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    // White pawns attack one rank up on either side, black pawns one rank down.
    static const int whitePawn[2][2] = {{-1, 1}, {1, 1}};
    static const int blackPawn[2][2] = {{-1, -1}, {1, -1}};
    fill(knight, knightSteps, 8);
    fill(king, kingSteps, 8);
    fill(pawn[White], whitePawn, 2);
    fill(pawn[Black], blackPawn, 2);
  }
};

// Built on first use; a function-local static is initialised once even when several threads call
// together.
const Steps& steps() {
  static const Steps s;
  return s;
}

// Walks each of the four directions to the edge and keeps the first occupied square whatever its
// colour, so callers must mask out their own men.
Bitboard slide(int sq, Bitboard occupied, const int (*d)[2]) {
  Bitboard set = 0;
  for (int i = 0; i < 4; ++i) {
    int f = fileOf(sq), r = rankOf(sq);
    for (;;) {
      f += d[i][0];
      r += d[i][1];
      if (f < 0 || f > 7 || r < 0 || r > 7) break;
      Bitboard b = bit(makeSquare(f, r));
      set |= b;
      if (occupied & b) break;
    }
  }
  return set;
}

constexpr int RookDirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int BishopDirs[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

Bitboard rookFrom(int sq, Bitboard occ) { return slide(sq, occ, RookDirs); }
Bitboard bishopFrom(int sq, Bitboard occ) { return slide(sq, occ, BishopDirs); }

// Whether a man of colour `by` attacks sq. The pawn test reads the other colour's table: a pawn of
// `by` can capture onto sq exactly from the squares that a pawn of the other colour standing on sq
// would attack.
bool attacked(const SzBoard& b, int sq, int by) {
  const Steps& st = steps();
  const Bitboard them = b.colour[by];
  const Bitboard occ = b.colour[0] | b.colour[1];
  if (st.knight[sq] & them & b.type[Knight]) return true;
  if (st.king[sq] & them & b.type[King]) return true;
  if (st.pawn[by ^ 1][sq] & them & b.type[Pawn]) return true;
  const Bitboard rq = them & (b.type[Rook] | b.type[Queen]);
  if (rq && (rookFrom(sq, occ) & rq)) return true;
  const Bitboard bq = them & (b.type[Bishop] | b.type[Queen]);
  return bq && (bishopFrom(sq, occ) & bq);
}

// False when the side to move has no king.
bool inCheck(const SzBoard& b) {
  const Bitboard king = b.colour[b.sideToMove] & b.type[King];
  return king && attacked(b, int(firstSquare(king)), b.sideToMove ^ 1);
}

// ---------------------------------------------------------------------------
// Moves.

struct SzMove {
  uint8_t from, to, promotion;  // promotion: piece type or 0
  uint8_t capture;              // 1 capture, 2 en passant
  // Set for every pawn move; it tells zeroing moves from quiet ones.
  bool pawn;
};

// Size of every move buffer handed to generate.
constexpr int MaxMoves = 256;

// Appends one move, or one per promotion type from Queen down to Knight when the pawn reaches the
// last rank.
void addPawnMoves(SzMove* list, int& n, int from, int to, uint8_t capture, int us) {
  const int last = us == White ? 7 : 0;
  if (rankOf(to) == last) {
    for (int p = Queen; p >= Knight; --p) list[n++] = SzMove{uint8_t(from), uint8_t(to), uint8_t(p), capture, true};
  } else {
    list[n++] = SzMove{uint8_t(from), uint8_t(to), 0, capture, true};
  }
}

// Pseudo-legal moves (no castling: positions with castling rights are never probed).
int generate(const SzBoard& b, SzMove* list) {
  const Steps& st = steps();
  const int us = b.sideToMove;
  const Bitboard own = b.colour[us], other = b.colour[us ^ 1], occ = own | other;
  int n = 0;
  for (Bitboard set = own; set;) {
    const int from = int(popFirst(set));
    // The low three bits of a square code hold the piece type and bit 3 holds the colour, as
    // putMan writes them.
    const int type = b.square[from] & 7;
    if (type == Pawn) {
      const int up = us == White ? 8 : -8;
      const int to = from + up;
      // The double push is only tried inside the single-push branch, because both squares must be
      // empty.
      if (to >= 0 && to < 64 && !(occ & bit(Square(to)))) {
        addPawnMoves(list, n, from, to, 0, us);
        const int startRank = us == White ? 1 : 6;
        if (rankOf(from) == startRank && !(occ & bit(Square(to + up))))
          list[n++] = SzMove{uint8_t(from), uint8_t(to + up), 0, 0, true};
      }
      for (Bitboard att = st.pawn[us][from] & other; att;) addPawnMoves(list, n, from, int(popFirst(att)), 1, us);
      // b.ep is non-zero only when a pawn of the side to move can take there (toBoard and play
      // clear it otherwise), so 0 means none.
      if (b.ep && (st.pawn[us][from] & bit(Square(b.ep))))
        list[n++] = SzMove{uint8_t(from), uint8_t(b.ep), 0, 2, true};
      continue;
    }
    Bitboard targets = type == Knight ? st.knight[from]
                       : type == King ? st.king[from]
                       : type == Bishop ? bishopFrom(from, occ)
                       : type == Rook ? rookFrom(from, occ)
                                      : (bishopFrom(from, occ) | rookFrom(from, occ));
    // Slider targets include the first blocker of either colour; own men are removed here and the
    // enemy men left over become captures.
    targets &= ~own;
    for (; targets;) {
      const int to = int(popFirst(targets));
      list[n++] = SzMove{uint8_t(from), uint8_t(to), 0, uint8_t((other & bit(Square(to))) ? 1 : 0), false};
    }
  }
  return n;
}

// Clears sq from the colour, type and square arrays; bit 3 of the code picks the colour.
void removeMan(SzBoard& b, int sq) {
  const int code = b.square[sq];
  b.colour[(code >> 3) & 1] &= ~bit(Square(sq));
  b.type[code & 7] &= ~bit(Square(sq));
  b.square[sq] = 0;
}

void putMan(SzBoard& b, int sq, int code) {
  b.colour[(code >> 3) & 1] |= bit(Square(sq));
  b.type[code & 7] |= bit(Square(sq));
  b.square[sq] = uint8_t(code);
}

// Plays the move on a copy; false when it leaves the mover's king attacked.
bool play(const SzBoard& b, const SzMove& m, SzBoard& child) {
  // The child starts as a full copy, so the parent board stays untouched for the next move.
  child = b;
  const int us = b.sideToMove;
  int code = b.square[m.from];
  // En passant removes the pawn one rank behind the target toward the mover: white takes on e6
  // (44), so the pawn on e5 (36) goes.
  if (m.capture == 2) removeMan(child, m.to + (us == White ? -8 : 8));
  else if (m.capture) removeMan(child, m.to);
  removeMan(child, m.from);
  // Keeps the pawn's colour bit and replaces its type.
  if (m.promotion) code = (code & 8) | m.promotion;
  putMan(child, m.to, code);
  child.ep = 0;
  // After a double push, the skipped square becomes the en-passant square only when an enemy pawn
  // attacks it, the same rule toBoard applies; e2-e4 gives (12 + 28) / 2 = 20, which is e3.
  if (m.pawn && std::abs(int(m.to) - int(m.from)) == 16) {
    const int passed = (m.to + m.from) / 2;
    if (steps().pawn[us][passed] & child.colour[us ^ 1] & child.type[Pawn]) child.ep = passed;
  }
  child.sideToMove = us ^ 1;
  const Bitboard king = child.colour[us] & child.type[King];
  // The move is legal when the mover's king, if it has one, is not attacked by the side now to
  // move.
  return !(king && attacked(child, int(firstSquare(king)), us ^ 1));
}

// With withEnPassant false, en-passant captures are ignored, so probeWdl can ask whether the
// position would be stalemate without them.
bool hasLegalMove(const SzBoard& b, bool withEnPassant) {
  SzMove list[MaxMoves];
  const int n = generate(b, list);
  SzBoard child;
  for (int i = 0; i < n; ++i)
    if ((withEnPassant || list[i].capture != 2) && play(b, list[i], child)) return true;
  return false;
}

// Only the two kings are left, which is always a draw.
bool bareKings(const SzBoard& b) { return SzMen(b) == 2; }

// ---------------------------------------------------------------------------
// The probing procedure.

// WDL with captures resolved, for a position without en passant.
bool searchCaptures(const SzBoard& b, int alpha, int beta, int& value) {
  if (bareKings(b)) {
    value = 0;
    return true;
  }
  // Fails as soon as any reached material has no WDL file, so the caller gives up rather than
  // guess.
  if (!SzCovered(b)) return false;
  SzMove list[MaxMoves];
  const int n = generate(b, list);
  SzBoard child;
  for (int i = 0; i < n; ++i) {
    // Only legal captures are searched, each with the window negated and swapped.
    if (!list[i].capture || !play(b, list[i], child)) continue;
    int v;
    if (!searchCaptures(child, -beta, -alpha, v)) return false;
    v = -v;
    if (v > alpha) {
      // A capture that reaches beta ends the search with that value.
      if (v >= beta) {
        value = v;
        return true;
      }
      alpha = v;
    }
  }
  int raw;
  if (!SzRawWdl(b, raw)) return false;
  // The stored value stands unless some capture raised alpha above it.
  value = std::max(alpha, raw);
  return true;
}

// The top-level WDL probe; zeroing is set when a capture (or en-passant
// capture) reaches the result, so that it is the best move for DTZ.
bool probeWdl(const SzBoard& b, int& value, bool& zeroing) {
  zeroing = false;
  if (bareKings(b)) {
    value = 0;
    return true;
  }
  // Without a table for the material the captures need not be followed.
  if (!SzCovered(b)) return false;
  SzMove list[MaxMoves];
  const int n = generate(b, list);
  SzBoard child;
  // -3 lies below every WDL value, so it means that no capture has been seen yet.
  int bestCapture = -3, bestEp = -3;
  bool anyEp = false;
  for (int i = 0; i < n; ++i) {
    if (!list[i].capture || !play(b, list[i], child)) continue;
    int v;
    // From this side's view the child is searched in the window (bestCapture, 2), so captures that
    // cannot beat the best so far are cut short.
    if (!searchCaptures(child, -2, -bestCapture, v)) return false;
    v = -v;
    // A winning capture cannot be bettered, so it is returned at once as zeroing.
    if (v == 2) {
      value = 2;
      zeroing = true;
      return true;
    }
    if (list[i].capture == 2) {
      anyEp = true;
      bestEp = std::max(bestEp, v);
    } else {
      bestCapture = std::max(bestCapture, v);
    }
  }
  int raw;
  if (!SzRawWdl(b, raw)) return false;
  // An en-passant capture better than all other captures is the result if it also beats the table;
  // otherwise it takes bestCapture's place for the comparison below.
  if (bestEp > bestCapture) {
    if (bestEp > raw) {
      value = bestEp;
      zeroing = true;
      return true;
    }
    bestCapture = bestEp;
  }
  // A capture at least as good as the table value is taken on a tie; it counts as zeroing only
  // when it wins, cursed wins included.
  if (bestCapture >= raw) {
    value = bestCapture;
    zeroing = bestCapture > 0;
    return true;
  }
  // The table sees stalemate where the only moves are en-passant captures.
  if (anyEp && raw == 0 && !inCheck(b) && !hasLegalMove(b, false)) {
    // The en-passant captures are then the only moves, so their value stands even when it is worse
    // than the draw.
    value = bestEp;
    zeroing = true;
    return true;
  }
  value = raw;
  return true;
}

// WDL to the DTZ of a position whose best move zeroes: 2 to 1, 1 to 101, -1 to -101, -2 to -1, and
// a draw to 0. The extra 100 marks results that the fifty-move rule spoils.
int zeroingDtz(int wdl) { return wdl == 2 ? 1 : wdl == 1 ? 101 : wdl == -1 ? -101 : wdl == -2 ? -1 : 0; }

// Mate means in check with no legal move, en passant included.
bool isMate(const SzBoard& b) { return inCheck(b) && !hasLegalMove(b, true); }

bool probeDtz(const SzBoard& b, int& dtz, int depth);

// DTZ through one ply of non-zeroing moves, for a position whose file holds
// the other side to move.
bool dtzByMoves(const SzBoard& b, int wdl, int& dtz, int depth) {
  SzMove list[MaxMoves];
  const int n = generate(b, list);
  SzBoard child;
  // For a win, best starts at a sentinel that no real distance reaches; for a loss it starts at
  // the zeroing value.
  int best = wdl > 0 ? 1 << 20 : zeroingDtz(wdl);
  for (int i = 0; i < n; ++i) {
    // Captures and pawn moves are skipped, because probeDtz has already handled zeroing moves.
    if (list[i].capture || list[i].pawn || !play(b, list[i], child)) continue;
    int d;
    // A quiet move that mates gives 1.
    if (wdl > 0 && isMate(child)) {
      best = 1;
      continue;
    }
    if (!probeDtz(child, d, depth + 1)) return false;
    d = -d;
    if (wdl > 0) {
      // For a win, only children lost for the opponent count, plus one ply for this move: a child
      // at -5 gives 6.
      if (d > 0) best = std::min(best, d + 1);
    } else {
      // For a loss, every child counts and the most negative is kept: a child at 4 becomes -4 and
      // then -5.
      best = std::min(best, d - 1);
    }
  }
  // A win with no quiet move into a lost child has no answer here.
  if (best == 1 << 20) return false;
  dtz = best;
  return true;
}

bool probeDtz(const SzBoard& b, int& dtz, int depth) {
  // Recursion through dtzByMoves fails once it goes past depth 4.
  if (depth > 4) return false;
  int wdl;
  bool zeroing;
  if (!probeWdl(b, wdl, zeroing)) return false;
  if (wdl == 0) {
    dtz = 0;
    return true;
  }
  if (zeroing) {
    dtz = zeroingDtz(wdl);
    return true;
  }
  SzMove list[MaxMoves];
  SzBoard child;
  // A winning side with a legal non-capturing pawn move that keeps the full WDL result is one
  // zeroing move from its goal.
  if (wdl > 0) {
    const int n = generate(b, list);
    for (int i = 0; i < n; ++i) {
      if (!list[i].pawn || list[i].capture || !play(b, list[i], child)) continue;
      int v;
      bool z;
      if (!probeWdl(child, v, z)) return false;
      if (-v == wdl) {
        dtz = zeroingDtz(wdl);
        return true;
      }
    }
  }
  // A mated side stands at -1.
  if (wdl == -2 && isMate(b)) {
    dtz = -1;
    return true;
  }
  bool sideMatches = false;
  int stored;
  if (!SzRawDtz(b, wdl, stored, sideMatches)) return false;
  // When the file stores the other side to move, the value is derived one ply down.
  if (sideMatches) {
    dtz = stored;
    return true;
  }
  return dtzByMoves(b, wdl, dtz, depth);
}

// False for piece types outside pawn to king, or when either colour lacks exactly one king.
bool toBoard(const Position& pos, SzBoard& b) {
  b = SzBoard{};
  for (int sq = 0; sq < 64; ++sq) {
    const int code = pos.board[sq];
    if (!code) continue;
    const int type = pieceType(code);
    if (type < Pawn || type > King) return false;
    // Board codes put the type in bits 0-2 and the colour in bit 3.
    putMan(b, sq, type | int(colourOf(code)) << 3);
  }
  b.sideToMove = int(pos.sideToMove);
  b.ep = int(pos.epSquare());
  if (b.ep) {
    // Only a square a pawn of the side to move can take on counts.
    if (!(steps().pawn[b.sideToMove ^ 1][b.ep] & b.colour[b.sideToMove] & b.type[Pawn])) b.ep = 0;
  }
  return __builtin_popcountll(b.colour[0] & b.type[King]) == 1 && __builtin_popcountll(b.colour[1] & b.type[King]) == 1;
}

}  // namespace

int SyzygyInit(const std::string& pathList) {
  syzygy.path = pathList;
  syzygy.maxMen = SzRegister(pathList, syzygy.fileCount);
  return syzygy.maxMen;
}

bool SyzygyCandidate(const Position& pos) {
  // No registered WDL file at all (maxMen 0), or castling rights, rules a position out.
  if (syzygy.maxMen == 0 || pos.castleRights()) return false;
  const int men = popCount(pos.occupied);
  return men <= syzygy.maxMen && men <= syzygy.probeLimit;
}

SyzygyResult SyzygyProbeWdl(const Position& pos) {
  SzBoard b;
  int value;
  bool zeroing;
  if (pos.castleRights() || !toBoard(pos, b) || !probeWdl(b, value, zeroing)) return {false, 0};
  return {true, value};
}

SyzygyResult SyzygyProbeDtz(const Position& pos) {
  SzBoard b;
  int value;
  if (pos.castleRights() || !toBoard(pos, b) || !probeDtz(b, value, 0)) return {false, 0};
  return {true, value};
}

// Each engine move is matched against the generated list by from, to and promotion type, then
// played on the probing board; a move that is not found fails the whole call.
bool SyzygyRootDtz(const Position& pos, const Move* moves, int count, int* dtz) {
  SzBoard b;
  if (pos.castleRights() || !toBoard(pos, b)) return false;
  SzMove list[MaxMoves];
  const int n = generate(b, list);
  for (int k = 0; k < count; ++k) {
    const Move m = moves[k];
    const int promo = movePromotion(m) == PromoteQueen    ? Queen
                      : movePromotion(m) == PromoteRook   ? Rook
                      : movePromotion(m) == PromoteBishop ? Bishop
                      : movePromotion(m) == PromoteKnight ? Knight
                                                          : 0;
    const SzMove* found = nullptr;
    for (int i = 0; i < n; ++i)
      if (list[i].from == moveFrom(m) && list[i].to == moveTo(m) && list[i].promotion == promo) found = &list[i];
    SzBoard child;
    if (!found || !play(b, *found, child)) return false;
    // A mating move counts 1 whatever its kind.
    if (isMate(child)) {
      dtz[k] = 1;
      continue;
    }
    // A zeroing move's DTZ comes from the child's WDL alone, negated to the mover's view.
    if (found->capture || found->pawn) {
      int v;
      bool z;
      if (!probeWdl(child, v, z)) return false;
      dtz[k] = zeroingDtz(-v);
      continue;
    }
    int d;
    if (!probeDtz(child, d, 0)) return false;
    d = -d;
    // A quiet move adds one ply away from zero: a child at -7 gives 8, and a child at 3 gives -4.
    dtz[k] = d > 0 ? d + 1 : d < 0 ? d - 1 : 0;
  }
  return true;
}

}  // namespace tarrock
