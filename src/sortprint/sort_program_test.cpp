// VX7-SORT start-up, its parameter search, the menu, the hand-over to
// VX7-READ, the data-file questions and the loading, driven by keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read/disk_read_program.h"
#include "sortprint/sort_fixture.h"

namespace {

using vxtest::rec;
using vxtest::SortFixture;

const std::string kGlyph = " \x11\xC4\xC4\xD9 ";

// With no keys the script runs out at the menu's field, so ended_by_script is true and the screen
// checked below is the untouched menu.
TEST(SortMenu, ScreenTextsColoursAndField) {
  SortFixture f;
  f.run("");
  EXPECT_TRUE(f.ended_by_script);
  EXPECT_EQ(f.at(2, 31, "V O L A R I X  4.3"), "V O L A R I X  4.3");
  const std::vector<std::string> items = {
      "1  Compare two VOLARIX data files",
      "2  Print VOLARIX file sorted by file name",
      "3  Print VOLARIX file sorted by disk name",
      "4  Print VOLARIX file sorted by category",
      "5  Print VOLARIX file sorted by file extension",
      "6  Print VOLARIX file sorted by file date",
      "7  Return to main program",
      "8  Return to DOS",
  };
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(f.at(7 + static_cast<int>(i), 20, items[i]), items[i]);
  EXPECT_EQ(f.row(15), std::string(80, ' '));
  // row() takes its first and last column inclusive: 20 to 28 are the nine cells of this text.
  EXPECT_EQ(f.row(16, 20, 28), "#  Select");  // the field covers the first blank
  EXPECT_EQ(f.row(20, 16, 63), "Press any key during printing to pause or abort.");
  EXPECT_EQ(f.attr(20, 16), vx::makeAttr(15, 0));
  EXPECT_EQ(f.attr(7, 20), vx::makeAttr(7, 0));
  EXPECT_EQ(f.attr(16, 20), vx::makeAttr(0, 7));  // the field, reversed
  EXPECT_EQ(f.machine->screen().row(), 16);
  EXPECT_EQ(f.machine->screen().col(), 20);
}

// None of these answers may pick a task: the menu still stands, and the run stops because its
// script is used up. The digits are tried without Enter.
TEST(SortMenu, AnswersOutsideOneToEightAreReadAgain) {
  for (const std::string keys : {"\"9\"", "\"0\"", "Enter", "\"x\" Enter", "Backspace Enter"}) {
    SortFixture f;
    f.run(keys);
    EXPECT_TRUE(f.ended_by_script) << keys;
    EXPECT_EQ(f.at(16, 20, "#  Select"), "#  Select") << keys;
    EXPECT_EQ(f.at(7, 20, "1  Compare"), "1  Compare") << keys;
  }
}

// Option 8 must end by itself, not by running out of keys, and with no program pending, which
// tells it apart from the hand-over of option 7.
TEST(SortMenu, EightClearsTheScreenAndEnds) {
  SortFixture f;
  f.run("\"8\"");
  EXPECT_FALSE(f.ended_by_script);
  EXPECT_FALSE(f.machine->pendingProgram());
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(f.row(r), std::string(80, ' '));
  EXPECT_EQ(f.keysLeft(), 0u);
}

TEST(SortMenu, EscAndCtrlCInAField) {
  SortFixture f;
  // Esc in the START field starts the program over: the menu again.
  f.run("\"2\" Esc");
  EXPECT_TRUE(f.ended_by_script);
  EXPECT_EQ(f.at(7, 20, "1  Compare two VOLARIX data files"), "1  Compare two VOLARIX data files");
  // Ctrl-C in a half-typed field ends the program instead of starting it over.
  f.run("\"2\" \"AB\" Ctrl-C");
  EXPECT_FALSE(f.ended_by_script);
  EXPECT_EQ(f.keysLeft(), 0u);
}

// A is an empty directory, so the search has to go on to B. The file there gives foreground 14,
// background 1 and highlight 12; the border takes the background colour.
TEST(SortStartUp, ParametersFoundOnDriveBWithoutAQuestion) {
  SortFixture f;
  const std::string b = vxtest::makeTempDir();
  vxtest::writeHostFile(b + "/VX7-PGM.DTA", vxtest::parameterFile("14", "1", "12"));
  f.config.drives['A'] = vxtest::makeTempDir();
  f.config.drives['B'] = b;
  f.parameters.clear();
  f.run("");
  EXPECT_EQ(f.attr(7, 20), vx::makeAttr(14, 1));
  EXPECT_EQ(f.attr(20, 16), vx::makeAttr(12, 1));
  EXPECT_EQ(f.machine->screen().border(), 1);
}

// The file lies on D, which is not searched unasked: after the wrong answer q the question still
// stands, and the answer d then brings the menu.
TEST(SortStartUp, NoParameterFileAnywhereAsksUntilFound) {
  SortFixture f;
  f.parameters.clear();
  const std::string d = vxtest::makeTempDir();
  vxtest::writeHostFile(d + "/VX7-PGM.DTA", vxtest::parameterFile());
  f.config.drives['D'] = d;
  f.run("\"q\"");  // no such drive: asked again
  EXPECT_EQ(f.at(12, 17, "I give up. What drive is VX7-PGM.DTA on? "),
            "I give up. What drive is VX7-PGM.DTA on? ");
  f.run("\"q\" \"d\"");
  EXPECT_EQ(f.at(7, 20, "1  Compare two VOLARIX data files"), "1  Compare two VOLARIX data files");
  EXPECT_EQ(f.keysLeft(), 0u);
  // Giving up at the question ends the program with a reason that names the file; Ctrl-C and
  // Ctrl-Break must leave the same one.
  f.run("\"q\" Ctrl-C");
  EXPECT_FALSE(f.ended_by_script);
  EXPECT_EQ(f.break_reason, "VX7-SORT: VX7-PGM.DTA was not found on any drive.");
  f.run("\"q\" Ctrl-Break");
  EXPECT_EQ(f.break_reason, "VX7-SORT: VX7-PGM.DTA was not found on any drive.");
  EXPECT_EQ(f.keysLeft(), 0u);
}

// Text of colour 1 on 1 could not be read. The whole set is replaced, so the highlight becomes 15
// and the file's 4 is dropped too.
TEST(SortStartUp, EqualForegroundAndBackgroundGiveWhiteOnBlack) {
  SortFixture f;
  f.parameters = vxtest::parameterFile("1", "1", "4");
  f.run("");
  EXPECT_EQ(f.attr(7, 20), vx::makeAttr(7, 0));
  EXPECT_EQ(f.attr(20, 16), vx::makeAttr(15, 0));
}

// Program names with the functions that make them, so that a hand-over by name can go on in the
// same process.
vx::ProgramTable sortAndRead() {
  return {
      {"VX7-SORT", [](vx::Machine& m) { return vx::makeSortPrintProgram(m); }},
      {"VX7-READ", [](vx::Machine& m) -> std::unique_ptr<vx::Program> {
         return std::make_unique<vx::DiskReadProgram>(m);
       }},
  };
}

TEST(SortHandOver, SevenStartsTheMainProgram) {
  SortFixture f;
  // An empty file is enough: the hand-over looks for the program file, while the code that runs
  // comes from the table.
  vxtest::writeHostFile(f.dir + "/VX7-READ.EXE", "");
  // VX7-READ starts and asks for its catalogue (none here); Esc begins a new one.
  f.runRoad("\"7\" Esc", sortAndRead());
  EXPECT_EQ(f.ran, (std::vector<std::string>{"VX7-SORT", "VX7-READ"}));
  EXPECT_EQ(f.keysLeft(), 0u);
}

TEST(SortHandOver, ProgramNotFoundAsksForItsDrive) {
  SortFixture f;
  const std::string b = vxtest::makeTempDir();
  vxtest::writeHostFile(b + "/VX7-READ.EXE", "");
  f.config.drives['B'] = b;
  f.runRoad("\"7\"", sortAndRead());
  EXPECT_EQ(f.at(12, 20, "What drive is VX7-READ on?  "), "What drive is VX7-READ on?  ");
  // x is no usable drive, so the question comes again; b leads to the file, and the Esc is then
  // taken by VX7-READ.
  f.runRoad("\"7\" \"x\" \"b\" Esc", sortAndRead());
  EXPECT_EQ(f.ran, (std::vector<std::string>{"VX7-SORT", "VX7-READ"}));
  EXPECT_EQ(f.keysLeft(), 0u);
  // Esc at the drive question starts VX7-SORT over.
  f.runRoad("\"7\" Esc", sortAndRead());
  EXPECT_EQ(f.at(7, 20, "1  Compare"), "1  Compare");
  // Starting over happens inside the running program, so VX7-SORT is listed once although its menu
  // came up twice.
  EXPECT_EQ(f.ran, (std::vector<std::string>{"VX7-SORT"}));
}

}  // namespace

