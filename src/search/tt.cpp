/*
 * Implements the transposition table that every search thread shares. Each key maps to a two-slot
 * bucket: slot 0 keeps the same position or a deeper entry of the current generation, and slot 1
 * takes whatever slot 0 turns away. A slot stores the packed data word and the key XOR that word,
 * so a slot torn by two threads decodes to a key no position has. Allocation, clearing and new
 * generations first wait for the helpers to park. Each thread keeps its own counts, and HashFull
 * adds the helpers' counts to the caller's.
 */
#include "search/tt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "core/output.h"
#include "core/state.h"
#include "eval/pawns.h"
#include "search/threads.h"

namespace tarrock {

TransTable transTable;
// Thread-local, so each thread counts its own stores and probes without locking; HelperHashUsage
// supplies the helpers' share.
constinit thread_local HashCounters hashCounters;

namespace {

// Slots are read and written a word at a time without tearing a word; the
// relaxed atomic accesses compile to plain moves.
inline uint64_t loadWord(const uint64_t& w) { return __atomic_load_n(&w, __ATOMIC_RELAXED); }
inline void storeWord(uint64_t& w, uint64_t v) { __atomic_store_n(&w, v, __ATOMIC_RELAXED); }

inline HashEntry decode(const HashSlot& slot) {
  const uint64_t data = loadWord(slot.data);
  const uint64_t check = loadWord(slot.check);
  return HashEntry{check ^ data, Move(data), uint16_t(data >> 32), int16_t(uint16_t(data >> 48))};
}

inline void encode(HashSlot& slot, const HashEntry& e) {
  const uint64_t data = uint64_t(e.move) | uint64_t(e.flags) << 32 | uint64_t(uint16_t(e.score)) << 48;
  storeWord(slot.data, data);
  // A reader that sees the new data with the old check, or the reverse, recovers a key that
  // matches no position.
  storeWord(slot.check, e.key ^ data);
}

inline HashSlot* bucketOf(HashKey key) {
  // Masks the key's low 32 bits with bucketCount - 1. For example, with 1024 buckets, low bits
  // 0x12345 select bucket 0x345 (837), which is slots 1674 and 1675.
  return transTable.entries + 2 * (uint32_t(key) & (transTable.bucketCount - 1));
}

// Returns the largest power of two not above n, capped at 2^31. For example, 1000 gives 512, and 0
// or less gives 0.
uint32_t floorPowerOfTwo(int64_t n) {
  if (n < 1) return 0;
  uint64_t p = 1;
  while (p * 2 <= uint64_t(n) && p < (uint64_t(1) << 31)) p *= 2;
  return uint32_t(p);
}

int entryAge(const HashEntry& e) { return e.flags >> 13; }
int entryDepth(const HashEntry& e) { return (e.flags >> 3) & 1023; }
int entryType(const HashEntry& e) { return (e.flags >> 1) & 3; }
// Key 0 marks an empty slot, which is what a zeroed slot decodes to.
bool isEmpty(const HashEntry& e) { return e.key == 0; }

// The null-move search depth of a node of this remaining depth.
int nullMoveDepth(int depth) { return depth <= 72 ? depth - 24 - 12 : depth - 36 - 12; }

}  // namespace

// Three quarters of the bytes go to 16-byte slots, and three quarters of the rest go to the pawn
// table at 30 bytes each. For 64 MiB, 3145728 slots round down to 2097152 (32 MiB); the remaining
// 33554432 bytes give 838860, which rounds down to 524288 pawn entries. Only the pawn table is
// resized here.
void ResizeHashMemory(int64_t bytes) {
  if (bytes < 0) bytes = 0;
  PrintInfo("Total hash size %s\n", FormatMemorySize(bytes));
  transTable.configuredEntries = floorPowerOfTwo(((bytes / 4) * 3) / 16);
  if (transTable.configuredEntries < 2) transTable.configuredEntries = 2;
  int64_t tableBytes = int64_t(transTable.configuredEntries) * 16;
  int64_t rest = bytes - tableBytes;
  transTable.configuredPawnEntries = floorPowerOfTwo(((rest / 4) * 3) / 30);
  if (transTable.configuredPawnEntries < 1) transTable.configuredPawnEntries = 1;
  SetPawnTableEntries(transTable.configuredPawnEntries);
}

HashEntry ReadHashEntry(uint32_t index) { return decode(transTable.entries[index]); }

Move HashMoveOf(HashKey key) {
  // Without a table, or for a zero key, the answer is 0 rather than a match on an empty slot.
  if (!transTable.entries || key == 0) return 0;
  const HashSlot* bucket = bucketOf(key);
  const HashEntry e0 = decode(bucket[0]);
  if (e0.key == key) return e0.move;
  const HashEntry e1 = decode(bucket[1]);
  if (e1.key == key) return e1.move;
  return 0;
}

void AllocateHashTable(uint32_t entries) {
  // Helpers read the table, so they must be parked before its memory is released.
  WaitForHelpers();
  if (entries < 2) entries = 2;
  Release(transTable.entries);
  transTable.entries = static_cast<HashSlot*>(AllocateTableOrDie(size_t(entries) * sizeof(HashSlot)));
  transTable.entryCount = entries;
  transTable.bucketCount = entries / 2;
  // The zeroed memory decodes as empty entries everywhere.
  ClearHashTable();
}

void ClearHashTable() {
  WaitForHelpers();
  if (transTable.entries)
    std::memset(transTable.entries, 0, size_t(transTable.entryCount) * sizeof(HashSlot));
  ResetHashStatistics();
}

void ResetHashStatistics() { hashCounters = HashCounters(); }

void NewSearchGeneration() {
  WaitForHelpers();
  // Ages cycle 1 to 7: after 7 comes 1. An entry of another age loses its slot-0 protection in
  // StoreHash.
  if (++transTable.age == 8) transTable.age = 1;
}

int HashFull() {
  if (!transTable.entryCount) return 0;
  // Both terms are net changes since the search began. For example, 524288 across all threads in a
  // 1048576-slot table gives 500.
  const int64_t used = int64_t(hashCounters.usage[transTable.age]) + HelperHashUsage(transTable.age);
  return int(used * 1000 / transTable.entryCount);
}

const char* FormatMemorySize(int64_t n) {
  static char text[32];
  if (n >= 1048576) std::snprintf(text, sizeof text, "%dM", int(n / 1048576));
  else if (n < 1024) std::snprintf(text, sizeof text, "%d", int(n));
  else std::snprintf(text, sizeof text, "%dK", int(n / 1024));
  return text;
}

void PrintHashStatistics() {
  if (frontend.printHashUsage && transTable.bucketCount) {
    int slot0 = 0, slot1 = 0;
    // Counts current-age entries in each slot column separately, as a share of the bucket count.
    for (uint32_t b = 0; b < transTable.bucketCount; ++b) {
      const HashEntry e0 = decode(transTable.entries[2 * b]), e1 = decode(transTable.entries[2 * b + 1]);
      if (!isEmpty(e0) && entryAge(e0) == transTable.age) ++slot0;
      if (!isEmpty(e1) && entryAge(e1) == transTable.age) ++slot1;
    }
    PrintInfo("Hash usage: used1 %2.2f%%, used2 %2.2f%%\n", slot0 * 100.0 / transTable.bucketCount,
              slot1 * 100.0 / transTable.bucketCount);
  }
  double hitRate = hashCounters.probes ? hashCounters.hits * 100.0 / hashCounters.probes : 0.0;
  PrintInfo("Hash: %s, used %d%%, hits %2.0f%%\n",
            FormatMemorySize(int64_t(transTable.entryCount) * 16), HashFull() / 10, hitRate);
}

void StoreHash(Position& pos, Move move, int depth, int ply, int score, int type) {
  if (type == Exact) {
    // Only exact scores beyond ±30000 are shifted by ply; ProbeHash shifts them back.
    if (score > 30000) score += ply;
    else if (score < -30000) score -= ply;
  }
  HashKey key = pos.key();
  HashSlot* bucket = bucketOf(key);
  int32_t* usage = hashCounters.usage;
  const HashEntry first = decode(bucket[0]);
  HashSlot* slot;
  HashEntry old;
  if (first.key == key) {
    slot = &bucket[0];
    old = first;
  } else if (entryDepth(first) > depth && entryAge(first) == transTable.age) {
    slot = &bucket[1];
    old = decode(bucket[1]);
  } else {
    // Slot 0's entry moves down to slot 1, dropping slot 1's entry, and the new entry takes slot
    // 0. The increment here and the decrement below for the same entry cancel.
    const HashEntry second = decode(bucket[1]);
    if (!isEmpty(second)) usage[entryAge(second)]--;
    if (!isEmpty(first)) usage[entryAge(first)]++;
    encode(bucket[1], first);
    slot = &bucket[0];
    old = first;
  }
  // A store without a move keeps the move already held for the same key.
  if (move == 0 && old.key == key && old.move) move = old.move;
  if (!isEmpty(old)) usage[entryAge(old)]--;
  usage[transTable.age]++;
  // For example, age 3, depth 40, LowerBound and threat 1 give 24576 + 320 + 4 + 1 = 24901.
  const int flags = transTable.age * 8192 + (depth & 1023) * 8 + type * 2 + (pos.threat[ply] & 1);
  encode(*slot, HashEntry{key, move, uint16_t(flags), int16_t(score)});
}

int ProbeHash(Position& pos, int depth, int ply, int& alpha, int& beta) {
  hashCounters.probes++;
  HashKey key = pos.key();
  const HashSlot* bucket = bucketOf(key);
  HashEntry e = decode(bucket[0]);
  if (e.key != key) e = decode(bucket[1]);
  // An empty slot decodes to key 0, so a zero key always counts as a miss.
  if (e.key != key || key == 0) {
    pos.hashMove[ply] = 0;
    pos.threat[ply] = 0;
    return 1;
  }
  pos.hashMove[ply] = e.move;
  pos.threat[ply] = e.flags & 1;
  int score = e.score;
  int type = entryType(e);
  int stored = entryDepth(e);
  int result = 1;
  // Returns 2 when the entry is an upper bound or exact score below beta, searched at least as
  // deep as the null move would be. For example, depth 60 gives a null-move depth of 24, so a
  // stored depth of 30 qualifies.
  if (nullMoveDepth(depth) <= stored && score < beta && (type == UpperBound || type == Exact)) result = 2;
  // A shallower entry gives only the move, the threat and possibly 2; no hit is counted.
  if (stored < depth) return result;
  hashCounters.hits++;
  switch (type) {
    case Exact:
      if (score >= 30000) alpha = score - ply;
      else if (score < -29999) alpha = score + ply;
      else alpha = score;
      return 0;
    case LowerBound:
      if (score >= beta) {
        alpha = score;
        return 0;
      }
      break;
    case UpperBound:
      if (score <= alpha) {
        alpha = score;
        return 0;
      }
      break;
  }
  return result;
}

}  // namespace tarrock
