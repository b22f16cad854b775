// VX7-FIND by keys on the scripted console and by lines through a stream.
#include "find/find_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <vector>

#include "platform/scripted_machine.h"
#include "support/test_support.h"

namespace vx {
namespace {

std::string pad(const std::string& s, size_t n) {
  std::string r = s;
  r.resize(n, ' ');
  return r;
}

// One 82-byte record from its fields, laid out by hand: name 12, disk 8,
// category 10, description 36, date 8, size 6, CR LF.
std::string rec(const std::string& name, const std::string& disk, const std::string& cat,
                const std::string& desc, const std::string& date, const std::string& size) {
  return pad(name, 12) + pad(disk, 8) + pad(cat, 10) + pad(desc, 36) + pad(date, 8) +
         pad(size, 6) + "\r\n";
}
const std::string kSlashes = std::string(80, '/') + "\r\n";
const std::string kAddMarker = "\\\x1a" + std::string(78, ' ') + "\r\n";
const std::string kPurgeMarker = "\x1a" + std::string(79, ' ') + "\r\n";

const char kHeader[] = " DISK     FILE NAME     SIZE     DATE     CATEGORY       DESCRIPTION";
const char kRule[] =
    "======== ============ ======= ========== ========== =========================";

// Two disks, a deleted record between them, the marker VX7-READ writes and a
// record after it that must never show.
std::string sampleCatalogue(const std::string& marker = kAddMarker) {
  return rec("UTILS1     ", "UTILS1", "Vol. Name", "", "", "") +
         rec("COMMAND .COM", "UTILS1", "System", "Command processor of DOS 2.10", "03/08/83",
             " 17792") +
         rec("README  .TXT", "UTILS1", "Text", "Read me first", "03/05/85", "  1234") +
         kSlashes +
         rec("GAMES   ", "GAMES", "Vol. Name", "", "", "") +
         rec("README  .BAS", "GAMES", "Games", "A game that reads your mind and more", "12/24/84",
             "123456") +
         rec("READ    .ME ", "GAMES", "", "", "01/01/85", "     0") +
         rec("ROGUE   .EXE", "GAMES", "Games", "", "07/04/84", " 98765") + marker +
         rec("AFTER   .END", "GAMES", "", "", "01/01/85", "     1");
}

struct FindRun {
  std::string dir = vxtest::makeTempDir();
  std::unique_ptr<ScriptedMachine> pc;
  bool gave_up = false;
  bool script_ended = false;

