// The program parameters screen of VX7-READ (menu option 9), by keys.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "read/read_fixture.h"

namespace {

using vxtest::ReadFixture;

const std::string kEmptyIndex = "0\r\n0\r\n";

std::string enters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += " Enter";
  return s;
}

// The parameter file as the layout has it: 16 settings and 32 categories,
// each in double quotes on a line of its own. `changed` replaces settings
// (1-based) of the fixture's: built-in names, no printer codes, 7 on 0 with
// highlight 15, no categories.
std::string parameterFile(const std::vector<std::pair<int, std::string>>& changed = {}) {
  std::vector<std::string> items = {"VX7-READ", "VX7-CAT", "VX7-SORT", "VX7-FIND",
                                    "VX7-FILE", "VX7",     "",         "",
                                    "",         "",        "",         "",
                                    "",         " 7",      " 0",       "15"};
  for (const auto& [n, text] : changed) items[n - 1] = text;
  std::string out;
  for (const std::string& item : items) out += "\"" + item + "\"\r\n";
  for (int c = 1; c <= 32; ++c) out += "\"\"\r\n";
  return out;
}

// Start with an (empty) catalogue, open the parameters screen, then `keys`.
std::string onParameters(const std::string& keys) {
  return ReadFixture::kStart + " \"9\" " + keys;
}

struct ParamsRun {
  ReadFixture f;
  std::unique_ptr<vx::ScriptedMachine> machine;
  std::unique_ptr<vx::DiskReadProgram> program;
  explicit ParamsRun(const std::string& script, bool mono = false,
                     const std::vector<std::pair<int, std::string>>& items = {}) {
    f.config.mono = mono;
    vxtest::writeHostFile(f.dir + "/VX7-FILE.DT2", kEmptyIndex);
    for (const auto& [n, text] : items) f.params.item(n) = text;
    f.writeParameters();
    machine = std::make_unique<vx::ScriptedMachine>(f.config);
    machine->type(script);
    program = std::make_unique<vx::DiskReadProgram>(*machine);
    EXPECT_THROW(program->run(), vx::ScriptEnd);
  }
  const vx::Screen& screen() const { return machine->screen(); }
  std::string at(int row, int col, const std::string& like) const {
    return screen().rowText(screen().visiblePage(), row, col, col + like.size() - 1);
  }
  std::string item(int n) const { return program->parameters.item(n); }
};

TEST(ReadParameters, ScreenShowsEverySettingAtColumn33) {
  ParamsRun r(onParameters(""));
  const vx::Screen& s = r.screen();
  EXPECT_EQ(s.visiblePage(), 3);
  struct Line { int row, col; std::string text; };
  const Line lines[] = {
      {3, 1, "Do not include drive spec nor file extension in names."},
      {5, 1, "File names:"},
      {6, 1, "  'Disk Read' program ......... VX7-READ.EXE"},
      {7, 1, "  'Add Categories' program .... VX7-CAT"},
      {9, 41, ".EXE"},
      {10, 1, "  Data files .................. VX7-FILE.DTA  &  .DT2 files"},
      {11, 1, "  Catalog list for one disk ... VX7"},
      {12, 1, "Printer set-up.  Enter printer control codes or press Alt + First letter for:"},
      {13, 1, "  for 15+ characters per inch . "},
      {13, 60, "Epson/IBM"},
      {14, 60, "IDS"},
      {15, 60, "Okidata"},
      {17, 1, "  for 6 lines per inch ........ "},
      {18, 1, "Drives:"},
      {19, 1, "  Program drive ............... "},
      {20, 1, "  Data file drive ............. "},
      {21, 1, "Screen colors:   0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15"},
      {22, 1, "  Foreground color number .....  7"},
      {23, 1, "  Background color number......  0"},
      {24, 1, "  Highlight color number ...... 15"},
  };
  for (const Line& l : lines) EXPECT_EQ(r.at(l.row, l.col, l.text), l.text) << l.row;
  struct Attr { int row, col, attr; };
  const Attr attrs[] = {
      {3, 5, 0x0F},  {3, 8, 0x07},   // "not"
      {5, 1, 0x0F},  {13, 60, 0x0F}, {13, 61, 0x07},
      {21, 1, 0x0F}, {21, 30, 0x04}, {21, 63, 0x0F}, {21, 18, 0x00},
      {6, 33, 0x70},  // the first field, in reverse
  };
  for (const Attr& a : attrs) EXPECT_EQ(s.cell(3, a.row, a.col).attr, a.attr) << a.row << "," << a.col;
  EXPECT_EQ(s.cursorRow(3), 6);
  EXPECT_EQ(s.cursorCol(3), 33);
}

