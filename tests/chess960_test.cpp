// Chess960: reading and writing castling rights (X-FEN, Shredder-FEN), the
// castling moves generated and made in the edge cases, their text forms, the
// keys, the perft suite counted by an independent program, and the protocols.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/notation.h"
#include "board/perft.h"
#include "board_test_util.h"
#include "core/state.h"

using namespace tarrock;
using testutil::BoardTest;

namespace {

struct Chess960 : BoardTest {
  void TearDown() override {
    frontend.chess960 = 0;
    frontend.protocolMode = Console;
    BoardTest::TearDown();
  }
  void setup960(const char* fen) { ASSERT_TRUE(setupFromFen(*pos, fen, true)) << fen; }
  // The castling moves among the pseudo-legal moves, as UCI writes them.
  std::vector<std::string> castles() {
    Move moves[MaxMoves];
    const int n = generateAll(*pos, moves);
    std::vector<std::string> found;
    for (int i = 0; i < n; ++i)
      if (isCastle(moves[i])) found.push_back(testutil::coordinate(moves[i]));
    return found;
  }
  // The legal castling moves.
  std::vector<std::string> legalCastles() {
    Move moves[MaxMoves];
    const int n = filterLegal(*pos, moves, generateAll(*pos, moves));
    std::vector<std::string> found;
    for (int i = 0; i < n; ++i)
      if (isCastle(moves[i])) found.push_back(testutil::coordinate(moves[i]));
    return found;
  }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST_F(Chess960, ReadsRightsAndWritesThemBack) {
  struct Case {
    const char* fen;
    bool detect;       // KQkq off the standard squares make a Chess960 position
    int chess960;
    uint32_t rights;
    const char* xfen;      // rights as written with Chess960 in force, outside UCI
    const char* shredder;  // as written otherwise
  };
  const Case cases[] = {
      // Shredder-FEN of the standard start: a Chess960 position.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha -", false, 1, 15, "KQkq", "HAha"},
      // X-FEN letters name the outermost rook of the side.
      {"qnrknrbb/pppppppp/8/8/8/8/PPPPPPPP/QNRKNRBB w KQkq -", true, 1, 15, "KQkq", "FCfc"},
      // Without detection a king off e1 keeps standard reading: rights dropped.
      {"qnrknrbb/pppppppp/8/8/8/8/PPPPPPPP/QNRKNRBB w KQkq -", false, 0, 0, "-", "-"},
      // An inner rook needs its file letter in X-FEN too.
      {"4k3/8/8/8/8/8/8/4K1RR w G -", false, 1, 1, "G", "G"},
      {"4k3/8/8/8/8/8/8/4K1RR w K -", true, 0, 1, "K", "K"},
      // A letter naming no rook of the colour, or the king's own file, is dropped.
      {"4k3/8/8/8/8/8/8/R3K2R w AHe -", false, 1, 3, "KQ", "HA"},
      {"4k3/8/8/8/8/8/8/R3K2R w Bb -", false, 0, 0, "-", "-"},
      {"rk5r/8/8/8/8/8/8/RK5R b KQkq -", true, 1, 15, "KQkq", "HAha"},
      // No castling for a colour with two kings; without rights the
      // position is an ordinary one.
      {"4k3/8/8/8/8/8/K7/4K2R w H -", false, 0, 0, "-", "-"},
      // The standard reading of a standard position stays as it was.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", true, 0, 15, "KQkq", "KQkq"},
      {"2r1k2r/8/8/8/8/8/8/4K3 b q -", false, 0, 0, "-", "-"},
  };
  auto rightsField = [](const std::string& fen) {
    const size_t start = fen.find(' ', fen.find(' ') + 1) + 1;
    return fen.substr(start, fen.find(' ', start) - start);
  };
  for (const Case& c : cases) {
    newGame(*pos);
    ASSERT_TRUE(setupFromFen(*pos, c.fen, c.detect)) << c.fen;
    EXPECT_EQ(pos->chess960, c.chess960) << c.fen;
    EXPECT_EQ(pos->castleRights(), c.rights) << c.fen;
    const Position copy = *pos;
    // Each form reads back to the same position where it is written.
    for (int form = 0; form < 3; ++form) {
      frontend.chess960 = form == 0;
      frontend.protocolMode = form == 2 ? Uci : Console;
      const std::string fen = fenString(copy);
      EXPECT_EQ(rightsField(fen), form == 0 ? c.xfen : c.shredder) << c.fen << " form " << form;
      frontend.chess960 = form == 0 && c.chess960;
      ASSERT_TRUE(setupFromFen(*pos, fen.c_str())) << fen;
      EXPECT_EQ(pos->castleRights(), copy.castleRights()) << fen;
      EXPECT_EQ(pos->chess960, copy.chess960) << fen;
      EXPECT_EQ(pos->key(), copy.key()) << fen;
    }
    frontend.chess960 = 0;
    frontend.protocolMode = Console;
  }
}

TEST_F(Chess960, InForceEveryPositionIsOne) {
  frontend.chess960 = 1;
  newGame(*pos);
  EXPECT_EQ(pos->chess960, 1);
  EXPECT_EQ(castles(), std::vector<std::string>{});
  // The standard start castles as king takes rook, with the standard keys.
  setup("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  EXPECT_EQ(castles(), (std::vector<std::string>{"e1h1", "e1a1"}));
  const HashKey key = pos->key();
  frontend.chess960 = 0;
  setup("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  EXPECT_EQ(pos->key(), key);
  EXPECT_EQ(castles(), (std::vector<std::string>{"e1g1", "e1c1"}));
}

TEST_F(Chess960, CastlingEdgeCases) {
  struct Case {
    const char* fen;
    std::vector<std::string> legal;  // legal castling moves, king to rook
    const char* after;               // the first of them made, as FEN (placement)
  };
  const Case cases[] = {
      // The king stays on g1, only the rook moves.
      {"1r4kr/8/8/8/8/8/8/1R4KR w KQkq -", {"g1h1", "g1b1"}, "1r4kr/8/8/8/8/8/8/1R3RK1"},
      // The rook stays on d1 (long) or f1 (short); the king may not cross
      // d1 while the rook on d8 attacks it, though its own rook stands there.
      {"r3k3/8/8/8/8/8/8/3RK3 w D -", {"e1d1"}, "r3k3/8/8/8/8/8/8/2KR4"},
      {"3rk3/8/8/8/8/8/8/3RK3 w Dd -", {}, nullptr},
      {"r3k3/8/8/8/8/8/8/4KR2 w F -", {"e1f1"}, "r3k3/8/8/8/8/8/8/5RK1"},
      // King and rook swap places.
      {"2rk4/8/8/8/8/8/8/5KR1 w Gc -", {"f1g1"}, "2rk4/8/8/8/8/8/8/5RK1"},
      {"2rk4/8/8/8/8/8/8/4K3 b c -", {"d8c8"}, "2kr4/8/8/8/8/8/8/4K3"},
      // The rook goes beyond the king's destination.
      {"rk6/8/8/8/8/8/8/RK6 w Qq -", {"b1a1"}, "rk6/8/8/8/8/8/8/2KR4"},
      // The path from b1 to g1 crosses e1, attacked by the rook on e8.
      {"4r1k1/8/8/8/8/8/8/1K5R w K -", {}, nullptr},
      // The queen on a1 sees c1 once the rook has left b1.
      {"4k3/8/8/8/8/8/8/qR1K4 w Q -", {}, nullptr},
      // A man on a1 is off the path of the b1 rook; one on d1 is on it.
      {"1r2k3/8/8/8/8/8/8/NR2K3 w Bb -", {"e1b1"}, "1r2k3/8/8/8/8/8/8/N1KR4"},
      {"1r1nk3/8/8/8/8/8/8/1R1NK3 w Bb -", {}, nullptr},
      // The inner rook castles when the outer one is not in its way.
      {"4k3/8/8/8/8/8/8/4K1RR w G -", {"e1g1"}, "4k3/8/8/8/8/8/8/5RKR"},
      {"4k3/8/8/8/8/8/8/4KRR1 w F -", {}, nullptr},
      // No castling out of check.
      {"4k3/8/8/8/8/8/4r3/R3K2R w HA -", {}, nullptr},
  };
  for (const Case& c : cases) {
    newGame(*pos);
    ASSERT_TRUE(setupFromFen(*pos, c.fen, true)) << c.fen;
    ASSERT_EQ(pos->chess960, 1) << c.fen;
    EXPECT_EQ(legalCastles(), c.legal) << c.fen;
    if (c.legal.empty()) continue;
    Move moves[MaxMoves];
    const int n = generateAll(*pos, moves);
    Move castle = 0;
    for (int i = 0; i < n && !castle; ++i)
      if (isCastle(moves[i]) && testutil::coordinate(moves[i]) == c.legal[0]) castle = moves[i];
    ASSERT_TRUE(castle) << c.fen;
    EXPECT_TRUE(isMoveValid(*pos, castle)) << c.fen;
    const std::string before = fenString(*pos);
    makeMove(*pos, castle);
    const std::string after = fenString(*pos);
    EXPECT_EQ(after.substr(0, after.find(' ')), c.after) << c.fen;
    EXPECT_EQ(pos->key(), computeKey(*pos)) << c.fen;
    unmakeMove(*pos, castle);
    EXPECT_EQ(fenString(*pos), before) << c.fen;
    // Make, unmake, keys and every derived field checked three plies deep.
    PerftFault fault;
    perftChecked(*pos, 3, fault);
    EXPECT_EQ(fault.what, nullptr) << c.fen << ": " << fault.what << " after " << testutil::coordinate(fault.move);
  }
}

TEST_F(Chess960, StoredMovesOfTheOtherKindAreRefused) {
  // A standard castling word in a Chess960 position, a Chess960 one in a
  // standard position, and one whose rook no longer has its right.
  setup("r3k2r/8/8/8/8/8/8/R3K2R w HAha -");
  EXPECT_FALSE(isMoveValid(*pos, WhiteCastleShort));
  const Move king960 = buildMove(E1, H1, WhiteKing) | Castle960Flag;
  EXPECT_TRUE(isMoveValid(*pos, king960));
  setup("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  EXPECT_FALSE(isMoveValid(*pos, king960));
  EXPECT_TRUE(isMoveValid(*pos, WhiteCastleShort));
  setup("r3k2r/8/8/8/8/8/8/R3K2R w Aha -");
  EXPECT_FALSE(isMoveValid(*pos, king960));
}

TEST_F(Chess960, KeysKnowTheCastlingRook) {
  // The same placement with the right on the inner or the outer rook.
  setup("4k3/8/8/8/8/8/8/4K1RR w G -");
  const HashKey inner = pos->key();
  setup("4k3/8/8/8/8/8/8/4K1RR w H -");
  const HashKey outer = pos->key();
  setup("4k3/8/8/8/8/8/8/4K1RR w - -");
  const HashKey none = pos->key();
  EXPECT_NE(inner, outer);
  EXPECT_NE(inner, none);
  // A right on a corner rook keeps the standard key, as in standard chess.
  EXPECT_EQ(outer, none);
  // The inner rook's move takes its right and key term with it.
  setup("4k3/8/8/8/8/8/8/4K1RR w G -");
  makeMove(*pos, boardMove("g1", "g5"));
  EXPECT_EQ(pos->castleRights(), 0u);
  EXPECT_EQ(pos->key(), computeKey(*pos));
}

TEST_F(Chess960, MoveTexts) {
  setup960("1r4kr/8/8/8/8/8/8/1R4KR w KQkq -");
  const Move shortCastle = buildMove(G1, H1, WhiteKing) | Castle960Flag;
  const Move longCastle = buildMove(G1, B1, WhiteKing) | Castle960Flag;
  // Read: words, king takes rook, and the king's destination unless that
  // is a plain king step.
  EXPECT_EQ(parseMove(*pos, "O-O"), shortCastle);
  EXPECT_EQ(parseMove(*pos, "0-0-0"), longCastle);
  EXPECT_EQ(parseMove(*pos, "O-O-O+"), longCastle);
  EXPECT_EQ(parseMove(*pos, "g1h1"), shortCastle);
  EXPECT_EQ(parseMove(*pos, "g1b1"), longCastle);
  EXPECT_EQ(parseMove(*pos, "g1c1"), longCastle);
  EXPECT_EQ(parseMove(*pos, "g1f1"), buildMove(G1, F1, WhiteKing));
  // Written: SAN and console as words, UCI as king takes rook.
  EXPECT_STREQ(moveToSan(*pos, shortCastle), "O-O");
  EXPECT_STREQ(moveToSan(*pos, longCastle), "O-O-O");
  EXPECT_STREQ(moveToCoordinate(longCastle), "O-O-O");
  frontend.protocolMode = Uci;
  EXPECT_STREQ(moveToCoordinate(shortCastle), "g1h1");
  frontend.protocolMode = Console;
  // Gone rights give no move.
  setup960("1r4kr/8/8/8/8/8/8/1R4KR w Qkq -");
  EXPECT_EQ(parseMove(*pos, "O-O"), 0u);
  // Black's words.
  setup960("1r4kr/8/8/8/8/8/8/1R4KR b KQkq -");
  EXPECT_EQ(parseMove(*pos, "O-O"), buildMove(G8, H8, BlackKing) | Castle960Flag);
}

TEST(Chess960Perft, SuiteCountedByAnIndependentProgram) {
  testutil::initEngineTables();
  Position* pos = NewPosition();
  int lines = 0, checked = 0;
  for (const std::string& text : testutil::dataLines("chess960.epd")) {
    const size_t semicolon = text.find(';');
    if (semicolon == std::string::npos || text[0] == '#') continue;
    ++lines;
    newGame(*pos);
    const std::string fen = text.substr(0, semicolon);
    ASSERT_TRUE(setupFromFen(*pos, fen.c_str(), true)) << fen;
    size_t at = semicolon;
    while (at != std::string::npos) {
      int depth;
      unsigned long long nodes;
      if (std::sscanf(text.c_str() + at + 1, " D%d %llu", &depth, &nodes) == 2 && nodes <= 400000) {
        EXPECT_EQ(perft(*pos, depth), nodes) << fen << " depth " << depth;
        ++checked;
        if (nodes <= 20000) {
          PerftFault fault;
          EXPECT_EQ(perftChecked(*pos, depth, fault), nodes) << fen << " depth " << depth;
          EXPECT_EQ(fault.what, nullptr) << fen << " depth " << depth << ": " << fault.what;
        }
      }
      at = text.find(';', at + 1);
    }
  }
  EXPECT_GE(lines, 160);
  EXPECT_GT(checked, 600);
  FreePosition(pos);
}

TEST(Chess960Sessions, UciCastlesAsKingTakesRook) {
  // Castling mates at once; the king stays on g1 and only the rook moves.
  const std::string fen = "4rkr1/4p1p1/8/8/8/8/8/6KR w K - 0 1";
  testutil::RunResult r = testutil::runEngine(
      {}, "uci\nsetoption name UCI_Chess960 value true\nposition fen " + fen + "\ngo depth 3\nquit\n");
  EXPECT_TRUE(contains(r.out, "option name UCI_Chess960 type check default false\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "bestmove g1h1")) << r.out;
  // Played back: the rook stands on f1, and the game goes on from there.
  r = testutil::runEngine({}, "uci\nsetoption name UCI_Chess960 value true\nposition fen " + fen +
                                  " moves g1h1\ndisplay\nquit\n");
  EXPECT_TRUE(contains(r.out, "|   |   |   |   |   | R | K |   |")) << r.out;
  // Without the option a KQkq right needs its king on e1: no castling.
  r = testutil::runEngine({}, "uci\nposition fen " + fen + "\ngo depth 3\nquit\n");
  EXPECT_FALSE(contains(r.out, "bestmove g1h1")) << r.out;
  // Shredder-FEN names the rook, which is Chess960 without the option too.
  r = testutil::runEngine({}, "uci\nposition fen 4rkr1/4p1p1/8/8/8/8/8/6KR w H - 0 1\ngo depth 3\nquit\n");
  EXPECT_TRUE(contains(r.out, "bestmove g1h1")) << r.out;
}

TEST(Chess960Sessions, XboardFischerandomCastlesWithWords) {
  testutil::RunResult r = testutil::runEngine(
      {}, "xboard\nprotover 2\nnew\nvariant fischerandom\nsetboard 4rkr1/4p1p1/8/8/8/8/8/6KR w K -\nsd 3\ngo\n");
  EXPECT_TRUE(contains(r.out, "feature variants=\"normal,fischerandom\"\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "move O-O\n")) << r.out;
  // xboard's castling words are moves, for either side.
  r = testutil::runEngine({}, "xboard\nnew\nvariant fischerandom\nforce\n"
                              "setboard 1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR b KQkq -\nO-O-O\ng1h1\ndisplay\n");
  EXPECT_FALSE(contains(r.out, "Illegal move")) << r.out;
  EXPECT_TRUE(contains(r.out, "|   |   | *k| *r|   |   |   | *r|")) << r.out;
  EXPECT_TRUE(contains(r.out, "|   | R |   |   |   | R | K |   |")) << r.out;
  // "new" ends the variant: back in standard chess the words castle as before.
  r = testutil::runEngine({}, "xboard\nnew\nvariant fischerandom\nnew\nforce\n"
                              "setboard r3k2r/8/8/8/8/8/8/R3K2R w KQkq -\nO-O\ndisplay\n");
  EXPECT_TRUE(contains(r.out, "| R |   |   |   |   | R | K |   |")) << r.out;
  r = testutil::runEngine({}, "xboard\nvariant crazyhouse\n");
  EXPECT_TRUE(contains(r.out, "Error (unsupported variant): crazyhouse\n")) << r.out;
}