  void run(const std::string& keys) {
    MachineConfig config;
    config.current_dir = dir;
    pc = std::make_unique<ScriptedMachine>(config);
    pc->type(keys);
    FindOnMachine program(*pc);
    try {
      program.run();
    } catch (const ScriptEnd&) {
      script_ended = true;
    }
    gave_up = program.gaveUp();
  }
  std::string row(int r) const {
    std::string t = pc->screen().rowText(0, r);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
};

TEST(FindProgram, AsksForTheDataFileUntilOneOpens) {
  FindRun f;
  vxtest::writeHostFile(f.dir + "/VX7-FILE.DTA", sampleCatalogue());
  f.run("\"nosuch.dta\" Enter \"a:x.dta\" Enter \"../VX7-FILE.DTA\" Enter \"vx7-file.dta\" Enter");
  EXPECT_TRUE(f.script_ended);
  const char q[] = "Enter drive spec and file name of Volarix data file? ";
  // Each answer that is not taken is followed by why.
  EXPECT_EQ(f.row(1), std::string(q) + "nosuch.dta");
  EXPECT_EQ(f.row(2), "NOSUCH.DTA: file not found");
  EXPECT_EQ(f.row(3), std::string(q) + "a:x.dta");
  EXPECT_EQ(f.row(4), "A:X.DTA: drive A: is not ready");
  EXPECT_EQ(f.row(5), std::string(q) + "../VX7-FILE.DTA");
  EXPECT_EQ(f.row(6), "../VX7-FILE.DTA: not a valid file name");
  EXPECT_EQ(f.row(7), std::string(q) + "vx7-file.dta");
  EXPECT_EQ(f.row(8), "ALL OR PART OF FILE NAME (press ENTER for all files)?");
  EXPECT_EQ(f.pc->keysLeft(), 0u);
}

TEST(FindProgram, TheDefaultNameNeedsNoQuestion) {
  FindRun f;
  vxtest::writeHostFile(f.dir + "/VX7.DTA", sampleCatalogue());
  f.run("\"rogue\" Enter");
  EXPECT_FALSE(f.script_ended);
  EXPECT_EQ(f.row(1), kHeader);
  EXPECT_EQ(f.row(2), kRule);
  EXPECT_EQ(f.row(3),
            "GAMES    ROGUE   .EXE   98765  07/04/84  Games");
  EXPECT_EQ(f.row(4), "");
}

// Both answers typed ahead, before the first question is asked: neither is
// lost.
TEST(FindProgram, AnswersTypedAheadAnswerTheQuestions) {
  FindRun f;
  vxtest::writeHostFile(f.dir + "/VX7-FILE.DTA",
                        rec("CHESS   .BAS", "GAMES", "Games", "", "01/01/85", "  4096") +
                            rec("GO      .BAS", "GAMES", "Games", "", "01/01/85", "  2048") +
                            kAddMarker);
  f.run("~\"VX7-FILE.DTA\" ~Enter ~\"chess\" ~Enter");
  EXPECT_FALSE(f.script_ended);
  EXPECT_EQ(f.pc->keysLeft(), 0u);
  EXPECT_EQ(f.row(1), kHeader);
  EXPECT_EQ(f.row(3), "GAMES    CHESS   .BAS    4096  01/01/85  Games");
  EXPECT_EQ(f.row(4), "");
}

TEST(FindProgram, EntryLineHasEveryFieldInItsColumns) {
  FindRun f;
  vxtest::writeHostFile(f.dir + "/VX7.DTA", sampleCatalogue());
  f.run("\"command.com\" Enter");
  //        1-8      10-21         24-29   32-39     42-51      53-77
  EXPECT_EQ(f.pc->screen().rowText(0, 3, 1, 80),
            "UTILS1   COMMAND .COM   17792  03/08/83  System     Command processor of DOS    ");
  EXPECT_EQ(f.pc->screen().rowText(0, 3, 53, 77), "Command processor of DOS ");
}

struct SearchCase {
  const char* typed;
  std::vector<std::string> rows;  // from row 3
};

TEST(FindProgram, SearchTexts) {
  const std::string readmeTxt = "UTILS1   README  .TXT    1234  03/05/85  Text       Read me first";
  const std::string readmeBas =
      "GAMES    README  .BAS  123456  12/24/84  Games      A game that reads your mi";
  const std::string gamesVol = std::string("GAMES    GAMES") + std::string(27, ' ') + "Vol. Name";
  const std::string readMe = "GAMES    READ    .ME        0  01/01/85";
  const std::string slashes = "//////// ////////////  //////  ////////  ////////// " +
                              std::string(25, '/');
  const std::vector<SearchCase> cases = {
      // lower case, no dot: anywhere in name or extension
      {"read", {readmeTxt, readmeBas, readMe}},
      {"me", {readmeTxt, gamesVol, readmeBas, readMe}},
      {"xe", {"GAMES    ROGUE   .EXE   98765  07/04/84  Games"}},
      // a whole name with its extension: that file only
      {"README.TXT", {readmeTxt}},
      // a name and the first letter of an extension
      {"readme.t", {readmeTxt}},
      {"read.m", {readMe}},
      {"README.", {readmeTxt, readmeBas}},
      // the slashes of a deleted record are found like a name
      {"//", {slashes}},
      // a leading dot pads to eight blanks, which no name has
      {".TXT", {"NOT FOUND."}},
      {"nothing", {"NOT FOUND."}},
      {"AFTER", {"NOT FOUND."}},  // behind the end marker
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.typed);
    FindRun f;
    vxtest::writeHostFile(f.dir + "/VX7.DTA", sampleCatalogue());
    f.run("\"" + std::string(c.typed) + "\" Enter");
    EXPECT_FALSE(f.script_ended);
    EXPECT_EQ(f.row(1), kHeader);
    EXPECT_EQ(f.row(2), kRule);
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(f.row(3 + static_cast<int>(i)), c.rows[i]);
    EXPECT_EQ(f.row(3 + static_cast<int>(c.rows.size())), "");
  }
}

TEST(FindProgram, EnterListsEveryRecordUpToEitherMarker) {
  for (const std::string& marker : {kAddMarker, kPurgeMarker}) {
    FindRun f;
    vxtest::writeHostFile(f.dir + "/VX7.DTA", sampleCatalogue(marker));
    f.run("Enter");
    EXPECT_FALSE(f.script_ended);
    EXPECT_EQ(f.row(3), "UTILS1   UTILS1" + std::string(26, ' ') + "Vol. Name");
    EXPECT_EQ(f.row(4).substr(0, 21), "UTILS1   COMMAND .COM");
    EXPECT_EQ(f.row(5).substr(0, 21), "UTILS1   README  .TXT");
    EXPECT_EQ(f.row(6).substr(0, 12), "//////// ///");
    EXPECT_EQ(f.row(7).substr(0, 21), "GAMES    GAMES       ");
    EXPECT_EQ(f.row(8).substr(0, 21), "GAMES    README  .BAS");
    EXPECT_EQ(f.row(9).substr(0, 21), "GAMES    READ    .ME ");
    EXPECT_EQ(f.row(10).substr(0, 21), "GAMES    ROGUE   .EXE");
    EXPECT_EQ(f.row(11), "");  // neither the marker, nor what follows, nor NOT FOUND.
  }
}

// Twenty matching files and a few that do not match in between.
std::string twentyFiles() {
  std::string dta;
  for (int i = 1; i <= 20; ++i) {
    char name[13];
    std::snprintf(name, sizeof name, "FILE%04d.DAT", i);
    dta += rec(name, "DISK1", "", "", "03/05/85", "   100");
    if (i % 7 == 0) dta += rec("OTHER   .TXT", "DISK1", "", "", "03/05/85", "   100");
  }
  return dta + kAddMarker;
}

TEST(FindProgram, TwentyMatchesPauseAfterNineteen) {
  FindRun f;
  vxtest::writeHostFile(f.dir + "/VX7.DTA", twentyFiles());
  f.pc.reset();
  MachineConfig config;
  config.current_dir = f.dir;
  f.pc = std::make_unique<ScriptedMachine>(config);
  f.pc->recordScreens(true);
  f.pc->type("\"file\" Enter Enter");
  FindOnMachine program(*f.pc);
  program.run();
  EXPECT_EQ(f.pc->keysLeft(), 0u);
  // The screen as the question "Continue" waits (the last wait).
  const std::string& paused = f.pc->screens().back();
  std::vector<std::string> rows;
  std::istringstream lines(paused);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0].substr(0, 12), " DISK     FI");
  EXPECT_EQ(rows[2].substr(0, 21), "DISK1    FILE0001.DAT");
  EXPECT_EQ(rows[20].substr(0, 21), "DISK1    FILE0019.DAT");
  EXPECT_EQ(rows[21], std::string(80, ' '));
  EXPECT_EQ(rows[23], "Continue? " + std::string(70, ' '));
  // Enter: a new screen with the header and the twentieth.
  EXPECT_EQ(f.row(1), kHeader);
  EXPECT_EQ(f.row(2), kRule);
  EXPECT_EQ(f.row(3), "DISK1    FILE0020.DAT     100  03/05/85");
  EXPECT_EQ(f.row(4), "");
  EXPECT_EQ(f.row(24), "");
}

