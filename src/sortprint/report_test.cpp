// Sorted reports driven by keys: to the screen, to the printer and to disk in
// the three formats, with the expected lines put together by hand from the
// layouts of each destination.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sortprint/sort_fixture.h"

namespace {

using vxtest::pad;
using vxtest::rec;
using vxtest::SortFixture;

// A deleted record is 80 slashes and a line end, 82 characters like the others, so it keeps its
// place and the records after it keep their numbers.
const std::string kDeleted = std::string(80, '/') + "\r\n";

// Two disks, a deleted record and one marked "z".
std::vector<std::string> smallCatalogue() {
  // The numbers at the line ends count from 1, and the tests name records by them. Records 4 and 8
  // appear in none of the expected reports, so each report holds six of the eight.
  return {
      rec("UTILS1      ", "UTILS1", "Vol. Name ", "", "        ", "      "),  // 1
      rec("FORMAT  .COM", "UTILS1", "System", "Formats disks", "03/08/83", "  6912"),
      rec("EDLIN   .COM", "UTILS1", "Word Proc", "Line editor", "03/08/83", "  2392"),
      kDeleted,                                                               // 4
      rec("GAMES       ", "GAMES", "Vol. Name ", "", "        ", "      "),    // 5
      rec("ZORK1   .COM", "GAMES", "Games", "Adventure in the great underground", "07/01/84",
          " 43008"),
      rec("BASICA  .COM", "GAMES", "Language", "BASIC", "12/31/84", " 26112"),
      rec("zhidden .TXT", "GAMES", "", "", "01/01/85", "     1"),             // 8
  };
}

// The printout line of a record: fields as stored, two blanks between.
std::string printout(const std::string& r, bool full) {
  // Date and size are stored last, at 66 and 74, but printed right after the name. The columns
  // before the description take 54 characters, so a line is 79 long with 25 characters of
  // description, which fits an 80-column screen, and 90 with all 36.
  return r.substr(0, 12) + "  " + r.substr(66, 8) + "  " + r.substr(74, 6) + "  " +
         r.substr(12, 8) + "  " + r.substr(20, 10) + "  " + r.substr(30, full ? 36 : 25);
}

const std::string kFullHeader =
    "  FILE NAME     DATE    SIZE     DISK     CATEGORY               DESCRIPTION";
const std::string kFullUnderline =
    "------------  -------- ------  --------  ----------  ------------------------------------";
const std::string kNarrowHeader =
    "  FILE NAME     DATE    SIZE     DISK     CATEGORY          DESCRIPTION";
const std::string kNarrowUnderline =
    "------------  -------- ------  --------  ----------  -------------------------";

// Date and time are constants here, so the expected titles hold only while the fixture runs the
// program at exactly this clock reading. The leading blank is part of the title.
std::string title(const std::string& by) {
  return " Disk File Catalog >> Sorted by " + by + " on 03-05-1985 at 10:30:00";
}

// Task, START and END empty, default data file and drive.
std::string reportStart(char task) { return std::string("\"") + task + "\" Enter Enter Enter Enter"; }

TEST(ReportScreen, ByDiskNameNarrowLinesUnderTheHeader) {
  SortFixture f;
  const auto cat = smallCatalogue();
  f.writeCatalogue(cat);
  // After the sort by disk name the keys choose the screen, no pause, and no extra space when the
  // sorted field changes. That last choice is why the rows below follow each other without a gap
  // between the two disks.
  f.run(reportStart('3') + " \"2\" \"N\" \"1\"");
  ASSERT_TRUE(f.ended_by_script);
  EXPECT_EQ(f.row(1), pad(title("DISK NAME"), 80));
  EXPECT_EQ(f.row(2), pad("", 80));
  EXPECT_EQ(f.row(3), pad(kNarrowHeader, 80));
  EXPECT_EQ(f.row(4), pad(kNarrowUnderline, 80));
  // GAMES comes before UTILS1, and within a disk the name part decides: BASICA, GAMES, ZORK1, then
  // EDLIN, FORMAT, UTILS1. A volume entry is therefore sorted among the files of its disk and does
  // not lead them.
  const int order[] = {7, 5, 6, 3, 2, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f.row(5 + i), pad(printout(cat[order[i] - 1], false), 80)) << i;
  // The row after the sixth record must be blank, which shows that neither the deleted record nor
  // the one marked "z" was listed.
  EXPECT_EQ(f.row(11), pad("", 80));
  EXPECT_EQ(f.at(24, 38, "DONE"), "DONE");
  EXPECT_EQ(f.at(25, 29, "press" + std::string(" \x11\xC4\xC4\xD9 ") + "to continue"),
            "press \x11\xC4\xC4\xD9 to continue");
  // Enter: the program starts over at its menu.
  f.run(reportStart('3') + " \"2\" \"N\" \"1\" Enter");
  EXPECT_EQ(f.at(7, 20, "1  Compare"), "1  Compare");
  EXPECT_EQ(f.keysLeft(), 0u);
}

// The run time of the title is the clock at the start, its seconds rounded
// up from 50 hundredths on.
TEST(ReportScreen, TheTitlesRunTimeIsRoundedToTheSecond) {
  struct Case {
    vx::DateTime clock;
    std::string shown;  // date and time in the title
  };
  const Case cases[] = {
      {{1985, 3, 5, 10, 30, 0, 49}, "03-05-1985 at 10:30:00"},
      {{1985, 3, 5, 10, 30, 0, 50}, "03-05-1985 at 10:30:01"},
      {{1985, 3, 5, 10, 30, 59, 99}, "03-05-1985 at 10:31:00"},
      {{1985, 3, 5, 9, 59, 59, 50}, "03-05-1985 at 10:00:00"},
      {{1985, 3, 5, 23, 59, 59, 50}, "03-05-1985 at 00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    SortFixture f;
    f.writeCatalogue(smallCatalogue());
    f.newMachine(reportStart('3') + " \"2\" \"N\" \"1\"");
    f.machine->setClock(c.clock);
    vx::SortPrintProgram program(*f.machine);
    EXPECT_THROW(program.run(), vx::ScriptEnd);
    EXPECT_EQ(f.row(1), pad(" Disk File Catalog >> Sorted by DISK NAME on " + c.shown, 80));
  }
}

TEST(ReportPrinter, SoftwareControlCodesFullLayoutAndClosingFormFeed) {
  SortFixture f;
  // Of the five codes this report sends the first, for 15 characters per inch, and the last, for 6
  // lines per inch. The other three must not turn up in the output.
  f.parameters = vxtest::parameterFile("7", "0", "15",
                                       {"CHR$(15)", "CHR$(27)\"M\"", "CHR$(18)", "CHR$(27)\"0\"",
                                        "CHR$(27)\"2\""});
  const auto cat = smallCatalogue();
  f.writeCatalogue(cat);
  // The keys after the sort choice are: printer, no extra space, 6 lines per inch, "5" after the
  // fixed "1" for 15 characters per inch, software control, no pause.
  f.run(reportStart('2') + " \"1\" \"1\" \"6\" \"5\" \"S\" \"N\"");
  ASSERT_TRUE(f.ended_by_script);
  // The literal is split because a hex escape takes every hex digit that follows: written in one
  // piece, the "2" would be read as part of the escape and not as a character of its own.
  std::string expected = "\x0f\x1b" "2";
  expected += title("FILE NAME") + "\r\n\r\n" + kFullHeader + "\r\n" + kFullUnderline + "\r\n";
  // By file name the order is BASICA, EDLIN, FORMAT, GAMES, UTILS1, ZORK1, with the two disks
  // mixed.
  for (int n : {7, 3, 2, 5, 1, 6}) expected += printout(cat[n - 1], true) + "\r\n";
  expected += "\f";
  EXPECT_EQ(f.machine->printed(), expected);
  EXPECT_EQ(f.at(12, 27, "Press any key to interrupt"), "Press any key to interrupt");
  EXPECT_EQ(f.at(24, 38, "DONE"), "DONE");
}

TEST(ReportPrinter, TenCharactersPerInchGivesNarrowLinesAndNoFormFeed) {
  SortFixture f;
  // The second code, the one for 12 characters per inch, is left empty for the second run below.
  // The first run asks for 10 and expects no width code at all, just the one for 8 lines per inch.
  f.parameters = vxtest::parameterFile("7", "0", "15",
                                       {"CHR$(15)", "", "CHR$(18)", "CHR$(27)\"0\"", "CHR$(27)\"2\""});
  const auto cat = smallCatalogue();
  f.writeCatalogue(cat);
  // 8 lines per inch, 10 cpi (the "1" fixed, "0" typed), software control.
  f.run(reportStart('2') + " \"1\" \"1\" \"8\" \"0\" \"S\" \"N\"");
  std::string expected = "\x1b" "0";
  expected += title("FILE NAME") + "\r\n\r\n" + kNarrowHeader + "\r\n" + kNarrowUnderline + "\r\n";
  for (int n : {7, 3, 2, 5, 1, 6}) expected += printout(cat[n - 1], false) + "\r\n";
  // The whole output is compared, so a form feed after the last record would fail here.
  EXPECT_EQ(f.machine->printed(), expected);
  // 12 cpi with no 12 cpi code: narrow too, and only the lines code is sent.
  f.run(reportStart('2') + " \"1\" \"1\" \"6\" \"2\" \"S\" \"N\"");
  // Three characters are enough: the two of the lines code and the blank that opens the title. A
  // width code before or between them would shift the blank. The check reads from the start of the
  // output, so the printer must begin empty with the second run.
  EXPECT_EQ(f.machine->printed().substr(0, 3), "\x1b" "2 ");
}

TEST(ReportPrinter, PrinterSwitchesSendNoCodeAndPrintFullWidth) {
  SortFixture f;
  // Codes for 15 characters and for 6 lines per inch are present on purpose: with printer switches
  // chosen, even a code that is set must not be sent.
  f.parameters = vxtest::parameterFile("7", "0", "15", {"CHR$(15)", "", "", "", "CHR$(27)\"2\""});
  const auto cat = smallCatalogue();
  f.writeCatalogue(cat);
  // The width answered is 10 characters per inch, as in the narrow test above, yet the full layout
  // and the closing form feed are expected. Under printer switches that answer does not narrow the
  // lines.
  f.run(reportStart('2') + " \"1\" \"1\" \"6\" \"0\" Enter Enter");  // P by default, pause by default
  std::string expected = title("FILE NAME") + "\r\n\r\n" + kFullHeader + "\r\n" + kFullUnderline + "\r\n";
  for (int n : {7, 3, 2, 5, 1, 6}) expected += printout(cat[n - 1], true) + "\r\n";
  expected += "\f";
  EXPECT_EQ(f.machine->printed(), expected);
}

TEST(ReportPrinter, QuestionsAskAgainAndUpGoesBack) {
  SortFixture f;
  f.writeCatalogue(smallCatalogue());
  f.run(reportStart('2') + " \"1\" \"1\" \"7\"");
  EXPECT_EQ(f.at(8, 20, "Use 6 (normal) or 8 lines per inch?  #"), "Use 6 (normal) or 8 lines per inch?  #");
  // The third argument of at() serves here for its length: three characters are read from the
  // screen and must be blank. The next question has thus not been put while the answer 7 is
  // refused.
  EXPECT_EQ(f.at(10, 20, "Use"), "   ");
  f.run(reportStart('2') + " \"1\" \"1\" \"6\" \"3\"");  // 13: asked again
  EXPECT_EQ(f.at(10, 55, "1 "), "1 ");
  EXPECT_EQ(f.at(12, 20, "Use"), "   ");
  f.run(reportStart('2') + " \"1\" \"1\" \"6\" \"5\" \"X\"");
  EXPECT_EQ(f.at(12, 20, "Use <S>oftware control or <P>rinter switches? "),
            "Use <S>oftware control or <P>rinter switches? ");
  EXPECT_EQ(f.at(14, 20, "Pause"), "     ");
  // Up at the controls question goes back to the characters per inch.
  f.run(reportStart('2') + " \"1\" \"1\" \"6\" \"5\" Up \"2\" \"S\" \"Q\"");
  EXPECT_EQ(f.at(14, 20, "Pause after every page to change paper? (Y/N)  "),
            "Pause after every page to change paper? (Y/N)  ");
  // The dialog has not been completed, so nothing may have reached the printer, not even a control
  // code.
  EXPECT_EQ(f.machine->printed(), "");
  // With no key left over, each key was taken by some question. Without this, a run stuck at an
  // earlier question could go unnoticed.
  EXPECT_EQ(f.keysLeft(), 0u);
}

TEST(ReportDialog, DestinationAndBreakMenus) {
  SortFixture f;
  f.writeCatalogue(smallCatalogue());
  f.run(reportStart('2'));
  EXPECT_EQ(f.at(10, 30, "1  To printer"), "1  To printer");
  EXPECT_EQ(f.at(11, 30, "2  To screen"), "2  To screen");
  EXPECT_EQ(f.at(12, 30, "3  To disk"), "3  To disk");
  EXPECT_EQ(f.at(14, 30, "#  Select"), "#  Select");
  f.run(reportStart('2') + " \"4\"");  // read again, without the "#"
  EXPECT_EQ(f.at(14, 30, "   Select"), "   Select");
  // An answer emptied in the field is no choice either: asked again.
  f.run(reportStart('2') + " Del Enter");
  EXPECT_EQ(f.at(14, 30, "   Select"), "   Select");
  EXPECT_EQ(f.at(12, 30, "3  To disk"), "3  To disk");
  f.run(reportStart('2') + " \"2\" \"Q\"");  // pause: only Y or N
  EXPECT_EQ(f.at(12, 25, "Pause for each screen? "), "Pause for each screen? ");
  // A valid answer to the pause question leads to the menu for changes of the sorted field. The
  // other tests answer that menu with "1".
  f.run(reportStart('2') + " \"2\" \"Y\"");
  EXPECT_EQ(f.at(8, 30, "When sorted field changes:"), "When sorted field changes:");
  EXPECT_EQ(f.at(10, 30, "1  Don't skip any space."), "1  Don't skip any space.");
  EXPECT_EQ(f.at(11, 30, "2  Skip two lines."), "2  Skip two lines.");
  EXPECT_EQ(f.at(12, 30, "3  Skip to top of next page"), "3  Skip to top of next page");
  EXPECT_EQ(f.at(14, 30, "#"), "#");
  EXPECT_EQ(f.keysLeft(), 0u);
}

// Disk output to drive D.
struct DiskReport {
  // The members with initializers are filled before the constructor body runs, so the catalogue
  // and the index are ready when it writes them. The output folder is made in the body and must be
  // assigned to drive D before a report is run.
  SortFixture f;
  std::string out;
  std::vector<std::string> cat = smallCatalogue();
  // Disk names, formats, free space, first and last records: 48 characters.
  std::string index =
      "3\r\n8\r\n"
      "\"UTILS1   Double-Sided 9-sect  12K free    1    4\"\r\n"
      "\"GAMES    Single-Sided 8-sect   3K free    5    8\"\r\n"
      "\"BIGDISK  Double-Sided 9-sect 100K free 1234 1240\"\r\n";
  DiskReport() {
    out = vxtest::makeTempDir();
    f.config.drives['D'] = out;
    f.writeCatalogue(cat, "VX7-FILE", index);
  }
  std::string outFile(const std::string& name) const { return vxtest::readHostFile(out + "/" + name); }
};

TEST(ReportDisk, DataFileHoldsTheSortedRecordsTheEndRecordAndTheIndexCopy) {
  DiskReport d;
  // The keys choose disk output, no extra space, drive, file name and format "1", the data file.
  // The drive is typed in lower case although the fixture has it under 'D'.
  d.f.run(reportStart('3') + " \"3\" \"1\" \"d\" \"REPORT\" Enter \"1\"");
  ASSERT_TRUE(d.f.ended_by_script);
  std::string expected;
  // Whole records are copied, line ends included, in sorted order and without records 4 and 8.
  for (int n : {7, 5, 6, 3, 2, 1}) expected += d.cat[n - 1];
  // The end record is a backslash and 81 blanks: 82 characters, the length of a record, but
  // without a line end.
  expected += "\\" + std::string(81, ' ');
  EXPECT_EQ(d.outFile("REPORT.DTA"), expected);
  // The disk count stays 3, while the record count becomes the 6 written. Each 48-character entry
  // keeps its first 40 characters and has the last eight blanked. The entry for BIGDISK shows the
  // border: the "1" of 1234 stands at character 40 and stays, the rest goes.
  EXPECT_EQ(d.outFile("REPORT.DT2"),
            " 3 \r\n 6 \r\n"
            "\"UTILS1   Double-Sided 9-sect  12K free          \"\r\n"
            "\"GAMES    Single-Sided 8-sect   3K free          \"\r\n"
            "\"BIGDISK  Double-Sided 9-sect 100K free 1        \"\r\n");
  EXPECT_EQ(d.f.at(12, 10, "Purge the REPORT file in the main program before using."),
            "Purge the REPORT file in the main program before using.");
  EXPECT_EQ(d.f.at(24, 38, "DONE"), "DONE");
  // The catalogue is untouched.
  std::string catalogue;
  for (const std::string& r : d.cat) catalogue += r;
  EXPECT_EQ(d.f.file("VX7-FILE.DTA"), catalogue + vxtest::endMarker());
}

TEST(ReportDisk, PrintoutFileFullAndNarrow) {
  for (bool full : {true, false}) {
    // Each width gets a fixture and an output folder of its own, so the second pass cannot find
    // the first one's file.
    DiskReport d;
    d.f.run(reportStart('3') + " \"3\" \"1\" \"d\" \"LIST\" Enter \"2\" " + (full ? "\"1\"" : "\"2\""));
    std::string expected = title("DISK NAME") + "\r\n\r\n" + (full ? kFullHeader : kNarrowHeader) +
                           "\r\n" + (full ? kFullUnderline : kNarrowUnderline) + "\r\n";
    for (int n : {7, 5, 6, 3, 2, 1}) expected += printout(d.cat[n - 1], full) + "\r\n";
    EXPECT_EQ(d.outFile("LIST.DTA"), expected) << full;
    // A printout is plain text and not a catalogue, so no index file may be written beside it.
    EXPECT_FALSE(vxtest::hostFileExists(d.out + "/LIST.DT2"));
  }
}

TEST(ReportDisk, SpreadsheetFileQuotesEveryFieldAndTheHeader) {
  DiskReport d;
  d.f.run(reportStart('4') + " \"3\" \"1\" \"d\" \"SHEET\" Enter \"3\" \"2\"");
  auto q = [](const std::string& s) { return "\"" + s + "\""; };
  std::string expected = q(title("CATEGORY")) + "\r\n\r\n" + q(kNarrowHeader) + "\r\n" +
                         q(kNarrowUnderline) + "\r\n";
  // By category, by character codes: Games, Language, System, the two
  // volume entries ("Vol. Name "), Word Proc.
  for (int n : {6, 7, 2, 5, 1, 3}) {
    const std::string& r = d.cat[n - 1];
    // The description goes out with all 36 characters although the narrow layout was chosen. That
    // choice shows in the header and underline alone.
    expected += q(r.substr(0, 12)) + "," + q(r.substr(66, 8)) + "," + q(r.substr(74, 6)) + "," +
                q(r.substr(12, 8)) + "," + q(r.substr(20, 10)) + "," + q(r.substr(30, 36)) + "\r\n";
  }
  EXPECT_EQ(d.outFile("SHEET.PRN"), expected);
  const std::string sheet = d.outFile("SHEET.PRN");
  // The 16 characters are the opening quote, the 12 of the name, and the quote, comma and quote
  // after it. Spelled out by hand, they check the quoting without the helper used above.
  EXPECT_EQ(sheet.substr(sheet.find("\"ZORK1"), 16), "\"ZORK1   .COM\",\"");
}

}  // namespace

namespace {

// A report written onto a diskette image made by mformat: mtype reads it
// back and fsck.fat finds the image sound; the spreadsheet file next to it.
TEST(ReportDisk, ToADisketteImage) {
  SortFixture f;
  const std::string images = vxtest::makeTempDir();
  const std::string image = vxtest::makeImage(images, "OUT.IMG", 360, "REPORTS", {});
  ASSERT_FALSE(image.empty());
  f.config.drives['B'] = image;
  const auto cat = smallCatalogue();
  f.writeCatalogue(cat);
  // Both runs write to the same image, so the second has to add its file without harming the
  // first. The checks come after both.
  f.run(reportStart('3') + " \"3\" \"1\" \"b\" \"LIST\" Enter \"2\" \"2\" Enter");
  f.run(reportStart('3') + " \"3\" \"1\" \"b\" \"SHEET\" Enter \"3\" \"1\" Enter");
  std::string expected = title("DISK NAME") + "\r\n\r\n" + kNarrowHeader + "\r\n" + kNarrowUnderline + "\r\n";
  for (int n : {7, 5, 6, 3, 2, 1}) expected += printout(cat[n - 1], false) + "\r\n";
  EXPECT_EQ(vxtest::mtypeFile(image, "LIST.DTA"), expected);
  const std::string sheet = vxtest::mtypeFile(image, "SHEET.PRN");
  EXPECT_EQ(sheet.substr(0, sheet.find("\r\n")), "\"" + title("DISK NAME") + "\"");
  // The full layout was chosen here. The text sought stops after BASIC because the description is
  // padded with blanks before its closing quote.
  EXPECT_NE(sheet.find("\"BASICA  .COM\",\"12/31/84\",\" 26112\",\"GAMES   \",\"Language  \",\"BASIC"),
            std::string::npos);
  std::string report;
  EXPECT_TRUE(vxtest::fsckClean(image, &report)) << report;
  // A stray file would pass both the comparison and the file system check, so the directory is
  // searched for one as well.
  EXPECT_EQ(vxtest::mdirListing(image).find("PROBE"), std::string::npos);
}

// A catalogue on a diskette image (made by mcopy) is reported as one in the
// folder is: read through its drive, the end marker and all.
TEST(ReportScreen, ACatalogueOnADisketteImage) {
  SortFixture f;
  const auto cat = smallCatalogue();
  std::string bytes;
  for (const std::string& r : cat) bytes += r;
  bytes += vxtest::endMarker() + rec("AFTER   .END", "LATER");  // past the end: never reported
  const std::string images = vxtest::makeTempDir();
  // The index gives a record count of 0, yet six records are expected. The report must therefore
  // read up to the end marker and not rely on that count.
  f.config.drives['B'] = vxtest::makeImage(images, "CAT.IMG", 360, "CATALOG",
                                           {{"VX7-FILE.DTA", bytes, 0, ""},
                                            {"VX7-FILE.DT2", "1\r\n0\r\n\"X\"\r\n", 0, ""}});
  ASSERT_FALSE(f.config.drives['B'].empty());
  // The keys are spelled out because the helper's last Enter would take the default drive, where
  // this test needs B.
  f.run("\"3\" Enter Enter Enter \"B\" \"2\" \"N\" \"1\"");
  ASSERT_TRUE(f.ended_by_script);
  EXPECT_EQ(f.row(1), pad(title("DISK NAME"), 80));
  const int order[] = {7, 5, 6, 3, 2, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f.row(5 + i), pad(printout(cat[order[i] - 1], false), 80)) << i;
  EXPECT_EQ(f.row(11), pad("", 80));
  // A report of it is never written over it, though the image has no host
  // file to compare: its name tells.
  f.run("\"3\" Enter Enter Enter \"B\" \"3\" \"1\" \"b\" \"vx7-file\" Enter \"1\"");
  EXPECT_EQ(f.at(20, 1, "B:VX7-FILE.DTA is the catalog being reported."),
            "B:VX7-FILE.DTA is the catalog being reported.");
  // The comparison covers the record behind the end marker too, so the refused report must not
  // have changed or shortened the file.
  EXPECT_EQ(vxtest::mtypeFile(f.config.drives['B'], "VX7-FILE.DTA"), bytes);
}

}  // namespace
