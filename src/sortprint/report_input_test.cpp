// The range questions, the data-file questions, the loading into two lists
// and bad input: missing or damaged catalogues, output drives that are not
// there, an output that would be the catalogue itself, a failing printer.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "sortprint/sort_fixture.h"

namespace {

using vxtest::pad;
using vxtest::rec;
using vxtest::SortFixture;

std::string narrow(const std::string& r) {
  return pad(r.substr(0, 12) + "  " + r.substr(66, 8) + "  " + r.substr(74, 6) + "  " +
                 r.substr(12, 8) + "  " + r.substr(20, 10) + "  " + r.substr(30, 25),
             80);
}

std::string catalogueBytes(const std::vector<std::string>& records) {
  std::string out;
  for (const std::string& r : records) out += r;
  return out + vxtest::endMarker();
}

TEST(RangeQuestions, TextsAndTheDateLabel) {
  SortFixture f;
  f.run("\"6\"");
  const struct { int row, col; std::string text; } texts[] = {
      {5, 66, "yy/mm/dd"},
      {6, 10, "Enter all or first part of sorted field to START with:"},
      {7, 17, "(Or press Enter to START with FIRST record.)"},
      {12, 13, "Enter all or first part of sorted field to END with:"},
      {13, 21, "(Or press Enter to END with LAST record.)   "},
      {18, 9, "Example: If file is sorted by CATEGORY, entering  G  as START"},
      {19, 20, "would start printing with the first CATEGORY starting"},
      {20, 20, "with a G.  Entering  Ram  as END would cause printing"},
      {21, 20, "to stop after the last CATEGORY name starting with Ram "},
      {22, 20, "has been printed. Remember, lower case is GREATER than"},
      {23, 20, "upper case in ASCII. (eg:  Ram comes after ROM)"},
      {24, 20, "                            ==              =="},
  };
  for (const auto& t : texts) EXPECT_EQ(f.at(t.row, t.col, t.text), t.text) << t.row;
  EXPECT_EQ(f.machine->screen().row(), 6);
  EXPECT_EQ(f.machine->screen().col(), 66);
  f.run("\"4\"");
  EXPECT_EQ(f.at(5, 66, "yy/mm/dd"), "        ");
}

TEST(RangeQuestions, CategoriesFromGToRam) {
  SortFixture f;
  const std::vector<std::string> cat = {
      rec("A.COM", "D", "Ram disk"), rec("B.COM", "D", "ROM"),  rec("C.COM", "D", "Rb"),
      rec("D.COM", "D", "Fun"),      rec("E.COM", "D", "Games"), rec("F.COM", "D", ""),
      rec("G.COM", "D", "RAM"),
  };
  f.writeCatalogue(cat);
  f.run("\"4\" \"G\" Enter \"Ram\" Enter Enter Enter \"2\" \"N\" \"1\"");
  EXPECT_EQ(f.row(5), narrow(cat[4]));  // Games
  EXPECT_EQ(f.row(6), narrow(cat[6]));  // RAM
  EXPECT_EQ(f.row(7), narrow(cat[1]));  // ROM
  EXPECT_EQ(f.row(8), narrow(cat[0]));  // Ram disk
  EXPECT_EQ(f.row(9), pad("", 80));
}

TEST(RangeQuestions, DatesOfTheFirstHalfOf1985) {
  SortFixture f;
  const std::vector<std::string> cat = {
      rec("A.COM", "D", "", "", "07/01/85"), rec("B.COM", "D", "", "", "06/30/85"),
      rec("C.COM", "D", "", "", "12/31/84"), rec("D.COM", "D", "", "", "01/01/85"),
  };
  f.writeCatalogue(cat);
  f.run("\"6\" \"85\" Enter \"85/06\" Enter Enter Enter \"2\" \"N\" \"1\"");
  EXPECT_EQ(f.row(5), narrow(cat[3]));
  EXPECT_EQ(f.row(6), narrow(cat[1]));
  EXPECT_EQ(f.row(7), pad("", 80));
}

TEST(RangeQuestions, NoMatchAsksTheRangeAgainAndUpGoesBackToStart) {
  SortFixture f;
  f.writeCatalogue({rec("A.COM", "D"), rec("B.COM", "D")});
  f.run("\"2\" \"M\" Enter \"A\" Enter Enter Enter");
  EXPECT_EQ(f.at(12, 13, "NO MATCH FOUND WITHIN PARAMETERS WHICH YOU SPECIFIED."),
            "NO MATCH FOUND WITHIN PARAMETERS WHICH YOU SPECIFIED.");
  EXPECT_EQ(f.at(14, 29, "press"), "press");
  // Enter: the range again; Up at END goes back to START; empty answers now.
  f.run("\"2\" \"M\" Enter \"A\" Enter Enter Enter Enter Enter \"Z\" Up Enter Enter Enter Enter \"2\" \"N\" \"1\"");
  EXPECT_EQ(f.row(5), narrow(rec("A.COM", "D")));
  EXPECT_EQ(f.row(6), narrow(rec("B.COM", "D")));
  EXPECT_EQ(f.keysLeft(), 0u);
}

TEST(RangeQuestions, ACatalogueThatBeginsWithItsEndMarkerMatchesNothing) {
  SortFixture f;
  f.writeCatalogue({});
  f.run("\"2\" Enter Enter Enter Enter");
  EXPECT_EQ(f.at(12, 13, "NO MATCH FOUND"), "NO MATCH FOUND");
}

TEST(DataFileQuestions, DefaultNameExtensionAndDrive) {
  SortFixture f;
  f.writeCatalogue({rec("A.COM", "D")});
  f.writeCatalogue({rec("OTHER.COM", "D")}, "OTHER");
  vxtest::writeHostFile(f.dir + "/LIST.CAT", catalogueBytes({rec("LIST.COM", "D")}));
  f.run("\"2\" Enter Enter");
  EXPECT_EQ(f.at(10, 15, "Name of data file: (default is VX7-FILE.DTA): VX7-FILE.DTA"),
            "Name of data file: (default is VX7-FILE.DTA): VX7-FILE.DTA");
  f.run("\"2\" Enter Enter \"other\" Enter");
  EXPECT_EQ(f.at(12, 25, "Which drive has OTHER.DTA? "), "Which drive has OTHER.DTA? ");
  f.run("\"2\" Enter Enter \"other\" Enter Enter \"2\" \"N\" \"1\"");
  EXPECT_EQ(f.row(5), narrow(rec("OTHER.COM", "D")));
  f.run("\"2\" Enter Enter \"list.cat\" Enter Enter \"2\" \"N\" \"1\"");
  EXPECT_EQ(f.row(5), narrow(rec("LIST.COM", "D")));
  // Up at the drive goes back to the name.
  f.run("\"2\" Enter Enter \"other\" Enter Up");
  EXPECT_EQ(f.at(10, 15, "Name of data file: (default is OTHER.DTA): OTHER.DTA"),
            "Name of data file: (default is OTHER.DTA): OTHER.DTA");
}

TEST(DataFileQuestions, LoadingNoticeAndADataFileOnAnotherDrive) {
  SortFixture f;
  const std::string b = vxtest::makeTempDir();
  f.config.drives['B'] = b;
  vxtest::writeHostFile(b + "/VX7-FILE.DTA", catalogueBytes({rec("ONB.COM", "B")}));
  f.parameters = vxtest::parameterFile("7", "0", "15", {"", "", "", "", ""}, "B:");
  f.run("\"2\" Enter Enter Enter");
  EXPECT_EQ(f.at(12, 25, "Which drive has VX7-FILE.DTA? B"), "Which drive has VX7-FILE.DTA? B");
  f.run("\"2\" Enter Enter Enter Enter \"2\" \"N\" \"1\"");
  EXPECT_EQ(f.row(5), narrow(rec("ONB.COM", "B")));
}

TEST(BadInput, AMissingDataFileBeepsAndAsksAgain) {
  SortFixture f;
  f.run("\"2\" Enter Enter \"NOSUCH\" Enter Enter");
  // The name that found nothing is not kept: the one before is the default,
  // and why stands under the questions.
  EXPECT_EQ(f.at(10, 15, "Name of data file: (default is VX7-FILE.DTA): "),
            "Name of data file: (default is VX7-FILE.DTA): ");
  EXPECT_EQ(f.row(17), pad(std::string(14, ' ') + "NOSUCH.DTA: file not found", 80));
  const auto& log = f.machine->speakerLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "beep"), log.end());
  // A digit for the drive names none: refused with why, the drive kept.
  f.run("\"2\" Enter Enter Enter \"5\"");
  EXPECT_EQ(f.row(17, 15, 80), pad("\"5\" is not a drive letter: answer with a letter from A to Z.", 66));
  EXPECT_EQ(f.at(12, 25, "Which drive has"), std::string(15, ' '));

}