TEST(FindProgram, NAtThePauseEndsTheListing) {
  for (const char* answer : {"n", "N"}) {
    FindRun f;
    vxtest::writeHostFile(f.dir + "/VX7.DTA", twentyFiles());
    f.run(std::string("Enter \"") + answer + "\" Enter");
    EXPECT_FALSE(f.script_ended);
    EXPECT_FALSE(f.gave_up);
    // Two OTHER lines among the nineteen; the Enter that ended the answer
    // on row 24 scrolled the screen by one line, as a line input does.
    EXPECT_EQ(f.row(1), kRule);
    EXPECT_EQ(f.row(20).substr(0, 21), "DISK1    FILE0017.DAT");
    EXPECT_EQ(f.row(21), "");
    EXPECT_EQ(f.row(23), std::string("Continue? ") + answer);
    EXPECT_EQ(f.row(24), "");
    EXPECT_EQ(f.pc->keysLeft(), 0u);
  }
  // Anything else but n goes on, "no" included.
  FindRun f;
  vxtest::writeHostFile(f.dir + "/VX7.DTA", twentyFiles());
  f.run("Enter \"no\" Enter");
  EXPECT_FALSE(f.script_ended);
  EXPECT_EQ(f.row(3).substr(0, 21), "DISK1    FILE0018.DAT");
  EXPECT_EQ(f.row(5).substr(0, 21), "DISK1    FILE0020.DAT");
  EXPECT_EQ(f.row(6), "");
}

