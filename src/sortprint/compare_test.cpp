// The comparison of two catalogues driven by keys: naming, loading, the
// two-column lines, copying of description blocks, printer header and
// paging, empty and large catalogues.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "sortprint/sort_fixture.h"

namespace {

using vxtest::pad;
using vxtest::rec;
using vxtest::SortFixture;

// File name, two blanks, size, two blanks, disk name: 30 characters.
std::string cols(const std::string& r) { return r.substr(0, 12) + "  " + r.substr(74, 6) + "  " + r.substr(12, 8); }
std::string left(const std::string& r) { return cols(r); }
std::string right(const std::string& r) { return std::string(39, ' ') + cols(r); }
std::string match(const std::string& a, const std::string& b) { return cols(a) + " <MATCH> " + cols(b); }

std::string bytesOf(const std::vector<std::string>& records) {
  std::string out;
  for (const std::string& r : records) out += r;
  return out + vxtest::endMarker();
}

struct Pair {
  SortFixture f;
  std::vector<std::string> one = {
      rec("ALPHA   .COM", "DISK1", "", "", "01/01/85", "   100"),
      rec("BETA    .COM", "DISK1", "Utility", "Beta tool", "01/01/85", "   200"),
      rec("GAMMA   .COM", "DISK1", "Games", "", "01/01/85", "   300"),
      rec("ZETA    .COM", "DISK1", "", "", "01/01/85", "   900"),
  };
  std::vector<std::string> two = {
      rec("ALPHA   .COM", "DISK2", "Vol. Name ", "", "02/02/85", "   100"),
      rec("BETA    .COM", "DISK2", "", "", "02/02/85", "   200"),
      rec("GAMMA   .COM", "DISK2", "Games", "Other size", "02/02/85", "   301"),
      rec("DELTA   .COM", "DISK2", "", "", "02/02/85", "   400"),
      rec("BETA    .COM", "DISK3", "", "", "02/02/85", "   200"),
  };
  Pair() { write(); }
  void write() {
    vxtest::writeHostFile(f.dir + "/ONE.DTA", bytesOf(one));
    vxtest::writeHostFile(f.dir + "/TWO.DTA", bytesOf(two));
  }
  // The lines the pair gives, worked out by hand: TWO sorts as ALPHA(1),
  // BETA(2), BETA(5), DELTA(4), GAMMA(3).
  std::vector<std::string> lines() const {
    return {match(one[0], two[0]), match(one[1], two[1]), right(two[4]), right(two[3]),
            left(one[2]),          right(two[2]),         left(one[3])};
  }
};

const std::string kNames = "\"1\" \"one\" Enter \"two\" Enter ";

TEST(CompareNaming, TextsNotFoundAndMustBeDifferent) {
  Pair p;
  p.f.run("\"1\"");
  EXPECT_EQ(p.f.at(10, 6, "Drive and name (no extension) of first VOLARIX file:  "),
            "Drive and name (no extension) of first VOLARIX file:  ");
  p.f.run("\"1\" \"NOPE\" Enter");
  EXPECT_EQ(p.f.at(8, 55, "FILE NOT FOUND"), "FILE NOT FOUND");
  EXPECT_EQ(p.f.at(10, 60, "NOPE"), "NOPE");
  p.f.run("\"1\" \"NOPE\" Enter \"ONE\" Enter");
  EXPECT_EQ(p.f.at(8, 55, "FILE NOT FOUND"), std::string(14, ' '));
  EXPECT_EQ(p.f.at(11, 38, "second VOLARIX file:  "), "second VOLARIX file:  ");
  p.f.run("\"1\" \"ONE\" Enter \"NOPE\" Enter");
  EXPECT_EQ(p.f.at(8, 55, "FILE NOT FOUND"), "FILE NOT FOUND");
  EXPECT_EQ(p.f.at(11, 60, "NOPE"), "NOPE");  // the second name asked again
  p.f.run("\"1\" \"ONE\" Enter \"ONE\" Enter");
  // Shown where "FILE NOT FOUND" goes, and nothing runs on to row 12.
  EXPECT_EQ(p.f.at(8, 55, "Must be different "), "Must be different ");
  EXPECT_EQ(p.f.row(12), std::string(80, ' '));
  EXPECT_EQ(p.f.machine->screen().row(), 10);  // the first name again
  p.f.run("\"1\" \"ONE\" Enter \"ONE\" Enter \"ONE\" Enter");
  EXPECT_EQ(p.f.at(8, 55, "Must be different "), std::string(18, ' '));  // cleared
  p.f.run(kNames);
  EXPECT_EQ(p.f.at(17, 6, "If description field is blank in one file, copy from the other file?  "),
            "If description field is blank in one file, copy from the other file?  ");
}

TEST(CompareScreen, TwoColumnsMatchesAndLinesAloneWithoutCopying) {
  Pair p;
  p.f.run(kNames + "\"N\" \"1\" \"N\"");
  ASSERT_TRUE(p.f.ended_by_script);
  const auto expected = p.lines();
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(p.f.row(1 + static_cast<int>(i)), pad(expected[i], 80)) << i;
  EXPECT_EQ(p.f.row(8), pad("", 80));
  EXPECT_EQ(p.f.at(25, 29, "press"), "press");
  EXPECT_EQ(p.f.file("ONE.DTA"), bytesOf(p.one));
  EXPECT_EQ(p.f.file("TWO.DTA"), bytesOf(p.two));
  p.f.run(kNames + "\"N\" \"1\" \"N\" Enter");
  EXPECT_EQ(p.f.at(7, 20, "1  Compare"), "1  Compare");
  EXPECT_EQ(p.f.keysLeft(), 0u);
}

TEST(CompareScreen, OutputChoiceAsksAgain) {
  Pair p;
  p.f.run(kNames + "\"N\" \"3\"");
  EXPECT_EQ(p.f.at(12, 15, "Print comparative lists to [1] Screen or [2] Printer? "),
            "Print comparative lists to [1] Screen or [2] Printer? ");
  p.f.run(kNames + "\"N\" \"1\"");
  EXPECT_EQ(p.f.at(14, 28, "Pause for each screen? "), "Pause for each screen? ");
}

TEST(CompareCopy, BlankBlocksTakeTheOtherCataloguesBlock) {
  Pair p;
  p.f.run(kNames + "\"Y\" \"1\" \"N\"");
  std::vector<std::string> one = p.one, two = p.two;
  one[0].replace(20, 46, two[0].substr(20, 46));  // "Vol. Name " into ONE's ALPHA
  two[1].replace(20, 46, one[1].substr(20, 46));  // "Utility Beta tool" into TWO's BETA
  EXPECT_EQ(p.f.file("ONE.DTA"), bytesOf(one));
  EXPECT_EQ(p.f.file("TWO.DTA"), bytesOf(two));
  // Both blocks filled now: a second run changes nothing.
  p.f.run(kNames + "\"Y\" \"1\" \"N\"");
  EXPECT_EQ(p.f.file("ONE.DTA"), bytesOf(one));
  EXPECT_EQ(p.f.file("TWO.DTA"), bytesOf(two));
}

TEST(ComparePrinter, HeaderCodesAndLines) {
  Pair p;
  p.f.parameters = vxtest::parameterFile("7", "0", "15",
                                         {"CHR$(15)", "CHR$(27)\"M\"", "CHR$(18)", "CHR$(27)\"0\"",
                                          "CHR$(27)\"2\""});
  p.f.run(kNames + "\"N\" \"2\" \"6\" Enter");
  EXPECT_EQ(p.f.at(12, 20, "PRESS ENTER WHEN PRINTER IS READY "), "PRESS ENTER WHEN PRINTER IS READY ");
  EXPECT_EQ(p.f.machine->printed(), "");
  p.f.run(kNames + "\"N\" \"2\" \"6\" Enter Enter");
  std::string expected = "\x1b" "2" "\x12";
  // The "2" of the lines code is a printer code, not a column of the page:
  // the title starts at column 30 on the first page as on the others.
  const std::string title = "03-05-1985" + std::string(19, ' ') + "VOLARIX CATALOG COMPARISON\r\n";
  expected += title;
  expected += "10:30:00\r\n";
  expected += "ONE" + std::string(36, ' ') + "TWO\r\n";
  expected += std::string(31, '-') + std::string(8, ' ') + std::string(31, '-') + "\r\n";
  expected += " FILE NAME      SIZE     DISK" + std::string(10, ' ') + " FILE NAME      SIZE     DISK\r\n";
  expected += "------------  -------  --------" + std::string(8, ' ') +
              "------------  -------  --------\r\n\r\n";
  for (const std::string& l : p.lines()) expected += l + "\r\n";
  EXPECT_EQ(p.f.machine->printed(), expected);
  EXPECT_EQ(p.f.at(12, 25, "PRESS ANY KEY TO INTERRUPT"), "PRESS ANY KEY TO INTERRUPT");
  // 8 lines per inch and 15 characters per inch.
  p.f.run(kNames + "\"N\" \"2\" \"8\" \"5\" Enter");
  EXPECT_EQ(p.f.machine->printed().substr(0, 4), "\x1b" "0" "\x0f" "0");

  // Codes of printable bytes only, and a second page: its title line is the
  // first page's, byte for byte.
  p.f.parameters = vxtest::parameterFile("7", "0", "15", {"", "", "\"AB\"", "", "\"C\""});
  std::vector<std::string> many;
  for (int i = 0; i < 30; ++i) many.insert(many.end(), p.one.begin(), p.one.end());
  p.one = many;  // 120 entries: three pages of 55
  p.write();
  p.f.run(kNames + "\"N\" \"2\" \"6\" Enter Enter");
  const std::string& out = p.f.machine->printed();
  ASSERT_EQ(out.substr(0, 3), "CAB");
  EXPECT_EQ(out.substr(3, title.size()), title);
  size_t pages = 1;
  for (size_t ff = out.find('\f'); ff != std::string::npos; ff = out.find('\f', ff + 1), ++pages)
    EXPECT_EQ(out.substr(ff + 1, title.size()), title) << "page " << pages + 1;
  EXPECT_EQ(pages, 3u);
}

std::vector<std::string> numbered(int n, const std::string& disk) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "F%04d   .DAT", i);
    out.push_back(rec(name, disk));
  }
  return out;
}

