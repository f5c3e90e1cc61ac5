// End-to-end tests of the protocol details interfaces, tournament managers
// and test farms rely on: search limits of UCI "go", the FEN move counters,
// the UCI new-game command, the "Ponder" option, the figures of each info
// line, and the engine's own bench.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

using namespace tarrock::testutil;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The number after the word in a line, -1 when the word is not there.
long long numberAfter(const std::string& line, const std::string& word) {
  size_t at = line.find(" " + word + " ");
  if (at == std::string::npos) return -1;
  return std::stoll(line.substr(at + word.size() + 2));
}

// The last info line holding the word.
std::string lastInfoWith(const std::string& out, const std::string& word) {
  std::string found;
  for (const std::string& line : lines(out))
    if (line.rfind("info ", 0) == 0 && contains(line, " " + word + " ")) found = line;
  return found;
}

}  // namespace

TEST(Clients, GoNodesAndMateEndTheSearch) {
  // "nodes": the final count is the limit plus a few nodes of the
  // quiescence search that was running.
  RunResult nodes = runEngine({"-o"}, "uci\nposition startpos\ngo nodes 20000\n");
  EXPECT_EQ(nodes.status, 0);
  EXPECT_EQ(occurrences(nodes.out, "bestmove "), 1) << nodes.out;
  long long counted = numberAfter(lastInfoWith(nodes.out, "cpuload"), "nodes");
  EXPECT_GE(counted, 20000) << nodes.out;
  EXPECT_LT(counted, 20200) << nodes.out;

  // With a clock as well, whichever comes first ends it.
  RunResult both = runEngine({"-o"}, "uci\nposition startpos\ngo nodes 2000000000 wtime 1000 btime 1000\n");
  EXPECT_EQ(occurrences(both.out, "bestmove "), 1) << both.out;
  EXPECT_LT(numberAfter(lastInfoWith(both.out, "cpuload"), "nodes"), 2000000000);

  // "mate 2" finds the mate in two and stops; "mate 1" where there is none
  // stops after two plies.
  RunResult mate = runEngine({"-o"}, "uci\nposition fen k7/8/2K5/8/8/8/8/7R w - -\ngo mate 2\n");
  EXPECT_TRUE(contains(mate.out, " score mate 2 ")) << mate.out;
  EXPECT_EQ(occurrences(mate.out, "bestmove "), 1) << mate.out;
  RunResult none = runEngine({"-o"}, "uci\nposition startpos\ngo mate 1\n");
  EXPECT_EQ(occurrences(none.out, "bestmove "), 1) << none.out;
  EXPECT_FALSE(contains(none.out, "info depth 3 ")) << none.out;
}

TEST(Clients, FenMoveCountersDriveTheFiftyMoveRule) {
  // Queen up, but the halfmove clock stands at 99: any move but a capture or
  // a pawn move draws.
  struct Case {
    const char* fen;
    bool drawn;
  };
  for (const Case& c : {Case{"8/8/8/4k3/8/8/3QK3/8 w - - 99 80", true}, Case{"8/8/8/4k3/8/8/3QK3/8 w - - 0 80", false}}) {
    RunResult r = runEngine({"-o"}, std::string("uci\nposition fen ") + c.fen + "\ngo depth 6\n");
    long long score = numberAfter(lastInfoWith(r.out, "cp"), "cp");
    if (c.drawn) EXPECT_EQ(score, 0) << r.out;
    else EXPECT_GT(score, 500) << r.out;
  }
  // The move number reaches the console's thinking lines and the FEN of the
  // log; "setboard" and "-b" read the counters too.
  ScratchDir dir;
  SessionResult console = runSession({"-e", "-o", "-n", "-l", "t.log", "-b", "4k3/8/8/8/8/8/3Q4/4K3 b - - 30 57"},
                                     {{"analyze\n", {" 57. ... "}}, {"exit\nquit\n"}}, 20, dir.path());
  const std::string log = dir.read("t.log");
  EXPECT_TRUE(contains(log, "4k3/8/8/8/8/8/3Q4/4K3 b - - 30 57 ")) << log;
  EXPECT_TRUE(contains(console.out, " 57. ... ")) << console.out;
  RunResult xb = runEngine({"-e", "-o", "-l", "t.log"}, "xboard\nsetboard 4k3/8/8/8/8/8/3Q4/4K3 w - - 12 40\nsd 2\ngo\n",
                           dir.path());
  EXPECT_TRUE(contains(dir.read("t.log"), "4k3/8/8/8/8/8/3Q4/4K3 w - - 12 40 ")) << dir.read("t.log");
}