TEST(FindProgram, LineInputEditsAndCtrlCEnds) {
  FindRun f;
  vxtest::writeHostFile(f.dir + "/VX7.DTA", sampleCatalogue());
  // Backspace takes back one character, Esc the whole line, extended keys
  // are passed over.
  f.run("\"xyz\" Esc \"rogux\" Backspace \"e\" Left Enter");
  EXPECT_EQ(f.pc->keysLeft(), 0u);
  EXPECT_FALSE(f.script_ended);
  EXPECT_EQ(f.row(3).substr(0, 21), "GAMES    ROGUE   .EXE");

  FindRun b;
  b.run("Ctrl-Break");
  EXPECT_TRUE(b.gave_up);

  FindRun g;
  g.run("\"abc\" Ctrl-C \"more\"");
  EXPECT_FALSE(g.script_ended);
  EXPECT_TRUE(g.gave_up);
  EXPECT_EQ(g.row(1), "Enter drive spec and file name of Volarix data file? abc^C");
  EXPECT_EQ(g.pc->keysLeft(), 4u);  // nothing after Ctrl-C was read
  g.pc->discardScript();
}

// The answer ends at column 79: a key past it beeps and is dropped, so the
// line never reaches column 80 and wraps.
TEST(FindProgram, AnAnswerStopsShortOfTheLastColumn) {
  FindRun f;
  const std::string question = "Enter drive spec and file name of Volarix data file? ";
  const std::string typed = std::string(80 - 1 - question.size(), 'n');  // up to column 79
  f.run("\"" + typed + "XY\"");
  EXPECT_EQ(f.pc->keysLeft(), 0u);
  EXPECT_EQ(f.row(1), question + typed);
  EXPECT_EQ(f.row(2), "");
  EXPECT_EQ(f.pc->screen().col(), 80);
  const std::vector<std::string> beeps = {"beep", "beep"};
  EXPECT_EQ(f.pc->speakerLog(), beeps);
}

// The files VX7-FIND is given, watched: a read that fails the first time
// (a drive that stopped being ready after the file was seen), a file that
// vanishes right after it was seen, and every call that could change a file.
class WatchedFiles : public DosFiles {
 public:
  explicit WatchedFiles(DosFiles& inner) : inner_(inner) {}
  bool exists(const std::string& n) override {
    const bool there = inner_.exists(n);
    if (there && !vanishing.empty()) {
      std::remove(vanishing.c_str());
      vanishing.clear();
    }
    return there;
  }
  std::optional<std::string> readAll(const std::string& n) override {
    if (failed_reads-- > 0) {
      error_ = "VX7.DTA: Input/output error";
      return std::nullopt;
    }
    error_.clear();
    return inner_.readAll(n);
  }
  bool writeAll(const std::string& n, std::string_view b) override {
    changes.push_back("writeAll " + n);
    return inner_.writeAll(n, b);
  }
  bool remove(const std::string& n) override {
    changes.push_back("remove " + n);
    return inner_.remove(n);
  }
  bool rename(const std::string& a, const std::string& b) override {
    changes.push_back("rename " + a);
    return inner_.rename(a, b);
  }
  bool replace(const std::string& a, const std::string& b) override {
    changes.push_back("replace " + a);
    return inner_.replace(a, b);
  }
  std::unique_ptr<RandomFile> openRandom(const std::string& n) override {
    changes.push_back("openRandom " + n);  // opens for writing, makes a missing file
    return inner_.openRandom(n);
  }
  std::string lastError() const override { return error_.empty() ? inner_.lastError() : error_; }
  std::optional<std::string> hostPath(const std::string& n) override { return inner_.hostPath(n); }

