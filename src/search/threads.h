// Parallel search: helper threads that search the main thread's position
// alongside it, sharing the transposition table and nothing else they write.
// Each helper has its own Position (with its killers, search stack and move
// stack), search record (history, node counts), evaluation caches and table
// counters, all thread-local; it runs its own iterative deepening over the
// same root moves, odd-numbered helpers one ply ahead of the rest, and only
// writes the shared table. The main thread alone keeps time, polls the input,
// prints and plays the move. Helpers are created when the thread count is
// set, park between searches, and stop when the main thread's search ends.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/state.h"

namespace tarrock {

constexpr int MaxSearchThreads = 256;

// Sets the number of search threads, the main thread included (clamped to
// 1..MaxSearchThreads). When the count changes the old helpers end and the
// new ones start; they are ready when this returns. Not during a search.
void SetSearchThreads(int count);
int SearchThreads();

// The main thread calls StartHelpers once its own search state is set up:
// every helper starts searching a copy of the position. When its search is
// over it calls ReleaseHelpers, which tells them to stop and returns at once,
// so that the move goes out without waiting for them; WaitForHelpers returns
// once all have parked. It is called before anything changes what they read:
// the next search, the hash table's clearing, resizing and new generation,
// and every command. StopHelpers is both. None does anything when no helper
// runs.
void StartHelpers(const Position& pos);
void ReleaseHelpers();
void WaitForHelpers();
void StopHelpers();

// The helpers' node counts in the current (or last) search, as last
// published (every few hundred nodes; exact once they have stopped), and the
// change in the table's entries of an age their stores made.
uint64_t HelperNodes();
int32_t HelperHashUsage(int age);
// Sets those counts to 0 (for a search that did not start).
void ForgetHelperCounts();
// The nodes of the current (or last) search over every thread.
inline uint64_t TotalNodes() { return search.nodes + HelperNodes(); }

// Called by a helper's search at each poll: publishes its counts and sets
// its abort flag once the main thread has stopped.
void HelperPoll();

}  // namespace tarrock