// A page of 60 lines at 6 lines per inch, 82 at 8: after the header's six,
// 55 or 77 entries.
TEST(ComparePrinter, PagesOfFiftyFiveEntriesAtSixLinesPerInchSeventySevenAtEight) {
  for (auto [lpi, entries] : {std::pair{"6", 55}, std::pair{"8", 77}}) {
    SCOPED_TRACE(lpi);
    Pair p;
    p.one = numbered(entries + 1, "DISK1");
    p.two = {};
    p.write();
    p.f.run(kNames + "\"N\" \"2\" \"" + lpi + "\" Enter Enter");
    const std::string& out = p.f.machine->printed();
    const size_t ff = out.find('\f');
    ASSERT_NE(ff, std::string::npos);
    EXPECT_EQ(out.find('\f', ff + 1), std::string::npos);
    const std::string page1 = out.substr(0, ff);
    const size_t last = static_cast<size_t>(entries) - 1;
    EXPECT_NE(page1.find(left(p.one[last]) + "\r\n"), std::string::npos);
    EXPECT_EQ(page1.find(left(p.one[last + 1])), std::string::npos);
    EXPECT_EQ(out.substr(ff + 1, 10), "03-05-1985");
    EXPECT_EQ(out.substr(out.size() - 32), left(p.one[last + 1]) + "\r\n");
  }
}