TEST(BadInput, ADamagedCatalogueIsReportedAndLeftAlone) {
  SortFixture f;
  // The second record lost a byte: every record after it is out of step.
  std::string bytes = rec("A.COM", "D") + rec("B.COM", "D").substr(1) + rec("C.COM", "D");
  vxtest::writeHostFile(f.dir + "/VX7-FILE.DTA", bytes);
  f.run("\"2\" Enter Enter Enter Enter");
  EXPECT_EQ(f.at(10, 1, "The catalog cannot be reported."), "The catalog cannot be reported.");
  EXPECT_EQ(f.at(12, 1, "Record 2 of VX7-FILE.DTA is not a whole catalog record: the file is damaged."),
            "Record 2 of VX7-FILE.DTA is not a whole catalog record: the file is damaged.");
  f.run("\"2\" Enter Enter Enter Enter Enter");
  EXPECT_EQ(f.at(7, 20, "1  Compare"), "1  Compare");
  EXPECT_EQ(f.file("VX7-FILE.DTA"), bytes);
}

// A record file that ends in records of NULs (space written past the last
// record, never filled) ends with the last record before them, and one
// without any end marker with its last byte: neither is damaged.
TEST(BadInput, NulRecordsAfterTheLastEndTheCatalogue) {
  const std::string a = rec("A       .COM", "D"), b = rec("B       .COM", "D");
  for (const std::string& after : {std::string(2 * 82, '\0'), std::string()}) {
    SortFixture f;
    vxtest::writeHostFile(f.dir + "/VX7-FILE.DTA", a + b + after);
    f.run("\"2\" Enter Enter Enter Enter \"2\" \"N\" \"1\"");
    EXPECT_EQ(f.at(24, 38, "DONE"), "DONE");
    const std::string text = f.machine->visibleText();
    EXPECT_NE(text.find(narrow(a).substr(0, 40)), std::string::npos) << text;
    EXPECT_NE(text.find(narrow(b).substr(0, 40)), std::string::npos) << text;
    EXPECT_EQ(text.find("damaged"), std::string::npos) << text;
  }
}

