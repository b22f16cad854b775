// A record file cut short: add, delete and purge say how many records are
// whole and offer to mend the catalogue; mended, it keeps the whole records
// and an index that counts them, in one change, and says what was lost.
#include <gtest/gtest.h>

#include <string>

#include "read/catalogue_builder.h"
#include "read/read_fixture.h"
#include "support/test_support.h"

using vxtest::CatalogueBuilder;
using vxtest::ReadFixture;

namespace {

CatalogueBuilder twoDisks() {
  CatalogueBuilder cat;
  cat.addDisk("WORK", {{"A1.TXT      "}, {"A2.TXT      "}});
  cat.addDisk("GAMES", {{"G1.EXE      "}, {"G2.EXE      "}});
  return cat;
}

std::string replaced(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// The end marker an addition writes: "\", character 26, 78 blanks, CR LF.
const std::string kAddEnd = "\\\x1a" + std::string(78, ' ') + "\r\n";

}  // namespace

TEST(Mend, ACutShortRecordFileIsMendedToItsWholeRecords) {
  const CatalogueBuilder cat = twoDisks();  // WORK records 1-3, GAMES 4-6
  const std::string dta = cat.dta(), dt2 = cat.dt2();
  ASSERT_EQ(dt2.substr(0, 6), "2\r\n6\r\n");
  struct Case {
    const char* what;
    std::string keys;
    size_t cut;         // bytes of the record file kept
    std::string shown;  // the first line of the question
    std::string index;  // the index after the mend
    std::string lost;   // the line that says which disks lost records
  } cases[] = {
      {"purge, GAMES cut in its second record", ReadFixture::kStart + " \"8\"", 4 * 82 + 30,
       "The catalog file is cut short: it holds 4 whole records, its index counts 6.",
       replaced(replaced(dt2, "2\r\n6\r\n", "2\r\n4\r\n"), "    4    6\"", "    4    4\""),
       "Disks that lost records: GAMES"},
      {"delete, all of GAMES lost", ReadFixture::kStart + " \"4\" \"WORK\" Enter \"Y\"", 2 * 82,
       "The catalog file is cut short: it holds 2 whole records, its index counts 6.",
       "1\r\n2\r\n" +
           replaced(dt2.substr(6, dt2.find("\r\n", 6) + 2 - 6), "    1    3\"", "    1    2\""),
       "Disks that lost records: WORK, GAMES"},
      {"add, one record whole", ReadFixture::kStart + " \"1\" \"A\" Enter \"Y\"", 82 + 81,
       "The catalog file is cut short: it holds 1 whole record, its index counts 6.",
       "1\r\n1\r\n" +
           replaced(dt2.substr(6, dt2.find("\r\n", 6) + 2 - 6), "    1    3\"", "    1    1\""),
       "Disks that lost records: WORK, GAMES"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadFixture f;
    cat.writeTo(f.dir);
    f.mapDrive('A', vxtest::makeImage(f.dir, "demo.img", 360, "DEMO",
                                      {{"A.TXT", "aaa", 0, "1985-03-05 10:30:00"}}));
    vxtest::writeHostFile(f.dir + "/VX7-FILE.DTA", dta.substr(0, c.cut));
    f.run(c.keys);
    EXPECT_NE(f.machine->visibleText().find(c.shown), std::string::npos)
        << f.machine->visibleText();
    EXPECT_EQ(f.row(16, 10, 37), "Mend the catalog now (Y/N)? ");
    // Not yet: nothing changed.
    EXPECT_EQ(f.file("VX7-FILE.DTA"), dta.substr(0, c.cut));
    f.run(c.keys + " \"Y\"");
    EXPECT_EQ(f.row(10, 10, 31), "The catalog is mended.");
    EXPECT_EQ(f.row(13, 10, 9 + static_cast<int>(c.lost.size())), c.lost);
    const size_t whole = c.cut / 82;
    EXPECT_EQ(f.file("VX7-FILE.DTA"), dta.substr(0, whole * 82) + kAddEnd);
    EXPECT_EQ(f.file("VX7-FILE.DT2"), c.index);
  }
}

// What the mend tells about the records lost and the disks taken out.
TEST(Mend, TheQuestionSaysWhatIsKeptAndWhatIsLost) {
  const CatalogueBuilder cat = twoDisks();
  ReadFixture f;
  cat.writeTo(f.dir);
  vxtest::writeHostFile(f.dir + "/VX7-FILE.DTA", cat.dta().substr(0, 2 * 82 + 5));
  f.run(ReadFixture::kStart + " \"8\"");
  EXPECT_EQ(f.row(8, 10, 58), "After them stands a piece of 5 bytes of record 3.");
  EXPECT_EQ(f.row(9, 10, 28), "Nothing was purged.");
  EXPECT_EQ(f.row(11, 10, 75),
            "Mended, the catalog keeps the 2 whole records and its index counts");
  EXPECT_EQ(f.row(12, 10, 39), "them; records 3 to 6 are lost.");
  EXPECT_EQ(f.row(13, 10, 45), "Disks that lose records: WORK, GAMES");
  EXPECT_EQ(f.row(14, 10, 45), "Left with none, and taken out: GAMES");
}

// An index whose count is below the records its disks reach (GAMES lies in
// records 4-6, the count says 3): add, delete and purge would write over
// GAMES. Each says so and writes nothing; mended, the index counts the six
// records and no record changes, and the next disk goes after them.
TEST(Mend, ACountBelowItsDisksRecordsIsDamageAndMendedFirst) {
  const CatalogueBuilder cat = twoDisks();  // WORK records 1-3, GAMES 4-6
  const std::string dta = cat.dta(), dt2 = cat.dt2();
  ASSERT_EQ(dt2.substr(0, 6), "2\r\n6\r\n");
  const std::string damaged = replaced(dt2, "2\r\n6\r\n", "2\r\n3\r\n");
  const std::string add = ReadFixture::kStart + " \"1\" \"A\" Enter \"Y\"";
  for (const std::string& keys :
       {add, ReadFixture::kStart + " \"4\" \"WORK\" Enter \"Y\"", ReadFixture::kStart + " \"8\""}) {
    SCOPED_TRACE(keys);
    ReadFixture f;
    cat.writeTo(f.dir);
    f.mapDrive('A', vxtest::makeImage(f.dir, "demo.img", 360, "DEMO",
                                      {{"A.TXT", "aaa", 0, "1985-03-05 10:30:00"}}));
    vxtest::writeHostFile(f.dir + "/VX7-FILE.DT2", damaged);
    f.run(keys);
    EXPECT_NE(f.machine->visibleText().find(
                  "The catalog's index is damaged: it counts 3 records, its disks reach record 6."),
              std::string::npos)
        << f.machine->visibleText();
    EXPECT_EQ(f.row(16, 10, 37), "Mend the catalog now (Y/N)? ");
    EXPECT_EQ(f.file("VX7-FILE.DTA"), dta);
    EXPECT_EQ(f.file("VX7-FILE.DT2"), damaged);
    f.run(keys + " \"N\"");
    EXPECT_EQ(f.file("VX7-FILE.DTA"), dta);
    EXPECT_EQ(f.file("VX7-FILE.DT2"), damaged);
    f.run(keys + " \"Y\"");
    EXPECT_EQ(f.row(10, 10, 31), "The catalog is mended.");
    EXPECT_EQ(f.file("VX7-FILE.DTA"), dta);
    EXPECT_EQ(f.file("VX7-FILE.DT2"), dt2);
  }
  // Mended, the add goes after GAMES: its six records stand as they were.
  ReadFixture f;
  cat.writeTo(f.dir);
  f.mapDrive('A', vxtest::makeImage(f.dir, "demo.img", 360, "DEMO",
                                    {{"A.TXT", "aaa", 0, "1985-03-05 10:30:00"}}));
  vxtest::writeHostFile(f.dir + "/VX7-FILE.DT2", damaged);
  f.run(add + " \"Y\" Enter \"1\" \"A\" Enter \"Y\"");
  EXPECT_EQ(f.file("VX7-FILE.DTA").substr(0, dta.size() - 82), dta.substr(0, dta.size() - 82));
  EXPECT_EQ(f.file("VX7-FILE.DT2").substr(0, 6), "3\r\n8\r\n") << f.file("VX7-FILE.DT2");
}

// A record file whose index is lost: a new catalogue begun at start-up (Esc
// at the drive question) would put its records over the old ones. Add and
// purge say so, naming both files, and leave the record file byte for byte.
TEST(Mend, ANewCatalogueIsNotBegunOverRecordsWhoseIndexIsLost) {
  const CatalogueBuilder cat = twoDisks();  // WORK records 1-3, GAMES 4-6, end mark
  const std::string dta = cat.dta();
  ASSERT_EQ(dta.size(), 7u * 82);
  struct Case {
    const char* what;
    std::string keys;
    std::string not_done;
  } cases[] = {
      {"add", ReadFixture::kNewCatalogue + " \"1\" \"A\" \"NEW160\" Enter \"Y\"",
       "Nothing was added."},
      {"purge", ReadFixture::kNewCatalogue + " \"8\"", "Nothing was purged."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadFixture f;
    vxtest::writeHostFile(f.dir + "/VX7-FILE.DTA", dta);
    f.mapDrive('A', vxtest::makeImage(f.dir, "new160.img", 160, "NEW160",
                                      {{"A.TXT", "aaa", 0, "1985-03-05 10:30:00"}}));
    f.run(c.keys);
    // The first line centred: 68 characters from column 7.
    const std::string head = "VX7-FILE.DTA holds 6 records, but its index VX7-FILE.DT2 is missing.";
    EXPECT_EQ(f.row(7, 7, 74), head) << f.machine->visibleText();
    EXPECT_EQ(f.row(9, 10, 9 + static_cast<int>(c.not_done.size())), c.not_done);
    const std::string line11 = "A new catalog begun here would write over them. Put the index back,";
    const std::string line12 = "or give the new catalog another name with option 9 of the menu.";
    EXPECT_EQ(f.row(11, 10, 9 + static_cast<int>(line11.size())), line11);
    EXPECT_EQ(f.row(12, 10, 9 + static_cast<int>(line12.size())), line12);
    EXPECT_EQ(f.file("VX7-FILE.DTA"), dta);
    EXPECT_EQ(f.file("VX7-FILE.DT2"), "");
    // Enter: back at the menu, and still nothing written.
    f.run(c.keys + " Enter");
    EXPECT_EQ(f.file("VX7-FILE.DTA"), dta);
    EXPECT_EQ(f.file("VX7-FILE.DT2"), "");
  }
}

// A record file that holds no records before its end mark is no catalogue
// to keep: a new catalogue begun over it takes one disk after another.
TEST(Mend, ANewCatalogueOverAFileWithOnlyAnEndMarkTakesDisks) {
  ReadFixture f;
  vxtest::writeHostFile(f.dir + "/VX7-FILE.DTA", kAddEnd);
  f.mapDrive('A', vxtest::makeImage(f.dir, "demo.img", 360, "DEMO",
                                    {{"A.TXT", "aaa", 0, "1985-03-05 10:30:00"}}));
  f.run(ReadFixture::kNewCatalogue + " \"1\" \"A\" Enter \"Y\" \"1\" \"A\" \"COPY\" Enter \"Y\"");
  // Each disk: its volume record and A.TXT; then the end mark.
  const std::string dta = f.file("VX7-FILE.DTA");
  ASSERT_EQ(dta.size(), 5u * 82) << f.machine->visibleText();
  EXPECT_EQ(dta.substr(0, 12), "DEMO        ");
  EXPECT_EQ(dta.substr(2 * 82 + 12, 8), "COPY    ");
  EXPECT_EQ(dta.substr(4 * 82), kAddEnd);
  EXPECT_EQ(f.file("VX7-FILE.DT2").substr(0, 6), "2\r\n4\r\n") << f.file("VX7-FILE.DT2");
}