TEST(CompareScreen, PauseAfterTwentyThreeLines) {
  Pair p;
  p.one = numbered(24, "DISK1");
  p.two = {};
  p.write();
  p.f.run(kNames + "\"N\" \"1\" \"Y\"");
  EXPECT_EQ(p.f.row(23), pad(left(p.one[22]), 80));
  EXPECT_EQ(p.f.at(25, 29, "press"), "press");
  p.f.run(kNames + "\"N\" \"1\" \"Y\" Enter");
  EXPECT_EQ(p.f.row(1), pad(left(p.one[23]), 80));
  EXPECT_EQ(p.f.row(2), pad("", 80));
}

TEST(CompareEdges, EmptyCataloguesAndMoreEntriesThanAListHeld) {
  {
    Pair p;
    p.one = {};
    p.write();
    p.f.run(kNames + "\"N\" \"1\" \"N\"");
    EXPECT_EQ(p.f.row(1), pad(right(p.two[0]), 80));  // ALPHA of the second alone
    EXPECT_EQ(p.f.at(25, 29, "press"), "press");
  }
  {
    Pair p;
    p.one = {};
    p.two = {};
    p.write();
    vxtest::writeHostFile(p.f.dir + "/TWO.DTA", "");  // not even an end marker
    p.f.run(kNames + "\"Y\" \"1\" \"N\"");
    EXPECT_EQ(p.f.row(1), pad("", 80));
    EXPECT_EQ(p.f.at(25, 29, "press"), "press");
  }
  {
    Pair p;
    p.one = numbered(2600, "DISK1");
    p.two = numbered(2600, "DISK2");
    p.write();
    p.f.run(kNames + "\"N\" \"2\" \"6\" Enter Enter");
    const std::string& out = p.f.machine->printed();
    size_t matches = 0;
    for (size_t at = out.find("<MATCH>"); at != std::string::npos; at = out.find("<MATCH>", at + 1)) ++matches;
    EXPECT_EQ(matches, 2600u);
    EXPECT_NE(out.find(match(p.one[2599], p.two[2599])), std::string::npos);
  }
}

