// End-to-end tests of the main loop and the input poll in timed sessions:
// lines that arrive together or during a search, partial lines, the end of
// input, the UCI reply contract and the xboard analysis mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using namespace tarrock::testutil;

namespace {

// True when part occurs anywhere in text. An empty part always matches, so callers test a case's
// optional text for emptiness before using it.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A plain pointer, so the cases below wrap it in std::string before appending the rest of a
// script.
const char* const UciStart = "uci\n";

// A session without the opening book: every move is searched.
SessionResult session(std::vector<std::string> args, const std::vector<SessionStep>& steps, double timeout) {
  // "-o" goes first and the caller's options follow it.
  args.insert(args.begin(), "-o");
  return runSession(args, steps, timeout);
}

}  // namespace

// A depth limit of zero, a negative one or one that does not parse still yields a real move, from
// the console ("Best move: ") and from UCI ("bestmove ").
TEST(Sessions, DepthLimitBelowOnePlySearchesOnePly) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    const char* expected;
  };
  const Case cases[] = {
      {{"-m", "0"}, "go\n", "Best move: "},
      {{"-m", "abc"}, "go\n", "Best move: "},
      {{"-m", "-5"}, "go\n", "Best move: "},
      {{}, "uci\nposition startpos\ngo depth 0\n", "bestmove "},
      {{}, "uci\nposition startpos\ngo depth -3\n", "bestmove "},
  };
  // runEngine sends the whole script and then ends the input, so each run ends on its own after
  // its reply.
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // "-e" turns pondering off, so the run does not go on searching on the opponent's time after
    // the reply.
    args.insert(args.end(), {"-e", "-o"});
    RunResult r = runEngine(args, c.input);
    EXPECT_EQ(r.status, 0) << c.input;
    EXPECT_TRUE(contains(r.out, c.expected)) << c.input << r.out;
    // Either text in the output means the search produced no usable move at that depth.
    EXPECT_FALSE(contains(r.out, "Nomove")) << c.input << r.out;
    EXPECT_FALSE(contains(r.out, "Illegal move")) << c.input << r.out;
  }
  // xboard: two moves under "sd -1", each a real move that keeps the
  // position sound.
  const std::vector<std::string> moveOrEnd = {"move ", "Illegal", "{"};
  SessionResult xb = session({"-e", "-l", "x.log"}, {{"xboard\nprotover 2\nsd -1\ngo\n", moveOrEnd},
                                                        {"go\n", moveOrEnd},
                                                        {"quit\n"}},
                        30);
  EXPECT_EQ(xb.status, 0) << xb.out;
  // One reply per go. "a1a1" has the same from and to square, so no piece can make that move.
  EXPECT_EQ(occurrences(xb.out, "move "), 2) << xb.out;
  EXPECT_FALSE(contains(xb.out, "move a1a1")) << xb.out;
}

TEST(Sessions, LineTypedDuringABestSearchIsExecuted) {
  // "best 3" runs within the 2 seconds "st 2" allotted; the ping stops it.
  SessionResult r = session({"-l", "t.log"}, {{"xboard\nprotover 2\nst 2\ngo\n", {"move "}},
                                                 {"force\nbest 3\n", {}, 0.5},
                                                 {"ping 5\n", {"pong 5\n"}},
                                                 {"quit\n"}},
                               15);
  // The pong shows that lines typed while the search ran were read and executed, not left waiting
  // until the search ended.
  EXPECT_TRUE(contains(r.out, "pong 5\n")) << r.out;
  EXPECT_EQ(r.status, 0);
}

