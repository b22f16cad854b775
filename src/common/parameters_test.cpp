/*
 * Checks the built-in parameters and the reading and writing of the parameter file. A sample file
 * of 48 lines serves as the sound case; other tests cut it short, append to it or spoil one line,
 * then compare the line count, the problem text and the items loaded. Each parse starts from the
 * built-in values, so an item that was not read can be told from one that was read as empty.
 */
#include "common/parameters.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Parameters, BuiltInValues) {
  Parameters p = Parameters::builtIn();
  const char* expected[16] = {"VX7-READ", "VX7-CAT", "VX7-SORT", "VX7-FIND", "VX7-FILE", "VX7",
                              "DIR-LIST", "",        "",         "",         "",         "",
                              "",         "",        "",         ""};
  for (int n = 1; n <= 16; ++n) EXPECT_EQ(p.item(n), expected[n - 1]) << "item " << n;
  for (int c = 1; c <= kCategoryCount; ++c) EXPECT_EQ(p.category(c), "") << "category " << c;
  // Comparing addresses shows that categories are not copies but the same strings as items 17 to
  // 48; category 32 is items[47] either way.
  EXPECT_EQ(&p.category(1), &p.item(17));
  EXPECT_EQ(&p.category(32), &p.item(48));
}

// A parameter file as VX7-READ saves it: printer codes with quotes and
// commas of their own, drives, colours, and a category list with gaps.
std::string sampleFile() {
  const char* lines[16] = {"VX7-READ", "VX7-CAT",  "VX7-SORT", "VX7-FIND",
                           "MYDISKS",  "VX7",      "CHR$(15)", "CHR$(27)\"M\"",
                           "CHR$(27),\"P\"", "\"", "",        "B:",
                           "A:",       "14",       "1",        "15"};
  std::string out;
  for (const char* l : lines) out += std::string("\"") + l + "\"\r\n";
  for (int c = 1; c <= kCategoryCount; ++c) {
    // The second name has a comma and outer blanks, which survive only if the quotes are honoured
    // when reading.
    std::string name = c == 1 ? "Games" : c == 2 ? " Text, old " : c == 5 ? "Utility" : "";
    out += "\"" + name + "\"\r\n";
  }
  return out;
}

TEST(ParameterFile, RoundTripsByteForByteWithBothReadingRules) {
  Parameters p = Parameters::builtIn();
  ParameterLoad load = parseParameterFile(sampleFile(), p);
  EXPECT_EQ(load.lines, 48);
  EXPECT_EQ(load.problem, "");
  EXPECT_EQ(p.item(kDataName), "MYDISKS");
  EXPECT_EQ(p.item(kCode15cpi), "CHR$(15)");
  EXPECT_EQ(p.item(kCode12cpi), "CHR$(27)\"M\"");    // inner quotes kept
  EXPECT_EQ(p.item(kCode10cpi), "CHR$(27),\"P\"");   // and commas
  // The file line is three quotes in a row; cutting one at each end leaves a single quote as the
  // code.
  EXPECT_EQ(p.item(kCode8lpi), "\"");
  EXPECT_EQ(p.item(kCode6lpi), "");
  EXPECT_EQ(p.item(kProgramDrive), "B:");
  EXPECT_EQ(p.item(kHighlightNumber), "15");
  EXPECT_EQ(p.category(1), "Games");
  EXPECT_EQ(p.category(2), " Text, old ");
  EXPECT_EQ(p.category(3), "");
  EXPECT_EQ(p.category(32), "");
  // Saving what was loaded must give the same bytes, so no item may be trimmed, escaped or
  // reordered on the way.
  EXPECT_EQ(formatParameterFile(p), sampleFile());
}

