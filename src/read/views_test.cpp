// The disk-name entry, the file list of a disk and the list of disk names,
// driven by keys from the main menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read/catalogue_builder.h"
#include "read/read_fixture.h"

using vxtest::CatalogueBuilder;
using vxtest::CatFile;
using vxtest::ReadFixture;

namespace {

const int kNormal = 0x07;
const int kHighlight = 0x0F;

// The screen line of one of numberedFiles(): name, category (blank),
// description, date and size in columns 1, 15, 27, 65 and 75.
std::string numberedLine(const std::string& stem, int i) {
  std::string digits = std::to_string(i);
  // The zeros fill stem and number up to eight characters: "FILE" and 19 leave 8 - 4 - 2 = 2
  // zeros, giving FILE0019.DAT. Stem and digits together must not exceed eight, because the
  // subtraction is unsigned and would wrap to a huge count.
  std::string name = stem + std::string(8 - stem.size() - digits.size(), '0') + digits + ".DAT";
  // The five spaces after the date are two separators and three of padding, since the size is
  // right-aligned in six columns. This fits only three-digit sizes, so i must stay below 900.
  return vxtest::field(name, 26) + vxtest::field("file " + digits, 38) + "03/05/85     " +
         std::to_string(100 + i);
}

// The disks are deliberately not added in name order, so a test can tell scrolling by index
// position from scrolling by name.
CatalogueBuilder threeDisks() {
  CatalogueBuilder cat;
  cat.addDisk("BRAVO", {{"B.COM       ", "", "", "01/02/85", 10}});
  cat.addDisk("ALPHA", {{"A.COM       ", "", "", "01/02/85", 20}});
  cat.addDisk("CHARLIE", {{"C.COM       ", "", "", "01/02/85", 30}});
  return cat;
}

TEST(DiskNameEntry, ScreenTextsAndFirstDiskProposed) {
  ReadFixture f;
  threeDisks().writeTo(f.dir);
  f.run(ReadFixture::kStart + " \"5\"");
  EXPECT_EQ(f.row(10, 30, 49), "Disk name:  BRAVO   ");
  // The bars in the prompt text are markers and take up no column. Starting at column 15, the "+"
  // therefore lands on column 36 and the "-" on column 41.
  EXPECT_EQ(f.row(12, 15, 66), "Enter name or press  + or - to scroll disk names.   ");
  EXPECT_EQ(f.attr(12, 35), kNormal);
  EXPECT_EQ(f.attr(12, 36), kHighlight);  // "+"
  EXPECT_EQ(f.attr(12, 41), kHighlight);  // "-"
  EXPECT_EQ(f.row(13, 29, 52), "(Press Esc to cancel.)  ");
  EXPECT_EQ(f.attr(13, 36), kHighlight);
}

TEST(DiskNameEntry, ScrollingAndFailedSearches) {
  struct Case {
    std::string keys;
    std::string field;  // row 10, columns 42-49
    bool no_match;
  };
  // With three disks the position wraps at both ends: four times "-" from 1 goes 3, 2, 1, 3 and
  // ends on CHARLIE. A failed search sets the position to 4, one past the end, from where "+"
  // wraps to BRAVO and "-" steps back to CHARLIE. NO MATCH stays on the screen while scrolling,
  // because the entry loop never clears row 15.
  const std::vector<Case> cases = {
      {"\"-\"", "CHARLIE ", false},
      {"\"-\" \"+\"", "BRAVO   ", false},
      {"\"+\"", "ALPHA   ", false},
      {"\"+\" \"+\" \"+\"", "BRAVO   ", false},
      {"\"-\" \"-\" \"-\" \"-\"", "CHARLIE ", false},
      {"\"XYZ\" Enter", "        ", true},
      // An empty answer after a failed search names no disk: asked again.
      {"\"XYZ\" Enter Enter", "        ", true},
      {"\"XYZ\" Enter \"+\"", "BRAVO   ", true},
      {"\"XYZ\" Enter \"-\"", "CHARLIE ", true},
      // "+" inside a name is an ordinary character.
      {"\"A+\" Enter", "        ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ReadFixture f;
    CatalogueBuilder cat = threeDisks();
    cat.writeTo(f.dir);
    f.run(ReadFixture::kStart + " \"5\" " + c.keys);
    EXPECT_EQ(f.row(10, 30, 49), "Disk name:  " + c.field);
    EXPECT_EQ(f.row(15, 36, 44), c.no_match ? "NO MATCH." : "         ");
    // Scrolling and searching must leave the record file byte for byte as it was written.
    EXPECT_EQ(f.file("VX7-FILE.DTA"), cat.dta());
  }
}

TEST(DiskNameEntry, EmptyCatalogueChangesNothing) {
  for (const char* option : {"3", "4", "5"}) {
    SCOPED_TRACE(option);
    ReadFixture f;
    CatalogueBuilder empty;
    empty.writeTo(f.dir);
    f.run(ReadFixture::kStart + " \"" + option + "\"");
    EXPECT_EQ(f.row(12, 30, 49), "No disks in catalog.");
    // The extra Enter answers the pause after the message; the entry then returns false and the
    // option ends at the menu.
    f.run(ReadFixture::kStart + " \"" + option + "\" Enter");
    EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
    EXPECT_EQ(f.file("VX7-FILE.DTA"), empty.dta());
    EXPECT_EQ(f.file("VX7-FILE.DT2"), "0\r\n0\r\n");
  }
  // A new catalogue: no file is made by looking.
  ReadFixture f;
  f.run(ReadFixture::kNewCatalogue + " \"5\" Enter \"4\" Enter \"3\" Enter");
  EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
  EXPECT_FALSE(vxtest::hostFileExists(f.dir + "/VX7-FILE.DTA"));
  EXPECT_FALSE(vxtest::hostFileExists(f.dir + "/VX7-FILE.DT2"));
}

// 45 entries (volume entry and 44 files) give pages of 19, 20 and 6 lines;
// a disk whose 19th entry is the last record of the file does not pause.
TEST(FileList, PagesOf19Then20) {
  const std::string kBigVolumeLine =
      "BIG           Vol. Name   the big one                                           ";
  ReadFixture f;
  CatalogueBuilder cat;
  cat.addDisk("BIG", vxtest::numberedFiles(44), "the big one");
  // The volume entry and 18 files make 19 entries, which would fill the first page. SMALL is added
  // last, so its 19th entry is also the last record, and the listing goes straight on to the
  // hardcopy question.
  cat.addDisk("SMALL", vxtest::numberedFiles(18, "S"));
  cat.writeTo(f.dir);

  const std::string start = ReadFixture::kStart + " \"5\" \"BIG\" Enter";
  struct Page {
    std::string keys;
    int first_entry, lines;
  };
  // The pauses fall after entries 19 and 39, so the pages begin at entries 1, 20 and 40, and 45 -
  // 39 leaves six lines for the last.
  for (const Page& page : std::vector<Page>{{"", 1, 19}, {" Enter", 20, 20}, {" Enter Enter", 40, 6}}) {
    SCOPED_TRACE(page.first_entry);
    f.run(start + page.keys);
    EXPECT_EQ(f.row(1, 30, 49), "Contents of BIG     ");
    EXPECT_EQ(f.attr(1, 30), kHighlight);
    EXPECT_EQ(f.row(2), std::string(80, ' '));
    for (int i = 0; i < page.lines; ++i) {
      const int entry = page.first_entry + i;  // entry 1 is the volume entry
      EXPECT_EQ(f.row(3 + i), entry == 1 ? kBigVolumeLine : numberedLine("FILE", entry - 1))
          << "line " << i;
    }
    // On the last page this is row 9, which held an entry on the page before, so a blank row shows
    // that the screen was cleared between pages.
    EXPECT_EQ(f.row(3 + page.lines), std::string(80, ' '));
    if (page.lines < 19) {
      EXPECT_EQ(f.row(25, 31, 53), "Print hardcopy? (Y/N)  ");
    } else {
      EXPECT_EQ(f.row(25, 29, 33), "press");
    }
  }

  // Checks the helper against a literal line, so that a mistake in its column widths cannot go
  // unnoticed.
  EXPECT_EQ(numberedLine("FILE", 19),
            "FILE0019.DAT              file 19                               03/05/85     119");
  f.run(ReadFixture::kStart + " \"5\" \"SMALL\" Enter");
  EXPECT_EQ(f.row(3),
            "SMALL         Vol. Name                                                         ");
  EXPECT_EQ(f.row(4),
            "S0000001.DAT              file 1                                03/05/85     101");
  EXPECT_EQ(f.row(21),
            "S0000018.DAT              file 18                               03/05/85     118");
  EXPECT_EQ(f.row(25, 31, 53), "Print hardcopy? (Y/N)  ");
}

// Whatever the index says about a disk's records, all of them are listed:
// ranges that are unknown, outside the file or that do not hold together
// are replaced by the whole file.
TEST(FileList, StoredRangeWidenedOrReplaced) {
  CatalogueBuilder cat;
  cat.addDisk("ONE", {{"A.TXT       "}, {"B.TXT       "}});
  cat.addDisk("TWO", {{"X.TXT       "}, {"Y.TXT       "}});
  // This record is separated from ONE's other records by those of TWO, so widening a range from
  // 1-3 cannot reach it.
  cat.append("ONE", {"C.TXT       ", "Letters", "added later"});
  cat.records.push_back(std::string(80, '/') + "\r\n");
  // ONE: records 1-3 and 7; TWO: 4-6; a deleted record at 8.
  struct Range {
    int first, last;
  };
  // {1, 7} is kept, and TWO's records inside it are skipped by name. {2, 2} widens to 1-3 and
  // stops at TWO. {4, 6} holds only TWO's records, but its neighbours 3 and 7 belong to ONE, so it
  // widens to 1-7 and its ends then match. {0, 0} becomes 1-8 and fails on the deleted record at
  // the end. The others lie outside the file or run backwards.
  for (Range range : std::vector<Range>{{1, 7}, {2, 2}, {9999, 0}, {0, 0}, {4, 6}, {50, 60}, {3, 1}}) {
    SCOPED_TRACE(std::to_string(range.first) + "-" + std::to_string(range.last));
    cat.disks[0].first = range.first;
    cat.disks[0].last = range.last;
    ReadFixture f;
    cat.writeTo(f.dir);
    // ONE is first in the index, so Enter alone chooses it.
    f.run(ReadFixture::kStart + " \"5\" Enter");
    const bool widened_only = range.first == 2;  // 1-3 hold together: 7 is not seen
    EXPECT_EQ(f.row(3),
              "ONE           Vol. Name                                                         ");
    EXPECT_EQ(f.row(4),
              "A.TXT                                                           03/05/85     100");
    EXPECT_EQ(f.row(5),
              "B.TXT                                                           03/05/85     100");
    EXPECT_EQ(f.row(6), widened_only
                            ? std::string(80, ' ')
                            : "C.TXT         Letters     added later                           03/05/85     100");
    // A blank row here shows that neither TWO's records nor the deleted one were listed.
    EXPECT_EQ(f.row(7), std::string(80, ' '));
    EXPECT_EQ(f.file("VX7-FILE.DTA"), cat.dta());
  }
}

TEST(DiskNames, TwoColumnsOf18InNameOrder) {
  ReadFixture f;
  CatalogueBuilder cat;
  // Adding the disks from 40 down to 1 makes the expected order depend on the sort. The leading
  // zero below is needed because the index is compared as text, where "D9" would come after "D10".
  for (int i = 40; i >= 1; --i) {
    std::string name = (i < 10 ? "D0" : "D") + std::to_string(i);
    cat.addDisk(name, {{"F.COM       "}});
  }
  cat.writeTo(f.dir);
  auto text = [](int i) {
    return (i < 10 ? "D0" : "D") + std::to_string(i) + "      Double-Sided 9-sect  12K free";
  };

  f.run(ReadFixture::kStart + " \"6\"");
  EXPECT_EQ(f.row(1, 28, 52), "Names of Disks in Catalog");
  auto ch = [&](int r, int c) {
    const vx::Screen& s = f.machine->screen();
    // Reads the character code straight from the screen cell, as the frame is drawn with codes
    // above 127.
    return s.cell(s.visiblePage(), r, c).ch;
  };
  EXPECT_EQ(ch(2, 27), 198);
  EXPECT_EQ(ch(2, 28), 205);
  EXPECT_EQ(ch(2, 39), 205);
  EXPECT_EQ(ch(2, 40), 203);
  EXPECT_EQ(ch(2, 52), 205);
  EXPECT_EQ(ch(2, 53), 181);
  EXPECT_EQ(ch(23, 40), 202);
  EXPECT_EQ(ch(23, 53), 181);
  for (int r = 3; r <= 22; ++r) EXPECT_EQ(ch(r, 40), 186) << r;
  EXPECT_EQ(f.attr(2, 27), kHighlight);
  EXPECT_EQ(f.attr(12, 40), kHighlight);
  EXPECT_EQ(f.attr(23, 53), kHighlight);
  EXPECT_EQ(f.attr(4, 1), kNormal);
  // Entries 1 to 18 fill rows 4 to 21 on the left, and 19 to 36 the same rows from column 42.
  for (int i = 1; i <= 18; ++i) {
    EXPECT_EQ(f.row(3 + i, 1, 38), text(i));
    EXPECT_EQ(f.row(3 + i, 42, 79), text(18 + i));
  }
  EXPECT_EQ(f.row(25, 29, 33), "press");

  f.run(ReadFixture::kStart + " \"6\" Enter");
  // A page holds 36 names, so entry 37 opens the second page on row 4 and entry 40 ends it on row
  // 7.
  for (int i = 37; i <= 40; ++i) EXPECT_EQ(f.row(i - 33, 1, 38), text(i));
  EXPECT_EQ(f.row(8, 1, 38), std::string(38, ' '));
  EXPECT_EQ(f.row(4, 42, 79), std::string(38, ' '));
  EXPECT_EQ(ch(2, 40), 203);

  // Esc at the first page ends the listing; the index on disk is unchanged.
  f.run(ReadFixture::kStart + " \"6\" Esc");
  EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
  // The listing sorts the index in memory before drawing, yet the stored file must keep the order
  // in which the disks were added.
  EXPECT_EQ(f.file("VX7-FILE.DT2"), cat.dt2());
}

}  // namespace
