// VX7-CAT start-up, its questions, the catalogue prompt, the display pages,
// the leave menu with its hand-over and the choice of a disk (Alt-D).
#include <gtest/gtest.h>

#include "common/text_rules.h"
#include "describe/cat_fixture.h"
#include "platform/ctrl_break.h"
#include "platform/program.h"
#include "read/disk_read_program.h"

namespace {

using namespace vxtest;

const std::string kGlyph = " \x11\xc4\xc4\xd9 ";

// Three disks: A1 (records 1-2), B2 (3-4), C3 (5-6).
struct ThreeDisks : CatFixture {
  std::vector<std::string> records = {
      rec("A1          ", "A1", "Vol. Name ", "", "", ""),
      rec("ONE     .TXT", "A1", "", "", "03/05/85", "     1"),
      rec("B2          ", "B2", "Vol. Name ", "", "", ""),
      rec("TWO     .TXT", "B2", "", "", "03/05/85", "     2"),
      rec("C3          ", "C3", "Vol. Name ", "", "", ""),
      rec("THREE   .TXT", "C3", "", "", "03/05/85", "     3"),
  };
  ThreeDisks() { save(); }
  void save(const std::string& idx = "") {
    if (!idx.empty()) {
      writeCatalogue(records, idx);
      return;
    }
    writeCatalogue(records, indexText({{"A1", 1, 2}, {"B2", 3, 4}, {"C3", 5, 6}}, 6));
  }
};

// The text at row, col as long as `like`, for comparing with it.
std::string at(const CatFixture& f, int row, int col, const std::string& like) {
  return f.row(row, col, col + static_cast<int>(like.size()) - 1);
}
#define EXPECT_AT(f, row, col, text) EXPECT_EQ(at(f, row, col, text), text)

std::string pageText(const vx::Screen& s, int page) {
  std::string out;
  for (int r = 1; r <= 25; ++r) out += s.rowText(page, r) + "\n";
  return out;
}

// A change of VX7-READ cut off after its record file took its place and
// before the index did: VX7-CAT finishes it before it reads the index, so
// the new record reached by PgDn is the one the new index counts.
TEST(CatStartUp, AChangeCutOffBeforeItsIndexIsFinishedFirst) {
  CatFixture f;
  f.writeCatalogue({rec("W", "W", "Vol. Name ", "", "", ""), rec("A       .COM", "W", "", "", "03/05/85", "   100")},
                   indexText({{"W", 1, 1}}, 1));
  const std::string new_index = indexText({{"W", 1, 2}}, 2);
  writeHostFile(f.dir + "/VX7-FILE.D2$", new_index);
  f.run("PgDn");
  EXPECT_EQ(f.file("VX7-FILE.DT2"), new_index);
  EXPECT_FALSE(hostFileExists(f.dir + "/VX7-FILE.D2$"));
  EXPECT_EQ(f.row(14, 1, 12), "A       .COM");
}

TEST(CatStartUp, AMissingParameterFileIsAskedForUntilADriveHasIt) {
  ThreeDisks f;
  const std::string b = makeTempDir();
  f.mapDrive('B', b);
  writeHostFile(b + "/VX7-PGM.DTA", vx::formatParameterFile(f.params));
  f.run("\"q\" \"b\"", false);
  EXPECT_AT(f, 14, 1, "A1          ");  // started with the file from B:
  f.run("\"q\"", false);
  EXPECT_AT(f, 12, 20, "Enter drive containing VX7-PGM.DTA: ");
}

TEST(CatStartUp, CtrlCEndsTheParameterQuestionWithItsReason) {
  ThreeDisks f;
  try {
    f.run("\"q\" Ctrl-C", false);
    ADD_FAILURE() << "the question did not end";
  } catch (const vx::ProgramBreak& b) {
    EXPECT_STREQ(b.what(), "VX7-CAT: VX7-PGM.DTA was not found on any drive.");
  }
}

TEST(CatStartUp, AMissingIndexAsksForItsDriveAndEscEndsTheProgram) {
  CatFixture f;
  f.run("Esc");
  EXPECT_TRUE(f.finished);
  EXPECT_FALSE(f.machine->pendingProgram());

  // A key names the drive; Enter, arrows and Space name none and are passed over.
  CatFixture g;
  const std::string b = makeTempDir();
  g.mapDrive('B', b);
  writeHostFile(b + "/VX7-FILE.DT2", indexText({{"ON-B", 1, 1}}, 1));
  writeHostFile(b + "/VX7-FILE.DTA", rec("X       .TXT", "ON-B", "", "", "", "") + endMark());
  g.machine.reset();
  g.run("Enter Up \"z\"");
  EXPECT_AT(g, 12, 20, "Drive containing VX7-FILE: ");
  EXPECT_AT(g, 13, 20, "(Press Esc to abort.)");
  EXPECT_EQ(g.attr(13, 27), kHighlight);
  g.run("Enter \"b\"");
  EXPECT_AT(g, 14, 1, "X       .TXT  ON-B    ");
  g.run("Space");
  EXPECT_AT(g, 12, 20, "Drive containing VX7-FILE: ");
  EXPECT_EQ(g.row(15), line80(""));
  g.run("Space \"b\"");
  EXPECT_AT(g, 14, 1, "X       .TXT  ON-B    ");
  // A letter the machine has not, a digit: refused, and why under the
  // question; then the drive that has it.
  g.run("\"z\"");
  EXPECT_AT(g, 15, 20, "There is no drive Z: (volarix.cfg gives that letter nothing).");
  g.run("\"5\"");
  EXPECT_AT(g, 15, 20, "\"5\" is not a drive letter: answer with a letter from A to Z.");
  g.run("\"5\" \"b\"");
  EXPECT_AT(g, 14, 1, "X       .TXT  ON-B    ");
}

TEST(CatStartUp, EqualForegroundAndBackgroundGiveWhiteOnBlack) {
  ThreeDisks f;
  f.params.item(vx::kForegroundNumber) = "3";
  f.params.item(vx::kBackgroundNumber) = "3";
  f.params.item(vx::kHighlightNumber) = "12";
  f.run("");
  EXPECT_EQ(f.attr(12, 2), 0x07);
  EXPECT_EQ(f.attr(20, 8), 0x0f);
}

TEST(CatStartUp, AMissingRecordFileAsksForTheDataDiskAndEscLeaves) {
  ThreeDisks f;
  std::remove((f.dir + "/VX7-FILE.DTA").c_str());
  f.machine.reset();
  f.run("");
  // No data drive: the current drive is named.
  const std::string prompt = "Press" + kGlyph + "when disk with VX7-FILE.DTA is in drive C: ";
  EXPECT_EQ(f.row(25, 18, 17 + static_cast<int>(prompt.size())), prompt);
  EXPECT_EQ(f.row(25, 1, 17), std::string(17, ' '));
  f.config.current_drive = 'E';
  f.run("");
  EXPECT_EQ(f.row(25, 69, 72), "E:  ");
  f.config.current_drive = 'C';
  EXPECT_EQ(f.screen().visiblePage(), 3);
  // Enter tries again (the prompt is wiped, then shown again); Esc goes to
  // the leave menu.
  f.run("Enter Esc");
  EXPECT_AT(f, 13, 35, "4  Resume");
  EXPECT_EQ(f.dta(), "");  // nothing was created
  // The file back in place: Resume opens it.
  f.save();
  f.run("Esc \"4\"");
  EXPECT_AT(f, 14, 1, "A1          ");
  EXPECT_EQ(f.row(25, 18, 77), std::string(60, ' '));
}

TEST(CatLeaveMenu, WaitsForOneToFourAndThreeEndsWithoutAnotherProgram) {
  ThreeDisks f;
  f.run("Alt-Q \"0\" \"5\" \"x\" Enter Esc");
  EXPECT_EQ(f.screen().visiblePage(), 0);
  EXPECT_AT(f, 10, 35, "1  VX7-READ");
  EXPECT_AT(f, 11, 35, "2  VX7-SORT");
  EXPECT_AT(f, 12, 35, "3  DOS");
  EXPECT_AT(f, 13, 35, "4  Resume");
  EXPECT_AT(f, 15, 35, "   Select");
  EXPECT_FALSE(f.finished);
  f.run("Esc \"3\"");
  EXPECT_TRUE(f.finished);
  EXPECT_FALSE(f.machine->pendingProgram());
}

TEST(CatLeaveMenu, ResumeShowsTheEntryPageUnchangedOnColourAndRedrawsOnMono) {
  ThreeDisks f;
  f.run("PgDn Alt-Q \"4\"");
  const vx::Screen& s = f.screen();
  EXPECT_EQ(s.visiblePage(), 3);
  EXPECT_AT(f, 14, 1, "ONE     .TXT");
  const std::string after = pageText(s, 3);
  f.run("PgDn");
  EXPECT_EQ(pageText(f.screen(), 3), after);

  CatFixture m;
  m.config.mono = true;
  m.writeCatalogue({rec("ONE     .TXT", "A1", "", "", "03/05/85", "     1")},
                   indexText({{"A1", 1, 1}}, 1));
  m.run("Alt-Q \"4\"");
  EXPECT_EQ(m.screen().visiblePage(), 0);
  EXPECT_AT(m, 12, 1, " File Name");
  EXPECT_AT(m, 14, 1, "ONE     .TXT");
  // No trace of the menu.
  EXPECT_EQ(m.row(13),
            line80("------------  --------  -----  ----------  ------------------------------------"));
}

// On a monochrome display every dialog is drawn on the one page and the
// entry screen is drawn again afterwards; the key labels go with it.
TEST(CatDisplay, MonochromeDrawsDialogsOnPageZeroAndRedrawsTheEntryScreen) {
  ThreeDisks f;
  f.config.mono = true;
  f.run("Alt-F1 \"1\" Enter \"Boot\" Enter Alt-D");
  EXPECT_EQ(f.screen().visiblePage(), 0);
  EXPECT_AT(f, 10, 30, "Disk name:  ");
  f.run("Alt-F1 \"1\" Enter \"Boot\" Enter PgUp");
  EXPECT_AT(f, 25, 1, "1Boot  ");
  f.run("Alt-F1 \"1\" Enter \"Boot\" Enter Alt-D Esc");
  EXPECT_EQ(f.screen().visiblePage(), 0);
  EXPECT_AT(f, 12, 1, " File Name");
  EXPECT_AT(f, 14, 1, "ONE     .TXT");
  EXPECT_AT(f, 25, 1, "       ");
  for (int p = 1; p <= 3; ++p) EXPECT_EQ(pageText(f.screen(), p), pageText(vx::Screen(), p)) << p;
  // On colour the label stays on the entry page.
  ThreeDisks c;
  c.run("Alt-F1 \"1\" Enter \"Boot\" Enter Alt-D Esc");
  EXPECT_EQ(c.screen().visiblePage(), 3);
  EXPECT_AT(c, 25, 1, "1Boot  ");
}

TEST(CatLeaveMenu, HandsOverOrAsksForTheProgramDrive) {
  ThreeDisks f;
  writeHostFile(f.dir + "/VX7-SORT.EXE", "");
  f.run("Alt-Q \"2\"");
  EXPECT_TRUE(f.finished);
  ASSERT_TRUE(f.machine->pendingProgram());
  EXPECT_EQ(*f.machine->pendingProgram(), f.dir + "/VX7-SORT.EXE");

  // VX7-READ is on B: only: the drive question, answered in small letters.
  const std::string b = makeTempDir();
  f.mapDrive('B', b);
  writeHostFile(b + "/VX7-READ.EXE", "");
  f.run("Alt-Q \"1\"");
  EXPECT_AT(f, 12, 30, "Enter drive with VX7-READ: ");
  f.run("Alt-Q \"1\" \"b\"");
  ASSERT_TRUE(f.machine->pendingProgram());
  EXPECT_EQ(*f.machine->pendingProgram(), b + "/VX7-READ.EXE");
  // Esc at the question ends the program, nothing started.
  f.run("Alt-Q \"1\" Esc");
  EXPECT_TRUE(f.finished);
  EXPECT_FALSE(f.machine->pendingProgram());
}

TEST(CatFindDisk, ScrollsTheNamesMatchesTypedNamesAndSaysNoMatch) {
  ThreeDisks f;
  f.run("Alt-D");
  EXPECT_EQ(f.screen().visiblePage(), 0);
  EXPECT_AT(f, 10, 30, "Disk name:  A1      ");
  EXPECT_AT(f, 12, 15, "Enter name or press  + or - to scroll disk names.");
  EXPECT_EQ(f.attr(12, 36), kHighlight);
  EXPECT_AT(f, 13, 29, "(Press Esc to cancel.)");
  EXPECT_EQ(f.attr(10, 42), kReverse);
  f.run("Alt-D \"-\"");
  EXPECT_AT(f, 10, 42, "C3      ");
  f.run("Alt-D \"-\" \"+\"");
  EXPECT_AT(f, 10, 42, "A1      ");
  f.run("Alt-D \"+\" \"+\" \"+\"");
  EXPECT_AT(f, 10, 42, "A1      ");
  f.run("Alt-D \"zz\" Enter");
  EXPECT_AT(f, 15, 36, "NO MATCH.");
  EXPECT_AT(f, 10, 42, "C3      ");
  // Esc brings back the record shown before.
  f.run("PgDn Alt-D Esc");
  EXPECT_EQ(f.screen().visiblePage(), 3);
  EXPECT_AT(f, 14, 1, "ONE     .TXT");
}

TEST(CatFindDisk, OptionOneStartsAtTheDiskOptionTwoShowsOnlyItsRecords) {
  ThreeDisks f;
  f.run("Alt-D \"b2\" Enter");
  EXPECT_AT(f, 10, 8, "1  Start entering descriptions with the first file on B2       or");
  EXPECT_AT(f, 11, 8, "2  Enter descriptions only for files on B2      ");
  EXPECT_AT(f, 12, 11, "(all files for one disk may not be together in the catalog.");
  EXPECT_AT(f, 13, 11, " Option 2 skips files not on the selected disk.)");
  f.run("Alt-D \"b2\" Enter \"7\" \"1\"");
  EXPECT_AT(f, 14, 1, "B2          ");
  f.run("Alt-D \"b2\" Enter \"1\" PgDn PgDn");
  EXPECT_AT(f, 14, 1, "C3          ");
  // Only B2: past its last record, LAST FILE and back to it, mode off.
  f.run("Alt-D \"b2\" Enter \"2\" PgDn PgDn");
  EXPECT_AT(f, 14, 1, "TWO     .TXT");
  EXPECT_AT(f, 16, 35, "LAST FILE");
  f.run("Alt-D \"b2\" Enter \"2\" PgDn PgDn PgDn");
  EXPECT_AT(f, 14, 1, "C3          ");
  // Esc at Select: the record shown before.
  f.run("PgDn Alt-D Enter Esc");
  EXPECT_AT(f, 14, 1, "ONE     .TXT");
  // Enter on a shown name takes it whole.
  f.run("Alt-D \"+\" Enter \"1\"");
  EXPECT_AT(f, 14, 1, "B2          ");
}

// A file of another disk found and used: it is the record shown and the one
// that is written, and only-disk mode is over.
TEST(CatFindDisk, UsingAFoundFileOfAnotherDiskLeavesOnlyDiskMode) {
  ThreeDisks f;
  f.run("Alt-D \"b2\" Enter \"2\" Alt-F \"three\" Enter \"U\"");
  EXPECT_AT(f, 14, 1, "THREE   .TXT  C3");
  f.run("Alt-D \"b2\" Enter \"2\" Alt-F \"three\" Enter \"U\" \"1\" Enter Enter");
  EXPECT_EQ(f.record(6), rec("THREE   .TXT", "C3", "Batch     ", "", "03/05/85", "     3"));
  EXPECT_EQ(f.record(4), f.records[3]);
  // A file of the chosen disk keeps the mode: past it, LAST FILE.
  f.run("Alt-D \"b2\" Enter \"2\" Alt-F \"two\" Enter \"U\" PgDn");
  EXPECT_AT(f, 14, 1, "TWO     .TXT");
  EXPECT_AT(f, 16, 35, "LAST FILE");
}

// A disk of the index that no record names: the search ends on the last
// record, and only-disk mode ends at once on the record shown before.
TEST(CatFindDisk, OnlyADiskWithoutRecordsEndsOnTheRecordShownBefore) {
  ThreeDisks f;
  f.save(indexText({{"A1", 1, 2}, {"B2", 3, 4}, {"C3", 5, 6}, {"EMPTY", 0, 0}}, 6));
  f.run("PgDn Alt-D \"empty\" Enter \"2\"");
  EXPECT_AT(f, 14, 1, "ONE     .TXT  A1");
  EXPECT_AT(f, 16, 35, "LAST FILE");
  f.run("PgDn Alt-D \"empty\" Enter \"2\" \"1\" Enter Enter");
  EXPECT_EQ(f.record(2), rec("ONE     .TXT", "A1", "Batch     ", "", "03/05/85", "     1"));
  // On a monochrome display the entry screen was drawn anew: the line too.
  f.config.mono = true;
  f.run("PgDn Alt-D \"empty\" Enter \"2\"");
  EXPECT_AT(f, 14, 1, "ONE     .TXT  A1");
}

TEST(CatFindDisk, ADiskLineWithoutRecordNumbersStartsTheSearchAtRecordOne) {
  ThreeDisks f;
  f.save("3\r\n6\r\n\"A1\"\r\n\"B2\"\r\n\"C3\"\r\n");
  f.run("Alt-D \"c3\" Enter \"1\"");
  EXPECT_AT(f, 14, 1, "C3          ");
}

// The road a user takes: VX7-READ catalogues a diskette made by mtools,
// hands over to VX7-CAT, which describes a file and hands back.
TEST(CatRoad, ReadCatalogsADiskCatDescribesItAndHandsBack) {
  CatFixture f;
  const std::string image =
      makeImage(f.dir, "WORK.IMG", 360, "WORK",
                {{"README.DOC", "read me\r\n", 0, "1985-03-05 10:00:00"},
                 {"GAME.EXE", std::string(3000, 'x'), 0, "1984-12-24 09:00:00"}});
  ASSERT_FALSE(image.empty());
  f.mapDrive('A', image);
  writeHostFile(f.dir + "/VX7-READ.EXE", "");
  writeHostFile(f.dir + "/VX7-CAT.EXE", "");
  f.writeParameters();
  vx::ScriptedMachine pc(f.config);
  // VX7-READ: new catalogue, read A:, name WORK, add it, back to the menu,
  // option 2. VX7-CAT: record 2 (GAME.EXE) gets category 4 and a
  // description, record 3 (README.DOC) its proposal; quit to VX7-READ,
  // which quits.
  pc.type("Esc Enter \"1\" \"A\" Enter Enter \"Y\" Esc \"2\" "
          "PgDn \"4\" Enter \"A game\" Enter \"10\" Enter Enter Alt-Q \"1\" Enter \"Q\"");
  vx::ProgramTable table{
      {"VX7-READ", [](vx::Machine& m) { return std::make_unique<vx::DiskReadProgram>(m); }},
      {"VX7-CAT", [](vx::Machine& m) { return std::make_unique<vx::DescribeProgram>(m); }},
  };
  std::vector<std::string> ran;
  vx::runInProcess(pc, table, "VX7-READ", &ran);
  EXPECT_EQ(ran, (std::vector<std::string>{"VX7-READ", "VX7-CAT", "VX7-READ"}));
  EXPECT_EQ(pc.keysLeft(), 0u);
  const std::string dta = f.dta();
  ASSERT_EQ(dta.size(), 4u * 82);
  // The volume entry (its date is the day mlabel ran).
  EXPECT_EQ(dta.substr(0, 66), rec("WORK       ", "WORK", "Vol. Name ", "", "", "").substr(0, 66));
  EXPECT_EQ(dta.substr(82, 82),
            rec("GAME    .EXE", "WORK", "Games     ", "A game", "12/24/84", "  3000"));
  EXPECT_EQ(dta.substr(164, 82), rec("README  .DOC", "WORK", "Utility   ",
                                     "Documentation file for README.", "03/05/85", "     9"));
  EXPECT_EQ(dta.substr(246, 2), "\\\x1a");
}

}  // namespace
