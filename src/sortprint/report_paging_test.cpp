// Paging, break rules and the interruption menu of a sorted report.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sortprint/sort_fixture.h"

namespace {

using vxtest::pad;
using vxtest::rec;
using vxtest::SortFixture;

// "F001    .DAT" ... on one disk, already in file-name order.
std::vector<std::string> numbered(int n, const std::string& disk = "DISK1", int from = 1,
                                  char letter = 'F') {
  std::vector<std::string> out;
  for (int i = from; i < from + n; ++i) {
    char name[32];
    // Zero padding to three digits makes text order equal to number order, F009 before F010, so up
    // to 999 entries a list can serve as its own expected sort result. The name fills its twelve
    // columns, 1 + 3 + 4 spaces + 4 for ".DAT".
    std::snprintf(name, sizeof name, "%c%03d    .DAT", letter, i);
    out.push_back(rec(name, disk, "Text", "number " + std::to_string(i)));
  }
  return out;
}

// Rebuilds a report line from a stored record, whose fields lie in another order: name at 0, disk
// at 12, category at 20, description at 30, date at 66, size at 74. Printer and file output carry
// all 36 columns of the description. The screen gets 25, which makes 79 columns, so screen tests
// pad the result to 80.
std::string printout(const std::string& r, bool full) {
  return r.substr(0, 12) + "  " + r.substr(66, 8) + "  " + r.substr(74, 6) + "  " +
         r.substr(12, 8) + "  " + r.substr(20, 10) + "  " + r.substr(30, full ? 36 : 25);
}

// The date and time are fixed text, so these tests hold only while the fixture's clock gives that
// moment. The CR LF that stands before the header on later pages is not part of it: callers add it
// after the form feed.
std::string fullHeader(const std::string& by) {
  return " Disk File Catalog >> Sorted by " + by + " on 03-05-1985 at 10:30:00\r\n\r\n"
         "  FILE NAME     DATE    SIZE     DISK     CATEGORY               DESCRIPTION\r\n"
         "------------  -------- ------  --------  ----------  ------------------------------------\r\n";
}

// Takes the half-open range from..to, so lines(cat, 0, 50) and lines(cat, 50, 51) meet without a
// gap or a repeat.
std::string lines(const std::vector<std::string>& records, size_t from, size_t to, bool full = true) {
  std::string out;
  for (size_t i = from; i < to; ++i) out += printout(records[i], full) + "\r\n";
  return out;
}

// Task, empty range, default data file, then the keys given.
std::string report(char task, const std::string& rest) {
  // The four Enters answer, in order, START, END, the name of the data file and its drive.
  return std::string("\"") + task + "\" Enter Enter Enter Enter " + rest;
}
// To the printer, printer switches, 6 lines per inch, no pause per page.
const std::string kPrinter = "\"1\" BREAK \"6\" \"0\" \"P\" \"N\"";
std::string toPrinter(const std::string& break_rule) {
  // Works on a copy, so the shared template keeps its placeholder; the 5 is the length of "BREAK".
  std::string s = kPrinter;
  s.replace(s.find("BREAK"), 5, "\"" + break_rule + "\"");
  return s;
}

// A page of 55 lines at 6 lines per inch, 77 at 8: the header's five lines,
// then 50 or 72 entries.
TEST(ReportPaging, PrinterPagesHoldFiftyEntriesAtSixLinesPerInchSeventyTwoAtEight) {
  for (auto [lpi, entries] : {std::pair{"6", 50}, std::pair{"8", 72}}) {
    SCOPED_TRACE(lpi);
    SortFixture f;
    // One entry more than a page holds, so that the last must open a second page: 5 + 50 = 55
    // lines at 6 per inch, 5 + 72 = 77 at 8.
    const auto cat = numbered(entries + 1);
    f.writeCatalogue(cat);
    std::string keys = toPrinter("1");
    // The search includes the quotes and finds the first match. The break rule stands earlier in
    // the keys, so a rule of "6" would be replaced instead.
    keys.replace(keys.find("\"6\""), 3, std::string("\"") + lpi + "\"");
    f.run(report('2', keys));
    const size_t n = static_cast<size_t>(entries);
    EXPECT_EQ(f.machine->printed(), fullHeader("FILE NAME") + lines(cat, 0, n) + "\f\r\n" +
                                        fullHeader("FILE NAME") + lines(cat, n, n + 1) + "\f");
  }
}

TEST(ReportPaging, AFullLastPageIsFollowedByAPageWithOnlyItsHeader) {
  SortFixture f;
  // Exactly one page: the fiftieth entry ends the page although no entry follows, which gives the
  // bare header and a second form feed.
  const auto cat = numbered(50);
  f.writeCatalogue(cat);
  f.run(report('2', toPrinter("1")));
  EXPECT_EQ(f.machine->printed(),
            fullHeader("FILE NAME") + lines(cat, 0, 50) + "\f\r\n" + fullHeader("FILE NAME") + "\f");
}

TEST(ReportPaging, PausePerPageWaitsForEnterAfterTheFormFeed) {
  SortFixture f;
  const auto cat = numbered(51);
  f.writeCatalogue(cat);
  std::string keys = toPrinter("1");
  keys.replace(keys.rfind("\"N\""), 3, "\"Y\"");
  f.run(report('2', keys));
  // The keys run out at the pause. The form feed and its CR LF have already gone to the printer,
  // the next header has not.
  EXPECT_EQ(f.machine->printed(), fullHeader("FILE NAME") + lines(cat, 0, 50) + "\f\r\n");
  EXPECT_EQ(f.at(25, 29, "press"), "press");
  f.run(report('2', keys + " Enter"));
  EXPECT_EQ(f.machine->printed(), fullHeader("FILE NAME") + lines(cat, 0, 50) + "\f\r\n" +
                                      fullHeader("FILE NAME") + lines(cat, 50, 51) + "\f");
}

TEST(ReportBreaks, TwoLinesBetweenDisksExceptNearThePageEnd) {
  // 47 entries bring the page to line 52: the two lines still fit.
  {
    SortFixture f;
    // The count starts at 5 with the header, so 47 entries give 52. Two empty lines make 54 and
    // one BDISK entry 55, a full page; the second BDISK entry therefore goes to the next.
    auto cat = numbered(47, "ADISK");
    auto more = numbered(2, "BDISK", 100);
    cat.insert(cat.end(), more.begin(), more.end());
    f.writeCatalogue(cat);
    f.run(report('3', toPrinter("2")));
    EXPECT_EQ(f.machine->printed(), fullHeader("DISK NAME") + lines(cat, 0, 47) + "\r\n\r\n" +
                                        lines(cat, 47, 48) + "\f\r\n" + fullHeader("DISK NAME") +
                                        lines(cat, 48, 49) + "\f");
  }
  // 48 entries: line 53, the empty lines are left out.
  {
    SortFixture f;
    // Here 5 + 48 = 53, and two empty lines would reach 55 with no room left for an entry. The
    // BDISK entry follows directly instead.
    auto cat = numbered(48, "ADISK");
    auto more = numbered(1, "BDISK", 100);
    cat.insert(cat.end(), more.begin(), more.end());
    f.writeCatalogue(cat);
    f.run(report('3', toPrinter("2")));
    EXPECT_EQ(f.machine->printed(), fullHeader("DISK NAME") + lines(cat, 0, 49) + "\f");
  }
}

TEST(ReportBreaks, NewPageWhenTheFirstLetterChangesOnDisk) {
  SortFixture f;
  const std::string out = vxtest::makeTempDir();
  f.config.drives['D'] = out;
  auto cat = numbered(2, "DISK1", 1, 'A');
  // The disk stays the same, so only the change from A to B in the file name can cause the break.
  auto b = numbered(1, "DISK1", 1, 'B');
  cat.insert(cat.end(), b.begin(), b.end());
  f.writeCatalogue(cat);
  f.run(report('2', "\"3\" \"3\" \"d\" \"PAGES\" Enter \"2\" \"1\""));
  // Unlike the printed report, the file has form feeds only between pages and none after the last.
  EXPECT_EQ(vxtest::readHostFile(out + "/PAGES.DTA"), fullHeader("FILE NAME") + lines(cat, 0, 2) +
                                                           "\f\r\n" + fullHeader("FILE NAME") +
                                                           lines(cat, 2, 3));
}

TEST(ReportBreaks, ByDateTheMonthDecidesNotTheYear) {
  SortFixture f;
  const std::string out = vxtest::makeTempDir();
  f.config.drives['D'] = out;
  // Dates are stored month first but sorted by year first. Sorted as plain text, 03/02/85 would
  // come before 03/10/84 and the expected order would fail.
  const std::vector<std::string> cat = {
      rec("C.COM", "D", "", "", "04/01/85"),
      rec("A.COM", "D", "", "", "03/10/84"),
      rec("B.COM", "D", "", "", "03/02/85"),
  };
  f.writeCatalogue(cat);
  f.run(report('6', "\"3\" \"3\" \"d\" \"DATES\" Enter \"2\" \"1\""));
  // 84/03/10 and 85/03/02 share the month: one page; 04/01/85 starts the next.
  EXPECT_EQ(vxtest::readHostFile(out + "/DATES.DTA"),
            fullHeader("DATE") + printout(cat[1], true) + "\r\n" + printout(cat[2], true) +
                "\r\n\f\r\n" + fullHeader("DATE") + printout(cat[0], true) + "\r\n");
}

// Joins the start of the title row and of the column headings two rows below it, leaving out the
// sort name and the clock.
std::string narrowHeaderRows(const SortFixture& f, int first_row) {
  return f.row(first_row, 1, 21) + "|" + f.row(first_row + 2, 1, 11);
}

TEST(ReportScreen, PauseShowsTheMenuAfterEighteenEntries) {
  SortFixture f;
  const auto cat = numbered(20);
  f.writeCatalogue(cat);
  const std::string keys = report('2', "\"2\" \"Y\" \"1\"");
  f.run(keys);
  // Entries begin on row 5 under the header, so eighteen of them fill rows 5 to 22.
  for (int i = 0; i < 18; ++i) EXPECT_EQ(f.row(5 + i), pad(printout(cat[i], false), 80)) << i;
  EXPECT_EQ(f.row(25, 5, 66), "1-Continue  2-Start printing over  3-Start program over  4-DOS");
  EXPECT_EQ(f.at(25, 70, "#"), "#");
  f.run(keys + " \"1\"");
  EXPECT_EQ(narrowHeaderRows(f, 1), " Disk File Catalog >>|  FILE NAME");
  EXPECT_EQ(f.row(5), pad(printout(cat[18], false), 80));
  EXPECT_EQ(f.row(6), pad(printout(cat[19], false), 80));
  // Row 7 held the third entry of the first screen; blank, it shows that the screen was cleared
  // and not just written over.
  EXPECT_EQ(f.row(7), pad("", 80));
  EXPECT_EQ(f.at(24, 38, "DONE"), "DONE");
}

TEST(ReportScreen, NewPageRuleClearsTheScreenAtEveryBreak) {
  SortFixture f;
  auto cat = numbered(2, "DISK1", 1, 'A');
  auto b = numbered(1, "DISK1", 1, 'B');
  cat.insert(cat.end(), b.begin(), b.end());
  f.writeCatalogue(cat);
  f.run(report('2', "\"2\" \"N\" \"3\""));
  EXPECT_EQ(narrowHeaderRows(f, 1), " Disk File Catalog >>|  FILE NAME");
  EXPECT_EQ(f.row(5), pad(printout(cat[2], false), 80));
  // The second A entry stood on row 6 before the break, so a blank row proves the clearing.
  EXPECT_EQ(f.row(6), pad("", 80));
}

TEST(InterruptionMenu, AnswersZeroOtherDigitsAndContinue) {
  SortFixture f;
  const auto cat = numbered(3);
  f.writeCatalogue(cat);
  // The "x" answers no question: the report takes it while running and opens the menu.
  const std::string keys = report('2', "\"2\" \"N\" \"1\" ~\"x\"");
  f.run(keys);  // the key taken after the first entry: the menu
  EXPECT_EQ(f.row(25, 5, 66), "1-Continue  2-Start printing over  3-Start program over  4-DOS");
  // The second entry has not been shown yet, so the interruption falls between two entries.
  EXPECT_EQ(f.row(6), pad("", 80));
  f.run(keys + " \"7\"");  // read again, the menu text gone
  EXPECT_EQ(f.row(25, 1, 69), pad("", 69));
  EXPECT_EQ(f.at(25, 70, "#"), "#");
  f.run(keys + " \"7\" \"0\"");  // shown again
  EXPECT_EQ(f.row(25, 5, 66), "1-Continue  2-Start printing over  3-Start program over  4-DOS");
  f.run(keys + " \"7\" \"0\" \"1\"");
  // Continuing picks up at the second entry: none is lost or shown twice.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.row(5 + i), pad(printout(cat[i], false), 80)) << i;
  EXPECT_EQ(f.row(25, 1, 28), pad("", 28));
  EXPECT_EQ(f.at(24, 38, "DONE"), "DONE");
}

TEST(InterruptionMenu, StartOverRestartAndDos) {
  SortFixture f;
  const auto cat = numbered(3);
  f.writeCatalogue(cat);
  const std::string keys = report('2', "\"2\" \"N\" \"1\" ~\"x\"");
  // 2: the destination menu again; the printer this time, from the first entry.
  f.run(keys + " \"2\"");
  EXPECT_EQ(f.at(10, 30, "1  To printer"), "1  To printer");
  EXPECT_EQ(f.at(14, 30, "#  Select"), "#  Select");
  f.run(keys + " \"2\" " + toPrinter("1"));
  // The entry shown on the screen before the interruption does not count: the printer gets all
  // three.
  EXPECT_EQ(f.machine->printed(), fullHeader("FILE NAME") + lines(cat, 0, 3) + "\f");
  // 3: the program starts over.
  f.run(keys + " \"3\"");
  EXPECT_EQ(f.at(7, 20, "1  Compare"), "1  Compare");
  // True means the program was still waiting when the keys ran out; after answer 4 below it has
  // ended by itself, with every key used.
  EXPECT_TRUE(f.ended_by_script);
  // 4: back to the operating system.
  f.run(keys + " \"4\"");
  EXPECT_FALSE(f.ended_by_script);
  EXPECT_EQ(f.keysLeft(), 0u);
}

TEST(InterruptionMenu, StartOverToDiskWritesTheWholeReport) {
  SortFixture f;
  const std::string out = vxtest::makeTempDir();
  f.config.drives['D'] = out;
  const auto cat = numbered(3);
  f.writeCatalogue(cat);
  // Interrupted on disk: nothing is written; started over, the file is whole.
  const std::string keys = report('2', "\"3\" \"1\" \"d\" \"PART\" Enter \"2\" \"1\" ~\"x\"");
  f.run(keys + " \"3\"");
  EXPECT_FALSE(vxtest::hostFileExists(out + "/PART.DTA"));
  // Starting over asks for the destination again, so the drive, name and format must all be given
  // a second time.
  f.run(keys + " \"2\" \"3\" \"1\" \"d\" \"PART\" Enter \"2\" \"1\"");
  EXPECT_EQ(vxtest::readHostFile(out + "/PART.DTA"), fullHeader("FILE NAME") + lines(cat, 0, 3));
}

}  // namespace
