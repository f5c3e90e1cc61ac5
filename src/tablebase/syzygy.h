// Syzygy endgame tables (WDL ".rtbw" and DTZ ".rtbz" files): registration of
// the files found on a ':'-separated folder list, and the probes of a
// position's win/draw/loss value and its distance to the next capture or pawn
// move. Files are mapped read-only when a probe first needs them (under a
// lock, so that several search threads may probe at once); a missing, short
// or damaged file is refused with one message on standard error and its
// positions answer "unknown". A probe allocates nothing and writes no shared
// state: it works on a small board of its own, copied from the Position.
#pragma once

#include <cstdint>
#include <string>

#include "board/position.h"

namespace tarrock {

// Settings and the registration summary. The engine sets the options; the
// file registry itself lives in syzygyfile.cpp.
struct SyzygyState {
  std::string path;        // the folder list in use
  int probeDepth = 1;      // plies of remaining depth at which the search probes
  bool fiftyMoveRule = true;  // cursed wins and blessed losses score as draws
  int probeLimit = 7;      // most men probed
  int maxMen = 0;          // most men of a registered WDL file, 0 for none
  int fileCount = 0;       // registered files (WDL and DTZ)
};
extern SyzygyState syzygy;

// Forgets the earlier registration (unmapping its files) and registers the
// files of every folder of pathList (split at ':'; an empty list or "<empty>"
// registers nothing). Sets and returns syzygy.maxMen. Not to be called while
// a search probes.
int SyzygyInit(const std::string& pathList);

// Result of a probe: ok false when the position is not covered or its file
// cannot be read.
struct SyzygyResult {
  bool ok;
  int value;
};

// Win/draw/loss from the side to move: 2 win, 1 win spoilt by the fifty-move
// rule, 0 draw, -1 loss saved by the fifty-move rule, -2 loss. Assumes a
// fifty-move counter of zero; the position must have no castling rights.
SyzygyResult SyzygyProbeWdl(const Position& pos);

// Plies to the next capture or pawn move on the best path, positive when the
// side to move wins, negative when it loses, 0 for a draw; above 100 in
// absolute value for results that the fifty-move rule spoils. A value read
// from a file that counts moves can be one ply too large.
SyzygyResult SyzygyProbeDtz(const Position& pos);

// The DTZ of each of the moves (given as the engine's move words, each legal
// in pos) from the mover's view, counted from before the move: 1 for a
// capture or pawn move that wins, a mate counts 1, the child's distance plus
// one otherwise. False when some child cannot be probed.
bool SyzygyRootDtz(const Position& pos, const Move* moves, int count, int* dtz);

// Whether the position has few enough men, no castling rights and registered
// tables to be probed at all.
bool SyzygyCandidate(const Position& pos);

}  // namespace tarrock
