/*
 * Pins down the bytes of the catalogue's two files and the small texts they are built from. The
 * record tests fix the 82-byte layout and the special records; the index tests send text through
 * parseDiskIndex, readDiskLine and formatDiskIndex, and look at what is kept when the input is
 * damaged. Most expected values are written out in full rather than computed, so a change in a
 * width or a blank fails here before it can spoil a user's catalogue.
 */
#include "common/catalogue.h"

#include <gtest/gtest.h>

#include "common/text_rules.h"

namespace vx {
namespace {

// The fields are 12, 8, 10, 36, 8 and 6 characters wide, 80 together, and CR LF makes 82. They
// start at offsets 0, 12, 20, 30, 66 and 74.
TEST(CatalogueRecord, BytesAreTheFieldsAtTheirWidthsWithCrLf) {
  CatalogueRecord r;
  r.file_name = "COMMAND .COM";
  r.disk_name = "SYSTEM";
  r.category = "DOS";
  r.description = "Command processor";
  r.date = "03/05/85";
  r.size = " 17792";
  const std::string expected =
      "COMMAND .COMSYSTEM  DOS       Command processor                   03/05/85 17792\r\n";
  ASSERT_EQ(expected.size(), 82u);
  EXPECT_EQ(r.bytes(), expected);

  CatalogueRecord back = CatalogueRecord::parse(expected);
  EXPECT_EQ(back.file_name, "COMMAND .COM");
  // Parsed fields keep their padding: "SYSTEM" comes back as eight characters. Code that compares
  // a parsed name with a typed one has to allow for the blanks.
  EXPECT_EQ(back.disk_name, "SYSTEM  ");
  EXPECT_EQ(back.category, "DOS       ");
  EXPECT_EQ(back.description, padRight("Command processor", 36));
  EXPECT_EQ(back.date, "03/05/85");
  EXPECT_EQ(back.size, " 17792");
  EXPECT_EQ(back.bytes(), expected);
}

TEST(CatalogueRecord, OverlongFieldsAreCutAndShortInputIsPadded) {
  CatalogueRecord r;
  // Eleven characters go into a field of eight. The cut matters for what follows: the category
  // must still start at offset 20, or each later field would be read from the wrong place.
  r.disk_name = "TOOLONGNAME";
  r.category = "Vol. Name ";
  std::string b = r.bytes();
  ASSERT_EQ(b.size(), 82u);
  EXPECT_EQ(b.substr(12, 8), "TOOLONGN");
  EXPECT_EQ(b.substr(20, 10), "Vol. Name ");

  CatalogueRecord part = CatalogueRecord::parse("ABC");
  EXPECT_EQ(part.file_name, "ABC         ");
  EXPECT_EQ(part.size, "      ");
  // Even empty input gives a whole record, blanks and CR LF, so a short read cannot lead to a
  // record of the wrong length.
  EXPECT_EQ(CatalogueRecord::parse("").bytes(), std::string(80, ' ') + "\r\n");
}

TEST(CatalogueRecord, DeletedMarks) {
  EXPECT_TRUE(CatalogueRecord::parse(deletedRecordBytes()).deletedForRead());
  CatalogueRecord z;
  // A record also counts as deleted when its disk name is eight small z's, whatever the other
  // fields hold. Seven and a blank are a name like any other.
  z.disk_name = "zzzzzzzz";
  EXPECT_TRUE(z.deletedForRead());
  z.disk_name = "zzzzzzz ";
  EXPECT_FALSE(z.deletedForRead());
}

TEST(SpecialRecords, ExactBytes) {
  EXPECT_EQ(deletedRecordBytes(), std::string(80, '/') + "\r\n");
  // The two end markers differ in the backslash before the 0x1A byte, which moves that byte from
  // the first place to the second. Both are filled up to 80 characters, so they take a full
  // record's room.
  EXPECT_EQ(addEndMarkerBytes(), std::string("\\\x1a") + std::string(78, ' ') + "\r\n");
  EXPECT_EQ(purgeEndMarkerBytes(), std::string("\x1a") + std::string(79, ' ') + "\r\n");
  for (const std::string& b : {deletedRecordBytes(), addEndMarkerBytes(), purgeEndMarkerBytes()})
    EXPECT_EQ(b.size(), 82u);
}

TEST(SizeField, LeadingBlankUpToFiveDigitsSixDigitsFillTheField) {
  struct Case {
    long long size;
    const char* field;
    bool fits;
  } cases[] = {{0, "     0", true},       {7, "     7", true},      {12345, " 12345", true},
               {99999, " 99999", true},    {100000, "100000", true}, {999999, "999999", true},
               {1000000, "999999", false}, {-1, "     0", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(sizeField(c.size), c.field) << c.size;
    EXPECT_EQ(sizeFits(c.size), c.fits) << c.size;
  }
}

// Three disks as VX7-READ writes them, one whose format was not found.
const std::string kIndexFile =
    "3\r\n"
    "57\r\n"
    "\"SYSTEM   Double-Sided 9-sect  12K free    1   20\"\r\n"
    "\"GAMES    Single-Sided 8-sect 160K free   21   50\"\r\n"
    "\"NOFORMAT                                 51   57\"\r\n";

// A disk line is a quote, 38 characters of text, two numbers of five characters and a quote, 50 in
// all. The first line of the file counts the disks, the second the records, and here the last disk
// ends at record 57, equal to that count.
TEST(DiskIndex, ReadsTheCountsAndLinesAndWritesThemBackByteForByte) {
  DiskIndex index;
  // Starts with some text in it, to show that a good parse empties it rather than leaving an older
  // complaint standing.
  std::string problem = "stale";
  ASSERT_TRUE(parseDiskIndex(kIndexFile, index, problem));
  EXPECT_EQ(problem, "");
  ASSERT_EQ(index.disks.size(), 3u);
  EXPECT_EQ(index.record_count, 57);
  EXPECT_EQ(index.disks[0].text, "SYSTEM   Double-Sided 9-sect  12K free");
  EXPECT_EQ(index.disks[0].name(), "SYSTEM  ");
  EXPECT_EQ(index.disks[0].first, 1);
  EXPECT_EQ(index.disks[0].last, 20);
  EXPECT_EQ(index.disks[1].first, 21);
  // A disk without a known format still has its text at the full 38 characters, since the blanks
  // hold the place of the format and the free space.
  EXPECT_EQ(index.disks[2].text, "NOFORMAT" + std::string(30, ' '));
  EXPECT_EQ(index.disks[2].last, 57);
  EXPECT_EQ(formatDiskIndex(index), kIndexFile);
  EXPECT_TRUE(indexNumbersFit(index));
}

TEST(DiskIndex, WritesNumbersRightAlignedInFiveAndPadsShortTexts) {
  DiskIndex index;
  index.record_count = 9999;
  // kUnknownFirst is printed as 9999, the largest number that still fits. "PURGED" is filled up to
  // 38 characters first, so that both numbers stand in their fixed columns.
  index.disks.push_back({"PURGED", kUnknownFirst, 0});
  index.disks.push_back({"", 9998, 9999});
  EXPECT_EQ(formatDiskIndex(index),
            "2\r\n9999\r\n"
            "\"PURGED                                 9999    0\"\r\n"
            "\"                                       9998 9999\"\r\n");
  DiskIndex empty;
  EXPECT_EQ(formatDiskIndex(empty), "0\r\n0\r\n");

  // 10000 would fill all five places and leave no blank before it, and indexNumbersFit refuses it.
  // The record count is then set back to 5, so that the second refusal can come only from the
  // disk's last record.
  index.record_count = 10000;
  EXPECT_FALSE(indexNumbersFit(index));
  index.record_count = 5;
  index.disks[1].last = 10000;
  EXPECT_FALSE(indexNumbersFit(index));
}

TEST(DiskIndex, AShortLineIsTheTextWholeAndKeepsTheNumbersItHad) {
  DiskIndex index;
  // The index passed in is not blank to begin with: its first entry has 5 and 9, and a line too
  // short for numbers leaves them there while the text is replaced. The second line has no earlier
  // entry and gets 0 and 0. A caller who wants no leftovers must pass a fresh index.
  index.disks.push_back({"OLD", 5, 9});
  std::string problem;
  ASSERT_TRUE(parseDiskIndex("2\r\n12\r\n\"SHORT   \"\r\n\"TINY\"\r\n", index, problem));
  ASSERT_EQ(index.disks.size(), 2u);
  EXPECT_EQ(index.disks[0].text, "SHORT   ");
  EXPECT_EQ(index.disks[0].first, 5);
  EXPECT_EQ(index.disks[0].last, 9);
  EXPECT_EQ(index.disks[1].text, "TINY");
  EXPECT_EQ(index.disks[1].first, 0);
  EXPECT_EQ(index.disks[1].last, 0);
}

TEST(DiskIndex, BadInputIsAnsweredAndWhatCanBeReadIsKept) {
  const std::string line1 = "\"SYSTEM   Double-Sided 9-sect  12K free    1   20\"";
  const std::string line2 = "\"GAMES    Single-Sided 8-sect 160K free   21   50\"";
  struct Case {
    const char* name;
    std::string bytes;
    bool sound;
    size_t disks;
    int records;
  } cases[] = {
      {"no final CR LF", "2\r\n50\r\n" + line1 + "\r\n" + line2, true, 2, 50},
      {"end-of-file mark", "1\r\n20\r\n" + line1 + "\r\n\x1a", true, 1, 20},
      {"extra lines ignored", "1\r\n20\r\n" + line1 + "\r\n" + line2 + "\r\n", true, 1, 20},
      {"fewer lines than the count", "3\r\n50\r\n" + line1 + "\r\n" + line2 + "\r\n", false, 2, 50},
      {"disk count not a number", "two\r\n50\r\n" + line1 + "\r\n" + line2 + "\r\n", false, 2, 50},
      {"record count not a number", "2\r\nX\r\n" + line1 + "\r\n" + line2 + "\r\n", false, 2, 50},
      {"negative count", "-1\r\n0\r\n", false, 0, 0},
      {"only the disk count", "0", false, 0, 0},
      {"empty file", "", false, 0, 0},
      {"binary bytes", std::string("\x00\xff\x80\x1b\r\n\x01\x02\r\n\x7f", 11), false, 1, 0},
      {"a count beyond the table", "500\r\n50\r\n" + line1 + "\r\n", false, 1, 50},
  };
  for (const Case& c : cases) {
    DiskIndex index;
    std::string problem;
    bool sound = parseDiskIndex(c.bytes, index, problem);
    EXPECT_EQ(sound, c.sound) << c.name;
    // The problem text and the result must agree: there is a text exactly when the answer is
    // false.
    EXPECT_EQ(problem.empty(), c.sound) << c.name << ": " << problem;
    EXPECT_EQ(index.disks.size(), c.disks) << c.name;
    EXPECT_EQ(index.record_count, c.records) << c.name;
    // Only a text of the full 38 characters comes from a line long enough to hold numbers, so the
    // first record is checked for those alone.
    if (!index.disks.empty() && index.disks[0].text.size() == 38) {
      EXPECT_EQ(index.disks[0].first, 1) << c.name;
    }
  }
}

TEST(DiskIndex, ADiskNameWithAQuoteReadsBackWithItsNumbers) {
  DiskIndex index;
  index.record_count = 4;
  // The quote inside the name is written as it is, neither doubled nor marked. Reading must
  // therefore take the line's last quote as the closing one; stopping at the inner quote would
  // lose the rest of the text and both numbers.
  index.disks.push_back({"MY\"DISK  Single-Sided 9-sect  90K free", 1, 4});
  const std::string file = formatDiskIndex(index);
  DiskIndex back;
  std::string problem;
  ASSERT_TRUE(parseDiskIndex(file, back, problem));
  ASSERT_EQ(back.disks.size(), 1u);
  EXPECT_EQ(back.disks[0].text, index.disks[0].text);
  EXPECT_EQ(back.disks[0].first, 1);
  EXPECT_EQ(back.disks[0].last, 4);
  EXPECT_EQ(formatDiskIndex(back), file);
}

TEST(DiskIndex, OneLineIsReadByTheSameRuleForEveryProgram) {
  // 7 and 8 stand in none of the lines below as numbers, so where they turn up in a result they
  // were carried over from this entry. In the damaged line the characters "   4712345" split after
  // the fifth: "   47" gives 47 and "12345" gives 12345.
  const DiskEntry before{"", 7, 8};
  struct Case {
    const char* line;
    std::string text;
    int first, last;
  } cases[] = {
      {"\"WORK     Double-Sided 9-sect 350K free    1   12\"",
       "WORK     Double-Sided 9-sect 350K free", 1, 12},
      // Quoted end to end: an inner quote belongs to the name.
      {"\"A\"B      Double-Sided 9-sect 350K free   13   20\"",
       "A\"B      Double-Sided 9-sect 350K free", 13, 20},
      // The numbers are characters 39-43 and 44-48 exactly, even when
      // no blank stands between them (a damaged line).
      {"\"WORK     Double-Sided 9-sect 350K free   4712345\"",
       "WORK     Double-Sided 9-sect 350K free", 47, 12345},
      {"  \"SHORT\"", "SHORT", 7, 8},
      // Not quoted: up to the first comma, trailing blanks dropped.
      {"PLAIN ,rest", "PLAIN", 7, 8},
      {"\"OPEN", "OPEN", 7, 8},
      {"", "", 7, 8},
  };
  for (const Case& c : cases) {
    DiskEntry e = readDiskLine(c.line, before);
    EXPECT_EQ(e.text, c.text) << c.line;
    EXPECT_EQ(e.first, c.first) << c.line;
    EXPECT_EQ(e.last, c.last) << c.line;
  }
  // Without an earlier entry the numbers start from 0.
  EXPECT_EQ(readDiskLine("\"X\"").first, 0);
}

TEST(DiskIndex, ProblemTextsSayWhatIsWrong) {
  DiskIndex index;
  std::string problem;
  parseDiskIndex("3\r\n7\r\n\"A\"\r\n", index, problem);
  EXPECT_EQ(problem, "The index lists 3 disks but holds 1 disk lines.");
  // The same string is used again, so this also shows that a new problem replaces the old one
  // instead of being added to it.
  parseDiskIndex("x\r\n7\r\n", index, problem);
  EXPECT_EQ(problem, "The number of disks is not a number.");
}

TEST(DiskFormats, TextsCapacitiesAndFreeSpace) {
  struct Case {
    int format;
    const char* text;
    // Formats 6 and 8 share the text and size of 2 and 4, while 0 and 9 give blanks and no
    // capacity. The text is 20 characters wide in each case, because an index line is built as 8
    // for the name, 20 for the format and 10 for the free space, 38 together.
    int k;
  } cases[] = {{1, " Single-Sided 9-sect", 180}, {2, " Double-Sided 9-sect", 360},
               {3, " Single-Sided 8-sect", 160}, {4, " Double-Sided 8-sect", 320},
               {6, " Double-Sided 9-sect", 360}, {8, " Double-Sided 8-sect", 320},
               {0, "                    ", 0},   {9, "                    ", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(formatText(c.format), c.text) << c.format;
    EXPECT_EQ(formatText(c.format).size(), 20u);
    EXPECT_EQ(formatCapacityK(c.format), c.k) << c.format;
  }
  // The result is ten characters wide: a short number is filled up on the left, and " 12345K
  // free", with twelve, loses its blank and its first digit.
  EXPECT_EQ(freeSpaceText(" 5"), "   5K free");
  EXPECT_EQ(freeSpaceText(" 360"), " 360K free");
  EXPECT_EQ(freeSpaceText(" 12345"), "2345K free");  // the last 10 characters
}

}  // namespace
}  // namespace vx
