// A strict client: drives the engine binary over pipes the way a tournament
// manager speaks UCI (handshake, ucinewgame, isready during a search, one
// bestmove per go, every pv and bestmove legal from its position, nothing
// after quit) and the way a strict xboard library does (every feature before
// done=1, ping answered after the move it follows). Every check that fails
// names the line; a reply that does not come in time fails the test.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "core/state.h"
#include "search/root.h"
#include "test_support.h"

using namespace tarrock;
using namespace tarrock::testutil;

namespace {

// The engine as a child process with a line-based conversation.
class Engine {
 public:
  Engine(const std::vector<std::string>& args, const std::string& dir) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 2);
      close(in[1]);
      close(out[0]);
      if (chdir(dir.c_str()) != 0) _exit(127);
      std::vector<char*> argv{const_cast<char*>(TARROCK_BINARY)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(TARROCK_BINARY, argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toEngine_ = in[1];
    fromEngine_ = out[0];
  }
  ~Engine() {
    if (toEngine_ >= 0) close(toEngine_);
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fromEngine_ >= 0) close(fromEngine_);
  }

  void send(const std::string& line) {
    std::string text = line + "\n";
    ASSERT_EQ(write(toEngine_, text.data(), text.size()), ssize_t(text.size())) << line;
  }
  void signal(int number) { kill(pid_, number); }

