#include "common/screen_text.h"

#include <gtest/gtest.h>

#include "platform/scripted_machine.h"

namespace vx {
namespace {

const ScreenColours kColours{7, 1, 14};
const uint8_t kNormal = makeAttr(7, 1);
const uint8_t kHigh = makeAttr(14, 1);

// Each case: the marked text, what appears on screen and, per character,
// 'n' for foreground on background or 'h' for highlight on background.
struct MarkedCase {
  const char* marked;
  const char* shown;
  const char* colours;
};

const MarkedCase kMarked[] = {
    {"|E|pson/IBM", "Epson/IBM", "hnnnnnnnn"},
    {"Error in file.  Press |Esc|.", "Error in file.  Press Esc.", "nnnnnnnnnnnnnnnnnnnnnnhhhn"},
    {"or  |+| or |-| to", "or  + or - to", "nnnnhnnnnhnnn"},
    {"plain text", "plain text", "nnnnnnnnnn"},
    {"a||b", "ab", "nn"},
    {"odd |rest", "odd rest", "nnnnhhhh"},
    {"|", "", ""},
    {"", "", ""},
};

TEST(Ui, PrintMarkedSegmentsTable) {
  for (const MarkedCase& c : kMarked) {
    ScriptedMachine m;
    Ui ui(m, EditorVariant::Read);
    ui.colours() = kColours;
    ui.clearScreen();
    ui.locate(4, 6);
    ui.printMarked(c.marked);
    const std::string shown = c.shown;
    const int n = static_cast<int>(shown.size());
    if (n > 0) {
      EXPECT_EQ(m.screen().rowText(0, 4, 6, 5 + n), shown) << c.marked;
    }
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(m.screen().cell(0, 4, 6 + i).attr, c.colours[i] == 'h' ? kHigh : kNormal)
          << c.marked << " at " << i;
    }
    // No line break, nothing else printed, colours back to normal.
    EXPECT_EQ(m.screen().row(), 4);
    EXPECT_EQ(m.screen().col(), 6 + n);
    EXPECT_EQ(m.screen().cell(0, 4, 6 + n).ch, ' ');
    EXPECT_EQ(m.screen().foreground(), 7) << c.marked;
    EXPECT_EQ(m.screen().background(), 1) << c.marked;
  }
}

TEST(Ui, PrintMarkedKeepsBackgroundAndFirstSegmentColours) {
  ScriptedMachine m;
  Ui ui(m, EditorVariant::Read);
  ui.colours() = kColours;
  m.screen().setColour(2, 3);
  ui.locate(1, 1);
  ui.printMarked("x|y|z");
  EXPECT_EQ(m.screen().cell(0, 1, 1).attr, makeAttr(2, 3));
  EXPECT_EQ(m.screen().cell(0, 1, 2).attr, makeAttr(14, 3));
  EXPECT_EQ(m.screen().cell(0, 1, 3).attr, makeAttr(7, 3));
  EXPECT_EQ(m.screen().foreground(), 7);
  EXPECT_EQ(m.screen().background(), 1);
}

TEST(Ui, EmphasisedChangesOnlyTheForeground) {
  ScriptedMachine m;
  Ui ui(m, EditorVariant::Cat);
  ui.colours() = kColours;
  m.screen().setColour(7, 5);
  ui.locate(2, 1);
  ui.printEmphasised("Title");
  EXPECT_EQ(m.screen().cell(0, 2, 1).attr, makeAttr(14, 5));
  EXPECT_EQ(m.screen().foreground(), 7);
  EXPECT_EQ(m.screen().background(), 5);
}

// A message broken at blanks fills its rows to column 80, except on row 25,
// whose last column stays blank; what does not fit ends in "...".
TEST(Ui, PrintWrappedLeavesTheLastColumnOfRow25Alone) {
  const std::string words = "eighty " + std::string(72, 'x');  // 79 characters
  struct Case {
    int row, rows;
    std::string text;
    std::string last_row;  // the row the text ends on, columns 1-80
  } cases[] = {
      {12, 1, words + "y", words + "y"},
      {25, 1, words, words + " "},
      {25, 1, words + "y", "eighty..." + std::string(71, ' ')},
      {24, 2, "one " + words, std::string(72, 'x') + std::string(8, ' ')},  // "one eighty" above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + " " + c.text);
    ScriptedMachine m;
    Ui ui(m, EditorVariant::Read);
    ui.clearScreen();
    ui.printWrapped(c.row, 1, c.text, c.rows);
    EXPECT_EQ(m.screen().rowText(0, c.row + c.rows - 1, 1, 80), c.last_row);
  }
}

TEST(Ui, EnterKeyGlyphBytes) {
  EXPECT_EQ(enterKeyGlyph(), std::string("\x20\x11\xC4\xC4\xD9\x20"));
}

TEST(Ui, ClearScreenSetsColoursBorderAndResetsLockState) {
  ScriptedMachine m;
  Ui ui(m, EditorVariant::Read);
  ui.colours() = ScreenColours{2, 4, 15};
  m.screen().locate(10, 10);
  m.screen().print("junk");
  m.type("CapsLock Enter");
  FieldRequest req;
  req.width = 1;
  ui.editField(req);
  ASSERT_EQ(ui.editor().shownLockState(), 2);

  ui.clearScreen();
  EXPECT_EQ(ui.editor().shownLockState(), 0);
  EXPECT_EQ(m.screen().border(), 4);
  EXPECT_EQ(m.screen().row(), 1);
  EXPECT_EQ(m.screen().col(), 1);
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(m.screen().cell(0, r, c), (Cell{' ', makeAttr(2, 4)})) << r << "," << c;
    }
  }
}

