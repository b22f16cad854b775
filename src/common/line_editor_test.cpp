/*
 * Drives the field editor with scripted keys on a simulated machine and checks the answer, the
 * drawn cells, the cursor, the sounds and the keys left unread. A table of key scripts covers
 * single fields; separate tests cover what needs more than one field or other input, such as keys
 * typed ahead, pastes, lock keys and break keys. A script that runs out while the editor waits
 * throws ScriptEnd, and that is how a field still open is looked at. Colours and cursor position
 * must be set before a field starts, because the editor takes its place from the screen.
 */
#include "common/line_editor.h"

#include <gtest/gtest.h>

#include "common/screen_text.h"
#include "platform/ctrl_break.h"
#include "platform/key_decoder.h"
#include "platform/scripted_machine.h"

namespace vx {
namespace {

constexpr int kRow = 5, kCol = 10;
// Foreground, background, highlight. The editor keeps a reference to its colours, so they must
// outlive it, as this constant does.
const ScreenColours kColours{7, 1, 14};
const uint8_t kNormal = makeAttr(7, 1);
// An open field is drawn with the two colours swapped, so the attribute of a cell tells an open
// field from a finished one.
const uint8_t kReverse = makeAttr(1, 7);

using V = EditorVariant;

// One key script for one field at row 5, column 10. Either the field ends
// (text, key code, endedByKey, drawn in normal colours) or the script runs
// out while the field waits (cursor position, drawn in reverse).
struct EditCase {
  const char* name;
  V variant;
  // Goes into the request unchanged: a negative width takes capitals, and 0 gives a field without
  // cells that just waits for an ending key.
  int width;
  const char* initial;
  bool signScroll;
  const char* keys;
  bool ends;
  const char* text;  // result text, or nothing when the field still waits
  // The last extended key's code outlives the characters typed after it: End, Backspace, Enter
  // gives End's 79. It stays 0 when neither an extended key nor Esc came.
  int keyCode;
  // True when Esc or an extended key left the field. Enter, a sign and the filling of a
  // one-character field leave it false.
  bool endedByKey;
  // Counted from 1, and it may stand one past the text: 4 after "abc". A row that waits must give
  // it, because the test compares it with the screen's column.
  int cursor;         // field position while waiting (0: not checked)
  // Must be padded with blanks to the full width, since the row is compared cell by cell.
  const char* shown;  // the field's cells as drawn
  // True while the field is open, and also after a sign return, which does not redraw the field.
  bool shownReverse;
};

// Some rows traced: Ctrl-Right in "abc def" goes from 1 to 5, where the cell before the cursor is
// blank, then to 8, one past the text, and a third press there ends the field. With "abc" in a
// width of 3, three Rights take Read to position 4, where "x" is refused, but leave Cat at 3,
// where it overwrites "c". Del on a lone character leaves Cat's length at 1, hence the answer " ".
// Ins, "x", Right, "y" gives "xabc", then "xayc", because Right also ends insert mode.
const EditCase kCases[] = {
    // name, variant, width, initial, sign, keys, ends, text, key, byKey, cursor, shown, reverse
    {"menu letter ends at once", V::Read, -1, "", false, "\"q\"", true, "Q", 0, false, 0, "Q", false},
    {"enter on empty menu field", V::Read, -1, "", false, "Enter", true, "", 0, false, 0, " ", false},
    {"disk name shown padded", V::Read, -8, "ABCDE", false, "", false, "", 0, false, 1, "ABCDE   ", true},
    {"typing at 1 replaces entry", V::Read, -8, "ABCDE", false, "\"x\" Enter", true, "X", 0, false, 0, "X       ", false},
    {"trailing blanks not counted", V::Read, 10, "ab  ", false, "End", false, "", 0, false, 3, "ab        ", true},
    {"end backspace drops last", V::Read, 10, "ab  ", false, "End Backspace Enter", true, "a", 79, false, 0, "a         ", false},
    {"end del changes nothing", V::Read, 10, "abc", false, "End Del Enter", true, "abc", 83, false, 0, "abc       ", false},
    {"home enter keeps text", V::Read, 10, "abc", false, "Home Enter", true, "abc", 71, false, 0, "abc       ", false},
    {"up ends with entry so far", V::Read, 10, "abc", false, "End \"de\" Up", true, "abcde", 72, true, 0, "abcde     ", false},
    {"esc ends with entry so far", V::Read, 10, "abc", false, "Del Esc", true, "bc", 27, true, 0, "bc        ", false},
    {"left at 1 ends (read)", V::Read, 10, "abc", false, "Left", true, "abc", 75, true, 0, "abc       ", false},
    {"left at 1 stays (cat)", V::Cat, 10, "abc", false, "Left", false, "", 0, false, 1, "abc       ", true},
    {"left walks back", V::Read, 8, "", false, "\"ab\" Left Left", false, "", 0, false, 1, "ab      ", true},
    {"ctrl-right to next word", V::Read, 7, "abc def", false, "Ctrl-Right", false, "", 0, false, 5, "abc def", true},
    {"ctrl-right to text end", V::Read, 7, "abc def", false, "Ctrl-Right Ctrl-Right", false, "", 0, false, 8, "abc def", true},
    {"third ctrl-right ends", V::Read, 7, "abc def", false, "Ctrl-Right Ctrl-Right Ctrl-Right", true, "abc def", 116, true, 0, "abc def", false},
    {"ctrl-left to word start", V::Read, 7, "abc def", false, "End Ctrl-Left", false, "", 0, false, 5, "abc def", true},
    {"ctrl-left to previous word", V::Read, 7, "abc def", false, "End Ctrl-Left Ctrl-Left", false, "", 0, false, 1, "abc def", true},
    {"ctrl-left then typing", V::Read, 7, "abc def", false, "End Ctrl-Left \"X\" Enter", true, "abc Xef", 115, false, 0, "abc Xef", false},
    {"ctrl-left at 1 ends", V::Cat, 7, "abc def", false, "Ctrl-Left", true, "abc def", 115, true, 0, "abc def", false},
    {"right stops after text", V::Read, 6, "abc", false, "Right Right Right Right Right", false, "", 0, false, 4, "abc   ", true},
    {"overwrite in the middle", V::Read, 6, "abc", false, "Right \"X\" Enter", true, "aXc", 77, false, 0, "aXc   ", false},
    {"insert in the middle", V::Read, 6, "abc", false, "Right Ins \"X\" Enter", true, "aXbc", 82, false, 0, "aXbc  ", false},
    {"insert into full field", V::Read, 3, "abc", false, "Ins \"x\" Enter", true, "abc", 82, false, 0, "abc", false},
    {"right ends insert mode", V::Read, 4, "abc", false, "Ins \"x\" Right \"y\" Enter", true, "xayc", 77, false, 0, "xayc", false},
    {"insert: one-char field waits", V::Read, 1, "", false, "Ins \"a\"", false, "", 0, false, 2, "a", true},
    {"read right passes width", V::Read, 3, "abc", false, "Right Right Right \"x\" Enter", true, "abc", 77, false, 0, "abc", false},
    {"cat right stops at width", V::Cat, 3, "abc", false, "Right Right Right \"x\" Enter", true, "abx", 77, false, 0, "abx", false},
    {"del of only char (read)", V::Read, 5, "a", false, "Del Enter", true, "", 83, false, 0, "     ", false},
    {"del of only char (cat)", V::Cat, 5, "a", false, "Del Enter", true, " ", 83, false, 0, "     ", false},
    {"ctrl-end blanks to end", V::Read, 10, "abcdef", false, "Right Right Ctrl-End Enter", true, "ab", 117, false, 0, "ab        ", false},
    {"backspace at 1 ignored", V::Read, 5, "abc", false, "Backspace Enter", true, "abc", 0, false, 0, "abc  ", false},
    {"backspace mid text", V::Read, 5, "abc", false, "Right Right Backspace Enter", true, "ac", 77, false, 0, "ac   ", false},
    {"long initial text cut", V::Read, 4, "abcdefg", false, "Enter", true, "abcd", 0, false, 0, "abcd", false},
    {"upper-case class", V::Read, -5, "", false, "\"a{1~b\" Enter", true, "A1B", 0, false, 0, "A1B  ", false},
    {"free text class", V::Read, 4, "", false, "\"a~\" Ctrl-A \"{\" Enter", true, "a~{", 0, false, 0, "a~{ ", false},
    {"typing past the end ignored", V::Read, 2, "ab", false, "End \"c\" Enter", true, "ab", 79, false, 0, "ab", false},
    {"sign returns at once", V::Read, 8, "", true, "\"+\"", true, "+", 0, false, 0, "        ", true},
    {"sign keeps key code", V::Read, 8, "ab", true, "End Home \"-\"", true, "-", 71, false, 0, "ab      ", true},
    {"sign after a char stored", V::Read, 8, "", true, "\"a+\" Enter", true, "a+", 0, false, 0, "a+      ", false},
    {"plus without sign scroll", V::Read, 8, "", false, "\"+\" Enter", true, "+", 0, false, 0, "+       ", false},
    // Width 0: only a wait for a key that ends it.
    {"w0 ignores edit keys", V::Read, 0, "", false, "\"a\" Right Home End Del Ins Ctrl-End Backspace Space Enter", true, "", 117, false, 0, "", false},
    {"w0 up", V::Read, 0, "", false, "Up", true, "", 72, true, 0, "", false},
    {"w0 down", V::Cat, 0, "", false, "Down", true, "", 80, true, 0, "", false},
    {"w0 f1", V::Read, 0, "", false, "F1", true, "", 59, true, 0, "", false},
    {"w0 alt letter", V::Read, 0, "", false, "Alt-K", true, "", 37, true, 0, "", false},
    {"w0 esc", V::Cat, 0, "", false, "Esc", true, "", 27, true, 0, "", false},
    {"w0 ctrl-left", V::Read, 0, "", false, "Ctrl-Left", true, "", 115, true, 0, "", false},
    {"w0 ctrl-right", V::Cat, 0, "", false, "Ctrl-Right", true, "", 116, true, 0, "", false},
    {"w0 left ends (read)", V::Read, 0, "", false, "Left", true, "", 75, true, 0, "", false},
    {"w0 left ignored (cat)", V::Cat, 0, "", false, "Left Enter", true, "", 75, false, 0, "", false},
};

// googletest finds this through the namespace of EditCase and uses it to show a failed row;
// without it the row would be printed as raw bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name << ": " << c.keys; }

class EditTable : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditTable, KeysGiveResultAndDrawnField) {
  const EditCase& c = GetParam();
  ScriptedMachine m;
  LineEditor editor(m, kColours, c.variant);
  m.screen().setColour(7, 1);
  // The field opens wherever the cursor stands, so this must come before editField.
  m.screen().locate(kRow, kCol);
  // Keys without the ~ mark count as pressed while the field waits, so the drop of waiting keys at
  // the start does not take them.
  m.type(c.keys);

