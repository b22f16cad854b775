// VX7-READ start-up, main menu, hand-over and the shared catalogue access,
// driven by keys.
#include <gtest/gtest.h>

#include <cerrno>

#include "common/catalogue.h"
#include "common/text_rules.h"
#include "ground/fault_injection.h"
#include "read/catalogue_builder.h"
#include "read/read_fixture.h"

namespace {

using vxtest::ReadFixture;

const std::string kGlyph = " \x11\xC4\xC4\xD9 ";
const std::string kEmptyIndex = "0\r\n0\r\n";

std::string pageRow(const vx::Screen& s, int page, int row, int from = 1, int to = 80) {
  return s.rowText(page, row, from, to);
}

// The text at row, col as long as `like`, for comparing with it.
std::string textAt(const ReadFixture& f, int row, int col, const std::string& like) {
  return f.row(row, col, col + static_cast<int>(like.size()) - 1);
}

// A complete 38-character disk text.
std::string diskText(const std::string& name, int format, const std::string& free) {
  return vxtest::CatalogueBuilder::diskText(name, format, free);
}

bool pageBlank(const vx::Screen& s, int page) {
  for (int r = 1; r <= vx::Screen::kRows; ++r)
    for (int c = 1; c <= vx::Screen::kCols; ++c)
      if (s.cell(page, r, c) != vx::Cell{}) return false;
  return true;
}

// Runs a program object the test can look into after the keys ran out.
struct Direct {
  std::unique_ptr<vx::ScriptedMachine> machine;
  std::unique_ptr<vx::DiskReadProgram> program;
  bool ended_by_script = false;
  Direct(ReadFixture& f, const std::string& script, bool run_it = true) {
    f.writeParameters();
    machine = std::make_unique<vx::ScriptedMachine>(f.config);
    machine->type(script);
    program = std::make_unique<vx::DiskReadProgram>(*machine);
    if (!run_it) return;
    try {
      program->run();
    } catch (const vx::ScriptEnd&) {
      ended_by_script = true;
    }
  }
};

// The drive of the catalogue: an answer that names no drive is refused
// with why and never kept, not even by Esc; a drive that does not hold the
// catalogue says so under the question.
TEST(ReadStartUp, ADriveAnswerThatNamesNoDriveIsRefusedWithWhy) {
  ReadFixture f;
  const std::string b = vxtest::makeTempDir();
  f.mapDrive('B', b);
  struct Case {
    const char* answer;
    const char* why;
  } cases[] = {
      {"\"5\"", "\"5\" is not a drive letter: answer with a letter from A to Z."},
      {"\"q\"", "There is no drive Q: (volarix.cfg gives that letter nothing)."},
      {"\"b\"", "B:VX7-FILE.DT2: file not found"},
  };
  for (const Case& c : cases) {
    f.run(c.answer);
    EXPECT_EQ(f.row(12, 20, 46), "Drive containing VX7-FILE: ") << c.answer;
    EXPECT_EQ(f.row(15, 20, 19 + static_cast<int>(std::string(c.why).size())), c.why) << c.answer;
  }
  for (const char* keys : {"\"5\" Esc", "\"q\" Esc"}) {
    Direct d(f, keys);
    EXPECT_EQ(d.program->parameters.item(vx::kDataDrive), "") << keys;
  }
  Direct kept(f, "\"b\" Esc");  // a new catalogue on B:
  EXPECT_EQ(kept.program->parameters.item(vx::kDataDrive), "B:");
}

TEST(ReadStartUp, ColourDisplayDrawsHelpMenuAndParametersOnTheirPages) {
  ReadFixture f;
  f.run("Esc");  // new catalogue; waits at the help page
  const vx::Screen& s = f.machine->screen();
  EXPECT_EQ(s.visiblePage(), 1);
  struct Line { int row, col; std::string text; };
  const Line help[] = {
      {2, 29, "V O L A R I X  4.3"},
      {6, 12, "When entering data, the following edit keys are active:"},
      {8, 15, "  End      moves cursor to end of entry."},
      {11, 15, "   \x1b       moves cursor left; doesn't erase character."},
      {15, 15, "Ctrl \x1b     move to word or field on the left, if any."},
      {18, 15, "   \x19       move to field below, if any."},
      {20, 21, "Note: You are running under DOS 2."},
      {22, 9, "You can read both DOS 1 and DOS 2  8- & 9-sector diskettes."},
      {24, 26, "Press " + kGlyph + " to continue."},
  };
  for (const Line& l : help)
    EXPECT_EQ(pageRow(s, 1, l.row, l.col, l.col + l.text.size() - 1), l.text) << l.row;
  EXPECT_EQ(f.attr(24, 32), 0x0F);  // the glyph highlighted
  EXPECT_EQ(f.attr(24, 26), 0x07);
  EXPECT_TRUE(pageBlank(s, 0));

  // The menu and the parameters screen were drawn in advance.
  const Line menu[] = {
      {3, 30, "V O L A R I X"},
      {6, 21, "1  Read a disk directory into the catalog"},
      {14, 21, "9  Change program parameters."},
      {15, 21, "Q  Quit - return to DOS."},
      {18, 21, "   Select an option."},
      {22, 18, "Press  Esc  at most prompts to cancel function."},
  };
  for (const Line& l : menu)
    EXPECT_EQ(pageRow(s, 2, l.row, l.col, l.col + l.text.size() - 1), l.text) << l.row;
  EXPECT_EQ(s.cell(2, 3, 30).attr, 0x0F);
  EXPECT_EQ(s.cell(2, 22, 25).attr, 0x0F);  // "Esc"
  EXPECT_EQ(pageRow(s, 3, 6), vx::padRight("  'Disk Read' program ......... VX7-READ.EXE", 80));

  f.run(ReadFixture::kNewCatalogue);
  EXPECT_TRUE(f.ended_by_script);
  EXPECT_EQ(f.machine->screen().visiblePage(), 2);
  EXPECT_EQ(f.machine->screen().activePage(), 2);
  EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
}

TEST(ReadStartUp, MonochromeUsesPageZeroOnly) {
  ReadFixture f;
  f.config.mono = true;
  f.run("Esc");
  EXPECT_EQ(f.machine->screen().visiblePage(), 0);
  EXPECT_EQ(f.row(2, 29, 46), "V O L A R I X  4.3");
  // Through the menu into the parameters screen and back with no change.
  f.run(ReadFixture::kNewCatalogue + " \"9\"");
  const vx::Screen& s = f.machine->screen();
  EXPECT_EQ(s.visiblePage(), 0);
  EXPECT_EQ(f.row(6, 1, 40), "  'Disk Read' program ......... VX7-READ");
  f.run(ReadFixture::kNewCatalogue + " \"9\" Esc");
  EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
  for (int page = 1; page <= 3; ++page) EXPECT_TRUE(pageBlank(f.machine->screen(), page)) << page;
}

TEST(ReadStartUp, HelpPageNamesTheDosVersion) {
  struct Case { int dos; std::string note; std::string line22; int attr22; };
  const Case cases[] = {
      {1, "Note: You are running under DOS 1.",
       "You cannot read directory entries 49-64 on 9-sector diskettes.", 0x0F},
      {2, "Note: You are running under DOS 2.",
       "You can read both DOS 1 and DOS 2  8- & 9-sector diskettes.", 0x07},
  };
  for (const Case& c : cases) {
    ReadFixture f;
    f.config.dos = c.dos;
    f.run("Esc");
    EXPECT_EQ(f.row(20, 21, 20 + c.note.size()), c.note);
    EXPECT_EQ(f.row(22, 9, 8 + c.line22.size()), c.line22);
    EXPECT_EQ(f.attr(22, 9), c.attr22);
  }
}

TEST(ReadStartUp, MissingParameterFileAsksForItsDriveUntilFound) {
  ReadFixture f;
  std::string b = vxtest::makeTempDir();
  f.mapDrive('B', b);
  vx::Parameters p = ReadFixture::defaultParameters();
  p.item(vx::kDataName) = "MYDATA";
  vxtest::writeHostFile(b + "/VX7-PGM.DTA", vx::formatParameterFile(p));

  const std::string question = "Enter drive containing VX7-PGM.DTA: ";
  f.run("", false);
  EXPECT_EQ(textAt(f, 12, 20, question), question);
  // Enter alone and a drive without the file ask again; B: has it.
  f.run("Enter \"x\"", false);
  EXPECT_EQ(textAt(f, 12, 20, question), question);
  f.run("Enter \"x\" \"b\"", false);
  EXPECT_EQ(textAt(f, 12, 20, "Drive containing MYDATA: "), "Drive containing MYDATA: ");
  EXPECT_EQ(textAt(f, 13, 20, "(Press Esc if starting a new file.)"),
            "(Press Esc if starting a new file.)");
  EXPECT_EQ(f.attr(13, 27), 0x0F);
}

TEST(ReadStartUp, IndexQuestionFindsTheIndexOnTheNamedDrive) {
  ReadFixture f;
  std::string d_folder = vxtest::makeTempDir();
  f.mapDrive('D', d_folder);
  const std::string games = diskText("GAMES1", 2, " 350");
  vxtest::writeHostFile(d_folder + "/VX7-FILE.DT2", "1\r\n12\r\n\"" + games + "    1   12\"\r\n");
  Direct d(f, "Enter \"d\"");  // Enter alone names no drive
  EXPECT_TRUE(d.ended_by_script);
  EXPECT_EQ(d.program->parameters.item(vx::kDataDrive), "D:");
  ASSERT_EQ(d.program->disk_count(), 1);
  EXPECT_EQ(d.program->disks[0].text, games);
  EXPECT_EQ(d.program->disks[0].first, 1);
  EXPECT_EQ(d.program->disks[0].last, 12);
  EXPECT_EQ(d.program->record_count, 12);
  EXPECT_FALSE(d.program->new_catalogue);

  Direct fresh(f, "Esc");
  EXPECT_TRUE(fresh.program->new_catalogue);
  EXPECT_EQ(fresh.program->disk_count(), 0);
  EXPECT_EQ(fresh.program->record_count, 0);
}

TEST(ReadStartUp, DamagedIndexIsReportedAndReadAsFarAsItGoes) {
  ReadFixture f;
  const std::string damaged = "3\r\n7\r\n\"" + diskText("ONE", 3, " 100") + "    1    7\"\r\n";
  vxtest::writeHostFile(f.dir + "/VX7-FILE.DT2", damaged);
  Direct d(f, "");
  EXPECT_EQ(d.machine->screen().rowText(0, 10, 1, 20), "The disk index VX7-F");
  EXPECT_EQ(d.program->disk_count(), 1);
  EXPECT_EQ(d.program->record_count, 7);
  EXPECT_EQ(f.file("VX7-FILE.DT2"), damaged);  // nothing written back
}

// An index whose record count cannot be read must not make the program
// treat catalogued records as free space: the count is taken from the record
// file (up to its end marker) when that is more than the disk lines claim,
// so a purge keeps every record and the next disk is appended after them.
TEST(ReadStartUp, IndexWithoutReadableRecordCountKeepsTheRecordsOfTheFile) {
  const std::string ok_line = "\"" + diskText("ONE", 2, " 100") + "    1    3\"\r\n";
  const std::string short_line = "\"ONE\"\r\n";
  struct Case {
    std::string name;
    std::string dt2;
    bool disk_kept;  // the disk line survives the purge
  };
  const Case cases[] = {
      {"count not a number, short disk line", "1\r\nx\r\n" + short_line, true},
      {"negative count, line with numbers", "1\r\n-3\r\n" + ok_line, true},
      {"count line missing", "1\r\n", false},
      {"empty index", "", false},
  };
  std::string records;
  for (const char* file : {"ONE         ", "A       .TXT", "B       .TXT"})
    records += std::string(file) + "ONE     " + std::string(54, ' ') + "     0\r\n";
  const std::string stale = std::string("OLD     .TXTONE     ") + std::string(54, ' ') + "     9\r\n";
  // What follows the three records in the file, and the file after the purge.
  struct Tail {
    std::string name, bytes, purged;
  };
  const Tail tails[] = {
      {"marker of an addition", vxtest::kAddEndMarker,
       vxtest::kAddEndMarker + vxtest::kPurgeEndMarker},
      // A purged file keeps its length: old records lie after its marker.
      {"marker of a purge, old records after it", vxtest::kPurgeEndMarker + stale + stale,
       vxtest::kPurgeEndMarker + vxtest::kPurgeEndMarker + stale},
      {"no marker, cut inside a fourth record", stale.substr(0, 40), vxtest::kPurgeEndMarker},
  };
  for (const Case& c : cases) {
    for (const Tail& t : tails) {
    SCOPED_TRACE(c.name + ", " + t.name);
    ReadFixture f;
    vxtest::writeHostFile(f.dir + "/VX7-FILE.DTA", records + t.bytes);
    vxtest::writeHostFile(f.dir + "/VX7-FILE.DT2", c.dt2);
    f.run("Enter Enter \"8\"");  // damaged-index page, help page, purge

    EXPECT_EQ(f.file("VX7-FILE.DTA"), records + t.purged);
    vx::DiskIndex index;
    std::string problem;
    vx::parseDiskIndex(f.file("VX7-FILE.DT2"), index, problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(index.record_count, 3);
    ASSERT_EQ(index.disks.size(), c.disk_kept ? 1u : 0u);
    if (c.disk_kept) {
      EXPECT_EQ(index.disks[0].first, 1);
      EXPECT_EQ(index.disks[0].last, 3);
    }
    EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
    }
  }
}

TEST(ReadMenu, OtherChoicesWaitAgainAndQQuits) {
  ReadFixture f;
  vxtest::writeHostFile(f.dir + "/VX7-FILE.DT2", kEmptyIndex);
  f.run(ReadFixture::kStart + " \"0\" \"x\" Esc \":\"");
  EXPECT_TRUE(f.ended_by_script);
  EXPECT_EQ(f.machine->screen().visiblePage(), 2);
  EXPECT_EQ(f.row(6, 21, 61), "1  Read a disk directory into the catalog");
  EXPECT_EQ(f.row(12, 1, 80), vx::padRight("", 20) + vx::padRight("7  Print catalog to printer/screen/disk.", 60));

  f.run(ReadFixture::kStart + " \"q\"");
  EXPECT_FALSE(f.ended_by_script);
  const vx::Screen& s = f.machine->screen();
  EXPECT_EQ(s.visiblePage(), 0);
  EXPECT_EQ(s.activePage(), 0);
  EXPECT_TRUE(f.machine->visibleText().find_first_not_of(" \n") == std::string::npos);
  EXPECT_FALSE(f.machine->pendingProgram().has_value());
}

TEST(ReadMenu, HandOverFindsTheProgramOrAsksForItsDrive) {
  struct Case {
    std::string name;
    std::string choice;
    std::string where;  // "" current drive, "B", or "none"
    std::string answer;  // keys after the question (if one comes)
    bool asked;
    bool started;
  };
  const Case cases[] = {
      {"sort on current drive", "7", "", "", false, true},
      {"sort found by the second automatic try", "7", "B", "", false, true},
      {"sort nowhere: question, Esc back to menu", "7", "none", "Esc", true, false},
      {"cat on B is asked for at once", "2", "B", "\"b\"", true, true},
      {"cat: a wrong drive asks again", "2", "B", "\"d\"", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadFixture f;
    f.params.item(vx::kForegroundNumber) = "14";
    f.params.item(vx::kBackgroundNumber) = " 1";
    vxtest::writeHostFile(f.dir + "/VX7-FILE.DT2", kEmptyIndex);
    std::string b = vxtest::makeTempDir();
    f.mapDrive('B', b);
    std::string program = c.choice == "7" ? "VX7-SORT" : "VX7-CAT";
    std::string host;
    if (c.where == "") host = f.dir + "/" + program + ".EXE";
    if (c.where == "B") host = b + "/" + program + ".EXE";
    if (!host.empty()) vxtest::writeHostFile(host, "program");

    // Keys up to the question, then the answer.
    f.run(ReadFixture::kStart + " \"" + c.choice + "\"");
    const std::string question = "Which drive is " + program + " on?  ";
    bool asked = f.row(12, 20, 19 + question.size()) == question;
    EXPECT_EQ(asked, c.asked);
    if (c.asked) f.run(ReadFixture::kStart + " \"" + c.choice + "\" " + c.answer);
    const auto& pending = f.machine->pendingProgram();
    EXPECT_EQ(pending.has_value(), c.started);
    EXPECT_EQ(!f.ended_by_script, c.started);
    if (c.started) {
      EXPECT_EQ(*pending, host);
      EXPECT_EQ(f.row(12, 30, 44), "LOADING DATA...");
      EXPECT_EQ(f.attr(12, 30), 0x07);
    } else if (c.answer == "Esc") {
      EXPECT_EQ(f.machine->screen().visiblePage(), 2);
      EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
    } else if (c.asked) {
      EXPECT_EQ(f.row(12, 20, 19 + question.size()), question);
    }
  }
}

// ---- Shared catalogue access --------------------------------------------

struct IndexCase {
  std::string name;
  int dos;
  int format;
  std::string free_text;
  double bytes_used;
  std::string text;  // the disk's text as written (blank-padded to 38)
};

TEST(ReadIndexWrite, JustReadDiskTakesFormatAndFreeSpace) {
  const IndexCase cases[] = {
      {"dos 2 double-sided 9", 2, 6, " 350", 0,
       "GAMES1   Double-Sided 9-sect 350K free"},
      {"dos 2 single-sided 8", 2, 7, " 12", 0,
       "GAMES1   Single-Sided 8-sect  12K free"},
      {"dos 1 estimate from bytes used", 1, 1, "", 20480,
       "GAMES1   Single-Sided 9-sect 160K free"},
      {"dos 1 double-sided 8", 1, 4, "", 1999,
       "GAMES1   Double-Sided 8-sect 319K free"},
      {"format not found keeps name and numbers", 2, 0, " 350", 0,
       "GAMES1"},
  };
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReadFixture f;
    Direct d(f, "", false);
    vx::DiskReadProgram& p = *d.program;
    p.dos_version = c.dos;
    p.disks = {vx::DiskEntry{"GAMES1", 1, 12}};
    p.record_count = 12;
    p.disk_position = 1;
    p.disk_name = "GAMES1  ";
    p.disk_format = c.format;
    p.free_text = c.free_text;
    p.bytes_used = c.bytes_used;
    p.writeDiskIndex();
    EXPECT_EQ(f.file("VX7-FILE.DT2"),
              "1\r\n12\r\n\"" + vx::padRight(c.text, 38) + "    1   12\"\r\n");
    EXPECT_EQ(p.disk_format, 0);
  }
}

// A disk deleted with "Name already used." choice 1 and added again under
// the freed name: the rewrite after the delete leaves the format for the add.
TEST(ReadIndexWrite, RewriteAfterDeleteKeepsTheReadFormat) {
  ReadFixture f;
  Direct d(f, "", false);
  vx::DiskReadProgram& p = *d.program;
  const std::string other = diskText("OTHER", 3, " 20");
  p.disks = {vx::DiskEntry{other, 1, 5}};  // GAMES1 already removed
  p.record_count = 17;
  p.disk_position = 1;  // left over from before
  p.disk_name = "GAMES1  ";
  p.disk_format = 6;
  p.free_text = " 300";
  p.writeDiskIndex();
  EXPECT_EQ(f.file("VX7-FILE.DT2"), "1\r\n17\r\n\"" + other + "    1    5\"\r\n");
  EXPECT_EQ(p.disk_format, 6);

  p.disks.push_back(vx::DiskEntry{"GAMES1", 18, 30});
  p.record_count = 30;
  p.disk_position = 2;
  p.writeDiskIndex();
  EXPECT_EQ(f.file("VX7-FILE.DT2"),
            "2\r\n30\r\n\"" + other + "    1    5\"\r\n"
            "\"" + diskText("GAMES1", 2, " 300") + "   18   30\"\r\n");
}

TEST(ReadRecords, NewCatalogueIsCreatedAfterOnePrompt) {
  ReadFixture f;
  Direct d(f, "Enter", false);
  vx::DiskReadProgram& p = *d.program;
  p.new_catalogue = true;
  ASSERT_TRUE(p.openRecords());
  // No data drive: the current drive is named.
  const std::string prompt = "Press" + kGlyph + "when disk with VX7-FILE data is in drive C: ";
  EXPECT_EQ(d.machine->screen().rowText(0, 25, 15, 14 + prompt.size()), prompt);
  vx::CatalogueRecord r;
  r.file_name = "COMMAND .COM";
  r.disk_name = "SYSTEM  ";
  r.date = "03/05/85";
  r.size = " 17792";
  p.beginChange();
  EXPECT_TRUE(p.writeRecord(1, r));
  EXPECT_TRUE(p.writeRecordBytes(2, vxtest::kAddEndMarker));
  EXPECT_EQ(p.readRecord(1).bytes(), r.bytes());
  // The records written reach the file with the index that counts them.
  EXPECT_EQ(f.file("VX7-FILE.DTA"), "");
  p.record_count = 1;
  EXPECT_TRUE(p.writeDiskIndex());
  EXPECT_EQ(f.file("VX7-FILE.DT2"), "0\r\n1\r\n");
  EXPECT_EQ(f.file("VX7-FILE.DTA"), "COMMAND .COMSYSTEM  " + std::string(46, ' ') +
                                        "03/05/85 17792\r\n" + vxtest::kAddEndMarker);

  // Without the new-catalogue mark a missing file is never created; Esc gives up.
  ReadFixture g;
  Direct e(g, "Enter Esc", false);
  EXPECT_FALSE(e.program->openRecords());
  EXPECT_FALSE(vxtest::hostFileExists(g.dir + "/VX7-FILE.DTA"));
}

}  // namespace

// ---- No dead ends: lettered current drive, Ctrl-Break, reasons ----------

namespace {

std::string enterKeys(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += " Enter";
  return s;
}

// Line n (1-based) of a file of CR LF lines.
std::string fileLine(const std::string& bytes, int n) {
  size_t at = 0;
  for (int i = 1; i < n; ++i) {
    at = bytes.find("\r\n", at);
    if (at == std::string::npos) return "";
    at += 2;
  }
  size_t end = bytes.find("\r\n", at);
  return end == std::string::npos ? bytes.substr(at) : bytes.substr(at, end - at);
}

}  // namespace

// The question for the parameter file has no other exit: Ctrl-C or
// Ctrl-Break ends the program there with the reason, and nothing is written.
TEST(ReadStartUp, CtrlBreakEndsTheParameterFileQuestionWithItsReason) {
  for (const char* key : {"Ctrl-C", "Ctrl-Break"}) {
    SCOPED_TRACE(key);
    ReadFixture f;
    // Esc, Enter, a drive that is not there and the package folder's own
    // letter all ask again.
    f.run(std::string("Esc Enter \"x\" \"c\" ") + key, false);
    EXPECT_FALSE(f.ended_by_script);
    EXPECT_EQ(f.break_reason, "VX7-READ: VX7-PGM.DTA was not found on any drive.");
    EXPECT_EQ(f.machine->keysLeft(), 0u);
    EXPECT_EQ(vxtest::commandOutput("ls -A " + vxtest::shellQuote(f.dir)), "")
        << "nothing was written";
  }
  // Elsewhere the keys are nothing: the menu waits on.
  ReadFixture f;
  vxtest::writeHostFile(f.dir + "/VX7-FILE.DT2", kEmptyIndex);
  f.run(ReadFixture::kStart + " Ctrl-C Ctrl-Break");
  EXPECT_TRUE(f.ended_by_script);
  EXPECT_EQ(f.break_reason, "");
  EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
}

// The package folder is C: unless volarix.cfg maps C:; "current = X:" then
// names the current drive, and the answer C reaches the mapped C:.
TEST(ReadStartUp, ParameterFileQuestionAcceptsTheLetterOfEveryDrive) {
  ReadFixture f;
  std::string c = vxtest::makeTempDir();
  f.mapDrive('C', c);
  f.config.current_drive = 'D';
  vx::Parameters p = ReadFixture::defaultParameters();
  p.item(vx::kDataName) = "ONC";
  vxtest::writeHostFile(c + "/VX7-PGM.DTA", vx::formatParameterFile(p));
  f.run("\"c\"", false);
  EXPECT_EQ(textAt(f, 12, 20, "Drive containing ONC: "), "Drive containing ONC: ");
  EXPECT_EQ(f.machine->keysLeft(), 0u);
}

// A new catalogue has nothing to describe: option 2 says so and the menu
// comes back, with VX7-CAT there to be started.
TEST(ReadMenu, OptionTwoWithoutACatalogueSaysToAddADiskFirst) {
  ReadFixture f;
  vxtest::writeHostFile(f.dir + "/VX7-CAT.EXE", "program");
  f.run(ReadFixture::kNewCatalogue + " \"2\"");
  EXPECT_FALSE(f.machine->pendingProgram().has_value());
  EXPECT_EQ(f.row(11, 10, 65), "There is no catalog yet: there are no files to describe.");
  EXPECT_EQ(f.row(13, 10, 63), "Add a disk first with option 1, Read a disk directory.");
  f.run(ReadFixture::kNewCatalogue + " \"2\" Enter");
  EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
  EXPECT_EQ(f.machine->keysLeft(), 0u);
  EXPECT_FALSE(f.machine->pendingProgram().has_value());
}

// Option 7 tries A:, B: and C: for VX7-SORT; C: is the package folder.
TEST(ReadMenu, SortProgramInThePackageFolderIsFoundAsDriveC) {
  ReadFixture f;
  f.params.item(vx::kProgramDrive) = "E:";  // a drive that is not there
  vxtest::writeHostFile(f.dir + "/VX7-FILE.DT2", kEmptyIndex);
  vxtest::writeHostFile(f.dir + "/VX7-SORT.EXE", "program");
  f.run(ReadFixture::kStart + " \"7\"");
  EXPECT_FALSE(f.ended_by_script);
  ASSERT_TRUE(f.machine->pendingProgram().has_value());
  EXPECT_EQ(*f.machine->pendingProgram(), f.dir + "/VX7-SORT.EXE");
  EXPECT_EQ(f.machine->keysLeft(), 0u);
}

// The road that used to end in an unanswerable question: option 7 finds no
// VX7-SORT and leaves the program drive at C:; a colour change saved from
// option 9 then goes to C:VX7-PGM.DTA, the package folder's file.
TEST(ReadParameters, SaveAfterTheSortRetriesGoesToThePackageFolder) {
  ReadFixture f;
  f.run(ReadFixture::kNewCatalogue + " \"7\" Esc \"9\"" + enterKeys(13) +
        " \"14\" Enter Esc \"y\" Esc");  // the index question again: still a new one
  EXPECT_TRUE(f.ended_by_script);  // at the help page of the new start
  EXPECT_EQ(f.row(2, 29, 46), "V O L A R I X  4.3");
  const std::string saved = f.file("VX7-PGM.DTA");
  EXPECT_EQ(fileLine(saved, 12), "\"C:\"");
  EXPECT_EQ(fileLine(saved, 14), "\"14\"");
  EXPECT_EQ(fileLine(saved, 15), "\" 0\"");
  EXPECT_EQ(fileLine(saved, 48), "\"\"");
  EXPECT_EQ(fileLine(saved, 49), "");
  EXPECT_EQ(f.machine->keysLeft(), 0u);
}

// A parameter file that cannot be written (here: read-only on a diskette,
// which even root cannot write) asks for the drive again and again; Ctrl-C
// ends the program with the reason and the old file intact.
TEST(ReadParameters, SaveThatCannotBeWrittenEndsByCtrlBreakWithTheFileIntact) {
  ReadFixture f;
  vx::Parameters p = ReadFixture::defaultParameters();
  p.item(vx::kProgramDrive) = "A:";
  const std::string old_file = vx::formatParameterFile(p);
  std::string image = vxtest::makeImage(f.dir, "prog.img", 360, "",
                                        {{"VX7-PGM.DTA", old_file, vxtest::kReadOnly, ""}});
  f.mapDrive('A', image);
  f.params = p;  // the package folder's file sends the program to A:
  vxtest::writeHostFile(f.dir + "/VX7-FILE.DT2", kEmptyIndex);
  f.run(ReadFixture::kStart + " \"9\"" + enterKeys(13) + " \"14\" Enter Esc \"y\" \"a\"");
  const std::string question = "Enter drive containing VX7-PGM.DTA: ";
  EXPECT_EQ(textAt(f, 12, 20, question), question);
  // Why, under the question: the host's reason for the file.
  const std::string reason = f.row(14, 20, 80);
  EXPECT_NE(reason.find("VX7-PGM.DTA"), std::string::npos) << reason;
  EXPECT_TRUE(f.ended_by_script);
  f.run(ReadFixture::kStart + " \"9\"" + enterKeys(13) + " \"14\" Enter Esc \"y\" \"a\" Ctrl-C");
  EXPECT_EQ(f.break_reason,
            "VX7-READ: the parameters were not saved; no drive named held a VX7-PGM.DTA that "
            "could be written.");
  EXPECT_EQ(f.machine->keysLeft(), 0u);
  EXPECT_EQ(vxtest::mtypeFile(image, "VX7-PGM.DTA"), old_file);
  EXPECT_TRUE(vxtest::fsckClean(image));
}

// A parameter file of fewer than 48 lines says so; its missing colours
// (0 on 0) give white on black with highlight 15 rather than a black screen.
TEST(ReadStartUp, ShortParameterFileIsReportedAndColoursStayReadable) {
  ReadFixture f;
  std::string short_file;
  for (const char* item : {"VX7-READ", "VX7-CAT", "VX7-SORT", "VX7-FIND", "VX7-FILE", "VX7", "",
                           "", "", "", "", "", ""})
    short_file += std::string("\"") + item + "\"\r\n";
  vxtest::writeHostFile(f.dir + "/VX7-PGM.DTA", short_file);
  vxtest::writeHostFile(f.dir + "/VX7-FILE.DT2", kEmptyIndex);
  f.run("", false);
  EXPECT_EQ(textAt(f, 10, 1, "The parameter file VX7-PGM.DTA is damaged."),
            "The parameter file VX7-PGM.DTA is damaged.");
  const std::string problem =
      "The parameter file has 13 of its 48 lines; the other items keep their values.";
  EXPECT_EQ(textAt(f, 12, 1, problem), problem);
  f.run("Enter", false);
  EXPECT_EQ(f.row(2, 29, 46), "V O L A R I X  4.3");
  EXPECT_EQ(f.attr(2, 29), 0x07);
  EXPECT_EQ(f.attr(24, 33), 0x0F);  // the Enter picture, highlighted
  EXPECT_EQ(f.machine->keysLeft(), 0u);
}

// A catalogue file that cannot be written: the insert-disk prompt says why
// the first time (the host's reason), and the write is tried again on Enter.
TEST(ReadRecords, AnIndexThatCannotBeWrittenShowsTheHostsReasonOnce) {
  ReadFixture f;
  std::string image = vxtest::makeImage(f.dir, "a.img", 360, "DEMO", {{"A.TXT", "a", 0, ""}});
  f.mapDrive('A', image);
  const std::string add = ReadFixture::kNewCatalogue + " \"1\" \"A\" Enter Enter \"Y\"";
  const std::string prompt =
      "Press" + vx::enterKeyGlyph() + "when disk with VX7-FILE data is in drive ";
  {
    // The catalogue's files go to temporary files renamed over the old
    // ones: the first rename fails once.
    vx::FaultInjector fault;
    fault.failAt(vx::FaultOp::Rename, 1, EIO);
    f.run(add);
    EXPECT_TRUE(fault.faultHappened());
  }
  const std::string reason = f.row(24, 1, 80);
  EXPECT_NE(reason.find("VX7-FILE"), std::string::npos) << reason;
  EXPECT_NE(reason.find("Input/output error"), std::string::npos) << reason;
  EXPECT_EQ(f.row(25, 15, 14 + static_cast<int>(prompt.size())), prompt);
  EXPECT_EQ(f.file("VX7-FILE.DT2"), "") << "no index yet";
  {
    vx::FaultInjector fault;
    fault.failAt(vx::FaultOp::Rename, 1, EIO);
    f.run(add + " Enter");  // tried again: written
  }
  EXPECT_EQ(f.row(12, 15, 63), "Which drive (A,B,etc.) has the disk to be read?  ");
  EXPECT_EQ(f.file("VX7-FILE.DT2").substr(0, 3), "1\r\n");
  EXPECT_EQ(f.machine->keysLeft(), 0u);
}