TEST(BadInput, OutputToADriveThatIsNotThere) {
  SortFixture f;
  f.writeCatalogue({rec("A.COM", "D")});
  f.run("\"2\" Enter Enter Enter Enter \"3\" \"1\" \"q\" \"OUT\" Enter \"2\"");
  EXPECT_EQ(f.at(20, 1, "Drive Q: cannot take Q:OUT.DTA: it is not ready or not there."),
            "Drive Q: cannot take Q:OUT.DTA: it is not ready or not there.");
  EXPECT_EQ(f.at(10, 27, "Drive to send data to: "), "Drive to send data to: ");
  // A drive whose image is missing says so, with the host's reason.
  const std::string gone = vxtest::makeTempDir() + "/GONE.IMG";
  f.config.drives['E'] = gone;
  f.run("\"2\" Enter Enter Enter Enter \"3\" \"1\" \"e\" \"OUT\" Enter \"2\"");
  EXPECT_NE(f.row(20).find("Drive E: cannot take E:OUT.DTA"), std::string::npos) << f.row(20);
  EXPECT_NE((f.row(20) + f.row(21)).find("No such file or directory"), std::string::npos)
      << f.row(20) << f.row(21);
}

TEST(BadInput, TheOutputCanNeverBeTheCatalogueOrItsIndex) {
  SortFixture f;
  const std::string d = vxtest::makeTempDir();
  f.config.drives['D'] = d;
  const std::string cat = catalogueBytes({rec("A.COM", "D")});
  const std::string index = "1\r\n1\r\n\"D\"\r\n";
  vxtest::writeHostFile(d + "/VX7-FILE.DTA", cat);
  vxtest::writeHostFile(d + "/VX7-FILE.DT2", index);
  const std::string start = "\"2\" Enter Enter Enter \"d\" \"3\" \"1\" ";
  for (const std::string format : {"\"1\"", "\"2\""}) {
    f.run(start + "\"d\" \"vx7-file\" Enter " + format);
    EXPECT_EQ(f.at(20, 1, "D:VX7-FILE.DTA is the catalog being reported."),
              "D:VX7-FILE.DTA is the catalog being reported.");
    EXPECT_EQ(vxtest::readHostFile(d + "/VX7-FILE.DTA"), cat);
    EXPECT_EQ(vxtest::readHostFile(d + "/VX7-FILE.DT2"), index);
  }
  // A data file of another extension: its index is the .DT2 a data-file
  // report would write next to the output.
  vxtest::writeHostFile(d + "/OWN.CAT", cat);
  f.run("\"2\" Enter Enter \"OWN.CAT\" Enter \"d\" \"3\" \"1\" \"d\" \"OWN\" Enter \"3\"");
  EXPECT_EQ(f.at(20, 27, "Drive"), "     ");  // a spreadsheet OWN.PRN is no clash
  // The spreadsheet of the same name is fine, and after a refusal another
  // name is taken.
  f.run(start + "\"d\" \"vx7-file\" Enter \"1\" \"d\" \"COPY\" Enter \"1\"");
  EXPECT_TRUE(vxtest::hostFileExists(d + "/COPY.DTA"));
  EXPECT_EQ(vxtest::readHostFile(d + "/VX7-FILE.DTA"), cat);
}

