/*
 * Manages the endgame-tablebase block cache and answers probes. InitializeTablebases registers the
 * files and sizes the cache from the configuration. TablebaseCandidate filters positions cheaply.
 * ProbeTablebase, under the shared lock, maps a position to its class, index and stored value,
 * then scales that value to a score.
 */
#include "tablebase/probe.h"

#include <mutex>

#include "core/config.h"
#include "core/memory.h"
#include "core/output.h"
#include "core/state.h"
#include "tablebase/files.h"
#include "tablebase/index.h"

namespace tarrock {

void SetUpTablebaseCache(int64_t bytes) {
  // The cache is detached before its buffer is released, so it never points at freed memory. A
  // size of 0 or less leaves no cache.
  TbCacheInit(nullptr, 0);
  Release(tablebases.cacheMemory);
  tablebases.cacheMemory = nullptr;
  tablebases.cacheBytes = bytes > 0 ? bytes : 0;
  if (tablebases.cacheBytes == 0) return;
  tablebases.cacheMemory = AllocateOrDie(size_t(tablebases.cacheBytes));
  TbCacheInit(tablebases.cacheMemory, size_t(tablebases.cacheBytes));
}

int InitializeTablebases() {
  PrintInfo("Initializing tablebases: %s\n", config.tbPath.c_str());
  frontend.tbMaxMen = TbInit(config.tbPath.c_str());
  // Zero men disables probing. The cache is rebuilt only when missing or when its size differs
  // from the setting.
  if (frontend.tbMaxMen == 0) {
    frontend.tablebasesEnabled = 0;
  } else if (!tablebases.cacheMemory || tablebases.cacheBytes != config.egtbHashSize) {
    SetUpTablebaseCache(config.egtbHashSize);
  }
  return frontend.tbMaxMen;
}

bool TablebaseCandidate(const Position& pos) {
  if (!frontend.tablebasesEnabled) return false;
  int men = popCount(pos.occupied);
  if (men > frontend.tbMaxMen) return false;
  // When either side has material 0, only positions of at most 4 men are probed.
  if ((pos.material[White] == 0 || pos.material[Black] == 0) && men > 4) return false;
  return true;
}

bool ProbeTablebase(Position& pos, int& value) {
  // The block cache, the open files and the counters are shared by every
  // search thread.
  std::lock_guard<std::mutex> lock(tablebases.probeLock);
  // Counted on every call, failures included; tbHits counts only answers.
  tablebases.tbProbes++;
  int lists[2][16] = {};
  int counts[10];
  if (!TbPieceLists(pos, lists, counts)) return false;
  int id = TbLookupClass(counts);
  if (id == 0) return false;
  int side = int(pos.sideToMove);
  const int* whiteRole = lists[White];
  const int* blackRole = lists[Black];
  int invert = 0;
  // A negative class means the material is stored with colours exchanged. The piece lists swap,
  // the side to move flips and the index function is told to invert.
  if (id < 0) {
    id = -id;
    side ^= 1;
    whiteRole = lists[Black];
    blackRole = lists[White];
    invert = 1;
  }
  if (tablebases.records[id].fileName[side].empty()) return false;
  const TbIndexFunction indexOf = tablebases.classTable[id].index[side];
  if (!indexOf) return false;
  const int ep = pos.epSquare() ? int(pos.epSquare()) : TbNoEnPassant;
  const int raw = TbReadValue(id, side, indexOf(whiteRole, blackRole, ep, invert));
  // 32767 is treated as no answer. Otherwise the value is doubled and moved 32767 toward zero:
  // 32000 gives 31233, -32000 gives -31233, and 0 stays 0.
  if (raw == 32767) return false;
  value = raw > 0 ? 2 * raw - 32767 : raw < 0 ? 2 * raw + 32767 : 0;
  tablebases.tbHits++;
  return true;
}

void PrintTablebaseStatistics() {
  if (!frontend.tablebasesEnabled)
    PrintInfo("EGTB: disabled\n");
  else
    PrintInfo("EGTB: probs %lu, hits %lu\n", (unsigned long)tablebases.tbProbes, (unsigned long)tablebases.tbHits.load());
}

}  // namespace tarrock