TEST(ParameterFile, SavesFortyEightQuotedLines) {
  std::string expected =
      "\"VX7-READ\"\r\n\"VX7-CAT\"\r\n\"VX7-SORT\"\r\n\"VX7-FIND\"\r\n"
      "\"VX7-FILE\"\r\n\"VX7\"\r\n\"DIR-LIST\"\r\n";
  // Items without a built-in value are still written, as an empty pair of quotes, because an item
  // is known only by its line number.
  for (int n = 8; n <= 48; ++n) expected += "\"\"\r\n";
  EXPECT_EQ(formatParameterFile(Parameters::builtIn()), expected);
}

TEST(ParameterFile, AShortFileLoadsWhatItHasAndKeepsBuiltInsForTheRest) {
  std::string sample = sampleFile();
  size_t cut = 0;
  for (int i = 0; i < 10; ++i) cut = sample.find("\r\n", cut) + 2;
  Parameters p = Parameters::builtIn();
  ParameterLoad load = parseParameterFile(sample.substr(0, cut), p);
  EXPECT_EQ(load.lines, 10);
  EXPECT_EQ(load.problem,
            "The parameter file has 10 of its 48 lines; the other items keep their values.");
  EXPECT_EQ(p.item(kDataName), "MYDISKS");
  EXPECT_EQ(p.item(kCode8lpi), "\"");
  EXPECT_EQ(p.item(kCode6lpi), "");
  EXPECT_EQ(p.item(kProgramDrive), "");
  EXPECT_EQ(p.category(1), "");
}

// The binary case passes its length of 8 because it begins with a zero byte, which would otherwise
// end the string at once; its one CR LF makes two lines. The last case has six quoted letters,
// then a lone quote, an empty line and an x in the places of printer codes.
TEST(ParameterFile, OddFilesNeverCrashAndAreAnswered) {
  std::string sample = sampleFile();
  struct Case {
    const char* name;
    std::string bytes;
    int lines;
    bool sound;
  } cases[] = {
      {"last line without CR LF", sample.substr(0, sample.size() - 2), 48, true},
      {"end-of-file mark after the lines", sample + "\x1a junk", 48, true},
      {"empty file", "", 0, false},
      {"binary bytes", std::string("\x00\x01\xff\"\r\n\x1b\x80", 8), 2, false},
      {"printer codes too short to have quotes", "\"A\"\r\n\"B\"\r\n\"C\"\r\n\"D\"\r\n\"E\"\r\n\"F\"\r\n\"\r\n\r\nx\r\n", 9, false},
  };
  for (const Case& c : cases) {
    Parameters p = Parameters::builtIn();
    ParameterLoad load = parseParameterFile(c.bytes, p);
    EXPECT_EQ(load.lines, c.lines) << c.name;
    EXPECT_EQ(load.problem.empty(), c.sound) << c.name << ": " << load.problem;
  }
  Parameters p = Parameters::builtIn();
  // Index 4 is the case with the short printer codes, so it must keep its place in the table. Item
  // 7 starts as DIR-LIST and ends empty: a line too short to cut clears the item and does not
  // leave the old value.
  parseParameterFile(cases[4].bytes, p);
  EXPECT_EQ(p.item(kOneDiskName), "F");
  EXPECT_EQ(p.item(kCode15cpi), "");
  EXPECT_EQ(p.item(kCode12cpi), "");
  EXPECT_EQ(p.item(kCode10cpi), "");
}

TEST(ParameterFile, AnUnquotedPrinterCodeLineIsReported) {
  std::string sample = sampleFile();
  size_t at = sample.find("\"CHR$(15)\"");
  // The ten characters are the eight of the code and its two quotes; the line stays in place, so
  // all 48 are still counted.
  sample.replace(at, 10, "CHR$(15)");
  Parameters p = Parameters::builtIn();
  ParameterLoad load = parseParameterFile(sample, p);
  EXPECT_EQ(load.lines, 48);
  EXPECT_EQ(load.problem, "Printer code line 7 of the parameter file is not in quotes.");
  EXPECT_EQ(p.item(kCode15cpi), "HR$(15");  // the rule still cuts one character each end
}

}  // namespace
}  // namespace vx
