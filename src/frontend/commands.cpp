#include "board/print.h"
#include "frontend/commands.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "book/learn.h"
#include "book/probe.h"
#include "core/config.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/output.h"
#include "core/state.h"
#include "eval/pawns.h"
#include "frontend/diagram.h"
#include "frontend/edit.h"
#include "frontend/engineturn.h"
#include "frontend/input.h"
#include "frontend/levels.h"
#include "frontend/replies.h"
#include "search/ponder.h"
#include "search/root.h"
#include "search/search.h"
#include "search/state.h"
#include "search/threads.h"
#include "search/timecontrol.h"
#include "search/tt.h"
#include "tablebase/syzygy.h"
#include "tablebase/probe.h"

namespace tarrock {

namespace {

constexpr int64_t MaxHashMegabytes = 65536;

bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Option names and check values of UCI are compared without regard to case.
bool sameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (lowerCase(*a) != lowerCase(*b)) return false;
  return *a == *b;
}

// The words from..to (inclusive) joined by single blanks.
std::string joinWords(char** words, int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) {
    if (i > from) text += ' ';
    text += words[i];
  }
  return text;
}

// The line from its word number n on (words counted from 0), as sent.
std::string restOfLine(const char* line, int n) {
  const char* p = line;
  for (int i = 0; i < n; ++i) {
    while (*p && isSeparator(*p)) ++p;
    while (*p && !isSeparator(*p)) ++p;
  }
  while (*p && isSeparator(*p)) ++p;
  return p;
}

// A time in seconds as xboard sends it ("12", "0.5", "1.25") in centiseconds;
// false when the text does not start with a number.
bool readSecondsAsCentiseconds(const char* text, int32_t& centiseconds) {
  char* end = nullptr;
  double seconds = std::strtod(text, &end);
  if (end == text || !(seconds == seconds)) return false;
  double cs = seconds * 100 + (seconds < 0 ? -0.5 : 0.5);
  if (cs > 2147483647.0) cs = 2147483647.0;
  if (cs < -2147483647.0) cs = -2147483647.0;
  centiseconds = int32_t(cs);
  return true;
}

struct CommandContext {
  Position& pos;
  char** words;
  int argCount;     // words after the command
  const char* line;  // the whole line as received
  const char* word(int i) const { return i <= argCount ? words[i] : ""; }
  bool is(int i, const char* text) const { return i <= argCount && std::strcmp(words[i], text) == 0; }
};

// The game record and the undo stacks hold a bounded number of plies; a move
// beyond them (with room left for a search) is refused.
bool roomForMove(const Position& pos) {
  return pos.game->count < MaxGamePlies - 1 && pos.keyTop < MaxGamePlies - MaxPly - 4;
}

void interruptHandler(int) { search.pollCountdown = 0; }

// A search that UCI "go" asked for and that has not started yet: UCI answers
// every "go" with one "bestmove", even when "stop" or "ponderhit" comes
// before the search could.
bool uciSearchDue() {
  return frontend.protocolMode == Uci && (frontend.engineToMove || (frontend.pondering && !frontend.noPonder));
}

// The move that is due is searched one ply deep and answered at once.
void answerDueMoveNow(Position& pos) {
  search.maxSearchDepth = OnePly;
  frontend.infiniteAnalysis = 0;
  frontend.pondering = 0;
  frontend.engineToMove = 1;
  ThinkStep(pos);
}

// After a command that sets up another position: an analysis goes on with the
// new position, a move the engine was about to choose is no longer due. (A
// UCI "go" is always answered, so UCI keeps its search.)
// An analysis (console or xboard) lasts until "exit": any other command lets
// it go on.
int analysisGoesOn() { return frontend.infiniteAnalysis && frontend.protocolMode != Uci ? 1 : 0; }

void positionChanged() {
  if (frontend.protocolMode == Uci) return;
  frontend.engineToMove = analysisGoesOn();
}

void clearForNewGame(bool clearHistory) {
  ClearHashTable();
  if (clearHistory) std::memset(search.history, 0, sizeof search.history);
  search.lastScore = 0;
  ponderState.ponderScore = 0;
  search.ponderMove = 0;
  frontend.ponderHit = 0;
}

// Castling as a word ("O-O", "O-O-O", with zeros too, a check sign allowed):
// a move, though not shaped like coordinates.
bool isCastlingWord(const char* w) {
  const std::string_view word(w);
  const std::string_view bare = word.substr(0, word.find_first_of("+#"));
  return bare == "O-O" || bare == "O-O-O" || bare == "0-0" || bare == "0-0-0";
}