TEST(BadInput, NamesOfOutputFilesWithAFullStopAreRefused) {
  SortFixture f;
  f.writeCatalogue({rec("A.COM", "D")});
  f.config.drives['D'] = vxtest::makeTempDir();
  f.run("\"2\" Enter Enter Enter Enter \"3\" \"1\" \"d\" \"A.B\" Enter");
  EXPECT_EQ(f.at(12, 20, "Enter name for output file:  "), "Enter name for output file:  ");
  EXPECT_EQ(f.at(10, 30, "Select file format:"), "ve to send data to:");  // not the format menu
  const auto& log = f.machine->speakerLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "beep"), log.end());
}

TEST(BadInput, AFailingPrinterEndsTheReportWithAMessage) {
  SortFixture f;
  f.printer_fails = true;
  f.writeCatalogue({rec("A.COM", "D")});
  f.run("\"2\" Enter Enter Enter Enter \"1\" \"1\" \"6\" \"0\" \"P\" \"N\"");
  EXPECT_EQ(f.at(10, 1, "The printer did not take the report."), "The printer did not take the report.");
  EXPECT_EQ(f.at(14, 1, "No file has been changed."), "No file has been changed.");
  f.run("\"2\" Enter Enter Enter Enter \"1\" \"1\" \"6\" \"0\" \"P\" \"N\" Enter");
  EXPECT_EQ(f.at(7, 20, "1  Compare"), "1  Compare");
}

// A printer command takes the whole report and then ends badly: the report
// ends with what the printer said, not with DONE.
TEST(BadInput, APrinterCommandThatFailsIsReportedWithItsReason) {
  SortFixture f;
  f.printer_job_problem = "printer command \"lpr\": No such file or directory";
  f.writeCatalogue({rec("A.COM", "D")});
  f.run("\"2\" Enter Enter Enter Enter \"1\" \"1\" \"6\" \"0\" \"P\" \"N\"");
  EXPECT_EQ(f.at(10, 1, "The printer did not take the report."), "The printer did not take the report.");
  EXPECT_EQ(f.at(12, 1, "printer command \"lpr\": No such file or directory"),
            "printer command \"lpr\": No such file or directory");
  EXPECT_EQ(f.at(24, 38, "DONE"), "    ");
}

