// Syzygy tables: every listed position probes to its WDL and DTZ value (3- and
// 4-man files here, the 5-man ones when TARROCK_SYZYGY_FILES names them),
// damaged and truncated files are refused without a crash or a wrong value,
// and the folder list and probe limits behave.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/movegen.h"
#include "board/position.h"
#include "tablebase/syzygy.h"
#include "test_support.h"

using namespace tarrock;
namespace fs = std::filesystem;

namespace {

const std::string DataDir = std::string(TARROCK_TESTDATA) + "/syzygy";

struct Probe {
  std::string fen;
  int wdl, dtz;
  int men;
};

std::vector<Probe> readProbes(const std::string& path) {
  std::vector<Probe> list;
  std::ifstream in(path);
  EXPECT_TRUE(in) << "missing " << path;
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    Probe p;
    std::string wdl, dtz;
    if (!std::getline(fields, p.fen, ';') || !std::getline(fields, wdl, ';') || !std::getline(fields, dtz)) continue;
    p.wdl = std::stoi(wdl);
    p.dtz = std::stoi(dtz);
    p.men = 0;
    for (char c : p.fen.substr(0, p.fen.find(' '))) p.men += std::isalpha(static_cast<unsigned char>(c)) != 0;
    list.push_back(p);
  }
  return list;
}

class SyzygyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::initEngineTables();
    pos = NewPosition();
  }
  void TearDown() override {
    FreePosition(pos);
    SyzygyInit("");
  }
  // Probes every listed position of at most maxMen men (at least minMen);
  // returns the number checked.
  int checkAll(const std::vector<Probe>& list, int minMen, int maxMen) {
    int checked = 0;
    for (const Probe& p : list) {
      if (p.men < minMen || p.men > maxMen) continue;
      ++checked;
      EXPECT_TRUE(setupFromFen(*pos, p.fen.c_str())) << p.fen;
      SyzygyResult w = SyzygyProbeWdl(*pos), d = SyzygyProbeDtz(*pos);
      EXPECT_TRUE(w.ok && d.ok) << p.fen;
      EXPECT_EQ(w.value, p.wdl) << p.fen;
      EXPECT_EQ(d.value, p.dtz) << p.fen;
      if (::testing::Test::HasFailure()) break;
    }
    return checked;
  }
  Position* pos = nullptr;
};

TEST_F(SyzygyTest, EveryListedPositionOfThreeAndFourMenProbesRight) {
  ASSERT_EQ(SyzygyInit(DataDir + "/tables"), 4);
  EXPECT_GT(checkAll(readProbes(DataDir + "/probes.txt"), 3, 4), 2000);
}

TEST_F(SyzygyTest, PlyAccurateFilesProbeRight) {
  // The first folder's file of a kind wins: the ply-accurate DTZ files, with
  // the WDL files of the ordinary set.
  ASSERT_EQ(SyzygyInit(DataDir + "/ply:" + DataDir + "/tables"), 4);
  EXPECT_EQ(checkAll(readProbes(DataDir + "/probes-ply.txt"), 3, 4), 240);
}

TEST_F(SyzygyTest, FiveMenFilesProbeRightWhenGiven) {
  const char* dir = std::getenv("TARROCK_SYZYGY_FILES");
  if (!dir || !*dir) GTEST_SKIP() << "set TARROCK_SYZYGY_FILES to a folder with the 5-man files";
  ASSERT_EQ(SyzygyInit(dir), 5);
  EXPECT_GT(checkAll(readProbes(DataDir + "/probes.txt"), 5, 5), 500);
}