  FieldRequest request;
  request.width = c.width;
  request.initialText = c.initial;
  request.signScroll = c.signScroll;

  const int w = std::abs(c.width);
  const std::string shown = c.shown;
  if (c.ends) {
    FieldResult r = editor.editField(request);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.keyCode, c.keyCode);
    EXPECT_EQ(r.endedByKey, c.endedByKey);
    // Catches a field that ended too soon, which could still give the expected text.
    EXPECT_EQ(m.keysLeft(), 0u) << "keys left over";
  } else {
    // The exception leaves editField from its wait for a key, past the closing steps, so the
    // cursor is still visible and the cells are still in reverse.
    EXPECT_THROW(editor.editField(request), ScriptEnd);
    EXPECT_EQ(m.screen().row(), kRow);
    // Position 1 is column kCol itself: cursor 5 is column 14.
    EXPECT_EQ(m.screen().col(), kCol + c.cursor - 1);
    EXPECT_TRUE(m.screen().cursorVisible());
  }
  if (shown.empty() && w > 0) return;  // not checked
  // Guards the table itself: a row whose shown text is not as long as the field stops here, before
  // the comparisons by column.
  ASSERT_EQ(static_cast<int>(shown.size()), w);
  if (w > 0) {
    EXPECT_EQ(m.screen().rowText(0, kRow, kCol, kCol + w - 1), shown);
  }
  // Attributes need their own pass, since rowText gives characters alone.
  for (int i = 0; i < w; ++i) {
    EXPECT_EQ(m.screen().cell(0, kRow, kCol + i).attr, c.shownReverse ? kReverse : kNormal)
        << "column " << kCol + i;
  }
  // Nothing is drawn outside the field (row 25 carries no indicator here).
  EXPECT_EQ(m.screen().cell(0, kRow, kCol + w).ch, ' ');
  EXPECT_EQ(m.screen().cell(0, kRow, kCol - 1).ch, ' ');
  // The table's scripts must hold no lock keys: the editor prints on row 25 when the lock state
  // differs from the one last shown, which starts at 0.
  EXPECT_EQ(m.screen().rowText(0, 25), std::string(80, ' '));
}