TEST(ReadParameters, PresetFillsTheCodesAndStaysInTheFirstCodeField) {
  ParamsRun r(onParameters(enters(6) + " Alt-O"));
  const vx::Screen& s = r.screen();
  const char* oki[] = {"CHR$(30)", "CHR$(29)", "CHR$(28)", "CHR$(27) CHR$(56)", "CHR$(27) CHR$(54)"};
  for (int i = 0; i < 5; ++i) {
    const std::string field = oki[i];
    EXPECT_EQ(s.rowText(3, 13 + i, 33, 57), field + std::string(25 - field.size(), ' ')) << i;
    EXPECT_EQ(r.item(vx::kCode15cpi + i), oki[i]);
  }
  EXPECT_EQ(s.cursorRow(3), 13);
  EXPECT_EQ(s.cursorCol(3), 33);
  EXPECT_EQ(s.cell(3, 13, 33).attr, 0x70);  // field 7 is being edited again

  // "N" keeps them for the run; the file is not touched; no re-run.
  ParamsRun n(onParameters(enters(6) + " Alt-E Esc \"n\""));
  EXPECT_EQ(n.item(vx::kCode12cpi), "CHR$(27) \"M\"");
  EXPECT_EQ(n.item(vx::kCode8lpi), "CHR$(27) \"0\"");
  EXPECT_EQ(n.f.file("VX7-PGM.DTA"), parameterFile());
  EXPECT_EQ(n.screen().visiblePage(), 2);
}