// A change of VX7-READ cut off after its record file took its place: the
// report finishes it before it reads the catalogue.
TEST(BadInput, AChangeCutOffBeforeItsIndexIsFinishedBeforeTheReport) {
  SortFixture f;
  f.writeCatalogue({rec("A.COM", "D")});
  const std::string new_index = "1\r\n1\r\n\"D\"\r\n";
  vxtest::writeHostFile(f.dir + "/VX7-FILE.D2$", new_index);
  f.run("\"2\" Enter Enter Enter Enter");
  EXPECT_EQ(f.file("VX7-FILE.DT2"), new_index);
  EXPECT_FALSE(vxtest::hostFileExists(f.dir + "/VX7-FILE.D2$"));
}

// The lists of a report: 1500 entries in the first, the rest in the second.
struct Lists {
  SortFixture f;
  std::unique_ptr<vx::SortRun> run;
  explicit Lists(int entries) {
    std::vector<std::string> cat;
    for (int i = 0; i < entries; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "N%05d  .DAT", (i * 7919) % 100000);
      cat.push_back(rec(name, "DISK" + std::to_string(i % 7)));
    }
    f.writeCatalogue(cat);
    f.newMachine("");
    run = std::make_unique<vx::SortRun>(*f.machine);
    run->data_name = "VX7-FILE.DTA";
    run->sort_key = vx::SortKey::DiskName;
    EXPECT_TRUE(run->load_report_lists());
  }
};

TEST(ReportLists, FifteenHundredEntriesMakeOneListAndOneMoreASecond) {
  Lists a(1500);
  EXPECT_EQ(a.run->list1.count(), 1500);
  EXPECT_EQ(a.run->list2.count(), 0);
  Lists b(1501);
  EXPECT_EQ(b.run->list1.count(), 1500);
  EXPECT_EQ(b.run->list2.count(), 1);
  // Beyond 1500 + 2500 every entry still has its place.
  Lists c(4321);
  EXPECT_EQ(c.run->list1.count(), 1500);
  EXPECT_EQ(c.run->list2.count(), 2821);
  EXPECT_EQ(c.f.at(12, 36, "SORTING"), "SORTING");
}

// By file name a volume label of eleven characters sorts on its name part
// and the three characters after it, as the lists are sorted: whether it
// falls in the second list or not, it comes before the file it shares eight
// characters with.
TEST(ReportLists, TheSecondListMergesOnTheKeyTheListsAreSortedOn) {
  for (int fillers : {1498, 1499}) {
    SortFixture f;
    const std::string out = vxtest::makeTempDir();
    f.config.drives['D'] = out;
    std::vector<std::string> cat;
    for (int i = 1; i <= fillers; ++i) {
      char name[24];
      std::snprintf(name, sizeof name, "F%04d   .COM", i);
      cat.push_back(rec(name, "DISK1"));
    }
    const std::string file = rec("UTILSDIS.TXT", "DISK1");
    const std::string volume = rec("UTILSDISK01 ", "DISK1", "Vol. Name ", "", "        ", "      ");
    cat.push_back(file);
    cat.push_back(volume);  // record 1501 with 1499 fillers: the second list
    f.writeCatalogue(cat);
    f.run("\"2\" Enter Enter Enter Enter \"3\" \"1\" \"d\" \"DATA\" Enter \"1\" Enter");
    std::string expected;
    for (int i = 0; i < fillers; ++i) expected += cat[static_cast<size_t>(i)].substr(0, 82);
    expected += volume + file + "\\" + std::string(81, ' ');
    EXPECT_EQ(vxtest::readHostFile(out + "/DATA.DTA"), expected) << fillers;
  }
}

}  // namespace