void moveEntry(CommandContext& c) {
  Position& pos = c.pos;
  frontend.ponderHit = 0;
  Move m = parseMove(pos, c.words[0]);
  bool accepted = m && roomForMove(pos) && isLegalMove(pos, m) &&
                  pos.board[moveFrom(m)] && colourOf(pos.board[moveFrom(m)]) == pos.sideToMove;
  if (!accepted) {
    PrintBoard(pos);
    reportInvalidMove(pos, m);
    if (frontend.protocolMode == Xboard) SendIllegalMove(m, c.words[0]);
    frontend.engineToMove = 0;
    return;
  }
  playMove(pos, m);
  if (m == search.ponderMove) {
    PrintInfo("Predicted move!!\n");
    frontend.ponderHit = 1;
  }
  if (!frontend.forceMode) frontend.engineToMove = 1;
}

void cmdUndo(CommandContext& c) {
  takeBack(c.pos);
  if (frontend.infiniteAnalysis) frontend.engineToMove = 1;
  else positionChanged();
}

// xboard takes back a move of the user's with "remove": the user's move and
// the engine's reply.
void cmdRemove(CommandContext& c) {
  takeBack(c.pos);
  takeBack(c.pos);
  if (frontend.infiniteAnalysis) frontend.engineToMove = 1;
  else positionChanged();
}

// Tells the person or the interface something it should see: an "info
// string" in UCI, "telluser" in xboard, a plain line at the console.
void tellUser(const char* text) {
  if (frontend.protocolMode == Uci) {
    std::printf("info string %s\n", text);
    std::fflush(stdout);
    PrintInfo("%s\n", text);
  } else if (frontend.protocolMode == Xboard) {
    std::printf("telluser %s\n", text);
    std::fflush(stdout);
    PrintInfo("%s\n", text);
  } else {
    PrintOut("%s\n", text);
  }
}

// Sizes the hash tables to megabytes MB. A size the machine cannot give
// leaves the tables as they are and says so.
void setHashMegabytes(int64_t megabytes) {
  if (megabytes < 0) megabytes = 0;
  if (megabytes > int64_t(1) << 30) megabytes = int64_t(1) << 30;  // more than any machine has
  const int64_t bytes = megabytes * 1048576;
  if (!TableFits(size_t(bytes))) {
    char text[160];
    std::snprintf(text, sizeof text, "Hash of %lld MB cannot be allocated; the hash tables keep their size",
                  static_cast<long long>(megabytes));
    tellUser(text);
    return;
  }
  config.hash = clampTo32(bytes);
  ResizeHashMemory(bytes);
  AllocateHashTable(transTable.configuredEntries);
  AllocatePawnTable();
}

// A tablebase directory given by the interface. A failed initialisation
// switches the tablebases off, as at start-up; a later path may switch them
// on again, unless the command line forbade them.
void setNalimovPath(const std::string& path) {
  if (frontend.tablebasesForbidden) return;
  config.tbPath = path;
  frontend.tablebasesEnabled = 1;
  if (!InitializeTablebases()) PrintInfo("No endgame tables found\n");
}

// Registers the Syzygy files of a ':'-separated folder list ("<empty>" or
// nothing: none) and says how many were found.
void setSyzygyPath(const std::string& path) {
  config.syzygyPath = path == "<empty>" ? "" : path;
  SyzygyInit(config.syzygyPath);
  if (config.syzygyPath.empty()) return;
  if (frontend.protocolMode == Uci)
    std::printf("info string Syzygy tables: %d files, up to %d men\n", syzygy.fileCount, syzygy.maxMen);
  else
    PrintInfo("Syzygy tables: %d files, up to %d men\n", syzygy.fileCount, syzygy.maxMen);
  std::fflush(stdout);
}

// The kinds of endgame tables an interface can point the engine to, with
// xboard's name of each: the "egt" feature names them all, and "egtpath"
// hands a kind's directory to its setter.
struct TablebaseKind {
  const char* name;
  void (*setPath)(const std::string& path);
};
const TablebaseKind tablebaseKinds[] = {
    {"nalimov", setNalimovPath},
    {"syzygy", setSyzygyPath},
};

std::string tablebaseKindNames() {
  std::string names;
  for (const TablebaseKind& kind : tablebaseKinds) {
    if (!names.empty()) names += ',';
    names += kind.name;
  }
  return names;
}

void cmdXboard(CommandContext&) {
  std::signal(SIGINT, interruptHandler);
  frontend.protocolMode = Xboard;
  frontend.forceMode = 0;
  frontend.engineToMove = 0;
  frontend.printDiagram = 0;
  search.nodeLimit = search.defaultNodeLimit;
  if (frontend.tablebasesEnabled && !config.tbPath.empty()) InitializeTablebases();
}

// The "option=..." features of the engine options xboard is offered.
std::vector<std::string> xboardOptionFeatures();

