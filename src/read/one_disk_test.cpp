// Option 3, the one-disk list written onto a diskette, and the hardcopy at
// the end of option 5: list files compared byte for byte (read back from the
// image by mtools), printer bytes compared exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read/catalogue_builder.h"
#include "read/read_fixture.h"

using vxtest::CatalogueBuilder;
using vxtest::CatFile;
using vxtest::ReadFixture;

namespace {

const std::string kCrLf = "\r\n";

std::string line79(const std::string& text) { return vxtest::field(text, 79) + kCrLf; }

// WORK is the second disk; its files are stored out of order.
CatalogueBuilder workCatalogue() {
  CatalogueBuilder cat;
  cat.addDisk("OTHER", {{"X.COM       "}});
  cat.addDisk("WORK",
              {{"REPORT  .DOC", "Letters", "Quarterly report to the board of dir", "03/05/85", 12345},
               {"SUBDIR      ", "Subdir.", "", "12/31/99", 0},
               {"BUDGET  .WKS", "Finance", "Budget for 1985", "01/02/85", 24576},
               {"AUTOEXEC.BAT", "System", "Start-up commands", "06/07/84", 128},
               {"LETTER  .DOC", "Letters", "Letter to the bank", "02/03/85", 2048},
               {"COMMAND .COM", "System", "", "03/08/83", 17792}},
              "Work disk of 1985");
  return cat;
}

// The list lines of WORK's records 3..9 (name 14, size 8, date 10,
// category 12, description cut to 35), as the list file must hold them.
const char* const kWorkLines[] = {
    nullptr, nullptr, nullptr,
    "WORK                            Vol. Name   Work disk of 1985",
    "REPORT  .DOC   12345  03/05/85  Letters     Quarterly report to the board of di",
    "SUBDIR             0  12/31/99  Subdir.",
    "BUDGET  .WKS   24576  01/02/85  Finance     Budget for 1985",
    "AUTOEXEC.BAT     128  06/07/84  System      Start-up commands",
    "LETTER  .DOC    2048  02/03/85  Letters     Letter to the bank",
    "COMMAND .COM   17792  03/08/83  System",
};

// The list file of WORK with its entries in the order given (record numbers).
std::string workList(const std::vector<int>& order) {
  std::string out = line79(std::string(79, '='));
  out += line79("DISK:  WORK     Double-Sided 9-sect  12K free   03-05-1985   10:30:00");
  out += line79("Work disk of 1985");
  out += line79(std::string(79, '='));
  out += line79(" FILE NAME     SIZE     DATE     CATEGORY             DESCRIPTION");
  out += line79("------------  ------- --------  ----------  -----------------------------------");
  for (int n : order) out += line79(kWorkLines[n]);
  return out;
}

// Sorted by category (then name) onto an image that already holds an older
// list, and by name into a host folder drive.
TEST(OneDiskList, WrittenOntoTheDrive) {
  ReadFixture f;
  CatalogueBuilder cat = workCatalogue();
  cat.writeTo(f.dir);
  const std::string image = vxtest::makeImage(
      f.dir, "a.img", 360, "DATA",
      {{"README.TXT", "keep me\r\n", 0, "1985-03-05 10:00:00"},
       {"VX7", std::string(5000, 'x'), 0, ""}});
  ASSERT_FALSE(image.empty());
  const std::string folder = vxtest::makeTempDir();
  f.mapDrive('A', image);
  f.mapDrive('B', folder);

  // Records: 3 WORK, 4 REPORT, 5 SUBDIR, 6 BUDGET, 7 AUTOEXEC, 8 LETTER, 9 COMMAND.
  f.run(ReadFixture::kStart + " \"3\" \"WORK\" Enter \"2\" \"a\"");
  const std::string list = vxtest::mtypeFile(image, "VX7");
  EXPECT_EQ(list, workList({3, 6, 8, 4, 5, 7, 9}));
  EXPECT_EQ(list.substr(81, 81),
            "DISK:  WORK     Double-Sided 9-sect  12K free   03-05-1985   10:30:00          " +
                kCrLf);
  EXPECT_EQ(list.substr(9 * 81, 81),
            "REPORT  .DOC   12345  03/05/85  Letters     Quarterly report to the board of di" +
                kCrLf);
  EXPECT_NE(vxtest::mdirListing(image).find("VX7"), std::string::npos);
  EXPECT_EQ(vxtest::mtypeFile(image, "README.TXT"), "keep me\r\n");
  std::string report;
  EXPECT_TRUE(vxtest::fsckClean(image, &report)) << report;
  EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");

  f.run(ReadFixture::kStart + " \"3\" \"WORK\" Enter \"1\" \"B\"");
  EXPECT_EQ(vxtest::readHostFile(folder + "/VX7"), workList({3, 7, 6, 9, 8, 4, 5}));
  EXPECT_EQ(f.file("VX7-FILE.DTA"), cat.dta());
}

TEST(OneDiskList, QuestionsAndTheirAnswers) {
  ReadFixture f;
  workCatalogue().writeTo(f.dir);
  const std::string start = ReadFixture::kStart + " \"3\" \"WORK\" Enter";

  f.run(start);
  EXPECT_EQ(f.row(12, 25, 64), "Sort by <1> File name or <2> Category?  ");
  f.run(start + " \"1\"");
  EXPECT_EQ(f.row(12, 5, 70),
            "Place WORK     disk into a drive and enter the drive spec. (A-H): ");
  // A letter outside A to H goes back to the sort question; H is the last taken.
  for (const char* letter : {"I", "Z"}) {
    f.run(start + " \"1\" \"" + letter + "\"");
    EXPECT_EQ(f.row(12, 25, 64), "Sort by <1> File name or <2> Category?  ") << letter;
  }
  f.run(start + " \"1\" \"H\"");
  EXPECT_EQ(f.row(12, 30, 42), "Saving as VX7");
  // Esc returns to the menu with nothing written.
  f.run(start + " \"1\" Esc");
  EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
  // A drive that cannot take the file says so and asks for the drive again.
  f.run(start + " \"1\" \"E\"");
  EXPECT_EQ(f.row(12, 30, 42), "Saving as VX7");
  const std::string cannot = "Cannot write E:VX7 - check the disk in drive E:";
  EXPECT_EQ(f.row(14, 20, 19 + static_cast<int>(cannot.size())), cannot);
  f.run(start + " \"1\" \"E\" Enter");
  EXPECT_EQ(f.row(12, 5, 10), "Place ");
  EXPECT_EQ(vxtest::runCommand("ls " + vxtest::shellQuote(f.dir) + " | grep -qi '^vx7$'"), 1);
}

// Ten entries give 16 lines with the volume entry (its description line is
// written although blank) and 15 without one.
TEST(OneDiskList, LineCountWithAndWithoutVolumeEntry) {
  for (bool with_volume : {true, false}) {
    SCOPED_TRACE(with_volume);
    ReadFixture f;
    CatalogueBuilder cat;
    cat.addDisk("TEN", vxtest::numberedFiles(with_volume ? 9 : 10));
    if (!with_volume) cat.records.erase(cat.records.begin());
    cat.disks[0].last = static_cast<int>(cat.records.size());
    cat.writeTo(f.dir);
    const std::string folder = vxtest::makeTempDir();
    f.mapDrive('B', folder);
    f.run(ReadFixture::kStart + " \"3\" Enter \"1\" \"B\"");
    const std::string list = vxtest::readHostFile(folder + "/VX7");
    ASSERT_EQ(list.size(), (with_volume ? 16u : 15u) * 81);
    for (size_t at = 0; at < list.size(); at += 81) EXPECT_EQ(list.substr(at + 79, 2), kCrLf);
    EXPECT_EQ(list.substr(2 * 81, 81), with_volume ? line79("") : line79(std::string(79, '=')));
  }
}

// GAMES: volume entry with a description and nine files, stored in reverse.
CatalogueBuilder gamesCatalogue() {
  std::vector<CatFile> files;
  for (int i = 9; i >= 1; --i) {
    std::string n = std::to_string(i);
    files.push_back({"GAME" + n + "   .EXE", "Games", "Adventure game number " + n + " of nine"});
  }
  CatalogueBuilder cat;
  cat.addDisk("GAMES", files, "Games collection");
  return cat;
}

std::string gamesBody(const CatalogueBuilder& cat) {
  auto col = [](int i) {
    std::string n = std::to_string(i);
    return "GAME" + n + "   .EXE Adventure game number " + n + " of n";
  };
  return cat.disks[0].text + kCrLf + "Games collection" + std::string(20, ' ') + kCrLf +
         std::string(38, '=') + kCrLf + col(1) + " " + col(6) + kCrLf + col(2) + " " + col(7) +
         kCrLf + col(3) + " " + col(8) + kCrLf + col(4) + " " + col(9) + kCrLf + col(5) + " " +
         kCrLf;
}

TEST(Hardcopy, CompressedPrintCodesThenTwoColumns) {
  struct Case {
    std::string code15, code12, code8lpi;
    std::string sent;  // bytes before the listing
    bool prompt;       // the user is asked to set compressed print
  };
  const std::vector<Case> cases = {
      {"CHR$(15)", "CHR$(27) \"M\"", "CHR$(27) \"0\"", "\x0f\x1b" "0", false},  // Epson/IBM
      {"", "CHR$(27) \"M\"", "", "\x1bM", false},
      {"CHR$(30)", "", "CHR$(27) CHR$(56)", "\x1e\x1b" "8", false},  // Okidata
      {"", "", "", "", true},
      {"", "", "CHR$(27) \"0\"", "\x1b" "0", true},
      {"CHR$(15", "CHR$(27) \"M\"", "", "", true},
      {"CHR$(27)\"\"", "", "", "\x1b", true},
      {"CHR$(15)", "", "\"\"", "\x0f", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code15 + " / " + c.code12 + " / " + c.code8lpi);
    ReadFixture f;
    f.params.item(vx::kCode15cpi) = c.code15;
    f.params.item(vx::kCode12cpi) = c.code12;
    f.params.item(vx::kCode8lpi) = c.code8lpi;
    f.params.item(vx::kCode6lpi) = "CHR$(27) \"2\"";
    CatalogueBuilder cat = gamesCatalogue();
    cat.writeTo(f.dir);
    const std::string start = ReadFixture::kStart + " \"5\" Enter \"y\"";
    if (c.prompt) {
      f.run(start);
      EXPECT_EQ(f.row(25, 14, 68), "Place printer in compressed print mode and press " +
                                       vx::enterKeyGlyph());
      EXPECT_EQ(f.machine->printed(), c.sent);
      f.run(start + " Esc");
      EXPECT_EQ(f.machine->printed(), c.sent);
      EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
    }
    f.run(start + (c.prompt ? " Enter" : ""));
    EXPECT_EQ(f.machine->printed(), c.sent + gamesBody(cat));
    EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
    EXPECT_EQ(f.file("VX7-FILE.DTA"), cat.dta());
  }
}

TEST(Hardcopy, QuestionAndShortLists) {
  ReadFixture f;
  CatalogueBuilder cat = gamesCatalogue();
  cat.addDisk("ONE", {{"ONLY    .COM", "", "Sole file"}});
  cat.addDisk("NOVOL", {{"B.COM       ", "", "second"}, {"A.COM       ", "", "first"}});
  cat.records.erase(cat.records.begin() + 12);  // NOVOL's volume entry
  cat.disks[2] = {CatalogueBuilder::diskText("NOVOL"), 13, 14};
  f.params.item(vx::kCode15cpi) = "CHR$(15)";
  cat.writeTo(f.dir);

  f.run(ReadFixture::kStart + " \"5\" Enter");
  EXPECT_EQ(f.row(25, 31, 53), "Print hardcopy? (Y/N)  ");
  // Other answers ask again; N and Esc print nothing.
  for (const char* keys : {" \"x\" \"n\"", " Esc", " \"1\" Enter \"N\""}) {
    f.run(ReadFixture::kStart + " \"5\" Enter" + keys);
    EXPECT_EQ(f.machine->printed(), "") << keys;
    EXPECT_EQ(f.row(18, 21, 40), "   Select an option.") << keys;
  }
  f.run(ReadFixture::kStart + " \"5\" Enter \"x\"");
  EXPECT_EQ(f.row(25, 31, 53), "Print hardcopy? (Y/N)  ");

  // One file: a left column only; a blank volume description is not printed.
  f.run(ReadFixture::kStart + " \"5\" \"ONE\" Enter \"Y\"");
  EXPECT_EQ(f.machine->printed(), "\x0f" + cat.disks[1].text + kCrLf + std::string(38, '=') +
                                      kCrLf + "ONLY    .COM " + vxtest::field("Sole file", 28) +
                                      " " + kCrLf);
  // No volume entry: every entry is printed, in name order.
  f.run(ReadFixture::kStart + " \"5\" \"NOVOL\" Enter \"Y\"");
  EXPECT_EQ(f.machine->printed(), "\x0f" + cat.disks[2].text + kCrLf + std::string(38, '=') +
                                      kCrLf + "A.COM        " + vxtest::field("first", 28) + " " +
                                      "B.COM        " + vxtest::field("second", 28) + kCrLf);
  EXPECT_EQ(vxtest::field("A.COM", 12) + " ", "A.COM        ");
}

}  // namespace

