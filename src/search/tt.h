// The transposition table: two-entry buckets of 16-byte entries keyed by the
// position's hash key, with a depth-preferred slot and an always-replace slot,
// search generations (ages 1..7) and per-age usage counters. Also the sizing
// of both hash tables (this one and the evaluation's pawn table) from the hash
// memory setting.
//
// Every search thread reads and writes the table at once. A slot is two
// 64-bit words, the data (move, flags, score) and the key XOR the data, each
// read and written whole; a slot that two writes tore apart decodes to a key
// that matches no position and is treated as another position's entry.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace tarrock {

enum BoundType : int { Exact = 1, LowerBound = 2, UpperBound = 3 };

// One entry as the table's users see it, decoded from its slot.
struct HashEntry {
  HashKey key;
  Move move;
  uint16_t flags;  // bit 0 threat, bits 1-2 bound type, bits 3-12 depth, bits 13-15 age
  int16_t score;
};

// One entry as stored: check = key XOR data; data = move, flags << 32,
// score << 48.
struct HashSlot {
  uint64_t check;
  uint64_t data;
};
static_assert(sizeof(HashSlot) == 16);

struct TransTable {
  HashSlot* entries = nullptr;
  uint32_t entryCount = 0;
  uint32_t bucketCount = 0;
  uint32_t configuredEntries = 0;      // takes effect at the next AllocateHashTable
  uint32_t configuredPawnEntries = 0;  // read by the pawn-table allocation
  int age = 1;
};
extern TransTable transTable;

// Each search thread's table statistics: the change in the number of entries
// of each age made by its stores since the search started, probes and hits.
struct HashCounters {
  int32_t usage[8] = {};
  uint32_t probes = 0;
  uint32_t hits = 0;
};
extern constinit thread_local HashCounters hashCounters;

// The entry in slot index, decoded.
HashEntry ReadHashEntry(uint32_t index);
// The move the table holds for the key, 0 if none.
Move HashMoveOf(HashKey key);

// Prints "Total hash size" and computes both tables' entry counts.
void ResizeHashMemory(int64_t bytes);
void AllocateHashTable(uint32_t entries);
void ClearHashTable();
// Resets the calling thread's counters.
void ResetHashStatistics();
void NewSearchGeneration();
// Per mille of the table holding entries of this search, counted over the
// stores of every search thread.
int HashFull();
// "%dM", "%dK" or "%d" bytes; the text lives in a shared buffer.
const char* FormatMemorySize(int64_t bytes);
void PrintHashStatistics();

void StoreHash(Position& pos, Move move, int depth, int ply, int score, int type);
// 0: cutoff (alpha holds the score); 1: nothing decided; 2: a null move would
// not reach beta. Also sets the ply's hash move and threat flag.
int ProbeHash(Position& pos, int depth, int ply, int& alpha, int& beta);

// Asks the processor to start loading the bucket of the key, so that the
// probe of a node about to be searched finds it in the cache. No effect on
// any result.
// Always inlined: g++ otherwise finds the out-of-line call free of effects
// and drops it, prefetch and all.
[[gnu::always_inline]] inline void PrefetchHash(HashKey key) {
  if (transTable.entries)
    __builtin_prefetch(transTable.entries + 2 * (uint32_t(key) & (transTable.bucketCount - 1)));
}

}  // namespace tarrock