// Every feature the engine asks xboard for, each once; "done=1" follows them.
// A new capability adds its line here.
std::vector<std::string> xboardFeatures() {
  std::vector<std::string> features = {
      "ping=1",
      "setboard=1",
      "analyze=1",
      std::string("myname=\"Tarrock ") + EngineVersion + "\"",
      "ics=1",
      "memory=1",
      "smp=1",
      "egt=\"" + tablebaseKindNames() + "\"",
      // The engine ends on "quit" and needs no signal; an interrupt from
      // xboard would only cut short what it is still doing.
      "sigint=0",
      "sigterm=0",
      "variants=\"normal,fischerandom\"",
  };
  for (const std::string& option : xboardOptionFeatures()) features.push_back(option);
  return features;
}

void cmdProtover(CommandContext& c) {
  frontend.xboardProtover = readNumber(c.word(1));
  for (const std::string& feature : xboardFeatures()) std::printf("feature %s\n", feature.c_str());
  std::printf("feature done=1\n");
  std::fflush(stdout);
}

// xboard "memory N": the hash tables get N megabytes.
void cmdMemory(CommandContext& c) {
  if (c.argCount == 1) setHashMegabytes(readNumber(c.word(1)));
}

// xboard "cores N": the number of search threads.
void cmdCores(CommandContext& c) {
  if (c.argCount != 1) return;
  int n = readNumber(c.word(1));
  frontend.cores = n < 1 ? 1 : n;
  config.threads = std::min(frontend.cores, MaxSearchThreads);
  SetSearchThreads(config.threads);
}

// xboard "egtpath KIND DIR": DIR is the rest of the line (it may hold blanks).
void cmdEgtpath(CommandContext& c) {
  if (c.argCount < 2) return;
  std::string path = restOfLine(c.line, 2);
  for (const TablebaseKind& kind : tablebaseKinds)
    if (sameIgnoringCase(kind.name, c.word(1))) {
      kind.setPath(path);
      return;
    }
  PrintInfo("Unknown tablebase kind %s\n", c.word(1));
}

void cmdNothing(CommandContext&) {}

// xboard: a ping that finds the engine due to move is answered after the
// move (the search runs first, as long as it would have).
void cmdPing(CommandContext& c) {
  if (frontend.protocolMode == Xboard && frontend.engineToMove && !frontend.infiniteAnalysis &&
      !frontend.forceMode) {
    const std::string number = c.word(1);
    ThinkStep(c.pos);
    std::printf("pong %s\n", number.c_str());
    std::fflush(stdout);
    return;
  }
  std::printf("pong %s\n", c.word(1));
  std::fflush(stdout);
}

void cmdFritz(CommandContext&) {
  frontend.fritzMode = 1;
  frontend.xboardPost = 1;
}

// "level MPS BASE INC": INC in seconds, fractions included ("0.1").
void cmdLevel(CommandContext& c) {
  if (c.argCount >= 1 && (isDigit(c.word(1)[0]) || c.word(1)[0] == '-'))
    timeControl.movesPerControl = readNumber(c.word(1));
  else
    return;
  int32_t inc = 0;
  if (c.argCount >= 3 && readSecondsAsCentiseconds(c.word(3), inc))
    timeControl.increment[White] = timeControl.increment[Black] = inc;
}

void cmdForce(CommandContext&) {
  frontend.forceMode = 1;
  frontend.engineToMove = analysisGoesOn();
}

void uciGo(CommandContext& c);

void cmdGo(CommandContext& c) {
  if (frontend.protocolMode == Uci) {
    uciGo(c);
    return;
  }
  frontend.forceMode = 0;
  frontend.engineToMove = 1;
}

void cmdReset(CommandContext& c) {
  ClearSearchTables(c.pos);
  clearForNewGame(true);
}

void cmdNew(CommandContext& c) {
  Position& pos = c.pos;
  frontend.chess960 = 0;  // a variant comes after "new"
  if (!frontend.fritzMode) clearForNewGame(true);
  pos.game->drawScore = frontend.levelDrawScore;
  std::memset(pos.killer1, 0, sizeof pos.killer1);
  std::memset(pos.killer2, 0, sizeof pos.killer2);
  newGame(pos);
  frontend.engineToMove = analysisGoesOn();
  frontend.forceMode = 0;
  frontend.timeLeft = 30000;
  frontend.noPonder = 1;
}

// xboard's variant for the next game: normal chess or Fischer random.
void cmdVariant(CommandContext& c) {
  if (c.is(1, "fischerandom") || c.is(1, "normal")) {
    frontend.chess960 = c.is(1, "fischerandom");
    newGame(c.pos);
  } else {
    std::printf("Error (unsupported variant): %s\n", c.word(1));
    std::fflush(stdout);
  }
}

void cmdName(CommandContext& c) { PrintInfo("Playing %s\n", c.word(1)); }

void cmdRating(CommandContext& c) {
  GameRecord& g = *c.pos.game;
  g.engineRating = readNumber(c.word(1));
  g.opponentRating = readNumber(c.word(2));
  if (int64_t(g.engineRating) > int64_t(g.opponentRating) + 150) g.drawScore = -30;
  PrintInfo("Rating %s %s %d\n", c.word(1), c.word(2), g.drawScore);
}

