// Searches with several threads: in process (the best move stays legal, the
// helpers' nodes are counted, one thread again searches exactly as before)
// and through the engine binary in every mode that searches (UCI stop,
// ponderhit, multi-line analysis, xboard analysis and play, the EPD runner,
// the end of input), with how quickly a stop is answered. The ThreadSanitizer
// build runs these too; a report there fails them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/fen.h"
#include "board/notation.h"
#include "board/position.h"
#include "core/state.h"
#include "search/root.h"
#include "search/search.h"
#include "search/state.h"
#include "search/threads.h"
#include "search/timecontrol.h"
#include "search/tt.h"
#include "search_test_util.h"
#include "test_support.h"

using namespace tarrock;
using namespace tarrock::testutil;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ThreadsSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    initSearchTables();
    pos = NewPosition();
  }
  void TearDown() override {
    SetSearchThreads(1);
    FreePosition(pos);
    frontend.showOutput = 1;
    search.maxSearchDepth = 768;
  }
  int think(const char* fen, int plies) {
    return ThinkToDepth(*pos, fen, plies);
  }
  Position* pos = nullptr;
};

const char* const Middlegame = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";

// Whether the search's best move is a legal move of the position.
bool bestIsLegal(Position& pos) {
  const Move best = pos.pvLength[0] > 0 ? pos.pv[0][0] : 0;
  return best && isLegalMove(pos, best);
}

// A session without the opening book, with the ThreadSanitizer's reports
// turned into a failing exit status.
SessionResult session(std::vector<std::string> args, const std::vector<SessionStep>& steps, double timeout = 60) {
  args.insert(args.begin(), "-o");
  return runSession(args, steps, timeout);
}

// How long a stop may take to be answered: a few poll intervals of the main
// thread. The sanitizer builds search many times slower, ThreadSanitizer's
// all the more with four threads on fewer cores; there the bound only
// catches a stop that is never answered.
#if defined(__SANITIZE_THREAD__)
constexpr double StopLimit = 20.0;
#elif defined(__SANITIZE_ADDRESS__)
constexpr double StopLimit = 3.0;
#else
constexpr double StopLimit = 1.0;
#endif

void expectNoRaceReport(const RunResult& r, const std::string& what) {
  EXPECT_FALSE(contains(r.err, "ThreadSanitizer")) << what << "\n" << r.err;
}

}  // namespace

TEST_F(ThreadsSearch, OneThreadAgainSearchesExactlyAsBefore) {
  think(Middlegame, 6);
  const uint64_t nodes = search.nodes;
  const Move best = pos->pv[0][0];
  EXPECT_EQ(TotalNodes(), nodes);

  for (int threads : {3, 2}) {
    SetSearchThreads(threads);
    EXPECT_EQ(SearchThreads(), threads);
    think(Middlegame, 6);
    EXPECT_TRUE(bestIsLegal(*pos)) << threads;
    // The helpers searched too, and their nodes are counted.
    EXPECT_GT(TotalNodes(), search.nodes) << threads;
  }

  SetSearchThreads(1);
  think(Middlegame, 6);
  EXPECT_EQ(search.nodes, nodes);
  EXPECT_EQ(TotalNodes(), nodes);
  EXPECT_EQ(pos->pv[0][0], best);
}

TEST_F(ThreadsSearch, BestMoveLegalAndMatesFoundWithEveryThreadCount) {
  struct Case {
    const char* fen;
    int plies;
    const char* mate;  // the mating move, or null
  };
  const Case cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", 4, "Ra8#"},
      {"2r3k1/5ppp/8/8/8/8/4RPPP/4R1K1 w - -", 5, "Re8+"},
      {Middlegame, 5, nullptr},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 7, nullptr},
      {"8/8/4k3/8/8/4K3/4P3/8 w - -", 8, nullptr},
  };
  for (int threads : {2, 4, 7}) {
    SetSearchThreads(threads);
    for (const Case& c : cases) {
      think(c.fen, c.plies);
      ASSERT_TRUE(bestIsLegal(*pos)) << c.fen << " threads " << threads;
      if (c.mate) {
        EXPECT_EQ(moveToSan(*pos, pos->pv[0][0]), std::string(c.mate)) << threads;
      }
    }
  }
  // Multi-line analysis with helpers: the best line's move is legal.
  SetSearchThreads(3);
  newGame(*pos);
  setupFromFen(*pos, Middlegame);
  ClearHashTable();
  search.maxSearchDepth = 4 * 12;
  ThinkMultiPv(*pos, 3);
  EXPECT_TRUE(bestIsLegal(*pos));
}

