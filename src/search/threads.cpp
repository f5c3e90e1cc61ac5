#include "search/threads.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "board/attacks.h"
#include "board/makemove.h"
#include "core/memory.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/root.h"
#include "search/search.h"
#include "search/state.h"
#include "search/tt.h"

namespace tarrock {

namespace {

// A helper's pawn table: far smaller than the main thread's, which is sized
// from the hash setting; pawn structures repeat enough that it hits nearly
// as often.
constexpr uint64_t HelperPawnEntries = 16384;
// Nodes between a helper's looks at the stop flag.
constexpr int HelperPollInterval = 1024;

struct Helper {
  int index = 0;  // 1.. : the main thread is 0
  Position* pos = nullptr;
  std::thread thread;
  uint32_t pawnClearsSeen = 0;
  // Published by the helper, read by the main thread.
  std::atomic<uint64_t> nodes{0};
  std::atomic<int32_t> usage{0};
};

// The threads and what the main thread hands them at the start of a search.
// Allocated once and never freed, so that nothing is torn down under a
// thread still running when the process exits.
struct ThreadPool {
  std::mutex mutex;
  std::condition_variable wake;  // helpers: a search starts, or the end
  std::condition_variable idle;  // main thread: every helper has parked
  std::vector<Helper*> helpers;
  int count = 1;                 // search threads, the main thread included
  uint64_t searchNumber = 0;     // raised by each StartHelpers
  int busy = 0;                  // helpers starting up or searching
  bool quit = false;
  bool searching = false;        // between StartHelpers and StopHelpers (main thread only)
  std::atomic<int> stop{0};
  // The start of a search, written while every helper is parked.
  Position* root = nullptr;
  int32_t history[2 * 4096] = {};
  int drawValue[2] = {0, 0};
  Colour rootSide = White;
};

ThreadPool& pool() {
  static ThreadPool* p = new ThreadPool;
  return *p;
}

thread_local Helper* currentHelper = nullptr;

// The helper's root: a principal-variation search over the root moves, the
// best moved to the front. Nothing is printed and nothing but the table is
// written that another thread reads.
int helperRootSearch(Position& pos, int depth, int alpha, int beta) {
  search.nodes++;
  search.rootAlpha = alpha;
  search.rootBeta = beta;
  pos.moveStackTop[1] = 0;
  int bestIndex = -1;
  for (int i = 0; i < pos.rootCount; ++i) {
    const Move move = pos.rootList[i].move;
    pos.currentMove[0] = move;
    makeMove(pos, move);
    const int givesCheck = inCheck(pos, pos.sideToMove);
    pos.plyInCheck[1] = givesCheck;
    int extension = (givesCheck ? OnePly : 0) + (pawnToSeventh(move) ? OnePly : 0);
    if (extension > OnePly) extension = OnePly;
    const int newDepth = depth - OnePly + extension;
    int score;
    pos.laterMove[0] = 0;
    if (i == 0) {
      score = newDepth < OnePly ? -Quiesce(pos, 1, -beta, -alpha) : -Search(pos, newDepth, 1, -beta, -alpha, 1);
    } else {
      score = newDepth < OnePly ? -Quiesce(pos, 1, -alpha - 1, -alpha)
                                : -Search(pos, newDepth, 1, -alpha - 1, -alpha, 1);
      if (!search.abortSearch && score > alpha && score < beta)
        score = newDepth < OnePly ? -Quiesce(pos, 1, -beta, -alpha) : -Search(pos, newDepth, 1, -beta, -alpha, 1);
    }
    unmakeMove(pos, move);
    if (search.abortSearch) return alpha;
    if (score <= alpha) {
      if (i == 0) return score;
      continue;
    }
    alpha = score;
    bestIndex = i;
    UpdatePv(pos, move, 0);
    if (score >= beta) break;
  }
  if (bestIndex >= 0) {
    RecordGoodMove(pos, pos.rootList[bestIndex].move, depth, 0);
    MoveToFront(pos, bestIndex);
  }
  return alpha;
}

// Iterative deepening with aspiration windows, as the main thread's, from
// the first ply or, for odd helpers, the second.
void helperThink(Position& pos, int index) {
  pos.keyStack[pos.keyTop] = computeKey(pos);
  pos.plyInCheck[0] = inCheck(pos, pos.sideToMove);
  pos.threat[0] = 0;
  pos.laterMove[0] = 0;
  pos.extFlags[0] = 0;
  pos.pvLength[0] = 0;
  buildRootList(pos);
  if (pos.rootCount == 0) return;
  int s = 0;
  const int first = OnePly * (1 + (index & 1));
  for (search.iterationDepth = first; search.iterationDepth <= search.maxSearchDepth && !search.abortSearch;
       search.iterationDepth += OnePly) {
    search.qsDepthLimit = (search.iterationDepth / OnePly) / 4 + 5;
    int alpha = -Infinity, beta = Infinity;
    if (search.iterationDepth > first) {
      alpha = s - 35;
      beta = s + 35;
    }
    while (!search.abortSearch) {
      s = helperRootSearch(pos, search.iterationDepth + 3, alpha, beta);
      if (search.abortSearch || (s > alpha && s < beta)) break;
      if (s <= alpha) {
        if (alpha <= -Infinity) break;
        alpha = -Infinity;
      } else {
        if (beta >= Infinity) break;
        beta = Infinity;
      }
    }
  }
}

void publish(Helper& h) {
  h.nodes.store(search.nodes, std::memory_order_relaxed);
  h.usage.store(hashCounters.usage[transTable.age], std::memory_order_relaxed);
}

void runHelperSearch(Helper& h) {
  ThreadPool& p = pool();
  Position& pos = *h.pos;
  GameRecord* game = pos.game;
  pos = *p.root;
  pos.game = game;
  *game = *p.root->game;
  search.abortSearch = 0;
  search.nodes = 0;
  search.selDepth = 0;
  search.qsDepth = 0;
  search.pollCountdown = HelperPollInterval;
  // Not bound by the main thread's depth limit: it stops them when it is done.
  search.maxSearchDepth = SearchState().maxSearchDepth;
  search.drawValue[0] = p.drawValue[0];
  search.drawValue[1] = p.drawValue[1];
  std::memcpy(search.history, p.history, sizeof search.history);
  if (h.pawnClearsSeen != pawnTableClears.count) {
    ClearOwnPawnTable();
    h.pawnClearsSeen = pawnTableClears.count;
  }
  evalState.lazyMargin = InitialLazyMargin;
  evalState.rootSide = p.rootSide;
  ResetHashStatistics();
  helperThink(pos, h.index);
  publish(h);
}

void helperMain(Helper* h, HashKey phaseKeys[4]) {
  ThreadPool& p = pool();
  currentHelper = h;
  search.helper = true;
  HashKey keysCopy[4] = {phaseKeys[0], phaseKeys[1], phaseKeys[2], phaseKeys[3]};
  AllocateHelperPawnTable(HelperPawnEntries, keysCopy);
  std::unique_lock<std::mutex> lock(p.mutex);
  h->pawnClearsSeen = pawnTableClears.count;
  uint64_t seen = p.searchNumber;
  if (--p.busy == 0) p.idle.notify_all();
  for (;;) {
    p.wake.wait(lock, [&] { return p.quit || p.searchNumber != seen; });
    if (p.quit) break;
    seen = p.searchNumber;
    lock.unlock();
    runHelperSearch(*h);
    lock.lock();
    if (--p.busy == 0) p.idle.notify_all();
  }
  lock.unlock();
  Release(pawnTable.entries);
  pawnTable.entries = nullptr;
  pawnTable.count = 0;
}

void endHelpers() {
  ThreadPool& p = pool();
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.quit = true;
  }
  p.wake.notify_all();
  for (Helper* h : p.helpers) {
    h->thread.join();
    FreePosition(h->pos);
    delete h;
  }
  p.helpers.clear();
  p.quit = false;
}

// At exit a search may still run (an analysis ended by the end of input):
// the helpers are stopped first, unless a helper itself is exiting.
void stopHelpersAtExit() {
  if (!currentHelper) StopHelpers();
}

}  // namespace