  // The next line, or false when none came within the seconds (or the output
  // ended).
  bool readLine(std::string& line, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      size_t newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return true;
      }
      int left = int(std::chrono::duration<double, std::milli>(deadline - std::chrono::steady_clock::now()).count());
      if (left <= 0) return false;
      struct pollfd p = {fromEngine_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      char chunk[4096];
      ssize_t n = read(fromEngine_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, size_t(n));
    }
  }

  // Everything the engine writes until its output ends, and its exit status
  // (-1 when it did not end within the seconds).
  int finish(std::string& rest, double seconds) {
    std::string line;
    while (readLine(line, seconds)) rest += line + "\n";
    rest += buffer_;
    for (int i = 0; i < int(seconds * 100); ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      usleep(10000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int toEngine_ = -1, fromEngine_ = -1;
  int status_ = -1;
  std::string buffer_;
};

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The game as the client keeps it: the moves, and a board to test them on.
class Game {
 public:
  Game() {
    initSearchTables();
    pos_ = NewPosition();
    newGame(*pos_);
  }
  ~Game() { FreePosition(pos_); }

  // Whether the coordinate moves are legal one after the other from the
  // current position (the position is left as it is).
  bool legalLine(const std::vector<std::string>& moves, std::string& fault) {
    std::vector<Move> made;
    bool ok = true;
    for (const std::string& text : moves) {
      Move m = parseMove(*pos_, text.c_str());
      if (!m || !isMoveValid(*pos_, m) || !isLegalMove(*pos_, m)) {
        fault = text;
        ok = false;
        break;
      }
      makeMove(*pos_, m);
      made.push_back(m);
    }
    while (!made.empty()) {
      unmakeMove(*pos_, made.back());
      made.pop_back();
    }
    return ok;
  }
  void play(const std::string& text) {
    Move m = parseMove(*pos_, text.c_str());
    ASSERT_TRUE(m && isLegalMove(*pos_, m)) << text;
    makeMove(*pos_, m);
    moves_ += " " + text;
  }
  std::string positionCommand() const { return "position startpos" + (moves_.empty() ? "" : " moves" + moves_); }

 private:
  Position* pos_ = nullptr;
  std::string moves_;
};

// Reads the reply to one "go" up to its bestmove: every info line's pv must
// be legal, and exactly one bestmove, legal, with a legal ponder move.
// Returns the best move ("" on a failure already reported).
std::string readSearchReply(Engine& engine, Game& game, const std::string& go, double seconds,
                            bool expectReadyok = false) {
  std::string line, best;
  bool readyok = false;
  while (engine.readLine(line, seconds)) {
    std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    if (w[0] == "readyok") {
      readyok = true;
      continue;
    }
    if (w[0] == "info") {
      for (size_t i = 1; i < w.size(); ++i) {
        if (w[i] == "string") break;
        if (w[i] != "pv") continue;
        std::vector<std::string> pv(w.begin() + long(i) + 1, w.end());
        std::string fault;
        EXPECT_FALSE(pv.empty()) << go << ": " << line;
        EXPECT_TRUE(game.legalLine(pv, fault)) << go << ": illegal " << fault << " in " << line;
        break;
      }
      continue;
    }
    if (w[0] == "bestmove") {
      EXPECT_TRUE(w.size() == 2 || (w.size() == 4 && w[2] == "ponder")) << go << ": " << line;
      std::vector<std::string> line2(w.begin() + 1, w.begin() + 2);
      if (w.size() == 4) line2.push_back(w[3]);
      std::string fault;
      EXPECT_TRUE(game.legalLine(line2, fault)) << go << ": illegal " << fault << " in " << line;
      best = w[1];
      break;
    }
    ADD_FAILURE() << go << ": a line a UCI client does not know: " << line;
  }
  EXPECT_FALSE(best.empty()) << go << ": no bestmove within " << seconds << " s";
  // One bestmove per go: after it only the answers to isready come (the one
  // sent during the search may be answered just after its bestmove).
  engine.send("isready");
  int readyWanted = expectReadyok && !readyok ? 2 : 1;
  while (readyWanted > 0 && engine.readLine(line, 10)) {
    if (line == "readyok") --readyWanted;
    else EXPECT_TRUE(startsWith(line, "info ")) << go << ": after bestmove: " << line;
  }
  EXPECT_EQ(readyWanted, 0) << go << ": isready not answered";
  return best;
}

}  // namespace

TEST(StrictClient, Uci) {
  ScratchDir dir;
  Engine engine({"-o"}, dir.path());
  Game game;
  std::string line;
  engine.send("uci");
  bool idSeen = false, uciok = false;
  while (engine.readLine(line, 10)) {
    if (line == "uciok") {
      uciok = true;
      break;
    }
    if (startsWith(line, "id name ")) idSeen = true;
    if (!idSeen) continue;  // the console's start-up lines come before "uci" is read
    EXPECT_TRUE(startsWith(line, "id ") || startsWith(line, "option name ")) << line;
  }
  ASSERT_TRUE(uciok) << "no uciok";
  ASSERT_TRUE(idSeen);
  engine.send("setoption name Hash value 16");
  engine.send("ucinewgame");
  engine.send("isready");
  ASSERT_TRUE(engine.readLine(line, 10));
  EXPECT_EQ(line, "readyok");

  // A game of the engine against itself under a fast clock, with isready
  // sent while each search runs.
  int clock = 3000;
  for (int ply = 0; ply < 10; ++ply) {
    engine.send(game.positionCommand());
    std::string go = "go wtime " + std::to_string(clock) + " btime " + std::to_string(clock) + " winc 50 binc 50";
    engine.send(go);
    engine.send("isready");
    std::string best = readSearchReply(engine, game, go, 10, true);
    ASSERT_FALSE(best.empty());
    game.play(best);
  }
  // The other kinds of go, each answered once.
  struct Go {
    std::string go, after;  // "after": a line sent once the search runs
  };
  const Go kinds[] = {{"go depth 3", ""},          {"go nodes 3000", ""},      {"go movetime 300", ""},
                      {"go mate 1", ""},           {"go infinite", "stop"},    {"go ponder wtime 1000 btime 1000", "ponderhit"},
                      {"go ponder wtime 1000 btime 1000", "stop"}};
  for (const Go& g : kinds) {
    engine.send(game.positionCommand());
    engine.send(g.go);
    if (!g.after.empty()) {
      usleep(200000);
      engine.send(g.after);
    }
    readSearchReply(engine, game, g.go, 15);
  }
  engine.send("quit");
  std::string rest;
  EXPECT_EQ(engine.finish(rest, 10), 0);
  EXPECT_EQ(rest, "") << "output after quit";
}

TEST(StrictClient, Xboard) {
  ScratchDir dir;
  Engine engine({"-o"}, dir.path());
  Game game;
  std::string line;
  engine.send("xboard");
  engine.send("protover 2");
  std::vector<std::string> features;
  bool done = false;
  while (!done && engine.readLine(line, 10)) {
    if (!startsWith(line, "feature ")) continue;
    for (const std::string& w : words(line.substr(8))) {
      if (w == "done=1") done = true;
      else if (w != "done=0") features.push_back(w.substr(0, w.find('=')));
    }
  }
  ASSERT_TRUE(done) << "no feature done=1";
  for (const char* needed : {"ping", "setboard", "memory", "sigint", "sigterm"})
    EXPECT_NE(std::find(features.begin(), features.end(), needed), features.end()) << needed;
  engine.send("new");
  engine.send("easy");
  engine.send("level 0 0:10 0.1");
  engine.send("post");
  engine.send("ping 1");
  // Nothing after done=1 is a feature; the ping is answered.
  while (engine.readLine(line, 10) && line != "pong 1") EXPECT_FALSE(startsWith(line, "feature ")) << line;
  EXPECT_EQ(line, "pong 1");

  // The engine plays White, the client answers with the engine's own
  // suggestion from a second search in force mode (both sides legal).
  engine.send("time 1000");
  engine.send("otim 1000");
  engine.send("go");
  for (int move = 0; move < 6; ++move) {
    engine.send("ping " + std::to_string(move + 10));
    std::string played;
    bool pong = false;
    while (engine.readLine(line, 15)) {
      if (startsWith(line, "move ")) {
        EXPECT_FALSE(pong) << "pong before the move it follows";
        played = line.substr(5);
      } else if (line == "pong " + std::to_string(move + 10)) {
        pong = true;
        if (!played.empty()) break;
      }
    }
    ASSERT_FALSE(played.empty()) << "no move";
    std::string fault;
    ASSERT_TRUE(game.legalLine({played}, fault)) << played;
    game.play(played);
    // The client's reply: the first legal move the board offers.
    std::string reply;
    for (int from = 63; from >= 0 && reply.empty(); --from)
      for (int to = 0; to < 64 && reply.empty(); ++to) {
        std::string candidate = std::string(squareNames[from]) + squareNames[to];
        if (game.legalLine({candidate}, fault)) reply = candidate;
      }
    ASSERT_FALSE(reply.empty());
    game.play(reply);
    engine.send("time 1000");
    engine.send("otim 1000");
    engine.send(reply);
  }
  engine.send("result 1-0 {a test}");
  engine.send("quit");
  std::string rest;
  EXPECT_EQ(engine.finish(rest, 15), 0) << rest;
}

TEST(StrictClient, TerminationSignalAfterResultAndQuit) {
  // xboard's end of a session: "result", "quit" and at once the termination
  // signal. The lines already sent are executed first.
  ScratchDir dir;
  Engine engine({"-o", "-l", "t.log"}, dir.path());
  engine.send("xboard");
  engine.send("protover 2");
  engine.send("ping 1");
  std::string line;
  while (engine.readLine(line, 10) && line != "pong 1") {
  }
  ASSERT_EQ(line, "pong 1");
  engine.send("new");
  engine.send("force");
  engine.send("e2e4");
  engine.send("result 1-0 {a test}");
  engine.send("quit");
  engine.signal(SIGTERM);
  std::string rest;
  EXPECT_EQ(engine.finish(rest, 10), 0);
  const std::string log = dir.read("t.log");
  EXPECT_NE(log.find("[result 1-0 {a test}]\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[quit]\n"), std::string::npos) << log;
}

TEST(StrictClient, TerminationSignalWhileWaiting) {
  // With nothing more to read the signal ends the engine as the end of its
  // input would, with status 0.
  ScratchDir dir;
  Engine engine({"-o"}, dir.path());
  engine.send("xboard");
  engine.send("ping 3");
  std::string line;
  while (engine.readLine(line, 10) && line != "pong 3") {
  }
  ASSERT_EQ(line, "pong 3");
  engine.signal(SIGTERM);
  std::string rest;
  EXPECT_EQ(engine.finish(rest, 10), 0);
}