TEST_F(ThreadsSearch, CountIsClampedAndHelpersOnlyRunDuringASearch) {
  SetSearchThreads(0);
  EXPECT_EQ(SearchThreads(), 1);
  SetSearchThreads(MaxSearchThreads + 5);
  EXPECT_EQ(SearchThreads(), MaxSearchThreads);
  SetSearchThreads(2);
  // Stopping when nothing runs does nothing and does not wait.
  StopHelpers();
  think(Middlegame, 3);
  // The search is over but the helpers may still be winding down: once they
  // have stopped their counts no longer move.
  StopHelpers();
  const uint64_t total = TotalNodes();
  EXPECT_GT(total, search.nodes);
  StopHelpers();
  EXPECT_EQ(TotalNodes(), total);
}

TEST(ThreadsSessions, UciSearchesStopAtOnceAndReplyOnce) {
  struct Case {
    const char* setup;    // after the Threads option
    const char* go;
    const char* release;  // what ends the search
  };
  const Case cases[] = {
      {"position startpos\n", "go infinite\n", "stop\n"},
      {"position startpos moves e2e4\n", "go ponder wtime 600000 btime 600000\n", "stop\n"},
      {"setoption name MultiPV value 3\nposition startpos\n", "go infinite\n", "stop\n"},
      {"position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -\n", "go infinite\n", "stop\n"},
  };
  for (const Case& c : cases) {
    SessionResult r = session({"-e"}, {{std::string("uci\nsetoption name Threads value 4\n") + c.setup + c.go, {}, 1.5},
                                       {c.release, {"bestmove "}},
                                       {"quit\n"}});
    EXPECT_EQ(r.status, 0) << c.go << r.out;
    EXPECT_EQ(occurrences(r.out, "bestmove "), 1) << c.go << r.out;
    EXPECT_FALSE(contains(r.out, "bestmove 0000")) << r.out;
    ASSERT_GE(r.waited.size(), 2u);
    EXPECT_LT(r.waited[1], StopLimit) << c.go << " stop took " << r.waited[1] << " s";
    expectNoRaceReport(r, c.go);
  }
}

TEST(ThreadsSessions, UciPonderhitThenClockAndThreadCountChanges) {
  SessionResult r = session(
      {"-e"}, {{"uci\n", {"option name Threads type spin min 1 max 256 default 1\n"}},
               {"setoption name Threads value 3\nposition startpos moves e2e4\ngo ponder wtime 2000 btime 2000\n", {}, 0.5},
               {"ponderhit\n", {"bestmove "}},
               {"setoption name Threads value 2\nposition startpos\ngo movetime 300\n", {"bestmove "}},
               {"setoption name Threads value 1\nposition startpos\ngo depth 5\n", {"bestmove "}},
               {"setoption name threads value 5\nposition startpos\ngo wtime 1000 btime 1000\n", {"bestmove "}},
               {"quit\n"}});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(occurrences(r.out, "bestmove "), 4) << r.out;
  EXPECT_FALSE(contains(r.out, "bestmove 0000")) << r.out;
  expectNoRaceReport(r, "ponderhit");
}

TEST(ThreadsSessions, XboardFeatureCoresAnalysisAndPlay) {
  SessionResult r = session({"-e"}, {{"xboard\nprotover 2\n", {"feature done=1"}},
                                     {"cores 3\nanalyze\n", {}, 1.0},
                                     {".\n", {"stat01: "}},
                                     {"exit\nnew\nst 1\ngo\n", {"move "}},
                                     {"quit\n"}});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "feature smp=1\n")) << r.out;
  EXPECT_EQ(occurrences(r.out, "\nmove "), 1) << r.out;
  EXPECT_FALSE(contains(r.out, "Illegal move")) << r.out;
  expectNoRaceReport(r, "xboard");
}

TEST(ThreadsSessions, EndOfInputDuringAnAnalysisWithHelpersEndsCleanly) {
  SessionResult r = session({"-e"}, {{"uci\nsetoption name Threads value 3\nposition startpos\ngo infinite\n", {}, 0.8}}, 20);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  expectNoRaceReport(r, "end of input");
}

TEST(ThreadsSessions, EpdRunnerWithThreadsFromTheConfigurationFile) {
  ScratchDir dir;
  dir.write("tarrock.cfg", "THREADS 3\n");
  dir.write("suite.epd",
            "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8#; id \"mate1\";\n"
            "4k3/8/8/3q4/8/8/8/3RK3 w - - bm Rxd5; id queen;\n");
  const char* saved = std::getenv("TMPDIR");
  std::string old = saved ? saved : "";
  setenv("TMPDIR", dir.path().c_str(), 1);
  RunResult r = runEngine({"-T", "suite.epd", "-t", "1"}, "", dir.path());
  if (saved) setenv("TMPDIR", old.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "Summary: 2/2\n")) << r.out;
  expectNoRaceReport(r, "EPD runner");
}