// A move still due is answered first, at once, as when "quit" stops a search.
void cmdQuit(CommandContext& c) {
  if (uciSearchDue() || (frontend.engineToMove && !frontend.infiniteAnalysis)) answerDueMoveNow(c.pos);
  CloseLog();
  std::fflush(stdout);
  std::exit(0);
}

void cmdWhite(CommandContext& c) {
  setSideToMove(c.pos, White);
  positionChanged();
}
void cmdBlack(CommandContext& c) {
  setSideToMove(c.pos, Black);
  positionChanged();
}

void cmdDisplay(CommandContext& c) {
  frontend.printDiagram++;
  DrawDiagram(stdout, c.pos);
  frontend.printDiagram--;
}

void cmdHard(CommandContext&) { frontend.ponderEnabled = 1; }
void cmdEasy(CommandContext&) { frontend.ponderEnabled = 0; }

void cmdBook(CommandContext& c) {
  if (c.argCount == 0) {
    Move m = frontend.bookEnabled ? BookProbe(c.pos) : 0;
    if (m) std::printf("Suggested move: %s\n", moveToSan(c.pos, m));
    else std::printf("No book move\n");
    return;
  }
  if (c.is(1, "on")) frontend.bookEnabled = 1;
  else if (c.is(1, "off")) frontend.bookEnabled = 0;
  std::printf("Book %s\n", frontend.bookEnabled ? "on" : "off");
}

void cmdPost(CommandContext&) { frontend.xboardPost = 1; }
void cmdNopost(CommandContext&) { frontend.xboardPost = 0; }

void cmdTime(CommandContext& c) {
  if (c.argCount == 1) frontend.timeLeft = readNumber(c.word(1));
}

void cmdOtim(CommandContext& c) {
  if (c.argCount == 1) frontend.opponentClock = readNumber(c.word(1));
}

void cmdDepth(CommandContext& c) {
  if (c.argCount != 1) return;
  int n = readNumber(c.word(1));
  search.maxSearchDepth = n == 0 ? 768 : DepthLimit(n);
}

void cmdSt(CommandContext& c) {
  if (c.argCount == 1) timeControl.fixedMoveTime = clampedProduct(readNumber(c.word(1)), 100);
}

void cmdEdit(CommandContext& c) {
  EditMode(c.pos);
  positionChanged();
}

void cmdSetboard(CommandContext& c) {
  const char* text = c.line;
  while (*text && isSeparator(*text)) ++text;
  text += std::strlen("setboard");
  setupFromFen(c.pos, text);
  positionChanged();
}

void cmdAnalyze(CommandContext&) {
  frontend.infiniteAnalysis = 1;
  frontend.timeLeft = 300000000;
  frontend.engineToMove = 1;
  frontend.xboardPost = 1;
  frontend.forceMode = 0;
}

void cmdBest(CommandContext& c) {
  if (c.argCount != 1) return;
  int lines = readNumber(c.word(1));
  if (lines < 1) lines = 1;
  if (!RefuseIllegalPosition(c.pos)) ThinkMultiPv(c.pos, lines);
}

void cmdPonder(CommandContext& c) {
  if (c.argCount != 1) return;
  if (c.is(1, "on")) {
    frontend.ponderEnabled = 1;
    return;
  }
  if (c.is(1, "off")) {
    frontend.ponderEnabled = 0;
    return;
  }
  Position& pos = c.pos;
  Move m = parseMove(pos, c.word(1));
  if (m && roomForMove(pos) && isLegalMove(pos, m)) {
    playMove(pos, m);
    if (!frontend.forceMode) frontend.engineToMove = 1;
    return;
  }
  PrintBoard(pos);
  PrintInfo("Cannot accept %s\n", c.word(1));
  if (frontend.protocolMode == Xboard) SendIllegalMove(m, c.word(1));
  else reportInvalidMove(pos, m);
  frontend.engineToMove = 0;
}

void cmdDraw(CommandContext& c) {
  if (c.pos.unchangedScoreCount >= 3) PrintOut("offer draw\n");
}

void cmdResult(CommandContext& c) {
  Position& pos = c.pos;
  pos.gameInProgress = 0;
  frontend.noPonder = 1;
  if (frontend.protocolMode != Uci && !frontend.infiniteAnalysis) frontend.engineToMove = 0;
  if (c.is(1, "1-0")) pos.game->result = 1;
  else if (c.is(1, "0-1")) pos.game->result = 2;
  else if (c.is(1, "1/2-1/2")) pos.game->result = 3;
  BookLearn(pos, search.rootSide);
}

void cmdExit(CommandContext&) {
  frontend.engineToMove = 0;
  frontend.infiniteAnalysis = 0;
}

// UCI words.

