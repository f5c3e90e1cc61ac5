/*
 * Tests the configuration reader: ParseSize for size strings, and LoadConfiguration filling the
 * shared global config from a file. Because config is global, each test calls ResetConfiguration
 * before loading and again at the end, so no values leak into other tests. SetSymbol is called
 * before loading to show that symbols given on the command line win over the file.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/config.h"
#include "test_support.h"

using namespace tarrock;
using namespace tarrock::testutil;

TEST(ConfigFile, ParseSizeSuffixes) {
  struct Case { const char* text; int32_t value; };
  // Suffixes scale by powers of 1024: "64M" is 64 × 1048576 = 67108864. Leading digits are read up
  // to the first other character, so "12x" gives 12. Text with no digits gives 0, and values past
  // int32 range, such as "4G", clamp to INT32_MAX.
  for (Case c : {Case{"512", 512}, Case{"64M", 67108864}, Case{"64m", 67108864}, Case{"3K", 3072},
                 Case{"1G", 1073741824}, Case{"", 0}, Case{"M", 0}, Case{"abc", 0},
                 Case{"12x", 12}, Case{"4G", INT32_MAX}, Case{"99999999999999999999", INT32_MAX}})
    EXPECT_EQ(ParseSize(c.text), c.value) << c.text;
}

TEST(ConfigFile, LoadsEachKindAndSkipsCommandLineSymbols) {
  ScratchDir dir;
  dir.write("t.cfg",
            "# HASH 1M\n"
            "RESIGN   900\n"
            "HASH 64M\n"
            "BOOK \"my book.bok\" trailing words\n"
            "TB_PATH \"/tb\"\n"
            "EGTB_HASH_SIZE 2M\n"
            "THREADS 4\n"
            "LOGFNAME \"ignored.log\"\n"
            "SYZYGY_PATH \"/syzygy/5:/syzygy/6\"\n");
  ResetConfiguration();
  // Set before loading, so the file's "ignored.log" must not replace it.
  SetSymbol("LOGFNAME", "cmd.log");
  LoadConfiguration(dir.file("t.cfg").c_str());
  EXPECT_EQ(config.resign, 900);
  EXPECT_EQ(config.hash, 67108864);
  EXPECT_EQ(config.book, "my book.bok");
  EXPECT_EQ(config.tbPath, "/tb");
  EXPECT_EQ(config.egtbHashSize, 2097152);
  EXPECT_EQ(config.threads, 4);
  EXPECT_EQ(config.logFileName, "cmd.log");
  EXPECT_EQ(config.syzygyPath, "/syzygy/5:/syzygy/6");
  ResetConfiguration();
}

TEST(ConfigFile, MalformedFilesLeaveSaneValues) {
  struct Case {
    const char* text;
    int32_t resign;
    std::string book;
  };
  // 700 and "tarrock.bok" are the values ResetConfiguration leaves when a line sets nothing.
  const Case cases[] = {
      // A non-number after an integer symbol stays unread and becomes the next symbol.
      {"RESIGN abc\n", 700, "tarrock.bok"},
      {"RESIGN -\nBOOK \"b\"\n", 700, "b"},
      {"RESIGN\n", 700, "tarrock.bok"},
      {"RESIGN -250\n", -250, "tarrock.bok"},
      {"RESIGN 99999999999999\n", INT32_MAX, "tarrock.bok"},
      // A string without quotes takes the trimmed line; a lone quote runs to the line end.
      {"BOOK plain.bok  \n", 700, "plain.bok"},
      {"BOOK \"open\nRESIGN 5\n", 5, "open\n"},
      {"BOOK", 700, ""},
      {"HASH", 700, "tarrock.bok"},
      {"\x01\x02\xff garbage\n#\n", 700, "tarrock.bok"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("bad.cfg", c.text);
    ResetConfiguration();
    LoadConfiguration(dir.file("bad.cfg").c_str());
    EXPECT_EQ(config.resign, c.resign) << c.text;
    EXPECT_EQ(config.book, c.book) << c.text;
  }
  ResetConfiguration();
}

TEST(ConfigFile, VeryLongTokensAreReadInBoundedPieces) {
  ScratchDir dir;
  // The 100000-character token comes first, so the BOOK line after it must still be parsed, and
  // its 5000-character string kept whole.
  dir.write("long.cfg", std::string(100000, 'A') + "\nBOOK \"" + std::string(5000, 'b') + "\"\n");
  ResetConfiguration();
  LoadConfiguration(dir.file("long.cfg").c_str());
  EXPECT_EQ(config.book, std::string(5000, 'b'));
  ResetConfiguration();
}