TEST_F(SyzygyTest, FolderListsAndLimits) {
  EXPECT_EQ(SyzygyInit(""), 0);
  EXPECT_EQ(SyzygyInit("<empty>"), 0);
  EXPECT_EQ(SyzygyInit("/nonexistent-folder"), 0);
  EXPECT_EQ(SyzygyInit("/nonexistent-folder::" + DataDir + "/tables"), 4);
  EXPECT_EQ(syzygy.fileCount, 70);
  ASSERT_TRUE(setupFromFen(*pos, "8/8/8/8/8/2k5/8/KQ6 w - - 0 1"));
  EXPECT_TRUE(SyzygyCandidate(*pos));
  const int saved = syzygy.probeLimit;
  syzygy.probeLimit = 2;
  EXPECT_FALSE(SyzygyCandidate(*pos));
  syzygy.probeLimit = saved;
  // Castling rights: never probed.
  ASSERT_TRUE(setupFromFen(*pos, "8/8/8/8/8/2k5/8/R3K3 w Q - 0 1"));
  EXPECT_FALSE(SyzygyCandidate(*pos));
  EXPECT_FALSE(SyzygyProbeWdl(*pos).ok);
  // Material without a file.
  ASSERT_TRUE(setupFromFen(*pos, "8/8/8/8/8/2k5/8/RRRK4 w - - 0 1"));
  EXPECT_FALSE(SyzygyProbeWdl(*pos).ok);
  // Bare kings are a draw without any file.
  ASSERT_TRUE(setupFromFen(*pos, "8/8/8/8/8/2k5/8/K7 w - - 0 1"));
  EXPECT_EQ(SyzygyProbeDtz(*pos).value, 0);
}

TEST_F(SyzygyTest, RootMoveDistancesAgreeWithThePositionsDistance) {
  // With ply-accurate files the best root move's distance is the position's
  // own: the shortest win, the longest loss, a draw when nothing better.
  ASSERT_EQ(SyzygyInit(DataDir + "/ply:" + DataDir + "/tables"), 4);
  int checked = 0;
  for (const Probe& p : readProbes(DataDir + "/probes-ply.txt")) {
    ASSERT_TRUE(setupFromFen(*pos, p.fen.c_str()));
    Move all[256];
    const int count = generateAll(*pos, all);
    const int legal = filterLegal(*pos, all, count);
    if (legal == 0) continue;
    int dtz[256];
    ASSERT_TRUE(SyzygyRootDtz(*pos, all, legal, dtz)) << p.fen;
    int bestWin = 1000, longestLoss = 0;
    bool draw = false;
    for (int i = 0; i < legal; ++i) {
      if (dtz[i] > 0) bestWin = std::min(bestWin, dtz[i]);
      else if (dtz[i] < 0) longestLoss = std::min(longestLoss, dtz[i]);
      else draw = true;
    }
    if (p.dtz > 0) EXPECT_EQ(bestWin, p.dtz) << p.fen;
    else if (p.dtz == 0) EXPECT_TRUE(draw && bestWin == 1000) << p.fen;
    else EXPECT_TRUE(bestWin == 1000 && !draw && longestLoss == p.dtz) << p.fen;
    ++checked;
  }
  EXPECT_GT(checked, 200);
}

