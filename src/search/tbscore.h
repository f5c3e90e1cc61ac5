// The Syzygy tables in the search: a node's win/draw/loss probe turned into a
// score with its bound, and at the root the filtering of the moves by their
// distance to the next capture or pawn move, so that only moves keeping the
// table's best result within the fifty-move rule are played. Table scores sit
// below the mate scores (TbWinScore) and are never stored as mates.
#pragma once

#include "board/position.h"

namespace tarrock {

// The score of a position the tables cover, from the side to move: a win
// TbWinScore - ply (a lower bound: a mate may score more), a loss the
// negative (an upper bound), a draw the draw value (exact). Cursed wins and
// blessed losses are draws by one point when the fifty-move rule is in force.
// Counts the probe in tbHits. False when the tables do not answer.
bool ProbeSyzygyScore(Position& pos, int ply, int& score, int& bound);

// After the root list is built: when the root position is in the tables,
// drops the moves below the best result (the fifty-move counter taken into
// account) and, for a table win or loss, gives each kept move its score from
// its distance to zeroing (shortest win, longest loss first).
void FilterRootMovesBySyzygy(Position& pos);

// The score FilterRootMovesBySyzygy gave the root move, if any.
bool SyzygyRootScore(Move move, int& score);

}  // namespace tarrock
