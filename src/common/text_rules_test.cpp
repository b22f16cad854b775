/*
 * Checks the shared text and number rules against tables of inputs and expected results, largely
 * at the edges: empty texts, exact fits, halves, missing line ends and numbers at the limits. Each
 * test calls the functions directly and needs no machine or files. The tables are run by a loop,
 * and where it prints the input with a failure, that names the failing row.
 */
#include "common/text_rules.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// The last row splits its literal because a hex escape takes every hex digit that follows; joined,
// the 5 would become part of "\xff". The row shows that leading characters other than blanks stop
// the reading, so the 5 is not found.
TEST(NumericValue, ReadsTheNumberAtTheStartOnly) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},          {"K", 0},          {"   ", 0},         {"12", 12},
      {"  12K free", 12}, {" 360", 360},   {"-3", -3},        {"+7", 7},
      {"2.5", 2.5},     {".5", 0.5},       {"5.", 5},         {"1 2", 1},
      {"12abc", 12},    {"-", 0},          {"- 3", 0},        {"007", 7},
      {"  9999", 9999}, {"1,234", 1},      {"\x01\xff" "5", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(numericValue(c.text), c.value) << c.text;
}

TEST(NumberText, LeadingBlankOrMinus) {
  EXPECT_EQ(numberText(0), " 0");
  EXPECT_EQ(numberText(5), " 5");
  EXPECT_EQ(numberText(123456), " 123456");
  EXPECT_EQ(numberText(-3), "-3");
  // The one value whose magnitude does not fit in a long long, so it exercises the unsigned path.
  EXPECT_EQ(numberText(INT64_MIN), "-9223372036854775808");
}

// Negative inputs tell the two apart: -0.4 floors to -1 but rounds to 0, while -2.5 gives -3 both
// ways. 1e30 checks that huge values stop at the limit.
TEST(Rounding, WholePartFloorsAndNearestGoesAwayFromZeroAtHalves) {
  struct Case {
    double x;
    long long whole, nearest;
  } cases[] = {{2.5, 2, 3},  {-2.5, -3, -3}, {2.4999, 2, 2}, {-0.4, -1, 0},
               {7, 7, 7},    {0.5, 0, 1},    {1e30, INT64_MAX, INT64_MAX}};
  for (const Case& c : cases) {
    EXPECT_EQ(wholePart(c.x), c.whole) << c.x;
    EXPECT_EQ(roundNearest(c.x), c.nearest) << c.x;
  }
}

TEST(TextCuts, PadAlignAndBasicSlices) {
  EXPECT_EQ(padRight("AB", 5), "AB   ");
  EXPECT_EQ(padRight("ABCDEF", 3), "ABC");
  EXPECT_EQ(alignRight(" 12", 5), "   12");
  // numberText's leading blank is the character lost here, since the last six of seven are kept.
  EXPECT_EQ(alignRight(" 123456", 6), "123456");
  EXPECT_EQ(leftOf("ABCDEF", 2), "AB");
  EXPECT_EQ(leftOf("AB", 8), "AB");
  EXPECT_EQ(rightOf("ABCDEF", 2), "EF");
  EXPECT_EQ(rightOf("AB", 8), "AB");
  EXPECT_EQ(midOf("ABCDEF", 2, 3), "BCD");
  EXPECT_EQ(midOf("ABCDEF", 5), "EF");
  // Position 7 is one past a six-character text, the first start that gives nothing.
  EXPECT_EQ(midOf("ABCDEF", 7, 2), "");
  EXPECT_EQ(midOf("ABCDEF", 5, 10), "EF");
}

TEST(CompareCodes, UnsignedBytesFromTheLeft) {
  EXPECT_LT(compareCodes("A", "B"), 0);
  EXPECT_LT(compareCodes("Z", "a"), 0);           // capitals before small letters
  // Fails if bytes are compared as signed characters, where "\x81" would be negative and sort
  // before "z".
  EXPECT_LT(compareCodes("z", "\x81"), 0);        // PC characters above 127 sort last
  EXPECT_LT(compareCodes("AB", "ABC"), 0);        // a prefix is smaller
  // The first differing byte decides before length does.
  EXPECT_GT(compareCodes("B", "ABC"), 0);
  EXPECT_EQ(compareCodes("SAME", "SAME"), 0);
  EXPECT_LT(compareCodes(" ", "!"), 0);
}