void setMultiPv(Position&, const std::string& value) { search.multiPv = readNumber(value.c_str()); }
void setHash(Position&, const std::string& value) {
  setHashMegabytes(std::strtoll(value.c_str(), nullptr, 10));
}
void setNalimovPathOption(Position&, const std::string& value) {
  if (!frontend.tablebasesEnabled) return;
  setNalimovPath(value);
}
void setNalimovCache(Position&, const std::string& value) {
  if (!frontend.tablebasesEnabled) return;
  if (frontend.tbMaxMen == 0) {
    frontend.tablebasesEnabled = 0;
    return;
  }
  config.egtbHashSize = clampedProduct(readNumber(value.c_str()), 1048576);
  PrintInfo("Initializing tablebase cache: %s\n", FormatMemorySize(config.egtbHashSize));
  SetUpTablebaseCache(config.egtbHashSize);
}
void clearHash(Position&, const std::string&) { ClearHashTable(); }
void setOwnBook(Position&, const std::string& value) {
  frontend.bookEnabled = sameIgnoringCase(value.c_str(), "false") ? 0 : 1;
}
void setPonder(Position&, const std::string& value) {
  frontend.ponderOption = sameIgnoringCase(value.c_str(), "false") ? 0 : 1;
}
void setMoveOverhead(Position&, const std::string& value) {
  config.moveOverhead = std::clamp(readNumber(value.c_str()), 0, MaxMoveOverhead);
}
void setPlayLevel(Position& pos, const std::string& value) { SetPlayLevel(pos, readNumber(value.c_str())); }
// Chess960 from the next position set up on ("position" sets one up each time).
void setChess960(Position&, const std::string& value) {
  frontend.chess960 = sameIgnoringCase(value.c_str(), "true") ? 1 : 0;
}
void setSyzygyPathOption(Position&, const std::string& value) { setSyzygyPath(value); }
void setSyzygyProbeDepth(Position&, const std::string& value) {
  syzygy.probeDepth = std::clamp(readNumber(value.c_str()), 1, 100);
}
void setSyzygy50MoveRule(Position&, const std::string& value) {
  syzygy.fiftyMoveRule = !sameIgnoringCase(value.c_str(), "false");
}
void setSyzygyProbeLimit(Position&, const std::string& value) {
  syzygy.probeLimit = std::clamp(readNumber(value.c_str()), 0, 7);
}
void setThreads(Position&, const std::string& value) {
  config.threads = std::clamp(readNumber(value.c_str()), 1, MaxSearchThreads);
  SetSearchThreads(config.threads);
}

enum OptionType { Check, Spin, Text, Button };

// The options of the engine, offered to UCI in this order (and, where
// marked, to xboard as "option" features). Each has its setter, which gets
// the value text as sent. A new option adds its line here.
struct EngineOption {
  const char* name;
  OptionType type;
  int32_t min, max;
  int32_t (*defaultNumber)();          // Spin and Check (1 true, 0 false)
  std::string (*defaultText)();        // Text
  void (*set)(Position& pos, const std::string& value);
  bool xboard;
};

const EngineOption engineOptions[] = {
    {"Hash", Spin, 1, MaxHashMegabytes, [] { return int32_t(32); }, nullptr, setHash, false},
    {"MultiPV", Spin, 1, 20, [] { return int32_t(1); }, nullptr, setMultiPv, false},
    {"NalimovPath", Text, 0, 0, nullptr, [] { return std::string("c:\\chess\\tb"); }, setNalimovPathOption, false},
    {"NalimovCache", Spin, 1, 128, [] { return int32_t(1); }, nullptr, setNalimovCache, false},
    {"Clear Hash", Button, 0, 0, nullptr, nullptr, clearHash, true},
    {"Own opening book", Check, 0, 0, [] { return int32_t(1); }, nullptr, setOwnBook, true},
    {"Ponder", Check, 0, 0, [] { return int32_t(1); }, nullptr, setPonder, false},
    {"Move Overhead", Spin, 0, MaxMoveOverhead, [] { return DefaultMoveOverhead; }, nullptr, setMoveOverhead, true},
    {"Play level", Spin, 1, 11, [] { return int32_t(11); }, nullptr, setPlayLevel, true},
    {"UCI_Chess960", Check, 0, 0, [] { return int32_t(0); }, nullptr, setChess960, false},
    {"SyzygyPath", Text, 0, 0, nullptr, [] { return std::string("<empty>"); }, setSyzygyPathOption, false},
    {"SyzygyProbeDepth", Spin, 1, 100, [] { return int32_t(1); }, nullptr, setSyzygyProbeDepth, false},
    {"Syzygy50MoveRule", Check, 0, 0, [] { return int32_t(1); }, nullptr, setSyzygy50MoveRule, false},
    {"SyzygyProbeLimit", Spin, 0, 7, [] { return int32_t(7); }, nullptr, setSyzygyProbeLimit, false},
    {"Threads", Spin, 1, MaxSearchThreads, [] { return int32_t(1); }, nullptr, setThreads, false},
};