namespace {

TEST(SortRoad, FromTheMainProgramThroughAReportAndBack) {
  SortFixture f;
  vxtest::writeHostFile(f.dir + "/VX7-READ.EXE", "");
  vxtest::writeHostFile(f.dir + "/VX7-SORT.EXE", "");
  const std::string r = rec("README  .TXT", "DISK1", "Text", "Read me first");
  f.writeCatalogue({r}, "VX7-FILE", "1\r\n1\r\n\"DISK1    Double-Sided 9-sect  10K free    1    1\"\r\n");
  f.newMachine(
      // VX7-READ: the help page, then option 7.
      "Enter \"7\" "
      // VX7-SORT: by disk name to the screen, then back to the main program.
      "\"3\" Enter Enter Enter Enter \"2\" \"N\" \"1\" Enter \"7\" "
      // VX7-READ again: the help page.
      "Enter");
  try {
    // The keys run out while the second VX7-READ is waiting, which surfaces here as ScriptEnd and
    // is the expected end.
    vx::runInProcess(*f.machine, sortAndRead(), "VX7-READ", &f.ran);
  } catch (const vx::ScriptEnd&) {
    f.ended_by_script = true;
  }
  EXPECT_TRUE(f.ended_by_script);
  EXPECT_EQ(f.ran, (std::vector<std::string>{"VX7-READ", "VX7-SORT", "VX7-READ"}));
  EXPECT_EQ(f.keysLeft(), 0u);
  // The report must leave the catalogue as it was: its one record and the end marker.
  EXPECT_EQ(f.file("VX7-FILE.DTA"), r + vxtest::endMarker());
}

}  // namespace