TEST(NumberFormats, ThousandsAndTwoDigits) {
  EXPECT_EQ(withThousands(0), "0");
  EXPECT_EQ(withThousands(999), "999");
  EXPECT_EQ(withThousands(1000), "1,000");
  EXPECT_EQ(withThousands(1234567), "1,234,567");
  // The minus must not count as a digit, or the comma would be misplaced.
  EXPECT_EQ(withThousands(-1234), "-1,234");
  EXPECT_EQ(twoDigits(5), "05");
  EXPECT_EQ(twoDigits(12), "12");
  EXPECT_EQ(twoDigits(1985), "85");
  EXPECT_EQ(twoDigits(2000), "00");
}

TEST(TextLines, LineEndsEndOfFileAndAMissingLastLineEnd) {
  // Shared by the calls below, so each expectation on it must directly follow the call that sets
  // it.
  bool ended = false;
  EXPECT_EQ(textLines("a\r\nb\r\n", &ended), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(ended);
  EXPECT_EQ(textLines("a\r\nb", &ended), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(ended);
  // Mixes all three line ends. The final "\r\n" directly after another gives an empty line, which
  // must be kept.
  EXPECT_EQ(textLines("a\nb\rc\r\n\r\n"), (std::vector<std::string>{"a", "b", "c", ""}));
  EXPECT_EQ(textLines("a\r\n\x1a" "garbage\r\n"), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(textLines("").empty());
  // The explicit lengths keep the zero byte, at which a plain literal would end; 5 covers x, 0, y,
  // CR and LF. A zero byte is ordinary line content.
  EXPECT_EQ(textLines(std::string("x\0y\r\n", 5)), (std::vector<std::string>{std::string("x\0y", 3)}));
}

// Blanks inside quotes stay and those around a plain field go. A comma ends only the plain kind,
// and text after the closing quote is dropped.
TEST(InputField, QuotedAndPlainFields) {
  struct Case {
    const char* line;
    const char* field;
  } cases[] = {
      {"\"VX7-READ\"", "VX7-READ"},   {"  \" a, b \"", " a, b "}, {"\"\"", ""},
      {"\"open", "open"},            {"plain, rest", "plain"},   {"  plain   ", "plain"},
      {"", ""},                      {"\"a\"b\"", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(inputField(c.line), c.field) << c.line;
}

TEST(TextRules, MessagesWrappedAtBlanksOrShortenedToWhatFits) {
  using V = std::vector<std::string>;
  EXPECT_EQ(wrapAtBlanks("A:README.DOC: file not found", 80), V{"A:README.DOC: file not found"});
  EXPECT_EQ(wrapAtBlanks("A:README.DOC: file not found", 20), (V{"A:README.DOC: file", "not found"}));
  // "one two" is exactly 7 characters, so the blank that ends it lies just past the width.
  EXPECT_EQ(wrapAtBlanks("one two three", 7), (V{"one two", "three"}));
  EXPECT_EQ(wrapAtBlanks("/a/very/long/path/IMAGE.IMG", 10),
            (V{"/a/very/lo", "ng/path/IM", "AGE.IMG"}));  // a word longer than a line is cut
  EXPECT_EQ(wrapAtBlanks("", 10), V{});
  struct Case {
    const char* text;
    size_t room;
    const char* shown;
  } cases[] = {
      {"A:README.DOC: file not found", 28, "A:README.DOC: file not found"},
      {"A:README.DOC: file not found", 27, "file not found"},  // the name is known
      {"disks/GAMES.IMG: No such file or directory", 20, "No such file or..."},
      {"a reason with no name in it at all", 16, "a reason with..."},
  };
  // The first text has 28 characters: it fits whole in 28, and in 27 it loses its name. The last
  // row is wrapped at 16 - 3 = 13, exactly "a reason with", so the dots fill the room completely.
  for (const Case& c : cases) EXPECT_EQ(shortenAtBlank(c.text, c.room), c.shown) << c.text;
}

// One why is reused throughout, so the final empty answer also shows that the reason left by "Q"
// is cleared.
TEST(TextRules, ADriveAnswerNamesADriveTheMachineHas) {
  std::string why;
  EXPECT_EQ(driveNamedBy("b", true, why), "B:");
  EXPECT_EQ(why, "");
  EXPECT_EQ(driveNamedBy("5", true, why), std::nullopt);
  EXPECT_EQ(why, "\"5\" is not a drive letter: answer with a letter from A to Z.");
  EXPECT_EQ(driveNamedBy("Q", false, why), std::nullopt);
  EXPECT_EQ(why, "There is no drive Q: (volarix.cfg gives that letter nothing).");
  EXPECT_EQ(driveNamedBy("", true, why), std::nullopt);
  EXPECT_EQ(why, "");
}

}  // namespace
}  // namespace vx
