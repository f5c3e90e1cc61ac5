// End-to-end tests of the command interpreter and edit mode: scripted
// sessions on a pipe, compared with the engine's replies and its log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using namespace tarrock::testutil;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs the engine with a log and returns the log's contents; r gets stdout.
std::string runLogged(const std::string& input, RunResult& r, std::vector<std::string> args = {}) {
  ScratchDir dir;
  args.insert(args.begin(), {"-l", "t.log"});
  r = runEngine(args, input, dir.path());
  return dir.read("t.log");
}

}  // namespace

TEST(Commands, XboardRepliesOnStandardOutput) {
  struct Case {
    const char* input;
    const char* out;  // what standard output must contain
  };
  const Case cases[] = {
      {"xboard\nping 7\n", "pong 7\n"},
      {"xboard\nping\n", "pong \n"},
      {"xboard\nbook\n", "No book move\n"},
      {"xboard\nbook off\n", "Book off\n"},
      {"xboard\nbook off\nbook maybe\n", "Book off\nBook off\n"},
      {"xboard\nbook on\n", "Book on\n"},
      {"xboard\nforce\ne2e4\ne7e5\ndisplay\n", "(1) White to move:\n"},
      {"xboard\nforce\ne7e5\n", "Illegal move: e7e5\n"},
      {"xboard\nforce\nz9z9\n", "Illegal move: z9z9\n"},
      {"xboard\nsetboard 4k3/8/8/8/8/8/8/4K2R w K -\ndisplay\n", "    1 |   |   |   |   | K |   |   | R |\n"},
      {"xboard\nforce\ne2e4\nundo\ndisplay\n", "(0) White to move:\n"},
      {"uci\n", "id name Tarrock 2.0.1\n"},
      {"uci\nisready\n", "option name Play level type spin min 1 max 11 default 11\n"},
      {"uci\nisready\n", "uciok\nreadyok\n"},
      {"uci\n", "option name Ponder type check default true\n"},
      {"uci\nsetoption name own OPENING book value FALSE\nbook x\n", "Book off\n"},
      {"uci\nsetoption name Own opening book value False\nsetoption name Own opening book value TRUE\nbook x\n",
       "Book on\n"},
      {"uci\n", "option name Move Overhead type spin min 0 max 5000 default 100\n"},
      {"uci\n", "option name Threads type spin min 1 max 256 default 1\n"},
      {"uci\n", "option name Hash type spin min 1 max 65536 default 32\n"},
      // Refused hash sizes leave the table as it is, and say so.
      {"uci\nsetoption name Hash value 100000000\nisready\n",
       "info string Hash of 100000000 MB cannot be allocated; the hash tables keep their size\nreadyok\n"},
      {"xboard\nmemory 100000000\nping 1\n",
       "telluser Hash of 100000000 MB cannot be allocated; the hash tables keep their size\npong 1\n"},
      // An illegal or unreadable move in "position": said, and the session
      // goes on.
      {"uci\nposition startpos moves e2e4 e2e4 d7d5\nisready\n",
       "info string illegal move e2e4 in position; the moves from it on are not played\nreadyok\n"},
      {"uci\nposition startpos moves zz\nisready\n",
       "info string illegal move zz in position; the moves from it on are not played\nreadyok\n"},
      {"uci\n", "option name SyzygyPath type string default <empty>\n"},
      {"uci\n", "option name SyzygyProbeLimit type spin min 0 max 7 default 7\n"},
  };
  for (const Case& c : cases) {
    RunResult r;
    runLogged(c.input, r);
    EXPECT_EQ(r.status, 0) << c.input;
    EXPECT_TRUE(contains(r.out, c.out)) << c.input << "\n---\n" << r.out;
  }
}

TEST(Commands, LogRecordsEchoesAndInformation) {
  struct Case {
    const char* input;
    const char* log;  // what the log must contain
  };
  const Case cases[] = {
      {"xboard\nfoo bar\n", "[foo bar]\nUnknown command, foo bar\n"},
      {"xboard\nNf3\n", "Unknown command, Nf3\n"},
      {"name Kasparov\n", "Playing Kasparov\n"},
      {"rating 2500 2300\n", "Rating 2500 2300 -30\n"},
      {"rating 2400 2300\n", "Rating 2400 2300 0\n"},
      {"rating\n", "Rating   0\n"},
      {"name\n", "Playing \n"},
      {"uci\nsetoption name hash value 64\n", "Total hash size 64M\n"},
      {"uci\nsetoption name HASH value 64\n", "Total hash size 64M\n"},
      {"xboard\nmemory 64\n", "Total hash size 64M\n"},
      {"xboard\negtpath nalimov /no such/dir\n", "Initializing tablebases: /no such/dir\n"},
      {"xboard\negtpath gaviota /x\n", "Unknown tablebase kind gaviota\n"},
      {"xboard\noption Frobnicate=3\n", "Unknown option Frobnicate\n"},
      {"uci\nsetoption name Foo value 3\n", "Ignored: setoption name Foo value 3\n"},
      {"uci\nposition startpos\n", "UCI New game\n"},
      {"uci\ngo nodes\nstop\n", "FIXME undefined command\n"},
      {"uci\nsetoption name Play level value 12\n", "Level 12\nlevel out of range\n"},
  };
  for (const Case& c : cases) {
    RunResult r;
    std::string log = runLogged(c.input, r);
    EXPECT_EQ(r.status, 0) << c.input;
    EXPECT_TRUE(contains(log, c.log)) << c.input << "\n---\n" << log;
  }
}