// Lines that arrive together with a go, or while it runs, are handled after the move. Only "force"
// cancels the engine's turn.
TEST(Sessions, WaitingLinesRunFirstAndKeepTheEnginesTurn) {
  struct Case {
    const char* name;
    std::vector<SessionStep> steps;
    const char* first;   // expected in the output
    const char* second;  // expected after it (empty: none)
    const char* absent;  // never in the output (empty: no such text)
    int bestmoves;
  };
  const std::vector<std::string> moved = {"move ", "bestmove "};
  const Case cases[] = {
      {"uci stop waiting behind go infinite",
       {{std::string(UciStart) + "position startpos\ngo depth 3\n", {"bestmove "}},
        {"go infinite\nstop\n", {"bestmove "}}},
       "bestmove ", "bestmove ", "", 2},
      {"uci ponderhit waiting behind go ponder",
       {{std::string(UciStart) + "position startpos moves e2e4\ngo ponder wtime 500 btime 500\nponderhit\n",
         {"bestmove "}}},
       "bestmove ", "", "", 1},
      // The engine is to move when the ping comes: the pong follows the move.
      {"xboard ping waiting behind go",
       {{"xboard\nprotover 2\nsd 3\n", {"feature done=1"}}, {"go\nping 1\n", {"pong 1"}}},
       "move ", "pong 1\n", "", 0},
      {"uci quit waiting behind go: the move is answered at once",
       {{std::string(UciStart) + "position startpos\ngo wtime 600000 btime 600000\nquit\n", {"bestmove "}}},
       "bestmove ", "", "", 1},
      {"xboard force cancels a waiting go",
       {{"xboard\nprotover 2\nsd 3\n", {"feature done=1"}}, {"go\nforce\nping 2\n", {"pong 2\n"}}, {"", {}, 0.3}},
       "pong 2\n", "", "move ", 0},
  };
  // Each session ends with a quit appended to its steps. A session that never ends shows up as a
  // timeout instead.
  for (const Case& c : cases) {
    std::vector<SessionStep> steps = c.steps;
    steps.push_back({"quit\n"});
    SessionResult r = session({"-e"}, steps, 15);
    EXPECT_EQ(r.status, 0) << c.name;
    // The position of the first expected text is the anchor for the order check below.
    size_t first = r.out.find(c.first);
    ASSERT_NE(first, std::string::npos) << c.name << "\n" << r.out;
    // The search starts at first + 1, so second must come later. For example, a pong that is
    // printed before the move fails this check.
    if (*c.second) {
      EXPECT_NE(r.out.find(c.second, first + 1), std::string::npos) << c.name << "\n" << r.out;
    }
    // Skipped when absent is empty, because contains() with an empty part would always be true.
    if (*c.absent) {
      EXPECT_FALSE(contains(r.out, c.absent)) << c.name << "\n" << r.out;
    }
    // Zero means no count is checked. The xboard cases print "move " and never "bestmove ".
    if (c.bestmoves) {
      EXPECT_EQ(occurrences(r.out, "bestmove "), c.bestmoves) << c.name << "\n" << r.out;
    }
  }
}

TEST(Sessions, PartialLineDoesNotHoldUpTheSearch) {
  // The move is due after 1 second; the rest of the line comes much later.
  SessionResult r = session({"-e"}, {{"xboard\nprotover 2\nst 1\ngo\n", {}, 0.2},
                                        {"pi", {"move "}},
                                        {"", {}, 0.5},
                                        {"ng 1\n", {"pong 1\n"}},
                                        {"quit\n"}},
                               20);
  // waited holds one entry per step. Entry 1 is the wait for "move " after the half line "pi" was
  // sent. A move due after one second that comes within 4 s shows the partial line did not block
  // the search.
  ASSERT_EQ(r.waited.size(), 5u);
  EXPECT_LT(r.waited[1], 4.0) << r.out;
  EXPECT_TRUE(contains(r.out, "pong 1\n")) << r.out;
  EXPECT_EQ(r.status, 0);
}

// A search with no time or depth limit still ends when the input ends. The engine then exits with
// status 0.
TEST(Sessions, EndOfInputEndsASearchWithoutTimeLimit) {
  struct Case {
    const char* name;
    std::vector<SessionStep> steps;
  };
  const Case cases[] = {
      {"uci go infinite", {{std::string(UciStart) + "position startpos\ngo infinite\n", {}, 0.3}}},
      {"uci go ponder", {{std::string(UciStart) + "position startpos moves e2e4\ngo ponder\n", {}, 0.3}}},
      {"console analyze", {{"analyze\n", {}, 0.3}}},
      {"xboard analyze", {{"xboard\nanalyze\n", {}, 0.3}}},
      {"xboard pondering", {{"xboard\nhard\nsd 2\ne2e4\n", {"move "}}, {"", {}, 0.3}}},
  };
  for (const Case& c : cases) {
    // No quit is sent, so the end of the steps is the only thing that can end the session within 8
    // s.
    SessionResult r = session({}, c.steps, 8);
    EXPECT_FALSE(r.timedOut) << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
  }
}

TEST(Sessions, UciAnswersEveryGoOnceWithAMove) {
  struct Case {
    const char* position;
    const char* go;
    const char* text;      // game-end text before the reply
    const char* bestmove;  // the reply, or its start
  };
  // In the first case Black is mated, and in the second Black is stalemated, so the null reply
  // "0000" follows the result. In the third case the knight moves return to the start position
  // three more times, which draws while legal moves remain.
  const Case cases[] = {
      {"fen R6k/6pp/8/8/8/8/8/6K1 b - -", "go wtime 1000 btime 1000", "1-0 {White mates}\n", "bestmove 0000\n"},
      {"fen 7k/5Q2/6K1/8/8/8/8/8 b - -", "go infinite", "1/2-1/2 {Stalemate}\n", "bestmove 0000\n"},
      {"startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", "go depth 3",
       "1/2-1/2 {Drawn by repetition}\n", "bestmove "},
  };
  for (const Case& c : cases) {
    // "stop" comes 0.3 s after the go. It releases the infinite search, and in the other cases it
    // arrives after the reply and must not cause a second one.
    SessionResult r = session(
        {"-e"}, {{std::string(UciStart) + "position " + c.position + "\n" + c.go + "\n", {}, 0.3},
                 {"stop\n", {}, 0.3},
                 {"quit\n"}},
        15);
    // The reply must follow the game-end text, so the bestmove is searched for from the text's
    // position.
    size_t text = r.out.find(c.text);
    ASSERT_NE(text, std::string::npos) << c.position << "\n" << r.out;
    EXPECT_NE(r.out.find(c.bestmove, text), std::string::npos) << c.position << "\n" << r.out;
    EXPECT_EQ(occurrences(r.out, "bestmove "), 1) << c.position << "\n" << r.out;
    // A drawn position with legal moves gets a real move.
    if (std::string(c.bestmove) == "bestmove ") {
      EXPECT_FALSE(contains(r.out, "bestmove 0000")) << r.out;
    }
    EXPECT_FALSE(contains(r.out, "Nomove")) << r.out;
  }
}