const EngineOption* findOption(const std::string& name) {
  for (const EngineOption& option : engineOptions)
    if (sameIgnoringCase(option.name, name.c_str())) return &option;
  return nullptr;
}

std::vector<std::string> xboardOptionFeatures() {
  std::vector<std::string> features;
  char text[256];
  for (const EngineOption& option : engineOptions) {
    if (!option.xboard) continue;
    switch (option.type) {
      case Check:
        std::snprintf(text, sizeof text, "option=\"%s -check %d\"", option.name, option.defaultNumber());
        break;
      case Spin:
        std::snprintf(text, sizeof text, "option=\"%s -spin %d %d %d\"", option.name, option.defaultNumber(),
                      option.min, option.max);
        break;
      case Text:
        std::snprintf(text, sizeof text, "option=\"%s -string %s\"", option.name, option.defaultText().c_str());
        break;
      case Button: std::snprintf(text, sizeof text, "option=\"%s -button\"", option.name); break;
    }
    features.push_back(text);
  }
  return features;
}

// xboard "option NAME=VALUE" (a button: "option NAME"). xboard sends check
// values as 1 and 0.
void cmdOption(CommandContext& c) {
  std::string text = restOfLine(c.line, 1);
  size_t equals = text.find('=');
  std::string name = text.substr(0, equals), value = equals == std::string::npos ? "" : text.substr(equals + 1);
  const EngineOption* option = findOption(name);
  if (!option) {
    PrintInfo("Unknown option %s\n", name.c_str());
    return;
  }
  if (option->type == Check) value = readNumber(value.c_str()) ? "true" : "false";
  option->set(c.pos, value);
}

void cmdUci(CommandContext&) {
  frontend.protocolMode = Uci;
  frontend.ponderEnabled = 0;
  timeControl.movesPerControl = 0;
  std::printf("id name Tarrock %s\n", EngineVersion);
  std::printf("id author the Tarrock team\n");
  for (const EngineOption& option : engineOptions) {
    std::printf("option name %s type ", option.name);
    switch (option.type) {
      case Check: std::printf("check default %s\n", option.defaultNumber() ? "true" : "false"); break;
      case Spin:
        std::printf("spin min %d max %d default %d\n", option.min, option.max, option.defaultNumber());
        break;
      case Text: std::printf("string default %s\n", option.defaultText().c_str()); break;
      case Button: std::printf("button\n"); break;
    }
  }
  std::printf("uciok\n");
  std::fflush(stdout);
}

// "setoption name NAME value VALUE": the name is the words up to "value",
// the value the words after it, each joined by single blanks.
void cmdSetoption(CommandContext& c) {
  int valueWord = 2;
  while (valueWord <= c.argCount && !sameIgnoringCase(c.words[valueWord], "value")) ++valueWord;
  const EngineOption* option =
      c.is(1, "name") && valueWord > 2 ? findOption(joinWords(c.words, 2, valueWord - 1)) : nullptr;
  if (!option) {
    PrintInfo("Ignored:");
    for (int i = 0; i <= c.argCount; ++i) PrintInfo(" %s", c.words[i]);
    PrintInfo("\n");
    return;
  }
  option->set(c.pos, valueWord < c.argCount ? joinWords(c.words, valueWord + 1, c.argCount) : std::string());
}

void cmdIsready(CommandContext&) {
  std::printf("readyok\n");
  std::fflush(stdout);
}

// "stop" before the search started: the move is answered now.
void cmdStop(CommandContext& c) {
  if (uciSearchDue()) answerDueMoveNow(c.pos);
}

// "ponderhit" before the ponder search started: it starts as a normal search
// under the clock.
void cmdPonderhit(CommandContext&) {
  frontend.ponderHit = 1;
  if (uciSearchDue() && frontend.pondering) {
    frontend.pondering = 0;
    frontend.engineToMove = 1;
  }
}

struct UciState {
  int previousMoveCount = 0;
};
UciState uciState;

// "ucinewgame": the tables of a new game, as xboard "new" clears them; the
// game itself comes with the next "position".
void cmdUciNewGame(CommandContext& c) {
  clearForNewGame(true);
  ClearSearchTables(c.pos);
  ClearPawnTable();
  c.pos.game->drawScore = frontend.levelDrawScore;
}

