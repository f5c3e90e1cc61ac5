// Test helper for searches to a fixed depth: sets a FEN up as a new game
// with empty tables and searches it with no time limit, so that node counts
// and moves depend only on the position and the depth.
#pragma once

#include <cstdint>

#include "board/fen.h"
#include "board/position.h"
#include "search/root.h"
#include "search/search.h"
#include "search/state.h"
#include "search/timecontrol.h"
#include "search/tt.h"

namespace tarrock {

// Returns the root score of a search of `plies` plies from `fen`.
inline int ThinkToDepth(Position& pos, const char* fen, int plies) {
  newGame(pos);
  setupFromFen(pos, fen);
  ClearHashTable();
  ClearSearchTables(pos);
  search.maxSearchDepth = plies * 12;
  search.lastScore = 0;
  timeControl.allocatedTime = timeControl.maximumTime = INT32_MAX;
  timeControl.fixedMoveTime = 0;
  return Think(pos);
}

}  // namespace tarrock
