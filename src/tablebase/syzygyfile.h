// Syzygy table files underneath the probes: the registry of the files found
// on the folders, their read-only mappings made on first use and checked
// against the layout before any value is read, the position-to-index
// functions, and the pair-and-Huffman decoding of a stored value. Positions
// come as a small board of their own (SzBoard), which the probing procedure
// in syzygy.cpp builds and plays moves on. Every read stays inside the
// mapped file; a file whose layout does not add up is refused once with a
// message and its positions answer "unknown".
#pragma once

#include <cstdint>
#include <string>

#include "board/types.h"

namespace tarrock {

// A position for probing: square sets by colour (0 white) and by piece type
// (1 pawn .. 6 king), the man on each square (0 empty, else type | colour << 3),
// the side to move and the en-passant target square (0 for none).
struct SzBoard {
  Bitboard colour[2];
  Bitboard type[7];
  uint8_t square[64];
  int sideToMove;
  int ep;
};

// Registers the files of the folder list (':'-separated) after unmapping
// everything registered before. Returns the most men of a registered WDL
// file; fileCount receives the number of files registered.
int SzRegister(const std::string& pathList, int& fileCount);

// Whether a WDL file is registered for the position's material (it may still
// turn out unreadable).
bool SzCovered(const SzBoard& b);

// The stored WDL value of the position (-2..2 from the side to move), read
// without regard to captures or en passant. False when no table covers the
// material or its file cannot be read.
bool SzRawWdl(const SzBoard& b, int& value);

// The DTZ value the file stores for the position, given its WDL value (not
// 0). sideMatches is set false (and true returned) when the file holds the
// other side to move only.
bool SzRawDtz(const SzBoard& b, int wdl, int& value, bool& sideMatches);

// Men on the board.
inline int SzMen(const SzBoard& b) { return __builtin_popcountll(b.colour[0] | b.colour[1]); }

}  // namespace tarrock