// Two catalogues that share a name at two sizes: each pair is found, in
// whatever order the records stand, and the blank block takes the other's.
TEST(CompareMatches, EqualNamesOfDifferentSizesPairUpBySize) {
  Pair p;
  p.one = {rec("README  .TXT", "DISK1", "Text", "Big one", "01/01/85", "   200"),
           rec("README  .TXT", "DISK1", "", "", "01/01/85", "   100")};
  p.two = {rec("README  .TXT", "DISK2", "Text", "Small one", "02/02/85", "   100"),
           rec("README  .TXT", "DISK2", "", "", "02/02/85", "   200")};
  p.write();
  p.f.run(kNames + "\"Y\" \"1\" \"N\"");
  EXPECT_EQ(p.f.row(1), pad(match(p.one[1], p.two[0]), 80));
  EXPECT_EQ(p.f.row(2), pad(match(p.one[0], p.two[1]), 80));
  EXPECT_EQ(p.f.row(3), pad("", 80));
  std::vector<std::string> one = p.one, two = p.two;
  one[1].replace(20, 46, p.two[0].substr(20, 46));
  two[1].replace(20, 46, p.one[0].substr(20, 46));
  EXPECT_EQ(p.f.file("ONE.DTA"), bytesOf(one));
  EXPECT_EQ(p.f.file("TWO.DTA"), bytesOf(two));
}

// The walk as written, over both lists sorted by name and then size: a
// match on equal name and size, else the first entry when its name and size
// are not greater, else the second.
std::vector<std::string> plainWalk(std::vector<std::string> a, std::vector<std::string> b) {
  auto key = [](const std::string& r) { return r.substr(0, 12) + r.substr(74, 6); };
  auto byKey = [&](const std::string& x, const std::string& y) { return key(x) < key(y); };
  std::sort(a.begin(), a.end(), byKey);
  std::sort(b.begin(), b.end(), byKey);
  std::vector<std::string> out;
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && key(a[i]) == key(b[j])) out.push_back(match(a[i++], b[j++]));
    else if (i < a.size() && (j == b.size() || key(a[i]) <= key(b[j]))) out.push_back(left(a[i++]));
    else out.push_back(right(b[j++]));
  }
  return out;
}

TEST(CompareMatches, LinesAreThoseOfThePlainWalk) {
  // Names and sizes drawn from three each, no pair twice in one catalogue,
  // records in a scrambled order; several draws.
  const char* const names[] = {"A       .COM", "A       .EXE", "B       .COM"};
  const char* const sizes[] = {"     9", "    10", "   100"};
  for (unsigned draw = 1; draw <= 12; ++draw) {
    Pair p;
    p.one.clear();
    p.two.clear();
    for (unsigned c = 0; c < 9; ++c) {
      const unsigned pick = (c * 4 + draw) % 9;  // a scrambled walk over the nine pairs
      const std::string name = names[pick / 3], size = sizes[pick % 3];
      if ((draw >> (c % 4)) & 1) p.one.push_back(rec(name, "DISK1", "", "", "01/01/85", size));
      if (((draw * 5) >> (c % 3)) & 1) p.two.push_back(rec(name, "DISK2", "", "", "01/01/85", size));
    }
    p.write();
    p.f.run(kNames + "\"N\" \"1\" \"N\"");
    const std::vector<std::string> expected = plainWalk(p.one, p.two);
    ASSERT_LE(expected.size(), 23u);
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(p.f.row(1 + static_cast<int>(i)), pad(expected[i], 80)) << draw << " line " << i;
    EXPECT_EQ(p.f.row(1 + static_cast<int>(expected.size())), pad("", 80)) << draw;
  }
}