// Under "go infinite" or "go ponder", the bestmove is held back until "stop" or "ponderhit" comes.
// This holds even when the search has already finished.
TEST(Sessions, UciInfiniteAndPonderRepliesWaitForStopOrPonderhit) {
  struct Case {
    const char* position;
    const char* go;
    const char* release;
    const char* bestmove;
  };
  // A bare-kings search reaches its depth limit at once; a mate in one is
  // found at once.
  const Case cases[] = {
      {"fen 8/8/4k3/8/8/4K3/8/8 w - -", "go infinite", "stop\n", "bestmove "},
      {"fen 6k1/5ppp/8/8/8/8/8/R5K1 w - -", "go infinite", "stop\n", "bestmove a1a8\n"},
      {"fen 6k1/5ppp/8/8/8/8/8/R5K1 w - -", "go ponder wtime 1000 btime 1000", "ponderhit\n", "bestmove a1a8"},
      {"fen 6k1/5ppp/8/8/8/8/8/R5K1 w - -", "go ponder wtime 1000 btime 1000", "stop\n", "bestmove a1a8"},
  };
  for (const Case& c : cases) {
    // isready is sent 0.5 s into the search. readyok must come before any bestmove, since the
    // search is still waiting for its release.
    SessionResult r = session({"-e"}, {{std::string(UciStart) + "position " + c.position + "\n" + c.go + "\n", {}, 0.5},
                                          {"isready\n", {"readyok\n"}},
                                          {c.release, {"bestmove "}},
                                          {"quit\n"}},
                                 15);
    size_t ready = r.out.find("readyok\n");
    ASSERT_NE(ready, std::string::npos) << r.out;
    // The first "bestmove " must be the expected one found after readyok. A reply printed before
    // readyok would sit earlier than any match after it, so the two positions would differ.
    EXPECT_EQ(r.out.find("bestmove "), r.out.find(c.bestmove, ready)) << c.go << "\n" << r.out;
    EXPECT_EQ(occurrences(r.out, "bestmove "), 1) << r.out;
  }
}

// "remove" takes back one move by each side. The second and third "remove" meet a game of only one
// move.
TEST(Sessions, XboardRemoveTakesBackTwoMoves) {
  RunResult r = runEngine({"-l", "t.log"}, "xboard\nforce\ne2e4\ne7e5\ng1f3\nremove\ndisplay\nremove\nremove\ndisplay\n");
  EXPECT_EQ(r.status, 0);
  // The first diagram is the one after e2e4 alone is left, with Black to move.
  size_t first = r.out.find("(1) Black to move:\n");
  ASSERT_NE(first, std::string::npos) << r.out;
  // The fifth column of rank 4 holds White's pawn from e2e4.
  EXPECT_NE(r.out.find("    4 |   |   |   |   | P |   |   |   |\n", first), std::string::npos) << r.out;
  // Taking back more moves than the game has leaves the initial position.
  EXPECT_NE(r.out.find("(0) White to move:\n", first), std::string::npos) << r.out;
}

// Each command given during xboard analysis leaves the search running. "exit" is the one command
// that stops it.
TEST(Sessions, XboardAnalysisGoesOnAfterEveryCommandButExit) {
  // "." is answered with a status line only while a search runs.
  const char* const commands[] = {"ping 1\n", "?\n", "undo\n", "e2e4\n", "new\n", "hard\n", "force\n",
                                  "setboard 4k3/8/8/8/8/8/8/4K2R w K -\n"};
  std::vector<SessionStep> steps = {{"xboard\nprotover 2\npost\nanalyze\n", {}, 0.3}};
  // Each command is followed by ".", and the stat01 reply to it proves the analysis still runs.
  for (const char* command : commands) {
    steps.push_back({command, {}, 0.3});
    steps.push_back({".\n", {"stat01: "}});
  }
  // The "." after exit must go unanswered. So the count of stat01 lines equals the number of
  // commands: eight.
  steps.push_back({"exit\n", {}, 0.3});
  steps.push_back({".\n", {}, 0.3});
  steps.push_back({"quit\n"});
  SessionResult r = session({"-e"}, steps, 40);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, "pong 1\n")) << r.out;
  EXPECT_EQ(occurrences(r.out, "stat01: "), int(std::size(commands))) << r.out;
}