void SetSearchThreads(int count) {
  if (count < 1) count = 1;
  if (count > MaxSearchThreads) count = MaxSearchThreads;
  ThreadPool& p = pool();
  if (count == p.count) return;
  StopHelpers();
  endHelpers();
  p.count = count;
  search.pollInterval = count == 1 ? PollInterval : std::max(PollInterval / count, 1000);
  if (count == 1) return;
  static bool exitHandler = false;
  if (!exitHandler) {
    std::atexit(stopHelpersAtExit);
    exitHandler = true;
  }
  if (!p.root) p.root = NewPosition();
  HashKey phaseKeys[4];
  for (int i = 0; i < 4; ++i) phaseKeys[i] = pawnTable.phaseKeys[i] ^ 0x9E3779B97F4A7C15ull;
  // Helpers take no signals: the interrupt is the main thread's to handle.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.busy = count - 1;
  }
  for (int i = 1; i < count; ++i) {
    Helper* h = new Helper;
    h->index = i;
    h->pos = NewPosition();
    p.helpers.push_back(h);
  }
  for (Helper* h : p.helpers) h->thread = std::thread(helperMain, h, phaseKeys);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  std::unique_lock<std::mutex> lock(p.mutex);
  p.idle.wait(lock, [&] { return p.busy == 0; });
}