TEST(Ui, ColourDisplayFromEquipmentByte) {
  ScriptedMachine colour;
  EXPECT_TRUE(Ui(colour, EditorVariant::Read).colourDisplay());
  MachineConfig cfg;
  cfg.mono = true;
  ScriptedMachine mono(cfg);
  EXPECT_FALSE(Ui(mono, EditorVariant::Read).colourDisplay());
}

// The continue prompt at row 25, column 29 and the keys that end it.
struct ContinueCase {
  const char* keys;
  int keyCode;
  bool endedByKey;
};

TEST(Ui, PressEnterToContinueDrawsPromptAndWaits) {
  const ContinueCase cases[] = {
      {"\"a1\" Space Right Home End Del Ins Backspace Enter", 82, false},
      {"Enter", 0, false},
      {"\"x\" Up", 72, true},
      {"F1", 59, true},
      {"Esc", 27, true},
  };
  for (const ContinueCase& c : cases) {
    for (EditorVariant v : {EditorVariant::Read, EditorVariant::Cat}) {
      ScriptedMachine m;
      Ui ui(m, v);
      ui.colours() = kColours;
      ui.clearScreen();
      m.type(c.keys);
      FieldResult r = ui.pressEnterToContinue();
      EXPECT_EQ(r.keyCode, c.keyCode) << c.keys;
      EXPECT_EQ(r.endedByKey, c.endedByKey) << c.keys;
      EXPECT_EQ(r.text, "");
      EXPECT_EQ(m.screen().rowText(0, 25, 29, 50), "press" + enterKeyGlyph() + "to continue");
      for (int col = 29; col <= 50; ++col) {
        const bool glyph = col >= 34 && col <= 39;
        EXPECT_EQ(m.screen().cell(0, 25, col).attr, glyph ? kHigh : kNormal) << col;
      }
      EXPECT_EQ(m.screen().cell(0, 25, 51).ch, ' ');
    }
  }
}

TEST(Ui, PressEnterToContinueHereUsesTheCursorPosition) {
  ScriptedMachine m;
  Ui ui(m, EditorVariant::Read);
  ui.locate(12, 3);
  m.type("Right Home");  // ignored, then the script runs out
  EXPECT_THROW(ui.pressEnterToContinueHere(), ScriptEnd);
  EXPECT_EQ(m.screen().rowText(0, 12, 3, 24), "press" + enterKeyGlyph() + "to continue");
  // The width-0 field waits just after the prompt.
  EXPECT_EQ(m.screen().col(), 25);
}

TEST(Ui, SortVariantGoesThroughTheMaskedEditor) {
  ScriptedMachine m;
  Ui ui(m, EditorVariant::Sort);
  ui.locate(3, 3);
  m.type("\"y\"");
  FieldRequest req;
  req.width = -1;
  EXPECT_EQ(ui.editField(req).text, "Y");
  EXPECT_EQ(m.speakerLog(), (std::vector<std::string>{"tone 80 0.03"}));
  m.type("Esc");
  EXPECT_THROW(ui.pressEnterToContinue(), RestartProgram);
}

// The colours every program takes from items 14-16: a foreground on itself
// would hide all text, so it gives white on black with highlight 15.
TEST(ScreenColoursFromParameters, AForegroundOnItselfGivesWhiteOnBlack) {
  struct Case {
    const char *fg, *bg, *hl;
    int foreground, background, highlight;
  } cases[] = {
      {" 7", " 0", "15", 7, 0, 15},
      {"14", " 1", "12", 14, 1, 12},
      {"", "", "", 7, 0, 15},        // a file without colours
      {" 3", " 3", "14", 7, 0, 15},  // the highlight goes too
      {"0", "0", "9", 7, 0, 15},
      {"1.6", "2", "9", 7, 0, 15},   // 1.6 rounds to 2: 2 on 2
      {"1.4", "2", "x", 1, 2, 0},    // not a number: 0
      {"0", " 7", "", 0, 7, 0},      // black on grey is readable
  };
  for (const auto& c : cases) {
    Parameters p = Parameters::builtIn();
    p.item(kForegroundNumber) = c.fg;
    p.item(kBackgroundNumber) = c.bg;
    p.item(kHighlightNumber) = c.hl;
    ScreenColours got = coloursFromParameters(p);
    EXPECT_EQ(got.foreground, c.foreground) << c.fg << "/" << c.bg;
    EXPECT_EQ(got.background, c.background) << c.fg << "/" << c.bg;
    EXPECT_EQ(got.highlight, c.highlight) << c.fg << "/" << c.bg;
  }
}

}  // namespace
}  // namespace vx