TEST(ReadParameters, SaveCutsNamesAndDrivesAndWritesTheFile) {
  // Data name DATA.DTA, data drive b, saved: the start-up runs again and asks
  // for the index of the new catalogue.
  ParamsRun r(onParameters(enters(4) + " \"DATA.DTA\"" + enters(8) + " \"b\" Esc \"y\""));
  EXPECT_EQ(r.f.file("VX7-PGM.DTA"), parameterFile({{5, "DATA"}, {13, "B:"}}));
  EXPECT_EQ(r.at(12, 20, "Drive containing DATA: "), "Drive containing DATA: ");
  EXPECT_EQ(r.at(13, 20, "(Press Esc if starting a new file.)"),
            "(Press Esc if starting a new file.)");

  // Only a printer code changed: saved, and straight back to the menu.
  ParamsRun code(onParameters(enters(6) + R"( "CHR$(27)\"E\"" Enter Esc "y")"));
  EXPECT_EQ(code.f.file("VX7-PGM.DTA"), parameterFile({{7, "CHR$(27)\"E\""}}));
  EXPECT_EQ(code.screen().visiblePage(), 2);
  EXPECT_EQ(code.at(18, 21, "   Select an option."), "   Select an option.");
}

// What the screen shows is what is kept: a name dropped by Esc, a name cut
// at its full stop, a drive letter with its colon, when the option is
// chosen again.
TEST(ReadParameters, ChosenAgainTheScreenShowsWhatIsKept) {
  ParamsRun dropped(onParameters(enters(4) + " \"TOOLONGN\" Esc \"9\""));
  EXPECT_EQ(dropped.at(10, 33, "VX7-FILE"), "VX7-FILE");
  EXPECT_EQ(dropped.at(10, 41, ".DTA"), ".DTA");
  ParamsRun cut(onParameters(enters(5) + " \"LIST.TXT\"" + enters(6) + " \"b\" Esc \"n\" \"9\""));
  EXPECT_EQ(cut.item(6), "LIST");
  EXPECT_EQ(cut.at(11, 33, "LIST    "), "LIST    ");
  EXPECT_EQ(cut.at(19, 33, "B:"), "B:");
}

// Changes kept for the run without saving ("n"): the screen each leads to,
// the setting as it is now in force, and the file left as it was.
TEST(ReadParameters, ChangesThatReRunTheStartUp) {
  struct Case {
    std::string name;
    std::string keys;
    int page;           // visible page afterwards (2 menu, 1 help, 0 a question; -1 any)
    int row, col;
    std::string shown;  // text there
    int item;           // a setting and its value for the rest of the run
    std::string value;
    int text_attr = 0, glyph_attr = 0;  // help page: its text and the Enter glyph
  };
  const std::string menu = "   Select an option.";
  const std::string help = "V O L A R I X  4.3";
  const Case cases[] = {
      {"printer code", enters(7) + " \"X\" Enter Esc \"n\"", 2, 18, 21, menu, vx::kCode12cpi, "X"},
      {"program drive", enters(11) + " \"b\" Esc \"n\"", 2, 18, 21, menu, vx::kProgramDrive, "B:"},
      {"nothing at all", "Esc", 2, 18, 21, menu, vx::kProgramDrive, ""},
      {"foreground", enters(13) + " \"14\" Enter Esc \"n\"", 1, 2, 29, help,
       vx::kForegroundNumber, "14", 0x0E, 0x0F},
      {"highlight", enters(15) + " \"12\" Enter \"n\"", 1, 2, 29, help, vx::kHighlightNumber,
       "12", 0x07, 0x0C},
      {"data drive", enters(12) + " \"d\" Esc \"n\"", 0, 12, 20, "Drive containing VX7-FILE: ",
       vx::kDataDrive, "D:"},
      {"data name", enters(4) + " \"CAT2\" Enter Esc \"n\"", 0, 12, 20,
       "Drive containing CAT2: ", vx::kDataName, "CAT2"},
      // Esc at the save question starts a new pass; leaving that pass at
      // once still puts the changed data name into force.
      {"data name, question left with Esc", enters(4) + " \"CAT3\" Enter Esc Esc Esc", -1, 12, 20,
       "Drive containing CAT3: ", vx::kDataName, "CAT3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParamsRun r(onParameters(c.keys));
    if (c.page >= 0) { EXPECT_EQ(r.screen().visiblePage(), c.page); }
    EXPECT_EQ(r.at(c.row, c.col, c.shown), c.shown);
    EXPECT_EQ(r.item(c.item), c.value);
    if (c.text_attr) {
      EXPECT_EQ(r.screen().cell(1, 2, 29).attr, c.text_attr);
      EXPECT_EQ(r.screen().cell(1, 24, 32).attr, c.glyph_attr);
    }
    EXPECT_EQ(r.f.file("VX7-PGM.DTA"), parameterFile());
  }
}

// Colours that hide the text (foreground on itself) are shown as white on
// black with highlight 15, but the screen shows the file's own numbers, and
// a save writes them back unless the user changed them.
TEST(ReadParameters, HiddenColoursKeepTheFilesOwnNumbers) {
  const std::vector<std::pair<int, std::string>> file_colours = {
      {vx::kForegroundNumber, " 4"}, {vx::kBackgroundNumber, " 4"}, {vx::kHighlightNumber, "12"}};
  struct Case {
    std::string name;
    bool mono;
    std::string keys;
    std::vector<std::pair<int, std::string>> saved;  // the file afterwards
    int page;        // visible afterwards: 2 the menu, 1 the help page of a re-run
    int foreground;  // in force afterwards
  };
  const Case cases[] = {
      {"a printer code", false, enters(6) + " \"X\" Enter Esc \"y\"",
       {{7, "X"}, {14, " 4"}, {15, " 4"}, {16, "12"}}, 2, 7},
      {"a printer code, monochrome", true, enters(6) + " \"X\" Enter Esc \"y\"",
       {{7, "X"}, {14, " 4"}, {15, " 4"}, {16, "12"}}, 0, 7},
      {"the background", false, enters(14) + " \"1\" Enter Esc \"y\"",
       {{14, " 4"}, {15, "1"}, {16, "12"}}, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParamsRun shown(onParameters(""), c.mono, file_colours);
    EXPECT_EQ(shown.at(22, 1, "  Foreground color number .....  4"),
              "  Foreground color number .....  4");
    EXPECT_EQ(shown.at(23, 1, "  Background color number......  4"),
              "  Background color number......  4");
    EXPECT_EQ(shown.at(24, 1, "  Highlight color number ...... 12"),
              "  Highlight color number ...... 12");
    EXPECT_EQ(shown.screen().cell(shown.screen().visiblePage(), 22, 1).attr, 0x07);

    ParamsRun saved(onParameters(c.keys), c.mono, file_colours);
    EXPECT_EQ(saved.f.file("VX7-PGM.DTA"), parameterFile(c.saved));
    EXPECT_EQ(saved.screen().visiblePage(), c.page);
    EXPECT_EQ(saved.program->foreground(), c.foreground);
  }
}

TEST(ReadParameters, UpGoesBackAFieldAndStopsAtTheFirst) {
  ParamsRun r(onParameters("Up \"A\" Enter Enter Up \"B\" Enter Esc \"n\""));
  EXPECT_EQ(r.item(vx::kReadProgram), "A");
  EXPECT_EQ(r.item(vx::kDescribeProgram), "B");
  EXPECT_EQ(r.item(vx::kSortprintProgram), "VX7-SORT");
}

TEST(ReadParameters, MonochromeDrawsTheScreenOnPageZero) {
  ParamsRun r(onParameters(enters(6) + " Alt-I"), true);
  EXPECT_EQ(r.screen().visiblePage(), 0);
  EXPECT_EQ(r.at(6, 1, "  'Disk Read' program ......... VX7-READ"),
            "  'Disk Read' program ......... VX7-READ");
  EXPECT_EQ(r.at(16, 33, "CHR$(27) \"B,6,$\""), "CHR$(27) \"B,6,$\"");
}

// The file is saved only where one already is: loaded from B: through the
// drive question, it is saved there after the same question, and the program
// drive the answer set is saved with it.
TEST(ReadParameters, SaveAsksForTheDriveOfTheParameterFile) {
  ReadFixture f;
  std::string b = vxtest::makeTempDir();
  f.mapDrive('B', b);
  vxtest::writeHostFile(b + "/VX7-PGM.DTA", parameterFile());
  vxtest::writeHostFile(f.dir + "/VX7-FILE.DT2", kEmptyIndex);
  f.run("\"b\" " + onParameters(enters(6) + " \"CHR$(15)\" Enter Esc \"y\""), false);
  EXPECT_EQ(f.row(12, 20, 55), "Enter drive containing VX7-PGM.DTA: ");
  f.run("\"b\" " + onParameters(enters(6) + " \"CHR$(15)\" Enter Esc \"y\" \"b\""), false);
  EXPECT_EQ(vxtest::readHostFile(b + "/VX7-PGM.DTA"),
            parameterFile({{7, "CHR$(15)"}, {12, "B:"}}));
  EXPECT_FALSE(vxtest::hostFileExists(f.dir + "/VX7-PGM.DTA"));
  EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
}

}  // namespace