  int failed_reads = 0;
  std::string vanishing;  // host path removed once a file has been seen
  std::vector<std::string> changes;

 private:
  DosFiles& inner_;
  std::string error_;
};

TEST(FindProgram, AFailedOpenAsksForTheFileThenSearchesAgain) {
  FindRun f;
  vxtest::writeHostFile(f.dir + "/VX7.DTA", sampleCatalogue());
  MachineConfig config;
  config.current_dir = f.dir;
  ScriptedMachine pc(config);
  WatchedFiles files(pc.files());
  files.failed_reads = 1;
  MachineConsole console(pc);
  FindProgram program(files, console);
  pc.recordScreens(true);
  pc.type("\"rogue\" Enter \"vx7.dta\" Enter \"readme.bas\" Enter");
  program.run();
  EXPECT_EQ(pc.keysLeft(), 0u);
  // The screen at the last wait: the search was cleared away, the file
  // named again, the search asked again.
  // The reason comes first, on the cleared screen.
  const std::string& last = pc.screens().back();
  EXPECT_EQ(last.substr(0, 28), "VX7.DTA: Input/output error ");
  EXPECT_EQ(last.substr(81, 61),
            "Enter drive spec and file name of Volarix data file? vx7.dta ");
  EXPECT_EQ(last.substr(162, 53), "ALL OR PART OF FILE NAME (press ENTER for all files)?");
  EXPECT_EQ(pc.screen().rowText(0, 3, 1, 21), "GAMES    README  .BAS");
  EXPECT_EQ(pc.screen().rowText(0, 4), std::string(80, ' '));
}

TEST(FindProgram, ACatalogueGoneBeforeTheSearchIsNeitherMadeNorListed) {
  FindRun f;
  const std::string path = f.dir + "/GONE.DTA";
  vxtest::writeHostFile(path, sampleCatalogue());
  vxtest::writeHostFile(f.dir + "/CAT.DTA", sampleCatalogue());
  MachineConfig config;
  config.current_dir = f.dir;
  ScriptedMachine pc(config);
  WatchedFiles files(pc.files());
  MachineConsole console(pc);
  FindProgram program(files, console);
  files.vanishing = path;
  // Seen at the first question, gone when the search begins: why, and the
  // question again; then a catalogue that is there.
  pc.type("\"gone.dta\" Enter \"rogue\" Enter \"cat.dta\" Enter \"rogue\" Enter");
  pc.recordScreens(true);
  program.run();
  EXPECT_EQ(pc.keysLeft(), 0u);
  EXPECT_FALSE(vxtest::hostFileExists(path));
  EXPECT_EQ(files.changes, std::vector<std::string>{});
  ASSERT_GE(pc.screens().size(), 2u);
  const std::string& asked = pc.screens()[pc.screens().size() - 2];
  EXPECT_EQ(asked.substr(0, 80), pad("GONE.DTA: file not found", 80));
  EXPECT_EQ(asked.substr(81, 61), "Enter drive spec and file name of Volarix data file? cat.dta ");
  EXPECT_EQ(pc.screen().rowText(0, 3), pad("GAMES    ROGUE   .EXE   98765  07/04/84  Games", 80));
  EXPECT_EQ(pc.screen().rowText(0, 4), std::string(80, ' '));
}

// Read to its end, a catalogue never opened for a change: the listing ends
// at a record cut short, with no blank line for it.
TEST(FindProgram, OnlyReadsAndEndsAtARecordCutShort) {
  FindRun f;
  const std::string two = rec("README  .TXT", "UTILS1", "Text", "Read me first", "03/05/85", "  1234") +
                          rec("ROGUE   .EXE", "GAMES", "Games", "", "07/04/84", " 98765");
  vxtest::writeHostFile(f.dir + "/VX7.DTA", two + two.substr(0, 40));
  MachineConfig config;
  config.current_dir = f.dir;
  ScriptedMachine pc(config);
  WatchedFiles files(pc.files());
  MachineConsole console(pc);
  FindProgram program(files, console);
  pc.type("Enter");
  program.run();
  EXPECT_EQ(files.changes, std::vector<std::string>{});
  EXPECT_EQ(pc.screen().rowText(0, 3, 1, 21), "UTILS1   README  .TXT");
  EXPECT_EQ(pc.screen().rowText(0, 4, 1, 21), "GAMES    ROGUE   .EXE");
  EXPECT_EQ(pc.screen().rowText(0, 5), std::string(80, ' '));
  EXPECT_EQ(vxtest::readHostFile(f.dir + "/VX7.DTA"), two + two.substr(0, 40));
}