// Damaged copies of real files: truncated ones must be refused (every answer
// then comes from captures alone and is right), and no damage may crash the
// reader or make it read outside the file.
class SyzygyDamageTest : public SyzygyTest {
 protected:
  // Links every table but `name`'s file into dir and writes the damaged bytes.
  void prepare(const std::string& dir, const std::string& name, const std::string& bytes) {
    for (const auto& e : fs::directory_iterator(DataDir + "/tables"))
      if (e.path().filename() != name)
        fs::create_symlink(fs::absolute(e.path()), dir + "/" + e.path().filename().string());
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  // Probes the listed positions of the material; counts wrong answers.
  int wrongAnswers(const std::vector<Probe>& list, bool dtzToo) {
    int wrong = 0;
    for (const Probe& p : list) {
      setupFromFen(*pos, p.fen.c_str());
      SyzygyResult w = SyzygyProbeWdl(*pos);
      if (w.ok && w.value != p.wdl) ++wrong;
      if (dtzToo) {
        SyzygyResult d = SyzygyProbeDtz(*pos);
        if (d.ok && d.value != p.dtz) ++wrong;
      }
    }
    return wrong;
  }
  std::vector<Probe> probesOf(const std::string& material) {
    std::vector<Probe> out;
    // The material of a FEN, stronger side first as in the file names.
    for (const Probe& p : readProbes(DataDir + "/probes.txt")) {
      std::string placement = p.fen.substr(0, p.fen.find(' '));
      std::string white = "K", black = "K";
      for (char piece : std::string("QRBNP")) {
        for (char c : placement) {
          if (c == piece) white += piece;
          if (c == char(std::tolower(piece))) black += piece;
        }
      }
      if (white + "v" + black == material || black + "v" + white == material) out.push_back(p);
    }
    return out;
  }
};

TEST_F(SyzygyDamageTest, TruncatedAndDamagedFilesAreRefusedCleanly) {
  const char* names[] = {"KQvKR.rtbw", "KQvKR.rtbz", "KPvKP.rtbw", "KRPvK.rtbz"};
  std::mt19937 random(20261211);
  int variants = 0;
  for (const char* name : names) {
    const std::string original = testutil::readFile(DataDir + "/tables/" + name);
    ASSERT_GT(original.size(), 1000u) << name;
    std::string material = std::string(name).substr(0, std::string(name).find('.'));
    const std::vector<Probe> list = probesOf(material);
    ASSERT_GE(list.size(), 60u) << material;
    const bool dtz = std::string(name).find(".rtbz") != std::string::npos;
    std::vector<std::pair<std::string, bool>> damaged;  // bytes, must be refused
    // Cut anywhere, including inside the header and just before the end.
    for (size_t cut : {size_t(0), size_t(3), size_t(5), size_t(20), size_t(64), original.size() / 3,
                       original.size() / 2, original.size() - 17, original.size() - 16, original.size() - 1})
      damaged.push_back({original.substr(0, cut), true});
    for (int i = 0; i < 20; ++i) damaged.push_back({original.substr(0, random() % original.size()), true});
    damaged.push_back({original + std::string(64, '\0'), true});
    // One header byte changed, each of the first 96 bytes in two ways.
    for (size_t at = 0; at < 96 && at < original.size(); ++at)
      for (int change : {1, 0x80}) {
        std::string bytes = original;
        bytes[at] = char(bytes[at] + change);
        damaged.push_back({bytes, false});
      }
    // Random bytes anywhere, a few at a time.
    for (int i = 0; i < 30; ++i) {
      std::string bytes = original;
      for (int k = 0; k < 4; ++k) bytes[random() % bytes.size()] = char(random());
      damaged.push_back({bytes, false});
    }
    for (const auto& [bytes, refused] : damaged) {
      testutil::ScratchDir dir;
      prepare(dir.path(), name, bytes);
      ASSERT_EQ(SyzygyInit(dir.path()), 4);
      const int wrong = wrongAnswers(list, dtz);
      if (refused) {
        EXPECT_EQ(wrong, 0) << name << " cut to " << bytes.size() << " bytes";
      }
      ++variants;
    }
  }
  EXPECT_GT(variants, 600);
}

}  // namespace

TEST(SyzygyBench, PrintsFenWdlDtzForEachLine) {
  testutil::ScratchDir dir;
  const std::string input =
      "8/8/8/4r3/8/2k5/8/KQ6 w - - 0 1;2;3\n"
      "\n"
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n"
      "not a position\n"
      "8/8/8/8/8/8/8/K6k b - -\n";
  testutil::RunResult r =
      testutil::runProgram(TARROCK_BENCH_BINARY, {"syzygy", DataDir + "/tables"}, input, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "8/8/8/4r3/8/2k5/8/KQ6 w - - 0 1;2;3\n"
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1;?;?\n"
            "not a position;?;?\n"
            "8/8/8/8/8/8/8/K6k b - -;0;0\n");
}
