/*
 * Drives the masked field editor with scripted keys on a simulated machine and compares the
 * returned text, key code and drawn cells with expected values. A table covers the editing keys:
 * each row gets a fresh machine and editor, feeds its keys, then expects either a finished field
 * or a ScriptEnd because the editor asked for one key more than the script holds. The separate
 * tests cover what a row cannot express: sound, cursor shape, waiting and pasted keys, and the
 * exceptions by which Esc, Ctrl-C and Ctrl-Break leave the editor.
 */
#include "common/masked_editor.h"

#include <gtest/gtest.h>

#include "platform/ctrl_break.h"
#include "platform/scripted_machine.h"

namespace vx {
namespace {

constexpr int kRow = 7, kCol = 20;
// MaskedEditor holds its colours by reference, so they sit at namespace scope, where they outlive
// every editor built here.
const ScreenColours kColours{7, 1, 14};
const uint8_t kNormal = makeAttr(7, 1);
const uint8_t kReverse = makeAttr(1, 7);

// As the line editor's table: the field either ends (text, key code,
// endedByKey, drawn normal) or still waits when the keys run out (cursor
// position, drawn reverse).
struct MaskedCase {
  const char* name;
  // Hundreds digit 1 takes digits and 2 takes letters, stored as capitals; 210 is thus ten columns
  // of capitals. A mask sets the class position by position instead.
  int width;
  const char* initial;
  const char* mask;
  // Quoted text is typed character by character; bare words name single keys.
  const char* keys;
  bool ends;
  const char* text;
  // The last cursor or function key pressed, even when Enter ended the field: Ctrl-Right, X, Enter
  // gives 116. Backspace leaves it alone, so End, Backspace, Enter gives 79. It is 0 when there
  // was no such key.
  int keyCode;
  // True only when that key itself ended the field, not Enter or a field that filled up.
  bool endedByKey;
  // 1-based within the field and compared only in rows that still wait. A full field can stand one
  // past its width: 421 in three columns waits at 4.
  int cursor;
  // Padded with blanks to the full field width, and compared in both kinds of row.
  const char* shown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MaskedCase; a failing row then prints its name and keys instead of raw bytes.
void PrintTo(const MaskedCase& c, std::ostream* os) { *os << c.name << ": " << c.keys; }

// Two digit columns (102) end when full, but three (103) wait for Enter, and so does a full
// two-column field in insert mode. A sign after digits ends the number and goes to the front of
// the result: 12- returns -12 while the screen still shows 12. Overtyping at position 1 drops the
// old content but keeps the mask's literals on screen: 9 over 12/34 draws the 9 and the slash, yet
// returns only 9.
const MaskedCase kCases[] = {
    // name, width, initial, mask, keys, ends, text, key, byKey, cursor, shown
    {"mask start after literal", 102, "10", "1#", "", false, "", 0, false, 2, "10"},
    {"cpi choice ends at once", 102, "10", "1#", "\"2\"", true, "12", 0, false, 0, "12"},
    {"upper letter ends at once", 201, "", "", "\"y\"", true, "Y", 0, false, 0, "Y"},
    {"digit field ignores letter", 101, "", "", "\"a\"", false, "", 0, false, 1, " "},
    {"digit field takes digit", 101, "", "", "\"a7\"", true, "7", 0, false, 0, "7"},
    {"two digits end by themselves", 102, "", "", "\"42\"", true, "42", 0, false, 0, "42"},
    {"three digits need enter", 103, "", "", "\"421\"", false, "", 0, false, 4, "421"},
    {"upper class of ten", 210, "", "", "\"ab{c~\" Enter", true, "ABC", 0, false, 0, "ABC       "},
    {"free class", 8, "", "", "\"a~{\" Enter", true, "a~{", 0, false, 0, "a~{     "},
    {"plus ends number", 105, "", "", "\"12+\"", true, "+12", 0, false, 0, "12   "},
    {"minus ends number", 105, "", "", "\"12-\"", true, "-12", 0, false, 0, "12   "},
    {"minus first refused", 105, "", "", "\"-3\" Enter", true, "3", 0, false, 0, "3    "},
    {"plus first ends", 105, "", "", "\"+\"", true, "+", 0, false, 0, "     "},
    {"ctrl-right stops before sep", 10, "ab.cd", "", "Ctrl-Right", false, "", 0, false, 2, "ab.cd     "},
    {"ctrl-right then typing", 10, "ab.cd", "", "Ctrl-Right \"X\" Enter", true, "aX.cd", 116, false, 0, "aX.cd     "},
    {"ctrl-right to end then ends", 10, "ab.cd", "", "Ctrl-Right Ctrl-Right Ctrl-Right", true, "ab.cd", 116, true, 0, "ab.cd     "},
    {"ctrl-left after sep", 10, "ab.cd", "", "End Ctrl-Left", false, "", 0, false, 4, "ab.cd     "},
    {"ctrl-left at 1 ends", 10, "ab.cd", "", "Ctrl-Left", true, "ab.cd", 115, true, 0, "ab.cd     "},
    {"right stops at last char", 10, "abc", "", "Right Right Right Right", false, "", 0, false, 3, "abc       "},
    {"left at 1 does nothing", 10, "abc", "", "Left Enter", true, "abc", 75, false, 0, "abc       "},
    {"up ends", 10, "abc", "", "Up", true, "abc", 72, true, 0, "abc       "},
    {"unmasked del shifts", 10, "abc", "", "Del Enter", true, "bc", 83, false, 0, "bc        "},
    {"unmasked backspace shifts", 10, "abc", "", "End Backspace Enter", true, "ab", 79, false, 0, "ab        "},
    {"insert kept over right", 10, "abc", "", "Ins Right \"X\" Enter", true, "aXbc", 77, false, 0, "aXbc      "},
    {"insert kept over left and del", 10, "abc", "", "End Ins Left Left Del \"X\" Enter", true, "aXc", 83, false, 0, "aXc       "},
    {"home ends insert mode", 10, "abc", "", "Ins Home \"X\" Enter", true, "X", 71, false, 0, "X         "},
    {"insert: two-char field waits", 102, "", "", "Ins \"12\"", false, "", 0, false, 3, "12"},
    {"masked del blanks in place", 5, "12/34", "##/##", "Del Enter", true, " 2/34", 83, false, 0, " 2/34"},
    {"masked backspace skips literal", 5, "12/34", "##/##", "End Backspace Backspace", false, "", 0, false, 4, "12/  "},
    {"masked backspace over literal", 5, "12/34", "##/##", "End Backspace Backspace Backspace Enter", true, "1 /  ", 79, false, 0, "1 /  "},
    {"backspace with only literals", 3, "/12", "/##", "Backspace", false, "", 0, false, 1, "/12"},
    {"typing at 1 keeps literals", 5, "12/34", "##/##", "\"9\" Enter", true, "9", 0, false, 0, "9 /  "},
    {"literal filled after typing", 5, "12/34", "##/##", "\"987\" Enter", true, "98/7", 0, false, 0, "98/7 "},
    {"literal at 1 typed over", 3, "/12", "/##", "Home \"x\" Enter", true, "/", 71, false, 0, "/  "},
    {"last literal not filled", 3, "", "##/", "\"12\" Enter", true, "12", 0, false, 0, "12 "},
    {"last literal typed", 3, "", "##/", "\"12x\" Enter", true, "12/", 0, false, 0, "12/"},
    {"mask class per position", 4, "", "#U_#", "\"1a\" \"b\" \"x\" \"2\" Enter", true, "1Ab2", 0, false, 0, "1Ab2"},
    {"ins ends masked field", 2, "12", "##", "Ins", true, "12", 82, true, 0, "12"},
    {"w0 enter", 0, "", "", "\"a\" Right Left Home End Del Ins Ins Enter", true, "", 82, false, 0, ""},
    {"w0 ctrl-left ends", 0, "", "", "Left Ctrl-Left", true, "", 115, true, 0, ""},
    {"w0 f2 ends", 100, "", "", "F2", true, "", 60, true, 0, ""},
};

class MaskedTable : public ::testing::TestWithParam<MaskedCase> {};

TEST_P(MaskedTable, KeysGiveResultAndDrawnField) {
  const MaskedCase& c = GetParam();
  ScriptedMachine m;
  MaskedEditor editor(m, kColours);
  m.screen().setColour(7, 1);
  // The field is drawn from the cursor's position, so this fixes the cells checked below.
  m.screen().locate(kRow, kCol);
  m.type(c.keys);
  MaskedFieldRequest req;
  req.width = c.width;
  req.initialText = c.initial;
  req.mask = c.mask;

  if (c.ends) {
    FieldResult r = editor.editField(req);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.keyCode, c.keyCode);
    EXPECT_EQ(r.endedByKey, c.endedByKey);
    // Together with the absence of ScriptEnd, this proves that the field ended on exactly the last
    // scripted key.
    EXPECT_EQ(m.keysLeft(), 0u) << "keys left over";
    EXPECT_FALSE(editor.insertMode());
    EXPECT_TRUE(m.screen().cursorVisible());  // stays visible at the end
  } else {
    // Running out of keys is the only way to look at a field in mid-edit; the screen keeps the
    // state it had while waiting.
    EXPECT_THROW(editor.editField(req), ScriptEnd);
    EXPECT_EQ(m.screen().col(), kCol + c.cursor - 1);
  }
  const std::string shown = c.shown;
  const int w = static_cast<int>(shown.size());
  // Catches a row whose shown text is not padded to its width, which would leave cells unchecked.
  ASSERT_EQ(w, c.width % 100);
  // A field of width 0 would ask for columns 20 to 19.
  if (w > 0) {
    EXPECT_EQ(m.screen().rowText(0, kRow, kCol, kCol + w - 1), shown);
  }
  for (int i = 0; i < w; ++i) {
    EXPECT_EQ(m.screen().cell(0, kRow, kCol + i).attr, c.ends ? kNormal : kReverse) << i;
  }
  // The cell just right of the field must stay blank, so drawing has not run over the width.
  EXPECT_EQ(m.screen().cell(0, kRow, kCol + w).ch, ' ');
}

std::string caseName(const ::testing::TestParamInfo<MaskedCase>& info) {
  std::string s;
  // GoogleTest accepts only letters, digits and underscores in these names, and they must be
  // unique: two rows differing only in punctuation would collide. The cast is needed because
  // isalnum is undefined for negative char values.
  for (const char* p = info.param.name; *p; ++p) s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(MaskedEditor, MaskedTable, ::testing::ValuesIn(kCases), caseName);

TEST(MaskedEditor, OneShortToneAndNoLockIndicator) {
  ScriptedMachine m;
  MaskedEditor editor(m, kColours);
  m.type("CapsLock \"a\" Enter");
  MaskedFieldRequest req;
  req.width = 4;
  EXPECT_EQ(editor.editField(req).text, "a");
  // Comparing the whole log proves that the three keys together made a single tone.
  EXPECT_EQ(m.speakerLog(), (std::vector<std::string>{"tone 80 0.03"}));
  EXPECT_EQ(m.screen().rowText(0, 25), std::string(80, ' '));
}

TEST(MaskedEditor, InsertCursorShape) {
  ScriptedMachine m;
  MaskedEditor editor(m, kColours);
  m.type("Ins");
  MaskedFieldRequest req;
  req.width = 6;
  EXPECT_THROW(editor.editField(req), ScriptEnd);
  EXPECT_EQ(m.screen().cursorStart(), 4);
  EXPECT_EQ(m.screen().cursorEnd(), 13);
  // The first edit was abandoned with insert mode on. Editing again with the same editor must
  // bring the cursor back to the one-line shape.
  m.type("Enter");
  editor.editField(req);
  EXPECT_EQ(m.screen().cursorStart(), 7);
  EXPECT_EQ(m.screen().cursorEnd(), 7);
}

TEST(MaskedEditor, OnlyOneWaitingKeyIsDropped) {
  ScriptedMachine m;
  MaskedEditor editor(m, kColours);
  m.type("~\"xy\" \"ab\" Enter");
  MaskedFieldRequest req;
  req.width = 5;
  // Of x and y, both waiting when the field opens, only x is lost; y stays in front of the ab
  // typed later.
  EXPECT_EQ(editor.editField(req).text, "yab");
}

TEST(MaskedEditor, APasteIsNotTheWaitingKeyDropped) {
  ScriptedMachine m;
  MaskedEditor editor(m, kColours);
  // The pasted line feed arrives as a blank and does not end the field; the first letter survives,
  // unlike a waiting key.
  m.paste("fkey\ntext");
  m.type("Enter");
  MaskedFieldRequest req;
  req.width = 12;
  EXPECT_EQ(editor.editField(req).text, "fkey text");
}

TEST(MaskedEditor, EscRestartsAndCtrlCEnds) {
  struct Case {
    const char* keys;
    bool restart;
  } cases[] = {{"\"ab\" Esc", true}, {"Ins \"a\" Esc", true}, {"Esc", true}, {"\"a\" Ctrl-C", false}};
  for (const Case& c : cases) {
    ScriptedMachine m;
    MaskedEditor editor(m, kColours);
    m.type(c.keys);
    MaskedFieldRequest req;
    req.width = 6;
    if (c.restart) {
      EXPECT_THROW(editor.editField(req), RestartProgram) << c.keys;
    } else {
      EXPECT_THROW(editor.editField(req), EndProgram) << c.keys;
    }
    // Leaving by exception must also switch insert mode off, as the row that presses Ins before
    // Esc shows.
    EXPECT_FALSE(editor.insertMode());
  }
}

// Inside a loop with no other exit (VX7-SORT's parameter-file question)
// Ctrl-C and Ctrl-Break end the program with the loop's reason; elsewhere
// Ctrl-Break is no key and Ctrl-C ends the program as it always does.
TEST(MaskedEditor, BreakKeysInsideABreakScopeCarryItsReason) {
  ScriptedMachine m;
  MaskedEditor editor(m, kColours);
  MaskedFieldRequest req;
  req.width = 6;
  m.type("\"a\" Ctrl-Break \"b\" Enter");
  EXPECT_EQ(editor.editField(req).text, "ab");
  EXPECT_EQ(m.keysLeft(), 0u);
  for (const char* key : {"Ctrl-C", "Ctrl-Break"}) {
    SCOPED_TRACE(key);
    ScriptedMachine sm;
    MaskedEditor in_scope(sm, kColours);
    sm.type(std::string("\"a\" ") + key + " Enter");
    // Lives for one pass of the loop and, being declared after the machine, is destroyed before
    // it.
    BreakScope scope(sm, "VX7-SORT: why.");
    // A try block rather than EXPECT_THROW, because the text of the exception is checked too.
    try {
      in_scope.editField(req);
      ADD_FAILURE() << "the field went on";
    } catch (const ProgramBreak& b) {
      EXPECT_STREQ(b.what(), "VX7-SORT: why.");
    }
    // The one key left is Enter: the break took effect before the editor read on.
    EXPECT_EQ(sm.keysLeft(), 1u);
    sm.discardScript();
  }
}

}  // namespace
}  // namespace vx