// ---- Through a stream ---------------------------------------------------------

struct StreamRun {
  std::string out;
  bool gave_up = false;
  void run(const std::string& dir, const std::string& input, bool echo = true) {
    MachineConfig config;
    config.current_dir = dir;
    DriveTable drives(config);
    std::istringstream in(input);
    std::ostringstream os;
    StreamConsole console(in, os, echo);
    FindProgram program(drives, console);
    program.run();
    console.finish();
    out = os.str();
    gave_up = program.gaveUp();
  }
};

TEST(FindStream, ATranscriptOfQuestionsAnswersAndTheListing) {
  const std::string dir = vxtest::makeTempDir();
  vxtest::writeHostFile(dir + "/CAT.DTA", sampleCatalogue(kPurgeMarker));
  StreamRun r;
  r.run(dir, "nosuch\ncat.dta\nreadme.\n");
  EXPECT_FALSE(r.gave_up);
  EXPECT_EQ(r.out,
            "Enter drive spec and file name of Volarix data file? nosuch\n"
            "NOSUCH: file not found\n"
            "Enter drive spec and file name of Volarix data file? cat.dta\n"
            "ALL OR PART OF FILE NAME (press ENTER for all files)? readme.\n" +
                std::string(kHeader) + "\n" + kRule + "\n" +
                "UTILS1   README  .TXT    1234  03/05/85  Text       Read me first" +
                std::string(12, ' ') + "\n" +
                "GAMES    README  .BAS  123456  12/24/84  Games      A game that reads your mi\n");

  StreamRun none;
  none.run(dir, "cat.dta\r\nzzz\r\n", false);  // CR LF lines; a terminal echoed the answers
  EXPECT_EQ(none.out,
            "Enter drive spec and file name of Volarix data file? \n"
            "ALL OR PART OF FILE NAME (press ENTER for all files)? \n" +
                std::string(kHeader) + "\n" + kRule + "\nNOT FOUND.\n");
}

// Piped answers are UTF-8: "é" is the PC's character 130, as the listing
// shows it. Bytes that are no UTF-8 are taken as PC characters already.
TEST(FindStream, UtfEightAnswersAreThePcCharacters) {
  const std::string dir = vxtest::makeTempDir();
  vxtest::writeHostFile(dir + "/CAT.DTA",
                        rec("CAF\x82    .TXT", "TEXTS", "Text", "", "01/01/85", "   100") +
                            rec("CAFE    .TXT", "TEXTS", "Text", "", "01/01/85", "   200") +
                            kAddMarker);
  StreamRun r;
  r.run(dir, "cat.dta\ncaf\xc3\xa9\n");
  EXPECT_EQ(r.out,
            "Enter drive spec and file name of Volarix data file? cat.dta\n"
            "ALL OR PART OF FILE NAME (press ENTER for all files)? caf\xc3\xa9\n" +
                std::string(kHeader) + "\n" + kRule + "\n" +
                "TEXTS    CAF\xc3\xa9    .TXT     100  01/01/85  Text" + std::string(32, ' ') +
                "\n");
  StreamRun raw;
  raw.run(dir, "cat.dta\ncaf\x82\n");
  EXPECT_NE(raw.out.find("TEXTS    CAF\xc3\xa9    .TXT     100"), std::string::npos) << raw.out;
  EXPECT_EQ(raw.out.find("CAFE    .TXT"), std::string::npos) << raw.out;
}