TEST(Commands, MoveEntryAndRefusals) {
  // After e2e4 e7e5 g1f3 Black is to move: d2d4 parses but moves a white man.
  RunResult r = runEngine({"-e"}, "force\ne2e4\ne7e5\ng1f3\nd2d4\ndisplay\n");
  EXPECT_TRUE(contains(r.out, "Invalid move: d2-d4\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "(2) Black to move:\n")) << r.out;
}

TEST(Commands, BadArgumentsAreHarmless) {
  const char* inputs[] = {
      "level\nlevel x y z\nlevel 40\nlevel 0 2:30 12\nlevel 40 5 0\n",
      "time\ntime 1 2\notim\nst\nst 1 2\nsd\nsd 1 2\ndepth\n",
      "result\nresult 1-0\nresult 1/2-1/2 {comment}\n",
      "ponder\nponder e2e4 e7e5\nponder z1\nbest\nbest 1 2\n",
      "setboard\nsetboard x\nsetboard 8/8/8/8/8/8/8/8 w - -\ndisplay\n",
      "uci\nsetoption\nsetoption name\nsetoption name Hash\nsetoption name Own opening\n"
      "setoption name NalimovPath value a b\nsetoption name MultiPV\n",
      "uci\ngo wtime\nstop\ngo searchmoves zz e2e4\nstop\n",
      "uci\nposition\nposition fen\nposition fen xyz\nposition fen 8/8/8/8/8/8/8/8 w\nposition startpos moves\n"
      "position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves\ngo depth 1\n",
      "white\nblack\nwhite\ndisplay\n",
  };
  for (const char* input : inputs) {
    RunResult r = runEngine({"-e"}, input);
    EXPECT_EQ(r.status, 0) << input << "\n" << r.err;
  }
}

TEST(Commands, PositionWithAnIllegalMoveKeepsThePositionBeforeIt) {
  // The move list stops at the illegal move: after e2e4 Black is to move.
  RunResult r;
  std::string log = runLogged("uci\nposition startpos moves e2e4 e2e4 d7d5\ndisplay\nisready\n", r);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(log, "Illegal move e2e4\n")) << log;
  EXPECT_TRUE(contains(r.out, "Black to move:\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "    4 |   |   |   |   | P |   |   |   |\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "readyok\n")) << r.out;
}

TEST(Commands, XboardFeaturesComeOnceBeforeDone) {
  RunResult r;
  runLogged("xboard\nprotover 2\n", r);
  std::vector<std::string> features;
  size_t done = std::string::npos;
  for (size_t at = r.out.find("feature "); at != std::string::npos; at = r.out.find("feature ", at + 1)) {
    std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    if (line == "feature done=0") continue;  // the start-up line, before "xboard"
    if (line == "feature done=1") done = features.size();
    features.push_back(line);
  }
  ASSERT_NE(done, std::string::npos) << r.out;
  EXPECT_EQ(done, features.size() - 1) << r.out;  // nothing after done=1
  for (size_t i = 0; i < features.size(); ++i) {
    const std::string name = features[i].substr(0, features[i].find('='));
    for (size_t j = i + 1; j < features.size(); ++j) {
      if (name == "feature option") break;  // one line per option
      EXPECT_NE(features[j].substr(0, features[j].find('=')), name) << r.out;
    }
  }
  for (const char* wanted : {"feature ping=1", "feature setboard=1", "feature analyze=1",
                             "feature myname=\"Tarrock 2.0.1\"", "feature memory=1", "feature egt=\"nalimov,syzygy\"",
                             "feature sigint=0", "feature sigterm=0",
                             "feature option=\"Move Overhead -spin 100 0 5000\""})
    EXPECT_EQ(occurrences(r.out, std::string(wanted) + "\n"), 1) << wanted << "\n" << r.out;
}

TEST(Commands, ConsoleTakesMovesInStandardNotation) {
  struct Case {
    const char* input;
    const char* board;  // a line of the diagram "display" then shows
    int unknown;        // "Unknown command" lines
  };
  const Case cases[] = {
      {"force\ne4\nd7-d5\nexd5\nNf6\nBb5+\nc6\nNf3\ndisplay\n", "    5 |   | B |   | P |   |   |   |   |\n", 0},
      {"force\nNf3\nNf6\ng3\ng6\nBg2\nBg7\nO-O\ndisplay\n", "    1 | R | N | B | Q |   | R | K |   |\n", 0},
      // A word that is neither a command nor a move of the side to move
      // stays unknown (no white knight reaches f6).
      {"force\nhello\nNf6\ndisplay\n", "    1 | R | N | B | Q | K | B | N | R |\n", 2},
      // The engine's own printed form of a promotion.
      {"setboard 4k3/P7/8/8/8/8/8/4K3 w - -\nforce\na7-a8=q\ndisplay\n", "    8 | Q |   |   |   | *k|   |   |   |\n",
       0},
  };
  for (const Case& c : cases) {
    RunResult r;
    std::string log = runLogged(c.input, r, {"-e"});
    EXPECT_EQ(r.status, 0) << c.input;
    EXPECT_TRUE(contains(r.out, c.board)) << c.input << "\n" << r.out;
    EXPECT_EQ(occurrences(log, "Unknown command"), c.unknown) << c.input << "\n" << log;
    EXPECT_FALSE(contains(r.out, "Invalid move")) << c.input << "\n" << r.out;
  }
}

TEST(Commands, LongLinesAndManyWords) {
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "e2e4 ";
  RunResult r = runEngine({"-e"}, "force\n" + many + "\n" + std::string(20000, 'e') + "\ndisplay\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, "(1) Black to move:\n")) << r.out.substr(0, 2000);
}

TEST(EditMode, PlacementsCastlingAndFinish) {
  RunResult r = runEngine({"-e"}, "edit\n#\nKe1\nRa1\nc\nKe8\n+w00\nZz\n\n.\n");
  EXPECT_TRUE(contains(r.out, "Edit> Edit> ")) << r.out;
  EXPECT_TRUE(contains(r.out, "Uknown edit command\nEdit> Uknown edit command\n")) << r.out;

  // Only the long right survives: castling long is accepted, short is not.
  RunResult castle = runEngine({"-e"}, "edit\n#\nKe1\nRa1\nc\nKe8\n.\nforce\ne1c1\ndisplay\n");
  EXPECT_TRUE(contains(castle.out, "    1 |   |   | K | R |   |   |   |   |\n")) << castle.out;
  RunResult noShort = runEngine({"-e"}, "edit\n#\nKe1\nRa1\n+w00\nc\nKe8\n.\nforce\ne1g1\ndisplay\n");
  EXPECT_TRUE(contains(noShort.out, "Invalid move: e1-g1\n")) << noShort.out;
}

TEST(EditMode, OutsideTheBoardAndEndOfInput) {
  for (const char* input : {"edit\nPe9\n", "edit\nK\n", "edit\nQz1\n"}) {
    RunResult r = runEngine({}, input);
    EXPECT_EQ(r.status, 1) << input;
    EXPECT_TRUE(contains(r.out, "Edit outside board\n")) << input;
  }
  RunResult eof = runEngine({}, "edit\nKe1\n");
  EXPECT_EQ(eof.status, 0);
  RunResult longLines = runEngine({}, "edit\n" + std::string(1000, 'K') + "\n.\n");
  EXPECT_EQ(longLines.status, 1);  // "KK..." names no square
  RunResult xb = runEngine({}, "xboard\nedit\n#\nKe1\nc\nKe8\n.\n");
  EXPECT_FALSE(contains(xb.out, "Edit> ")) << xb.out;
}

TEST(Commands, UciSearchAnswersIsreadyAndStops) {
  // The lines arrive while the infinite search runs: "isready" is answered at
  // once, "stop" ends the search with a best move.
  RunResult r = runEngine({}, "uci\nposition startpos moves e2e4\ngo infinite\nisready\nstop\nquit\n");
  EXPECT_EQ(r.status, 0);
  size_t ready = r.out.find("readyok\n"), best = r.out.find("bestmove ");
  ASSERT_NE(ready, std::string::npos) << r.out;
  ASSERT_NE(best, std::string::npos) << r.out;
  EXPECT_LT(ready, best);
}

TEST(Commands, UciGoParametersSetTheClock) {
  struct Case {
    std::string input;
    const char* log;
  };
  const std::string uci = "uci\nsetoption name Move Overhead value 0\n";
  const Case cases[] = {
      // Black to move: btime counts, in centiseconds; sudden death takes 1/25.
      {uci + "position startpos moves e2e4\ngo wtime 60000 btime 30000\n", "Time allocated: 1.20\n"},
      {uci + "position startpos\ngo movetime 2000\n", "Time allocated: 2.00\n"},
      // A later "go" with clock values is not bound by the earlier movetime.
      {uci + "position startpos\ngo movetime 2000\nposition startpos moves e2e4 e7e5\ngo wtime 10000 btime 10000 movestogo 10\n",
       "Time allocated: 1.00\n"},
      {uci + "position startpos\ngo depth 2\n", "bestmove"},
      // Increments to the centisecond: 6000 / 25 + 3/4 of 10.
      {uci + "position startpos\ngo wtime 60000 btime 60000 winc 100 binc 100\n", "Time allocated: 2.47\n"},
      // The default overhead of 100 ms is held back from every budget.
      {"uci\nposition startpos\ngo movetime 2000\n", "Time allocated: 1.90\n"},
      {"uci\nposition startpos moves e2e4\ngo wtime 60000 btime 30000\n", "Time allocated: 1.09\n"},
      {"uci\nsetoption name move overhead value 500\nposition startpos\ngo movetime 2000\n",
       "Time allocated: 1.50\n"},
      // xboard: a fractional increment of "level" (0.5 s: 3/4 of 50 added),
      // the overhead set through "option".
      {"xboard\nlevel 0 1 0.5\ntime 6000\nsd 1\ngo\n", "Time allocated: 2.66\n"},
      {"xboard\noption Move Overhead=0\nlevel 0 1 0.5\ntime 6000\nsd 1\ngo\n", "Time allocated: 2.77\n"},
  };
  for (const Case& c : cases) {
    RunResult r;
    std::string log = runLogged(c.input, r);
    EXPECT_EQ(r.status, 0) << c.input;
    EXPECT_TRUE(contains(log + r.out, c.log)) << c.input << "\n---\n" << log;
  }
}

TEST(Commands, UciNewGameTest) {
  RunResult r;
  std::string log = runLogged(
      "uci\nposition startpos moves e2e4\nposition startpos moves e2e4 e7e5 g1f3\nposition startpos\n"
      "position fen 4k3/8/8/8/8/8/8/4K3 w - -\n",
      r);
  // The first position and the return to the start are new games; two more
  // moves of the same game and a FEN position are not.
  size_t first = log.find("UCI New game\n");
  ASSERT_NE(first, std::string::npos) << log;
  size_t second = log.find("UCI New game\n", first + 1);
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_EQ(log.find("UCI New game\n", second + 1), std::string::npos) << log;
  EXPECT_LT(log.find("[position startpos moves e2e4 e7e5 g1f3]"), second);
  EXPECT_GT(log.find("[position startpos]"), first);
}

TEST(Commands, UciPonderhitTurnsThePonderSearchIntoATimedOne) {
  RunResult r = runEngine({}, "uci\nposition startpos moves e2e4 e7e5\ngo ponder wtime 2000 btime 2000\nponderhit\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, "bestmove ")) << r.out;
}

TEST(Commands, SideChangeThenUndoKeepsAConsistentPosition) {
  // "black"/"white" that change the side start a fresh record: "undo" has
  // nothing left to take back. Once the undo took back a move recorded with
  // the other side to move and the next search ended in "Lost hash key".
  struct Case {
    const char* input;
    const char* board;  // what "display" shows before the search
  };
  const Case cases[] = {
      {"force\ne2e4\ne7e5\nblack\nundo\ndisplay\ngo\n", "(0) Black to move:\n"},
      {"xboard\nforce\ne2e4\ne7e5\nblack\nundo\nundo\ndisplay\ngo\n", "(0) Black to move:\n"},
      {"force\ne2e4\nwhite\nundo\nblack\ndisplay\ngo\n", "(0) Black to move:\n"},
      // The side that is already to move: nothing changes, undo works.
      {"force\ne2e4\ne7e5\nwhite\nundo\ndisplay\ngo\n", "(1) Black to move:\n"},
  };
  for (const Case& c : cases) {
    RunResult r;
    std::string log = runLogged(std::string("sd 2\n") + c.input, r, {"-e"});
    EXPECT_EQ(r.status, 0) << c.input << "\n" << log;
    EXPECT_FALSE(contains(log, "Lost hash key")) << c.input;
    EXPECT_TRUE(contains(r.out + log, c.board)) << c.input << "\n" << r.out;
    EXPECT_TRUE(contains(log, "Best move: ")) << c.input << "\n" << log;
  }
}

TEST(Commands, UciMultiPvSearchEndsWithItsBestMove) {
  // Once "Invalid pv move" ended this session with status 1 and no reply.
  RunResult r = runEngine({}, "uci\nposition fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 "
                              "moves e1g1\nsetoption name MultiPV value 3\ngo depth 2\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "info multipv 3 depth 2 ")) << r.out;
  EXPECT_TRUE(contains(r.out, "bestmove ")) << r.out;
}
