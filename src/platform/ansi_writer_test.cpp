/*
 * Checks the glyph table and the colour numbers directly and, when VX_HAVE_VTERM is set, runs the
 * writer against a terminal emulator. Those tests share one loop: change a Screen, take the bytes
 * of update(), feed them to a Term and compare what it displays with the page. A writer and its
 * Term usually live through several updates, so incremental drawing is tested on top of earlier
 * output. Each non-empty update must therefore reach the Term, because the writer leaves out what
 * it believes is already there.
 */
#include "platform/ansi_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

#if VX_HAVE_VTERM
#include <vterm.h>
#endif

namespace vx {
namespace {

TEST(Cp437, GlyphsOfThePc) {
  struct {
    uint8_t byte;
    char32_t glyph;
  } cases[] = {
      {0, U' '},       {1, U'\u263A'},  {2, U'\u263B'},  {3, U'\u2665'}, {7, U'\u2022'},
      {13, U'\u266A'}, {16, U'\u25BA'}, {17, U'\u25C4'}, {24, U'\u2191'}, {25, U'\u2193'},
      {26, U'\u2192'}, {27, U'\u2190'}, {31, U'\u25BC'}, {'A', U'A'},     {'~', U'~'},
      {127, U'\u2302'}, {128, U'\u00C7'}, {155, U'\u00A2'}, {176, U'\u2591'},
      {179, U'\u2502'}, {186, U'\u2551'}, {196, U'\u2500'}, {201, U'\u2554'},
      {205, U'\u2550'}, {219, U'\u2588'}, {224, U'\u03B1'}, {225, U'\u00DF'},
      {227, U'\u03C0'}, {254, U'\u25A0'}, {255, U'\u00A0'},
  };
  for (const auto& c : cases) {
    // The cast makes a failure print the code as a number instead of a character.
    EXPECT_EQ(cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
  }
  // Every character from 128 up is typed back as its own byte.
  for (int b = 128; b < 256; ++b) EXPECT_EQ(unicodeToCp437(cp437ToUnicode(b)), b) << b;
  EXPECT_EQ(unicodeToCp437(U'\u263A'), -1);  // the control glyphs are not typed
  EXPECT_EQ(unicodeToCp437(U'\u4E00'), -1);
}

TEST(AnsiWriter, ColourNumbersSwapRedAndBlue) {
  // PC: 0 black 1 blue 2 green 3 cyan 4 red 5 magenta 6 brown 7 grey.
  const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // Colours 8 to 15 give the same numbers as 0 to 7, since brightness is added by the callers: 12
  // and 4 both give 1.
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(AnsiWriter::ansiColour(pc), ansi[pc & 7]) << pc;
}

#if VX_HAVE_VTERM

// A terminal emulator that the writer's bytes are fed into.
class Term {
 public:
  // The callbacks are registered before the reset so that properties reported during it reach
  // onProp. The emulator keeps pointers to callbacks_ and to this object, so a Term must stay
  // where it was built and not be copied.
  Term(int rows, int cols) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &Term::onProp;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  // The screen layer belongs to vt_ and is freed with it.
  ~Term() { vterm_free(vt_); }

  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermScreenCell cell(int row, int col) const {  // from 0
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
    return c;
  }
  char32_t glyph(int row, int col) const {
    uint32_t ch = cell(row, col).chars[0];
    // A cell that was erased or not yet written holds 0, which looks the same as a space and is
    // compared as one.
    return ch == 0 ? U' ' : ch;
  }
  // Gives -1 for a colour that was not set by palette number, which no expected value equals.
  static int index(const VTermColor& c) { return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1; }
  VTermPos cursor() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p;
  }
  std::string rowText(int row) const {
    std::string s;
    for (int c = 0; c < cols_; ++c) appendUtf8(s, glyph(row, c));
    return s;
  }
  bool cursor_visible = true;
  int cursor_shape = 0;

 private:
  static int onProp(VTermProp prop, VTermValue* val, void* user) {
    Term* t = static_cast<Term*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) t->cursor_visible = val->boolean;
    if (prop == VTERM_PROP_CURSORSHAPE) t->cursor_shape = val->number;
    // A non-zero result tells the emulator the property was accepted, including those not recorded
    // here.
    return 1;
  }
  int rows_, cols_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
};

// A page with every character code and every colour pair somewhere on it.
void fillTestPage(Screen& s, int page) {
  auto& p = s.page(page);
  for (int r = 0; r < Screen::kRows; ++r)
    for (int c = 0; c < Screen::kCols; ++c) {
      // i runs from 0 to 1999. The character repeats every 256 cells and the colour pair every
      // 128, so both sets are covered: i = 300 gives character 44 in colour 12 on 2.
      int i = r * Screen::kCols + c;
      p[r][c] = Cell{static_cast<uint8_t>(i & 255), makeAttr(i % 16, (i / 16) % 8)};
    }
}

// Expects the terminal to show the visible page cell by cell, glyph and
// colours, with the screen's row 1, column 1 at (row0, col0).
void expectShows(const Term& t, const Screen& s, bool colours16, int row0 = 0, int col0 = 0) {
  // Both loops stop after five wrong cells, so that one broken sequence does not print up to 2000
  // failures.
  int bad = 0;
  for (int r = 0; r < Screen::kRows && bad < 5; ++r)
    for (int c = 0; c < Screen::kCols && bad < 5; ++c) {
      // cell() counts rows and columns from 1, the terminal from 0.
      const Cell& cell = s.cell(s.visiblePage(), r + 1, c + 1);
      VTermScreenCell tc = t.cell(row0 + r, col0 + c);
      const int fg = cell.attr & 15, bg = (cell.attr >> 4) & 7;
      // Colour 14 is expected as index 11 with 16 colours, and as index 3 with bold set when there
      // are 8.
      const int want_fg = AnsiWriter::ansiColour(fg) + (colours16 && fg >= 8 ? 8 : 0);
      const bool ok = t.glyph(row0 + r, col0 + c) == cp437ToUnicode(cell.ch) &&
                      Term::index(tc.fg) == want_fg &&
                      Term::index(tc.bg) == AnsiWriter::ansiColour(bg) &&
                      bool(tc.attrs.bold) == (!colours16 && fg >= 8);
      if (!ok) {
        ++bad;
        ADD_FAILURE() << "row " << r + 1 << " col " << c + 1 << " byte " << int(cell.ch)
                      << " attr " << int(cell.attr) << ": glyph U+" << std::hex
                      << uint32_t(t.glyph(row0 + r, col0 + c)) << std::dec << " fg "
                      << Term::index(tc.fg) << " bg " << Term::index(tc.bg) << " bold "
                      << int(tc.attrs.bold);
      }
    }
}

TEST(AnsiWriterTerminal, EveryGlyphAndColourCellByCell) {
  for (bool colours16 : {true, false}) {
    SCOPED_TRACE(colours16 ? "16 colours" : "8 colours");
    Screen s;
    fillTestPage(s, 0);
    Term t(25, 80);
    AnsiWriter w(AnsiWriter::Options{colours16, false});
    std::string bytes = w.update(s);
    t.feed(bytes);
    expectShows(t, s, colours16);
    EXPECT_EQ(w.update(s), "");  // nothing changed: nothing sent
  }
}

TEST(AnsiWriterTerminal, OneCharacterEditSendsOnlyThatCell) {
  Screen s;
  s.setColour(14, 1);
  s.clear();
  s.locate(5, 10);
  s.print("Disk name: GAMES");
  s.setCursorVisible(true);
  Term t(25, 80);
  AnsiWriter w;
  t.feed(w.update(s));

  // The 16 characters printed from column 10 end at column 25, so the cursor already stands on
  // column 26 and the writer needs no move before the new character.
  s.locate(5, 26);
  s.print("1");  // one new character; the cursor moves on by one
  std::string bytes = w.update(s);
  t.feed(bytes);
  // Sixteen bytes leave room for a short sequence beside the character but not for sending the row
  // of 80 again.
  EXPECT_LE(bytes.size(), 16u) << testing::PrintToString(bytes);
  EXPECT_NE(bytes.find('1'), std::string::npos);
  expectShows(t, s, true);
  EXPECT_EQ(t.cursor().row, 4);
  EXPECT_EQ(t.cursor().col, 26);

  // A changed colour alone is sent too, and only the colour of that cell.
  s.page(0)[4][9].attr = makeAttr(15, 4);
  // The page array counts from 0, so the changed cell is row 5, column 10. The bytes are a move
  // there (7), the colours 97;41 (8), the letter (1) and the move back to the cursor (5), 21 in
  // all.
  bytes = w.update(s);
  t.feed(bytes);
  EXPECT_LE(bytes.size(), 30u) << testing::PrintToString(bytes);
  expectShows(t, s, true);
}

TEST(AnsiWriterTerminal, CursorPlaceVisibilityAndShape) {
  Screen s;
  Term t(25, 80);
  AnsiWriter w;
  // The writer chooses the shape from the start line alone: 6 and 7 give an underline, 4 a block.
  // The end line varies here without affecting the result.
  struct {
    int row, col;
    bool visible;
    int start, end;
    int shape;
  } steps[] = {
      {1, 1, true, 7, 7, VTERM_PROP_CURSORSHAPE_UNDERLINE},
      {2, 2, true, 6, 7, VTERM_PROP_CURSORSHAPE_UNDERLINE},  // the CGA's own underline
      {12, 40, true, 4, 7, VTERM_PROP_CURSORSHAPE_BLOCK},  // insert mode
      {25, 80, true, 4, 13, VTERM_PROP_CURSORSHAPE_BLOCK},
      {3, 7, false, 7, 7, VTERM_PROP_CURSORSHAPE_UNDERLINE},
      {3, 8, true, 7, 7, VTERM_PROP_CURSORSHAPE_UNDERLINE},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(std::to_string(st.row) + "," + std::to_string(st.col));
    s.locate(st.row, st.col);
    s.setCursorVisible(st.visible);
    s.setCursorShape(st.start, st.end);
    t.feed(w.update(s));
    EXPECT_EQ(t.cursor_visible, st.visible);
    EXPECT_EQ(t.cursor_shape, st.shape);
    // The place of a hidden cursor is not checked because the writer does not move it.
    if (st.visible) {
      EXPECT_EQ(t.cursor().row, st.row - 1);
      EXPECT_EQ(t.cursor().col, st.col - 1);
    }
  }
  // The cursor shown is the visible page's, not the active page's.
  s.setActivePage(1);
  s.locate(20, 20);
  t.feed(w.update(s));
  // Row 2, column 7 is the place left by the last step, 3,8, counted from 0.
  EXPECT_EQ(t.cursor().row, 2);
  EXPECT_EQ(t.cursor().col, 7);
}

TEST(AnsiWriterTerminal, SwitchingTheVisiblePageRedrawsItsCells) {
  Screen s;
  fillTestPage(s, 2);
  s.setActivePage(1);
  s.setColour(7, 0);
  s.clear();
  s.print("page one");
  Term t(25, 80);
  AnsiWriter w;
  t.feed(w.update(s));
  expectShows(t, s, true);
  // Border and width stay the same, so there is no clear: the new page is compared with the cells
  // of the old one and drawn as ordinary differences.
  s.setVisiblePage(2);
  t.feed(w.update(s));
  expectShows(t, s, true);
  s.setVisiblePage(1);
  t.feed(w.update(s));
  EXPECT_EQ(t.rowText(0).substr(0, 8), "page one");
}

TEST(AnsiWriterTerminal, LargerTerminalCentresTheScreenInTheBorderColour) {
  Screen s;
  fillTestPage(s, 0);
  s.setBorder(1);  // blue
  Term t(31, 100);
  AnsiWriter w;
  w.setTerminalSize(31, 100);
  t.feed(w.update(s));
  expectShows(t, s, true, 3, 10);
  // The screen covers rows 3 to 27 and columns 10 to 89, so (3, 9), (3, 90) and (28, 10) lie
  // directly outside its edges.
  for (auto [r, c] : {std::pair{0, 0}, {2, 50}, {3, 9}, {3, 90}, {28, 10}, {30, 99}}) {
    EXPECT_EQ(Term::index(t.cell(r, c).bg), 4) << r << "," << c;
    EXPECT_EQ(t.glyph(r, c), U' ');
  }
  // A new border colour repaints the surround.
  s.setBorder(12);
  t.feed(w.update(s));
  // Border 12 is sent as code 101, the bright form of colour 1, which the emulator reports as
  // index 9.
  EXPECT_EQ(Term::index(t.cell(0, 0).bg), 9);
  expectShows(t, s, true, 3, 10);
  // Dark grey, the first of the bright eight.
  s.setBorder(8);
  t.feed(w.update(s));
  EXPECT_EQ(Term::index(t.cell(30, 99).bg), 8);
}

TEST(AnsiWriterTerminal, FortyColumnsDrawEachCellTwiceAsWide) {
  Screen s;
  s.setFortyColumns(true);
  s.setColour(15, 1);
  s.clear();
  s.locate(10, 16);
  s.print("VOLARIX");
  s.locate(12, 1);
  s.print("\xc9\xcd\xbb\xdb\xdd\xde\xc4");  // box corner, rule, corner, blocks, line
  s.locate(24, 40);
  s.print("Z");
  s.setCursorVisible(true);
  s.locate(10, 17);
  Term t(25, 80);
  AnsiWriter w;
  t.feed(w.update(s));
  // Column 16 has index 15 and starts at terminal column 30. substr counts bytes, which match
  // columns here because the row holds only ASCII.
  EXPECT_EQ(t.rowText(9).substr(30, 14), "V O L A R I X ");
  // Lines run on into the second half; half blocks keep their side.
  const std::u32string expect12 = U"╔═══╗ ███  █── ";
  // The seven characters fill 14 terminal cells; the fifteenth expected one is the blank after
  // them. The half blocks 0xDD and 0xDE become a full cell on the left and on the right.
  for (size_t i = 0; i < expect12.size(); ++i) EXPECT_EQ(t.glyph(11, i), expect12[i]) << i;
  EXPECT_EQ(t.glyph(23, 78), U'Z');
  EXPECT_EQ(Term::index(t.cell(9, 31).bg), 4);  // the second half in the cell's colours
  EXPECT_EQ(Term::index(t.cell(9, 30).fg), 15);
  // The cursor in column 17 lands on the first half of its cell: 16 * 2 = 32.
  EXPECT_EQ(t.cursor().col, 32);
  EXPECT_EQ(t.cursor().row, 9);
  // Back to 80 columns: everything is drawn again at single width.
  s.setFortyColumns(false);
  t.feed(w.update(s));
  expectShows(t, s, true);
}

TEST(AnsiWriterTerminal, TooSmallTerminalGetsAMessageThenTheScreenWhenLarger) {
  Screen s;
  fillTestPage(s, 0);
  AnsiWriter w;
  {
    // At 70 columns the text is wrapped to 68, wide enough for each of the two sentences searched
    // for to stay on one row.
    Term t(20, 70);
    w.setTerminalSize(20, 70);
    t.feed(w.update(s));
    std::string all;
    for (int r = 0; r < 20; ++r) all += t.rowText(r) + "\n";
    EXPECT_NE(all.find("at least 80 x 25"), std::string::npos) << all;
    EXPECT_NE(all.find("This one is 70 x 20. Please make it larger."), std::string::npos) << all;
    EXPECT_FALSE(t.cursor_visible);
    EXPECT_EQ(w.update(s), "");  // shown once, not again and again
  }
  // The new emulator starts blank, so this passes only if the writer draws every cell instead of
  // relying on earlier output.
  Term t(25, 80);
  w.setTerminalSize(25, 80);
  t.feed(w.update(s));
  expectShows(t, s, true);
}

#endif  // VX_HAVE_VTERM

}  // namespace
}  // namespace vx