namespace {

// A printer that takes nothing is said so, not passed over as printed.
TEST(Hardcopy, APrinterThatTakesNothingIsReported) {
  ReadFixture f;
  CatalogueBuilder cat = gamesCatalogue();
  f.params.item(vx::kCode15cpi) = "CHR$(15)";
  cat.writeTo(f.dir);
  f.printer_fails = true;
  // The code could not be sent, so the compressed-print prompt comes first.
  f.run(ReadFixture::kStart + " \"5\" Enter \"Y\"");
  EXPECT_EQ(f.row(25, 14, 63), "Place printer in compressed print mode and press " + vx::enterKeyGlyph().substr(0, 1));
  f.run(ReadFixture::kStart + " \"5\" Enter \"Y\" Enter");
  EXPECT_EQ(f.row(25, 12, 77),
            "Printer did not respond - nothing printed.  press" + vx::enterKeyGlyph() + "to continue");
  EXPECT_EQ(f.machine->printed(), "");
  // Enter goes back to the menu.
  f.run(ReadFixture::kStart + " \"5\" Enter \"Y\" Enter Enter");
  EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
}

// A printer command that fails (it is not there, or ends with an error
// status) is reported after the job with its reason, as a printer that takes
// nothing is.
TEST(OneDiskHardcopy, APrinterCommandThatFailedIsReportedWithItsReason) {
  ReadFixture f;
  CatalogueBuilder cat = gamesCatalogue();
  f.params.item(vx::kCode15cpi) = "CHR$(15)";
  cat.writeTo(f.dir);
  const std::string reason = "printer command \"lpr -o raw\": No such file or directory";
  f.printer_problem = reason;
  f.run(ReadFixture::kStart + " \"5\" Enter \"Y\"");
  EXPECT_EQ(f.row(24, 12, 11 + static_cast<int>(reason.size())), reason);
  EXPECT_EQ(f.row(25, 12, 77),
            "Printer did not respond - nothing printed.  press" + vx::enterKeyGlyph() + "to continue");
  EXPECT_EQ(f.machine->printed().substr(0, 1), "\x0f");  // the bytes went to the command
  f.run(ReadFixture::kStart + " \"5\" Enter \"Y\" Enter");
  EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
  EXPECT_EQ(f.machine->keysLeft(), 0u);
}

}  // namespace