void cmdPosition(CommandContext& c) {
  Position& pos = c.pos;
  int moves = 0;
  newGame(pos);
  int first = 0;
  while (first <= c.argCount && std::strcmp(c.words[first], "moves") != 0) ++first;
  if (c.is(1, "fen")) {
    // The board, side, castling and en-passant fields, then the halfmove
    // clock and move number when they are given.
    int last = first - 1 < 7 ? first - 1 : 7;
    setupFromFen(pos, joinWords(c.words, 2, last).c_str());
  }
  for (int i = first + 1; i <= c.argCount; ++i) {
    Move m = parseMove(pos, c.words[i]);
    if (!m || !isMoveValid(pos, m) || !isLegalMove(pos, m)) {
      // The interface gets to know, and the engine goes on from the
      // position before the move: a process that ended here would count
      // as a crash and lose the game.
      PrintInfo("Illegal move %s\n", c.words[i]);
      if (frontend.protocolMode == Uci) {
        std::printf("info string illegal move %s in position; the moves from it on are not played\n", c.words[i]);
        std::fflush(stdout);
      } else {
        PrintOut("Illegal move %s; the moves from it on are not played\n", c.words[i]);
      }
      break;
    }
    if (!roomForMove(pos)) {
      PrintInfo("Game too long, moves from %s on are not played\n", c.words[i]);
      break;
    }
    makeMove(pos, m);
    ++moves;
  }
  if (c.is(1, "startpos")) {
    if (moves != uciState.previousMoveCount + 2) {
      PrintInfo("UCI New game\n");
      pos.game->drawScore = frontend.levelDrawScore;
      search.lastScore = 0;
    }
    uciState.previousMoveCount = moves;
  }
}

// A count or a limit sent with "go": a number, held within 0..2^31 - 1.
int64_t goValue(const char* text) {
  long long n = std::strtoll(text, nullptr, 10);
  return n < 0 ? 0 : n > INT32_MAX ? INT32_MAX : n;
}

void uciGo(CommandContext& c) {
  Position& pos = c.pos;
  search.maxSearchDepth = 768;
  search.nodeLimit = search.defaultNodeLimit;
  timeControl.movesToGo = 0;
  timeControl.fixedMoveTime = 0;
  frontend.infiniteAnalysis = 0;
  frontend.engineToMove = 1;
  pos.searchMoves[0] = 0;
  bool clock = false;  // a clock value or a move time was given
  bool otherLimit = false;  // "nodes" or "mate"
  int32_t depthLimit = 0, mateLimit = 0;
  for (int i = 1; i <= c.argCount; ++i) {
    const char* w = c.words[i];
    bool hasValue = i + 1 <= c.argCount;
    auto value = [&]() { return readNumber(c.words[++i]); };
    if (!std::strcmp(w, "searchmoves")) {
      int n = 0;
      for (++i; i <= c.argCount && n < MaxRootMoves; ++i)
        if (Move m = parseMove(pos, c.words[i])) pos.searchMoves[n++] = m;
      pos.searchMoves[n] = 0;
      break;
    } else if (!std::strcmp(w, "ponder")) {
      frontend.pondering = 1;
      frontend.ponderHit = 0;
      // With the "Ponder" option off the engine waits for "ponderhit" or
      // "stop" without thinking, as xboard's "easy" has it.
      frontend.ponderEnabled = frontend.ponderOption;
      frontend.noPonder = 0;
      frontend.engineToMove = 0;
    } else if (!std::strcmp(w, "wtime") && hasValue) {
      int ms = value();
      if (pos.sideToMove == White) frontend.timeLeft = ms / 10, clock = true;
    } else if (!std::strcmp(w, "btime") && hasValue) {
      int ms = value();
      if (pos.sideToMove == Black) frontend.timeLeft = ms / 10, clock = true;
    } else if (!std::strcmp(w, "winc") && hasValue) {
      timeControl.increment[White] = value() / 10;
    } else if (!std::strcmp(w, "binc") && hasValue) {
      timeControl.increment[Black] = value() / 10;
    } else if (!std::strcmp(w, "movestogo") && hasValue) {
      timeControl.movesToGo = value();
    } else if (!std::strcmp(w, "depth") && hasValue) {
      depthLimit = DepthLimit(value());
    } else if (!std::strcmp(w, "nodes") && hasValue) {
      int64_t n = goValue(c.words[++i]);
      search.nodeLimit = n < 1 ? 1 : n;
      if (search.defaultNodeLimit && search.defaultNodeLimit < search.nodeLimit)
        search.nodeLimit = search.defaultNodeLimit;
      otherLimit = true;
    } else if (!std::strcmp(w, "mate") && hasValue) {
      // A mate in N moves is found by a search of 2N - 1 plies; the search
      // ends at a mate score, or after 2N plies without one.
      int64_t n = goValue(c.words[++i]);
      mateLimit = DepthLimit(int(n > 100 ? 200 : 2 * n));
      otherLimit = true;
    } else if (!std::strcmp(w, "movetime") && hasValue) {
      timeControl.fixedMoveTime = value() / 10;
      clock = true;
    } else if (!std::strcmp(w, "infinite")) {
      frontend.infiniteAnalysis = 1;
      frontend.timeLeft = 300000000;
      frontend.engineToMove = 1;
    } else {
      PrintInfo("FIXME undefined command\n");
    }
  }
  if (depthLimit) search.maxSearchDepth = depthLimit;
  if (mateLimit && (!depthLimit || mateLimit < depthLimit)) search.maxSearchDepth = mateLimit;
  // A node or mate limit without a clock is not bound by the time an
  // earlier game left on the clock.
  if (otherLimit && !clock && !frontend.infiniteAnalysis) {
    frontend.timeLeft = 300000000;
    timeControl.movesToGo = 0;
  }
}