TEST(Clients, UciNewGameIsQuiet) {
  ScratchDir dir;
  RunResult r = runEngine({"-l", "t.log"}, "uci\nucinewgame\nisready\n", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, "uciok\nreadyok\n")) << r.out;
  EXPECT_FALSE(contains(dir.read("t.log"), "Unknown command")) << dir.read("t.log");
}

TEST(Clients, PonderOptionOffWaitsWithoutThinking) {
  // "go ponder" with the option off searches nothing until "ponderhit"
  // (then under the clock) or "stop" (then one ply, at once); either way the
  // go gets its one bestmove.
  struct Case {
    const char* after;
    bool searched;  // a search deeper than one ply ran
  };
  for (const Case& c : {Case{"ponderhit", true}, Case{"stop", false}}) {
    SessionResult r = runSession({"-o"},
                                 {{"uci\nsetoption name Ponder value FALSE\nposition startpos moves e2e4\n"
                                   "go ponder wtime 2000 btime 2000\n",
                                   {}, 0.5},
                                  {"isready\n", {"readyok"}},
                                  {std::string(c.after) + "\n", {"bestmove "}},
                                  {"quit\n"}},
                                 20);
    EXPECT_EQ(r.status, 0) << c.after;
    size_t ready = r.out.find("readyok");
    ASSERT_NE(ready, std::string::npos) << r.out;
    EXPECT_FALSE(contains(r.out.substr(0, ready), "info depth")) << c.after << "\n" << r.out;
    EXPECT_EQ(occurrences(r.out, "bestmove "), 1) << r.out;
    EXPECT_EQ(contains(r.out, "info depth 2 "), c.searched) << c.after << "\n" << r.out;
  }
}

TEST(Clients, InfoFiguresBelongToTheMomentTheyArePrinted) {
  // Time and nodes never go back from one info line to the next, with one
  // line or several.
  for (const char* multiPv : {"1", "3"}) {
    RunResult r = runEngine({"-o"}, std::string("uci\nsetoption name MultiPV value ") + multiPv +
                                        "\nposition startpos\ngo movetime 1500\n");
    long long time = 0, nodes = 0;
    int checked = 0;
    for (const std::string& line : lines(r.out)) {
      if (line.rfind("info ", 0) != 0) continue;
      long long t = numberAfter(line, "time"), n = numberAfter(line, "nodes");
      if (t >= 0) {
        EXPECT_GE(t, time) << line << "\n" << r.out;
        time = t;
        ++checked;
      }
      if (n >= 0) {
        EXPECT_GE(n, nodes) << line;
        nodes = n;
      }
    }
    EXPECT_GT(checked, 3) << r.out;
  }
}

TEST(Clients, EngineRunsTheBench) {
  // "tarrock bench" prints what "tarrock-bench bench" prints, except the
  // speed, and ends with the two lines test farms read.
  RunResult engine = runProgram(TARROCK_BINARY, {"bench", "3"}, "", "");
  RunResult tool = runProgram(TARROCK_BENCH_BINARY, {"bench", "3"}, "", "");
  EXPECT_EQ(engine.status, 0);
  auto withoutSpeed = [](const std::string& out) { return out.substr(0, out.find("Nodes/second: ")); };
  EXPECT_EQ(withoutSpeed(engine.out), withoutSpeed(tool.out));
  std::vector<std::string> last = lines(engine.out);
  ASSERT_GE(last.size(), 2u);
  EXPECT_EQ(last[last.size() - 2].rfind("Nodes searched: ", 0), 0u) << engine.out;
  EXPECT_EQ(last.back().rfind("Nodes/second: ", 0), 0u) << engine.out;
}

TEST(Clients, XboardCoresAndOptionsAreAccepted) {
  ScratchDir dir;
  RunResult r = runEngine({"-l", "t.log"},
                          "xboard\nprotover 2\ncores 4\noption Play level=5\noption Own opening book=0\n"
                          "option Clear Hash\nbook x\nping 1\n",
                          dir.path());
  const std::string log = dir.read("t.log");
  EXPECT_FALSE(contains(log, "Unknown")) << log;
  EXPECT_TRUE(contains(log, "Level 5\n")) << log;
  EXPECT_TRUE(contains(r.out, "Book off\npong 1\n")) << r.out;
}
