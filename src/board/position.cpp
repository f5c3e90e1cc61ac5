/*
 * Holds the global hash keys and square-mapping tables, a deterministic random generator that
 * fills the keys, and the setup and move history of a Position. newGame loads the start position,
 * then derives bitboards, material and hash keys from the board array. Those keys are XORs of the
 * random values drawn by initKeys, and the rotated occupancy needs initSquareMaps to have run.
 * playMove, takeBack and replayMove walk the GameRecord move list, with count as the cursor and
 * end as the redo limit. NewPosition allocates a Position together with its GameRecord, and
 * FreePosition frees both.
 */
#include "board/position.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/material.h"
#include "core/output.h"
#include "core/state.h"

namespace tarrock {

KeyTables keys;
EvalVariables evalVars;
SquareMaps squareMaps;

namespace {

// Additive lagged-Fibonacci generator: x[k] += x[j], both indices count down
// and wrap from -1 to 54.
constexpr uint32_t SeedTable[55] = {
    0x5414D5F4, 0xB3935330, 0xD0773E27, 0xAC62A182, 0x5DB20C92, 0xC1E618AC, 0xD003926A,
    0x171FA3B3, 0x9AD12101, 0x762172C1, 0xBC5D9DC3, 0x07B72A70, 0x6E5AC890, 0xF7BE54D1,
    0x0D6332FA, 0x56BA8FBE, 0xEBA585EC, 0x571421C5, 0x96B3C079, 0x12EB9B92, 0xC07C0978,
    0x0700C5BD, 0x31A43513, 0x74EBA4AA, 0x4EC55DB5, 0x2C91C2E9, 0x208771F6, 0x304EE204,
    0x1E004673, 0xF3AC22F9, 0xA8561FEB, 0xDED13435, 0xD03E7513, 0xDAE66BC2, 0x01C20BE1,
    0x46638997, 0xFB26CE62, 0x01F87FC3, 0xC0016099, 0x44429270, 0xB04F4481, 0xF31B8AD7,
    0x86DD7A46, 0x03E72091, 0x96A22589, 0x74DCB7D4, 0x12D0FC03, 0x474A16E8, 0x2FF5717C,
    0x54BDED92, 0x783A9487, 0xE767978C, 0x3052D5CD, 0x16ECA191, 0x8EAF6D15};

// j and k are the two lagged indices; seeded false makes the next random32 reload the table.
struct RandomState {
  uint32_t x[55];
  int j, k;
  bool seeded = false;
} rng;

// Order in which keys are drawn for each square; changing it changes every piece key.
constexpr PieceCode KeyOrder[12] = {WhitePawn, WhiteKnight, WhiteBishop, WhiteRook,
                                    WhiteQueen, WhiteKing,  BlackPawn,   BlackKnight,
                                    BlackBishop, BlackRook, BlackQueen,  BlackKing};

}  // namespace

// The next random32 reloads the seed table, so the same sequence, and thus the same keys, is
// produced again.
void resetRandom() { rng.seeded = false; }

uint32_t random32() {
  if (!rng.seeded) {
    std::memcpy(rng.x, SeedTable, sizeof rng.x);
    // The indices start 31 apart and keep that distance, since both step down and wrap together.
    rng.j = 23;
    rng.k = 54;
    rng.seeded = true;
  }
  // Unsigned addition wraps modulo 2^32.
  rng.x[rng.k] += rng.x[rng.j];
  uint32_t result = rng.x[rng.k];
  if (--rng.j < 0) rng.j = 54;
  if (--rng.k < 0) rng.k = 54;
  return result;
}

uint64_t random64() {
  uint64_t r = 0;
  // Eight draws are shifted by 56, 48, ... 0 and added, so they overlap and carries mix them.
  for (int shift = 56; shift >= 0; shift -= 8) r += uint64_t(random32()) << shift;
  return r;
}

void initKeys() {
  // Zeroing leaves keys for codes outside KeyOrder at 0, so those codes add nothing to a hash.
  std::memset(&keys, 0, sizeof keys);
  for (int s = 0; s < 64; ++s)
    for (PieceCode code : KeyOrder) keys.pieceKeys[code][s] = random64();
  for (int s = 0; s < 64; ++s) {
    // unusedKeys and epKeys draws alternate per square, so the ep key values depend on this
    // interleaving.
    keys.unusedKeys[s] = random64();
    keys.epKeys[s] = random64();
  }
  keys.sideKey = random64();
}

void initSquareMaps() {
  for (int s = 0; s < 64; ++s) {
    int file = s & 7, rank = s >> 3;
    // Transposes the square so each file occupies consecutive bits: e2 (12, file 4, rank 1) maps
    // to 33.
    squareMaps.mapFiles[s] = uint8_t(file * 8 + rank);
  }
  // a1-h8 diagonals (constant rank - file), from rank - file = 7 down to -7,
  // squares in increasing file within each.
  int index = 0;
  // Diagonal d = 7 holds only a8 (index 0). The diagonals before d = 0 hold 1 + ... + 7 = 28
  // squares, so a1 maps to 28 and h8 to 35.
  for (int d = 7; d >= -7; --d)
    for (int file = 0; file < 8; ++file) {
      int rank = file + d;
      if (rank >= 0 && rank < 8) squareMaps.mapDiagA1H8[rank * 8 + file] = uint8_t(index++);
    }
  // h1-a8 diagonals (constant rank + file), from 14 down to 0, squares in
  // decreasing file within each.
  index = 0;
  // Sum 14 holds only h8 (index 0); sum 7 starts at 28 with h1 and ends at a8 with 35.
  for (int sum = 14; sum >= 0; --sum)
    for (int file = 7; file >= 0; --file) {
      int rank = sum - file;
      if (rank >= 0 && rank < 8) squareMaps.mapDiagH1A8[rank * 8 + file] = uint8_t(index++);
    }
}

void newGame(Position& pos) {
  // Stack tops are reset before the FEN is loaded, whose board setup works on these stacks.
  pos.castleTop = pos.keyTop = pos.pawnKeyTop = pos.fiftyTop = pos.epTop = 0;
  setupFromFen(pos, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  pos.sideToMove = White;
  GameRecord& g = *pos.game;
  g.count = g.end = 0;
  g.firstPly = 0;
  g.engineRating = g.opponentRating = 0;
  g.drawScore = frontend.levelDrawScore;
  g.result = 4;
  pos.bookMisses = 0;
  pos.badScoreCount = 0;
  pos.unchangedScoreCount = 0;
  pos.gameInProgress = 1;
  pos.castleStack[pos.castleTop] = 15;
  // Board sets, then material, then keys, which read the ep square and side to move.
  rebuildBoardSets(pos);
  rebuildMaterial(pos);
  pos.epStack[pos.epTop] = 0;
  pos.fiftyStack[pos.fiftyTop] = 0;
  pos.keyStack[pos.keyTop] = computeKey(pos);
  pos.pawnKeyStack[pos.pawnKeyTop] = computePawnKey(pos);
}

// Clears every set and count, then rebuilds them in one pass over the board. A queen adds 2 to
// heavyCount and 10 to pieceUnits, so two rooks and a queen give 4 and 20.
void rebuildBoardSets(Position& pos) {
  for (int c = 0; c < 2; ++c) {
    pos.pieces[c] = pos.pawns[c] = pos.knights[c] = pos.bishops[c] = pos.rooks[c] = pos.queens[c] = 0;
    pos.bishopCount[c] = pos.knightCount[c] = pos.heavyCount[c] = pos.pawnCount[c] = pos.pieceUnits[c] = 0;
  }
  pos.occupied = pos.occupiedFiles = pos.occupiedDiagA1H8 = pos.occupiedDiagH1A8 = 0;
  for (Square s = 0; s < 64; ++s) {
    int code = pos.board[s];
    if (!code) continue;
    Colour c = colourOf(code);
    pos.occupied |= bit(s);
    // Fills the three rotated occupancy views through squareMaps.
    pos.occupiedFiles |= bit(squareMaps.mapFiles[s]);
    pos.occupiedDiagA1H8 |= bit(squareMaps.mapDiagA1H8[s]);
    pos.occupiedDiagH1A8 |= bit(squareMaps.mapDiagH1A8[s]);
    pos.pieces[c] |= bit(s);
    switch (pieceType(code)) {
      case Pawn: pos.pawns[c] |= bit(s); pos.pawnCount[c]++; break;
      case Knight: pos.knights[c] |= bit(s); pos.knightCount[c]++; pos.pieceUnits[c] += 3; break;
      case Bishop: pos.bishops[c] |= bit(s); pos.bishopCount[c]++; pos.pieceUnits[c] += 3; break;
      case Rook: pos.rooks[c] |= bit(s); pos.heavyCount[c] += 1; pos.pieceUnits[c] += 5; break;
      case Queen: pos.queens[c] |= bit(s); pos.heavyCount[c] += 2; pos.pieceUnits[c] += 10; break;
      // kingSquare is not cleared, so a side with no king keeps its old value.
      case King: pos.kingSquare[c] = s; break;
      default: break;
    }
  }
}

void rebuildMaterial(Position& pos) {
  pos.material[White] = pos.material[Black] = 0;
  for (int s = 0; s < 64; ++s) {
    int code = pos.board[s];
    if (code) pos.material[colourOf(code)] += evalVars.valueOf(pieceType(code));
  }
}

// Recomputes material and calls fatalError if the incrementally kept values differ; the recomputed
// values stay.
void checkMaterial(Position& pos) {
  int32_t before[2] = {pos.material[White], pos.material[Black]};
  rebuildMaterial(pos);
  if (before[White] != pos.material[White] || before[Black] != pos.material[Black]) fatalError("material");
}

HashKey computeKey(const Position& pos) {
  HashKey k = 0;
  for (int s = 0; s < 64; ++s)
    if (pos.board[s]) k ^= keys.pieceKeys[pos.board[s]][s];
  // The ep key is added only for a nonzero epSquare, so square 0 never counts as an ep target.
  if (pos.epSquare()) k ^= keys.epKeys[pos.epSquare()];
  if (pos.sideToMove == White) k ^= keys.sideKey;
  return k;
}

// Pawns alone, without ep or side terms.
HashKey computePawnKey(const Position& pos) {
  HashKey k = 0;
  for (int s = 0; s < 64; ++s)
    if (pos.board[s] == WhitePawn || pos.board[s] == BlackPawn) k ^= keys.pieceKeys[pos.board[s]][s];
  return k;
}

void setSideToMove(Position& pos, Colour side) {
  // Changing sides clears the move record, so takeBack and replayMove find nothing to walk. The
  // key is recomputed because it includes the side term.
  if (side != pos.sideToMove) pos.game->count = pos.game->end = 0;
  pos.sideToMove = side;
  pos.keyStack[pos.keyTop] = computeKey(pos);
}

void playMove(Position& pos, Move move) {
  GameRecord& g = *pos.game;
  makeMove(pos, move);
  // Recording at count and setting end to count drops any moves that could have been replayed.
  g.moves[g.count++] = move;
  g.end = g.count;
}

Move takeBack(Position& pos) {
  GameRecord& g = *pos.game;
  // Returns 0 at the start of the record.
  if (g.count == 0) return 0;
  Move move = g.moves[--g.count];
  unmakeMove(pos, move);
  return move;
}

Move replayMove(Position& pos) {
  GameRecord& g = *pos.game;
  // Replays only moves between count and end that takeBack undid.
  if (g.count >= g.end) return 0;
  Move move = g.moves[g.count++];
  makeMove(pos, move);
  return move;
}

Position* NewPosition() {
  // nothrow allocation returns null on failure, which is checked right after.
  Position* pos = new (std::nothrow) Position();
  GameRecord* game = new (std::nothrow) GameRecord();
  if (!pos || !game) fatalError("malloc: ran out of memory");
  pos->game = game;
  return pos;
}

void FreePosition(Position* pos) {
  // A null pointer is ignored; the GameRecord is freed along with the Position.
  if (!pos) return;
  delete pos->game;
  delete pos;
}

}  // namespace tarrock