struct Command {
  const char* word;
  void (*run)(CommandContext&);
};

const Command commandTable[] = {
    {"undo", cmdUndo},       {"remove", cmdRemove},     {"xboard", cmdXboard},     {"protover", cmdProtover},
    {"accepted", cmdNothing}, {"ping", cmdPing},        {"fritz", cmdFritz},
    {"level", cmdLevel},     {"force", cmdForce},       {"go", cmdGo},
    {"reset", cmdReset},     {"new", cmdNew},           {"variant", cmdVariant},   {"name", cmdName},
    {"rating", cmdRating},   {"ics", cmdNothing},       {"quit", cmdQuit},
    {"white", cmdWhite},     {"black", cmdBlack},       {"display", cmdDisplay},
    {"hard", cmdHard},       {"easy", cmdEasy},         {"book", cmdBook},
    {"post", cmdPost},       {"nopost", cmdNopost},     {"time", cmdTime},
    {"otim", cmdOtim},       {"sd", cmdDepth},          {"depth", cmdDepth},
    {"st", cmdSt},           {"edit", cmdEdit},         {"setboard", cmdSetboard},
    {"analyze", cmdAnalyze}, {"best", cmdBest},         {".", cmdNothing},
    {"?", cmdNothing},       {"computer", cmdNothing},  {"ponder", cmdPonder},
    {"draw", cmdDraw},       {"result", cmdResult},     {"exit", cmdExit},
    {"random", cmdNothing},  {"uci", cmdUci},           {"setoption", cmdSetoption},
    {"stop", cmdStop},    {"isready", cmdIsready},   {"ponderhit", cmdPonderhit},
    {"position", cmdPosition}, {"ucinewgame", cmdUciNewGame},
    {"memory", cmdMemory},   {"cores", cmdCores},       {"egtpath", cmdEgtpath},
    {"option", cmdOption},
};

}  // namespace

int32_t DepthLimit(int plies) { return plies < 1 ? OnePly : clampedProduct(plies, OnePly); }

int SplitWords(char* line, char** words, int maxWords) {
  int count = 0;
  char* p = line;
  while (*p && count < maxWords) {
    while (*p && isSeparator(*p)) ++p;
    if (!*p) break;
    words[count++] = p;
    while (*p && !isSeparator(*p)) ++p;
    if (*p) *p++ = '\0';
  }
  return count;
}

namespace {
char executingLine[LineBufferSize];

// At the console a person may type a move in standard notation ("Nf3",
// "exd5", "O-O", "e8=Q") or in the form the engine prints ("e2-e4",
// "a7-a8=q"). A word that reads as a legal move of the side to move is
// rewritten in place to a form the move entry reads.
bool consoleMove(Position& pos, char* word) {
  size_t length = std::strlen(word);
  if (length >= 5 && isLetter(word[0]) && isDigit(word[1]) && word[2] == '-' && isLetter(word[3]) &&
      isDigit(word[4]))
    std::memmove(word + 2, word + 3, length - 2);  // "e2-e4" to "e2e4", the end included
  Move m = parseMove(pos, word);
  return m && roomForMove(pos) && isLegalMove(pos, m) && pos.board[moveFrom(m)] &&
         colourOf(pos.board[moveFrom(m)]) == pos.sideToMove;
}
}  // namespace

const char* CurrentCommandLine() { return executingLine; }

void ExecuteCommand(Position& pos) {
  // Helpers still winding down a finished search stop before anything changes.
  WaitForHelpers();
  // The line is copied and no longer pending: a line read by a search that
  // the command runs becomes the next pending line.
  char* const line = executingLine;
  std::snprintf(line, sizeof executingLine, "%s", frontend.pendingCommand ? frontend.pendingCommand : "");
  frontend.pendingCommand = nullptr;
  PrintInfo("[%s]\n", line);

  static char buffer[LineBufferSize];
  static char* words[MaxCommandWords];
  std::snprintf(buffer, sizeof buffer, "%s", line);
  int count = SplitWords(buffer, words, MaxCommandWords);
  if (count == 0) return;

  CommandContext context{pos, words, count - 1, line};
  const char* w = words[0];
  if ((isLetter(w[0]) && isDigit(w[1]) && isLetter(w[2]) && isDigit(w[3])) || isCastlingWord(w)) {
    moveEntry(context);
    return;
  }
  for (const Command& command : commandTable) {
    if (std::strcmp(w, command.word) == 0) {
      command.run(context);
      return;
    }
  }
  if (frontend.protocolMode == Console && consoleMove(pos, words[0])) {
    moveEntry(context);
    return;
  }
  PrintInfo("Unknown command, %s\n", line);
}

}  // namespace tarrock
