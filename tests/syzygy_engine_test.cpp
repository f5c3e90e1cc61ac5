// The Syzygy tables through the engine: the UCI options, xboard's egtpath and
// the configuration file set the folders; a table win is announced with its
// score and tbhits and the move played keeps it; a drawn position stays
// drawn; without a folder the output carries nothing of the tables.
#include <gtest/gtest.h>

#include <string>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "board/position.h"
#include "tablebase/syzygy.h"
#include "test_support.h"

using namespace tarrock;
using namespace tarrock::testutil;

namespace {

const std::string Tables = std::string(TARROCK_TESTDATA) + "/syzygy/tables";

std::string bestMove(const std::string& out) {
  size_t at = out.rfind("bestmove ");
  if (at == std::string::npos) return "";
  at += 9;
  return out.substr(at, out.find_first_of(" \n", at) - at);
}

// The WDL value, for the side that played it, of the position after the move.
int valueAfter(const std::string& fen, const std::string& move) {
  initEngineTables();
  Position* pos = NewPosition();
  setupFromFen(*pos, fen.c_str());
  const Move m = parseMove(*pos, move.c_str());
  int result = 99;
  if (m) {
    makeMove(*pos, m);
    SyzygyResult r = SyzygyProbeWdl(*pos);
    if (r.ok) result = -r.value;
  }
  FreePosition(pos);
  return result;
}

std::string uciRun(const std::string& setup, const std::string& fen, const std::string& go,
                   const std::string& dir = "") {
  return runEngine({}, "uci\n" + setup + "position fen " + fen + "\n" + go + "\nquit\n", dir).out;
}

}  // namespace

TEST(SyzygyEngine, UciAnnouncesATableWinWithTbhitsAndKeepsIt) {
  ASSERT_EQ(SyzygyInit(Tables), 4);
  const std::string setPath = "setoption name SyzygyPath value " + Tables + "\n";
  for (const char* fen : {"8/8/8/4r3/8/2k5/8/KQ6 w - - 0 1", "6r1/8/6K1/8/1Q6/8/8/2k5 w - - 0 1",
                          "3k4/8/1P6/7N/8/8/8/6K1 w - - 0 1"}) {
    const std::string out = uciRun(setPath, fen, "go depth 8");
    EXPECT_NE(out.find("info string Syzygy tables: 70 files, up to 4 men"), std::string::npos) << out;
    EXPECT_NE(out.find(" score cp 24"), std::string::npos) << fen << "\n" << out;
    EXPECT_EQ(out.find(" tbhits 0 "), std::string::npos) << out;
    EXPECT_NE(out.find(" tbhits "), std::string::npos) << out;
    EXPECT_EQ(valueAfter(fen, bestMove(out)), 2) << fen << " " << bestMove(out);
  }
  SyzygyInit("");
}

TEST(SyzygyEngine, DrawnPositionsStayDrawn) {
  ASSERT_EQ(SyzygyInit(Tables), 4);
  const std::string setPath = "setoption name SyzygyPath value " + Tables + "\n";
  // Queen against queen: most moves lose the queen or walk into a check.
  for (const char* fen : {"4k3/8/3q4/8/8/8/8/1QK5 b - - 0 1", "4Q3/8/8/8/8/k7/4K3/7q b - - 0 1",
                          "8/8/4Q3/1K6/8/8/3q4/2k5 w - - 0 1"}) {
    const std::string out = uciRun(setPath, fen, "go depth 10");
    EXPECT_EQ(valueAfter(fen, bestMove(out)), 0) << fen << " " << bestMove(out) << "\n" << out;
  }
  SyzygyInit("");
}

TEST(SyzygyEngine, WithoutAFolderNothingChanges) {
  const std::string out = uciRun("", "8/8/8/4r3/8/2k5/8/KQ6 w - - 0 1", "go depth 6");
  EXPECT_EQ(out.find(" score cp 24"), std::string::npos) << out;
  EXPECT_EQ(occurrences(out, "tbhits"), 1) << out;  // the closing statistics line only
  EXPECT_NE(out.find("option name SyzygyPath type string default <empty>"), std::string::npos);
  // An empty value switches the tables off again.
  const std::string off = uciRun("setoption name SyzygyPath value " + Tables + "\nsetoption name SyzygyPath value <empty>\n",
                                 "8/8/8/4r3/8/2k5/8/KQ6 w - - 0 1", "go depth 6");
  EXPECT_EQ(off.find(" score cp 24"), std::string::npos) << off;
}

TEST(SyzygyEngine, ProbeLimitAndProbeDepthOptions) {
  const std::string fen = "8/8/8/4r3/8/2k5/8/KQ6 w - - 0 1";
  const std::string out = uciRun("setoption name SyzygyPath value " + Tables +
                                     "\nsetoption name SyzygyProbeLimit value 3\n",
                                 fen, "go depth 6");
  EXPECT_EQ(out.find(" score cp 24"), std::string::npos) << out;
  const std::string deep = uciRun("setoption name SyzygyPath value " + Tables +
                                      "\nsetoption name SyzygyProbeDepth value 100\n",
                                  fen, "go depth 6");
  // The root still filters and scores its moves.
  EXPECT_NE(deep.find(" score cp 24"), std::string::npos) << deep;
}

TEST(SyzygyEngine, XboardEgtpathAndTheConfigurationFile) {
  const std::string fen = "8/8/8/4r3/8/2k5/8/KQ6 w - - 0 1";
  SessionResult x = runSession({"-e"}, {{"xboard\nprotover 2\npost\nsd 6\negtpath syzygy " + Tables +
                                             "\nforce\nsetboard " + fen + "\ngo\n",
                                         {"move "}},
                                        {"quit\n"}});
  EXPECT_NE(x.out.find("feature egt=\"nalimov,syzygy\""), std::string::npos) << x.out;
  const size_t at = x.out.find("\nmove ");
  ASSERT_NE(at, std::string::npos) << x.out;
  const std::string move = x.out.substr(at + 6, x.out.find('\n', at + 6) - at - 6);
  ASSERT_EQ(SyzygyInit(Tables), 4);
  EXPECT_EQ(valueAfter(fen, move), 2) << move;
  SyzygyInit("");
  ScratchDir dir;
  dir.write("tarrock.cfg", "SYZYGY_PATH \"" + Tables + "\"\n");
  const std::string out = uciRun("", fen, "go depth 6", dir.path());
  EXPECT_NE(out.find(" score cp 24"), std::string::npos) << out;
}