// googletest takes letters, digits and underscores in a case name and refuses duplicates, so two
// rows must differ in more than punctuation. "left at 1 ends (read)" becomes
// "left_at_1_ends__read_".
std::string caseName(const ::testing::TestParamInfo<EditCase>& info) {
  std::string s;
  // The cast is needed because isalnum is undefined for a negative char.
  for (const char* p = info.param.name; *p; ++p) s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(LineEditor, EditTable, ::testing::ValuesIn(kCases), caseName);

TEST(LineEditor, TonesAndColoursAtStartAndEnd) {
  ScriptedMachine m;
  LineEditor editor(m, kColours, V::Read);
  m.screen().locate(3, 3);
  m.type("\"ab\" Enter");
  FieldRequest req;
  req.width = 4;
  editor.editField(req);
  // The whole log is compared, so a tone added at the end of a Read field would fail here.
  EXPECT_EQ(m.speakerLog(), (std::vector<std::string>{"tone 37 1", "tone 90 1"}));
  // The colours were swapped while the field was open; 7 on 1 shows that closing it put them back.
  EXPECT_EQ(m.screen().foreground(), 7);
  EXPECT_EQ(m.screen().background(), 1);
  EXPECT_FALSE(m.screen().cursorVisible());
  EXPECT_EQ(m.screen().cursorStart(), 7);
  EXPECT_EQ(m.screen().cursorEnd(), 7);
}

TEST(LineEditor, InsertModeCursorShapeAndReset) {
  ScriptedMachine m;
  LineEditor editor(m, kColours, V::Read);
  m.screen().locate(kRow, kCol);
  FieldRequest req;
  req.width = 6;

  m.type("Ins");
  // Insert mode belongs to the editor, not to the field's result, so it can still be read after
  // the script ran out. A field that ended normally would have cleared it.
  EXPECT_THROW(editor.editField(req), ScriptEnd);
  EXPECT_TRUE(editor.insertMode());
  EXPECT_EQ(m.screen().cursorStart(), 4);
  EXPECT_EQ(m.screen().cursorEnd(), 7);

  // Ins again turns it off; every extended key other than Ins does too.
  for (const char* keys : {"Ins Ins", "Ins Home"}) {
    // A new machine and editor for each script, because a field broken off leaves its insert mode
    // and cursor shape behind.
    ScriptedMachine m2;
    LineEditor e2(m2, kColours, V::Read);
    m2.type(keys);
    EXPECT_THROW(e2.editField(req), ScriptEnd);
    EXPECT_FALSE(e2.insertMode()) << keys;
    EXPECT_EQ(m2.screen().cursorStart(), 7) << keys;
  }

  // Insert mode lasts over typed characters and ends with the field.
  ScriptedMachine m3;
  LineEditor e3(m3, kColours, V::Read);
  m3.type("Ins \"ab\" Enter");
  EXPECT_EQ(e3.editField(req).text, "ab");
  EXPECT_FALSE(e3.insertMode());
}

// A sign leaves the field by its own return, not through the common closing steps. It hides the
// cursor and restores the colours, but keeps insert mode and the key code, here 82 from Ins. Ins
// does not move the cursor, so "-" still arrives at position 1, where it counts as a sign.
TEST(LineEditor, SignReturnKeepsInsertModeAndHidesCursor) {
  ScriptedMachine m;
  LineEditor editor(m, kColours, V::Read);
  m.screen().locate(kRow, kCol);
  m.type("Ins \"-\"");
  FieldRequest req;
  req.width = 8;
  req.signScroll = true;
  FieldResult r = editor.editField(req);
  EXPECT_EQ(r.text, "-");
  EXPECT_EQ(r.keyCode, 82);
  EXPECT_TRUE(editor.insertMode());
  EXPECT_FALSE(m.screen().cursorVisible());
  EXPECT_EQ(m.screen().foreground(), 7);
  EXPECT_EQ(m.screen().background(), 1);
}

// The ~ marks "xy" as typed ahead. Read empties the whole type-ahead, so "ab" is left; Cat drops
// one key, the "x", and "y" goes into the field before "ab".
TEST(LineEditor, WaitingKeysAreDroppedAtTheStart) {
  struct Case {
    V variant;
    const char* text;
  } cases[] = {{V::Read, "ab"}, {V::Cat, "yab"}};
  for (const Case& c : cases) {
    ScriptedMachine m;
    LineEditor editor(m, kColours, c.variant);
    m.type("~\"xy\" \"ab\" Enter");
    FieldRequest req;
    req.width = 5;
    EXPECT_EQ(editor.editField(req).text, c.text);
  }
}

// A paste typed ahead is not dropped with the keys typed ahead: it goes into
// the field whole, its line breaks and control codes as blanks; what a
// field cannot take goes with it and never reaches the next field.
TEST(LineEditor, PastedTextGoesIntoTheFieldWhole) {
  // In the first case the line break becomes one blank and the control code another, and the blank
  // at the end counts as typed text, giving "fkey text " with 10 characters. In the width of 6 the
  // last two letters of "diskette" find no room. With width -1 the "y" fills the field and ends it
  // at once, so "es" is still waiting and must be dropped before the next field.
  struct Case {
    V variant;
    int width;
    const char* pasted;
    const char* keys;  // typed after the paste
    const char* text;
    const char* next;  // the next field's answer
    bool key_first = true;  // a key typed ahead before the paste
  } cases[] = {
      {V::Read, 20, "fkey\r\ntext\x01", "Enter", "fkey text ", "Z"},
      {V::Cat, 20, "fkey\ttext", "Enter", "fkey text", "Z"},
      {V::Read, 6, "diskette", "Enter", "disket", "Z"},
      {V::Cat, -1, "yes", "", "Y", "Z"},
      // The paste alone, waiting when the field starts: its first
      // character is not the waiting key that step drops.
      {V::Cat, 20, "fkey text", "Enter", "fkey text", "Z", false},
      {V::Read, 20, "fkey text", "Enter", "fkey text", "Z", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pasted);
    ScriptedMachine m;
    LineEditor editor(m, kColours, c.variant);
    // This "q" is the waiting key that both variants drop at the start; the paste behind it must
    // survive that step.
    if (c.key_first) m.type("~\"q\"");
    m.paste(c.pasted);
    m.type(c.keys);
    // Answers the second field. One letter fills a field of width 1 and ends it, so the Enter
    // stays unread.
    m.type("\"z\" Enter");
    FieldRequest req;
    req.width = c.width;
    EXPECT_EQ(editor.editField(req).text, c.text);
    // Any rest of the paste would be taken here in place of "z", which comes back as a capital
    // because the width is negative.
    EXPECT_EQ(editor.editField(FieldRequest{-1, "", false}).text, c.next);
    EXPECT_EQ(m.keysLeft(), 1u);  // the Enter after z
    m.discardScript();
  }
}

// The bytes of a paste as terminals send them, through the key decoder into
// a description field: the line break is one blank, as typed.
TEST(LineEditor, PastedLineBreakIsOneBlankInTheField) {
  // CR LF and CR CR must both count as a single line break; two blanks between "two" and "three"
  // would mean that each byte was taken for itself.
  for (const char* bytes : {"line two\r\nthree", "line two\r\rthree"}) {
    // PrintToString writes the carriage returns as escapes, so that the trace of a failure stays
    // readable.
    SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
    KeyDecoder decoder;
    // ESC [200~ and ESC [201~ are the marks a terminal puts around a bracketed paste. The CR after
    // the closing mark is outside the paste and so acts as the Enter that ends the field.
    decoder.feed(std::string("\x1b[200~") + bytes + "\x1b[201~\r");
    std::vector<Key> keys;
    while (auto k = decoder.next()) keys.push_back(*k);
    ScriptedMachine m;
    LineEditor editor(m, kColours, V::Cat);
    // The decoded keys go in as they are, not through the script notation that type() reads.
    m.typeKeys(keys);
    FieldRequest req;
    req.width = 36;
    EXPECT_EQ(editor.editField(req).text, "line two three");
    EXPECT_EQ(m.keysLeft(), 0u);
  }
}

// Reads the seven cells where the editor prints the indicator, row 25 from column 73.
std::string indicator(ScriptedMachine& m) { return m.screen().rowText(0, 25, 73, 79); }

// The editor gets the state by dividing the lock flags, masked with 0x60, by 32: NumLock alone is
// 32 and gives 1, CapsLock alone is 64 and gives 2, both are 96 and give 3.
TEST(LineEditor, LockIndicatorTextsPerState) {
  const std::string b = "\xDB";
  EXPECT_EQ(lockIndicatorText(0), b + b + b + b + b + b + b);
  EXPECT_EQ(lockIndicatorText(1), b + b + b + b + "NUM");
  EXPECT_EQ(lockIndicatorText(2), "CAP" + b + b + b + b);
  EXPECT_EQ(lockIndicatorText(3), "CAP" + b + "NUM");
}

TEST(LineEditor, LockIndicatorDrawnOnChangeInReverse) {
  ScriptedMachine m;
  // A Ui rather than a bare editor, because its clearScreen also resets the lock state that the
  // editor believes is shown.
  Ui ui(m, V::Read);
  ui.colours() = kColours;
  ui.clearScreen();
  ui.locate(kRow, kCol);
  m.type("CapsLock \"a\" Enter");
  FieldRequest req;
  req.width = 4;
  EXPECT_EQ(ui.editField(req).text, "a");
  EXPECT_EQ(indicator(m), "CAP\xDB\xDB\xDB\xDB");
  // In reverse because the indicator is printed while the field is open and its swapped colours
  // are set.
  for (int col = 73; col <= 79; ++col) EXPECT_EQ(m.screen().cell(0, 25, col).attr, kReverse);
  EXPECT_EQ(ui.editor().shownLockState(), 2);
  // The reference editor sounds only its two start tones.
  EXPECT_EQ(m.speakerLog().size(), 2u);

  // Unchanged state: not drawn again.
  m.screen().locate(25, 73);
  // Stands in for the indicator: the letters survive if the editor leaves an unchanged state
  // alone.
  m.screen().print("xxxxxxx");
  ui.locate(kRow, kCol);
  m.type("Enter");
  ui.editField(req);
  EXPECT_EQ(indicator(m), "xxxxxxx");

  // After a clear the indicator comes back with the next field.
  ui.clearScreen();
  EXPECT_EQ(ui.editor().shownLockState(), 0);
  // CapsLock is still on from the first field, so NumLock brings the state to 3, not 1.
  m.type("NumLock Enter");
  ui.editField(req);
  EXPECT_EQ(indicator(m), "CAP\xDBNUM");
}

// Cat sounds 400 plus the lock flags at each change: CapsLock gives 464, NumLock added 496,
// CapsLock off again 432, and both off 400.
TEST(LineEditor, CatSoundsToneOnLockChange) {
  ScriptedMachine m;
  LineEditor editor(m, kColours, V::Cat);
  m.type("CapsLock NumLock CapsLock NumLock Enter");
  FieldRequest req;
  req.width = 3;
  editor.editField(req);
  EXPECT_EQ(m.speakerLog(), (std::vector<std::string>{"tone 37 1", "tone 90 1", "tone 464 0.3",
                                                      "tone 496 0.3", "tone 432 0.3", "tone 400 0.3"}));
  // State 0 is drawn too when it follows another state: seven blocks, which cover the old text.
  EXPECT_EQ(indicator(m), std::string(7, '\xDB'));
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// Ctrl-C and Ctrl-Break are no keys of a field, except inside a loop that
// has no other exit: there they end the program with the loop's reason.
TEST(LineEditor, BreakKeysEndTheProgramOnlyInsideABreakScope) {
  for (V variant : {V::Read, V::Cat}) {
    for (const char* key : {"Ctrl-C", "Ctrl-Break"}) {
      SCOPED_TRACE(key);
      ScriptedMachine m;
      ScreenColours colours;
      LineEditor editor(m, colours, variant);
      m.type(std::string("\"a\" ") + key + " \"b\" Enter");
      FieldRequest request;
      request.width = 5;
      // No scope is open yet, so the break key leaves no trace and "b" lands right after "a".
      EXPECT_EQ(editor.editField(request).text, "ab");
      EXPECT_EQ(m.keysLeft(), 0u);

      m.type(std::string("\"a\" ") + key + " \"b\" Enter");
      // Must come after the first field, which would otherwise be ended as well. The text given
      // here is what the exception carries out.
      BreakScope scope(m, "VX7-TEST: why it ended.");
      try {
        editor.editField(request);
        ADD_FAILURE() << "the field went on";
      } catch (const ProgramBreak& b) {
        EXPECT_STREQ(b.what(), "VX7-TEST: why it ended.");
      }
      // Of the four keys typed, "a" and the break key were read; "b" and Enter remain.
      EXPECT_EQ(m.keysLeft(), 2u) << "nothing after the break key is read";
      m.discardScript();
    }
  }
}

}  // namespace
}  // namespace vx