namespace {

// A name the drive cannot take is told for what it is, and trying it makes
// no file.
TEST(BadInput, TheOutputNameThatCannotBeTakenIsToldWhy) {
  SortFixture f;
  f.writeCatalogue({rec("A.COM", "D")});
  const std::string d = vxtest::makeTempDir();
  f.config.drives['D'] = d;
  ASSERT_EQ(vxtest::runCommand("mkfifo " + vxtest::shellQuote(d + "/PIPE.DTA")), 0);
  ASSERT_EQ(vxtest::runCommand("ln -s /dev/full " + vxtest::shellQuote(d + "/FULL.PRN")), 0);
  ASSERT_EQ(vxtest::runCommand("mkdir " + vxtest::shellQuote(d + "/SUB.DTA")), 0);
  const struct {
    std::string keys, said;
  } cases[] = {
      {"\"A/B\" Enter \"2\"", "Drive D: cannot take D:A/B.DTA: not a valid file name."},
      {"\"PIPE\" Enter \"2\"", "Drive D: cannot take D:PIPE.DTA: a FIFO has that name."},
      {"\"FULL\" Enter \"3\"",
       "Drive D: cannot take D:FULL.PRN: a device (through a link) has that name."},
      {"\"SUB\" Enter \"1\"", "Drive D: cannot take D:SUB.DTA: a folder has that name."},
  };
  const std::string listing = vxtest::commandOutput("ls -A " + vxtest::shellQuote(d));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    f.run("\"2\" Enter Enter Enter Enter \"3\" \"1\" \"d\" " + c.keys);
    const std::string shown = f.row(20) + f.row(21);
    EXPECT_NE(shown.find(c.said), std::string::npos) << shown;
    EXPECT_EQ(shown.find("not a diskette"), std::string::npos) << shown;
    EXPECT_EQ(f.at(10, 27, "Drive to send data to: "), "Drive to send data to: ");
    EXPECT_EQ(vxtest::commandOutput("ls -A " + vxtest::shellQuote(d)), listing);
  }
}

// No file of the package is ever a report: the parameter file, the
// programs, the guide and the catalogue, by name or through a link.
TEST(BadInput, NoFileOfThePackageIsTakenForTheOutput) {
  SortFixture f;
  f.writeCatalogue({rec("A.COM", "D")});
  const std::string d = vxtest::makeTempDir();
  f.config.drives['D'] = d;
  vxtest::writeHostFile(f.dir + "/VX7.DOC", "the guide\r\n");
  vxtest::writeHostFile(f.dir + "/VX7-CAT.EXE", "program");
  for (const auto& [link, target] : {std::pair{"GUIDE.DTA", "VX7.DOC"}, {"PROG.PRN", "VX7-CAT.EXE"}})
    ASSERT_EQ(::symlink((f.dir + "/" + target).c_str(), (d + "/" + link).c_str()), 0);
  // A report of another catalogue, so that VX7-FILE is not the one reported.
  vxtest::writeHostFile(f.dir + "/OWN.CAT", catalogueBytes({rec("B.COM", "E")}));
  const std::string params = f.parameters;
  const std::string dta = f.file("VX7-FILE.DTA");
  const struct {
    std::string start, keys, said;
  } cases[] = {
      {"", "\"c\" \"VX7-PGM\" Enter \"1\"", "C:VX7-PGM.DTA is the parameter file."},
      {"", "\"c\" \"VX7-PGM\" Enter \"2\"", "C:VX7-PGM.DTA is the parameter file."},
      {"", "\"d\" \"GUIDE\" Enter \"2\"", "D:GUIDE.DTA is the guide."},
      {"", "\"d\" \"PROG\" Enter \"3\"", "D:PROG.PRN is a program of the package."},
      {"\"OWN.CAT\" Enter ", "\"c\" \"VX7-FILE\" Enter \"1\"", "C:VX7-FILE.DTA is the catalog."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    f.run("\"2\" Enter Enter " + (c.start.empty() ? "Enter " : c.start) + "Enter \"3\" \"1\" " +
          c.keys);
    const std::string shown = f.row(20) + f.row(21);
    EXPECT_NE(shown.find(c.said), std::string::npos) << f.machine->visibleText();
    EXPECT_EQ(f.file("VX7-PGM.DTA"), params);
    EXPECT_EQ(f.file("VX7-FILE.DTA"), dta);
    EXPECT_EQ(f.file("VX7.DOC"), "the guide\r\n");
    EXPECT_EQ(f.file("VX7-CAT.EXE"), "program");
  }
}

}  // namespace