int SearchThreads() { return pool().count; }

void StartHelpers(const Position& pos) {
  ThreadPool& p = pool();
  if (p.helpers.empty()) return;
  WaitForHelpers();
  GameRecord* game = p.root->game;
  *p.root = pos;
  p.root->game = game;
  *game = *pos.game;
  std::memcpy(p.history, search.history, sizeof p.history);
  p.drawValue[0] = search.drawValue[0];
  p.drawValue[1] = search.drawValue[1];
  p.rootSide = evalState.rootSide;
  p.stop.store(0, std::memory_order_relaxed);
  ForgetHelperCounts();
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.searchNumber++;
    p.busy = int(p.helpers.size());
    p.searching = true;
  }
  p.wake.notify_all();
}

void ReleaseHelpers() {
  ThreadPool& p = pool();
  if (p.searching) p.stop.store(1, std::memory_order_relaxed);
}

void WaitForHelpers() {
  ThreadPool& p = pool();
  if (!p.searching) return;
  p.stop.store(1, std::memory_order_relaxed);
  std::unique_lock<std::mutex> lock(p.mutex);
  p.idle.wait(lock, [&] { return p.busy == 0; });
  p.searching = false;
}

void StopHelpers() { WaitForHelpers(); }

void ForgetHelperCounts() {
  for (Helper* h : pool().helpers) {
    h->nodes.store(0, std::memory_order_relaxed);
    h->usage.store(0, std::memory_order_relaxed);
  }
}

uint64_t HelperNodes() {
  uint64_t total = 0;
  for (Helper* h : pool().helpers) total += h->nodes.load(std::memory_order_relaxed);
  return total;
}

int32_t HelperHashUsage(int age) {
  ThreadPool& p = pool();
  if (p.helpers.empty() || age != transTable.age) return 0;
  int32_t total = 0;
  for (Helper* h : p.helpers) total += h->usage.load(std::memory_order_relaxed);
  return total;
}

// Out of line: the search calls it every thousand nodes or so, in helpers
// only.
[[gnu::noinline, gnu::cold]] void HelperPoll() {
  search.pollCountdown = HelperPollInterval;
  if (Helper* h = currentHelper) publish(*h);
  if (pool().stop.load(std::memory_order_relaxed)) search.abortSearch = 1;
}

}  // namespace tarrock