TEST(CompareInterruption, ContinueAndStartPrintingOver) {
  Pair p;
  const std::string keys = kNames + "\"N\" \"1\" \"N\" ~\"x\"";
  p.f.run(keys);
  EXPECT_EQ(p.f.row(25, 5, 66), "1-Continue  2-Start printing over  3-Start program over  4-DOS");
  EXPECT_EQ(p.f.row(1), pad(p.lines()[0], 80));
  EXPECT_EQ(p.f.row(2), pad("", 80));
  p.f.run(keys + " \"1\"");
  const auto expected = p.lines();
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(p.f.row(1 + static_cast<int>(i)), pad(expected[i], 80)) << i;
  p.f.run(keys + " \"2\"");
  EXPECT_EQ(p.f.at(12, 15, "Print comparative lists"), "Print comparative lists");
  p.f.run(keys + " \"2\" \"1\" \"N\"");
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(p.f.row(1 + static_cast<int>(i)), pad(expected[i], 80)) << i;
}

}  // namespace

namespace {

// Left at the interruption menu, the comparison keeps the copies it made.
TEST(CompareCopy, CopiesMadeBeforeARestartAreKept) {
  Pair p;
  p.f.run(kNames + "\"Y\" \"1\" \"N\" ~\"x\" \"3\"");
  std::vector<std::string> one = p.one;
  one[0].replace(20, 46, p.two[0].substr(20, 46));  // the first line was a match
  EXPECT_EQ(p.f.file("ONE.DTA"), bytesOf(one));
  EXPECT_EQ(p.f.file("TWO.DTA"), bytesOf(p.two));
  EXPECT_EQ(p.f.at(7, 20, "1  Compare"), "1  Compare");
}

}  // namespace

// No catalogue holds more than 9999 records, the end marker of an addition
// and the one of a purge: 820082 bytes. A larger file is refused before it
// is loaded, in a comparison as in a report, and left as it is.
TEST(CompareInput, ARecordFileLargerThanAnyCatalogueIsRefusedUnread) {
  Pair p;
  const std::string big = p.f.dir + "/TWO.DTA";
  ASSERT_EQ(::truncate(big.c_str(), 820083), 0);
  p.f.run(kNames + "\"N\"");
  EXPECT_EQ(p.f.at(12, 1, "TWO.DTA holds 820083 bytes, more than any catalog (820082)."),
            "TWO.DTA holds 820083 bytes, more than any catalog (820082).");
  EXPECT_EQ(vxtest::commandOutput("stat -c %s " + vxtest::shellQuote(big)), "820083\n");

  // At the limit it is read, up to its end marker.
  ASSERT_EQ(::truncate(big.c_str(), 820082), 0);
  p.f.run(kNames + "\"N\"");
  EXPECT_EQ(p.f.at(12, 15, "Print comparative lists to [1] Screen or [2] Printer? "),
            "Print comparative lists to [1] Screen or [2] Printer? ");

  SortFixture report;
  vxtest::writeHostFile(report.dir + "/VX7-FILE.DTA", "");
  ASSERT_EQ(::truncate((report.dir + "/VX7-FILE.DTA").c_str(), 100 * 1000 * 1000), 0);
  report.run("\"2\" Enter Enter Enter Enter");
  EXPECT_EQ(report.at(10, 1, "The catalog cannot be reported."), "The catalog cannot be reported.");
  EXPECT_EQ(report.at(12, 1, "VX7-FILE.DTA holds 100000000 bytes, more than any catalog (820082)."),
            "VX7-FILE.DTA holds 100000000 bytes, more than any catalog (820082).");
}

// A catalogue another program holds is compared as it was last saved, and
// no block is copied into it: the comparison says so and writes nothing.
TEST(CompareCopy, NothingIsCopiedIntoACatalogueAnotherProgramHolds) {
  Pair p;
  vx::MachineConfig config;
  config.current_dir = p.f.dir;
  vx::DriveTable other(config);
  std::string detail;
  ASSERT_EQ(other.lock("TWO.DTA", "VX7-CAT", detail), vx::LockResult::Taken);
  p.f.run(kNames + "\"Y\" Enter \"1\" \"N\"");
  EXPECT_NE(p.f.machine->visibleText().find("TWO.DTA is in use by VX7-CAT (process " +
                                            std::to_string(::getpid()) +
                                            "): nothing was written into it"),
            std::string::npos)
      << p.f.machine->visibleText();
  EXPECT_EQ(p.f.file("TWO.DTA"), bytesOf(p.two));
}