TEST(FindStream, EndOfInput) {
  const std::string dir = vxtest::makeTempDir();
  // At the data-file question: the program gives up.
  StreamRun r;
  r.run(dir, "nosuch.dta\n");
  EXPECT_TRUE(r.gave_up);
  EXPECT_EQ(r.out,
            "Enter drive spec and file name of Volarix data file? nosuch.dta\n"
            "NOSUCH.DTA: file not found\n"
            "Enter drive spec and file name of Volarix data file? \n");
  // At the pause: the rest of the listing follows without pauses.
  vxtest::writeHostFile(dir + "/VX7.DTA", twentyFiles());
  StreamRun l;
  l.run(dir, "file\n");
  EXPECT_FALSE(l.gave_up);
  std::vector<std::string> lines;
  std::istringstream in(l.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u + 2u + 19u + 1u + 1u);
  EXPECT_EQ(lines[22], "Continue? ");
  EXPECT_EQ(lines[23].substr(0, 21), "DISK1    FILE0020.DAT");
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// The PC characters outside 32-126 come out as the UTF-8 of their glyphs,
// wherever they stand in a line (among the first sixteen, in the last
// sixteen, in the middle); byte 0 is a blank.
TEST(FindStream, PcCharactersComeOutAsTheirGlyphs) {
  const std::string dir = vxtest::makeTempDir();
  vxtest::writeHostFile(
      dir + "/VX7.DTA",
      rec("M\x81SIK   .TXT", "DISK\x01", "Text", "Caf\x82 \xb3 tables \xb3 at the very end\x7f",
          "03/05/85", "     1") +
          rec("PLAIN   .TXT", "DISK", std::string("Te\0t", 4), "x", "03/05/85", "     2") +
          kAddMarker);
  StreamRun r;
  r.run(dir, "\n");
  const std::string u_umlaut = "\xc3\xbc", smiley = "\xe2\x98\xba", e_acute = "\xc3\xa9",
                    bar = "\xe2\x94\x82", house = "\xe2\x8c\x82";
  EXPECT_EQ(r.out,
            "ALL OR PART OF FILE NAME (press ENTER for all files)? \n" + std::string(kHeader) +
                "\n" + kRule + "\n" + "DISK" + smiley + "    M" + u_umlaut +
                "SIK   .TXT       1  03/05/85  Text       Caf" + e_acute + " " + bar +
                " tables " + bar + " at the ve\n" +
                "DISK     PLAIN   .TXT       2  03/05/85  Te t       x" + std::string(24, ' ') +
                "\n");
  // The description's last characters, past the 25 listed, never show.
  EXPECT_EQ(r.out.find(house), std::string::npos);
}

// A long listing through a pipe: more records than are read at once and
// more output than is written at once, every line in its place, the pauses
// after every 19 entries, and the records after the marker left out.
TEST(FindStream, ALongListingKeepsEveryLineInOrder) {
  const std::string dir = vxtest::makeTempDir();
  const int kRecords = 1234;
  std::string catalogue;
  std::vector<std::string> expected_entries;
  for (int i = 1; i <= kRecords; ++i) {
    char name[13], size[7];
    std::snprintf(name, sizeof name, "F%07d.DAT", i);
    std::snprintf(size, sizeof size, "%6d", i);
    catalogue += rec(name, "D" + std::to_string(i % 7), "Cat", "Desc of " + std::to_string(i),
                     "01/02/85", size);
    expected_entries.push_back(pad("D" + std::to_string(i % 7), 8) + " " + name + "  " + size +
                               "  01/02/85  Cat        " + pad("Desc of " + std::to_string(i), 25));
  }
  catalogue += kPurgeMarker + rec("AFTER   .END", "D", "", "", "01/01/85", "     1");
  vxtest::writeHostFile(dir + "/VX7.DTA", catalogue);
  StreamRun r;
  r.run(dir, "\n" + std::string(kRecords / 19, '\n'));
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<std::string> want = {"ALL OR PART OF FILE NAME (press ENTER for all files)? "};
  for (int i = 0; i < kRecords; ++i) {
    if (i % 19 == 0) {
      if (i > 0) want.push_back("Continue? ");
      want.push_back(kHeader);
      want.push_back(kRule);
    }
    want.push_back(expected_entries[i]);
  }
  // 1234 = 64 * 19 + 18: the last screen does not fill, so no question ends it.
  ASSERT_EQ(lines.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(lines[i], want[i]) << "line " << i + 1;
}

// The cursor of a stream stands where the screen's own cursor does after
// the same printing: wraps at column 80, scrolls at row 24, row 25.
TEST(ScreenCursor, FollowsTheScreensRules) {
  struct Step {
    int locate_row;  // 0: print `length` characters, then `lines` line ends
    int locate_col;
    size_t length;
    int lines;
  };
  const std::vector<std::vector<Step>> cases = {
      {{0, 0, 77, 1}},                       // a listing line
      {{0, 0, 80, 1}},                       // exactly a row: one line only
      {{0, 0, 80, 2}},                       // then an empty line
      {{0, 0, 81, 0}},                       // one past the row
      {{0, 0, 160, 0}, {0, 0, 0, 1}},        // two rows, then the line end
      {{0, 0, 400, 0}},                      // five rows
      {{23, 1, 77, 3}},                      // lines past row 24 scroll
      {{24, 75, 10, 0}},                     // wrapping at row 24 scrolls
      {{25, 1, 77, 1}},                      // row 25 keeps the cursor
      {{25, 70, 20, 0}},                     // and so does wrapping on it
      {{3, 79, 1, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},  // column 79, then 80, then a line end
      {{3, 80, 1, 0}, {5, 10, 0, 1}},        // a locate forgets the wrap
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    Screen screen;
    ScreenCursor cursor;
    for (const Step& s : cases[c]) {
      if (s.locate_row) {
        screen.locate(s.locate_row, s.locate_col);
        cursor.locate(s.locate_row, s.locate_col);
      }
      screen.print(std::string(s.length, 'x'));
      cursor.print(s.length);
      for (int i = 0; i < s.lines; ++i) {
        screen.newLine();
        cursor.newLine();
      }
    }
    EXPECT_EQ(cursor.row(), screen.row()) << "case " << c;
    EXPECT_EQ(cursor.col(), screen.col()) << "case " << c;
  }
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// Every byte 0-255 in every field of a record (all but a name's first
// character, which could read as an end marker): what comes through the
// pipe is UTF-8 with no control character but the line ends, each entry
// line as long as any other, and a few glyphs worked out from the PC's
// character set.
TEST(FindStream, EveryByteOfEveryFieldComesOutAsAGlyph) {
  const std::string dir = vxtest::makeTempDir();
  std::string catalogue;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    catalogue += rec("F" + std::string(11, c), std::string(8, c), std::string(10, c),
                     std::string(36, c), std::string(8, c), std::string(6, c));
  }
  vxtest::writeHostFile(dir + "/VX7.DTA", catalogue + kAddMarker);
  StreamRun r;
  r.run(dir, "\n" + std::string(256 / 19, '\n'));
  // Well-formed UTF-8, and no C0 or C1 control character, nor DEL.
  size_t entries = 0, width = 0;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    size_t chars = 0;
    for (size_t i = 0; i < line.size(); ++chars) {
      const unsigned char lead = static_cast<unsigned char>(line[i]);
      ASSERT_TRUE(lead >= 0x20 && lead != 0x7f && lead != 0xc2 ? true
                  : lead == 0xc2 && i + 1 < line.size() &&
                        static_cast<unsigned char>(line[i + 1]) >= 0xa0)
          << "byte " << int{lead} << " in " << testing::PrintToString(line);
      const size_t n = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
      ASSERT_NE(n, 0u) << testing::PrintToString(line);
      ASSERT_LE(i + n, line.size());
      for (size_t k = 1; k < n; ++k)
        ASSERT_EQ(static_cast<unsigned char>(line[i + k]) & 0xc0, 0x80) << testing::PrintToString(line);
      i += n;
    }
    if (line != kHeader && line != kRule && line.rfind("ALL OR PART", 0) != 0 &&
        line != "Continue? ") {
      ++entries;
      if (width == 0) width = chars;
      EXPECT_EQ(chars, width) << testing::PrintToString(line);
    }
  }
  EXPECT_EQ(entries, 256u);
  // Glyphs of the PC: 1 a smiling face, 27 (Esc) an arrow left, 127 a
  // house, 155 a cent sign, 179 a vertical line.
  for (const char* glyph : {"\xe2\x98\xba", "\xe2\x86\x90", "\xe2\x8c\x82", "\xc2\xa2", "\xe2\x94\x82"})
    EXPECT_NE(r.out.find(std::string("F") + glyph + glyph), std::string::npos)
        << testing::PrintToString(std::string(glyph));
}

}  // namespace
}  // namespace vx
