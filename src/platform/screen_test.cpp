/*
 * Checks the text screen as pure data, with no terminal involved: each test sets colours, cursor
 * or page on a fresh Screen, prints, and reads the characters, attributes and cursor back. Rows
 * and columns count from 1 and pages from 0.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace vx {
namespace {

TEST(Screen, PrintsAtCursorInCurrentColours) {
  Screen s;
  s.setColour(14, 1);
  s.locate(12, 20);
  s.print("Hello");
  EXPECT_EQ(s.rowText(0, 12, 20, 24), "Hello");
  EXPECT_EQ(s.cell(0, 12, 20).attr, makeAttr(14, 1));
  EXPECT_EQ(s.row(), 12);
  EXPECT_EQ(s.col(), 25);
}

TEST(Screen, LineOfEightyCharactersTakesOneRow) {
  Screen s;
  // The 80th character already moves the cursor to row 2, so the line end that follows adds
  // nothing; "next" lands on row 2 and its own line end leaves row 3.
  s.printLine(std::string(80, 'x'));
  s.printLine("next");
  EXPECT_EQ(s.rowText(0, 1), std::string(80, 'x'));
  EXPECT_EQ(s.rowText(0, 2, 1, 4), "next");
  EXPECT_EQ(s.row(), 3);
}

TEST(Screen, LongTextWrapsAndLineEndScrollsRowsOneToTwentyFour) {
  Screen s;
  s.locate(25, 1);
  s.print("status");
  for (int i = 1; i <= 25; ++i) {
    s.locate(i < 24 ? i : 24, 1);
    if (i <= 24) s.print("row" + std::to_string(i));
  }
  s.locate(24, 1);
  s.setColour(14, 1);
  // Written over "row24", this leaves "last4", which the scroll lifts to row 23.
  s.printLine("last");  // scrolls: row 1 goes, row 24 is new
  EXPECT_EQ(s.rowText(0, 1, 1, 4), "row2");
  EXPECT_EQ(s.rowText(0, 23, 1, 4), "last");
  EXPECT_EQ(s.rowText(0, 24, 1, 80), std::string(80, ' '));
  // The new row is blank in the colours of the text, as a clear makes it.
  for (int col : {1, 40, 80}) EXPECT_EQ(s.cell(0, 24, col).attr, makeAttr(14, 1)) << col;
  s.setColour(7, 0);
  EXPECT_EQ(s.rowText(0, 25, 1, 6), "status");  // outside the scroll window
  s.locate(10, 78);
  s.print("abcde");
  EXPECT_EQ(s.rowText(0, 10, 78, 80), "abc");
  EXPECT_EQ(s.rowText(0, 11, 1, 2), "de");
}

TEST(Screen, PagesAreSeparateAndClearUsesCurrentBackground) {
  Screen s;
  s.setActivePage(2);
  s.setColour(7, 1);
  // Clears page 2 alone, since clearing follows the active page, not the visible one.
  s.clear();
  s.locate(3, 30);
  s.print("MENU");
  EXPECT_EQ(s.rowText(2, 3, 30, 33), "MENU");
  EXPECT_EQ(s.rowText(0, 3, 30, 33), "    ");
  EXPECT_EQ(s.cell(2, 1, 1).attr, makeAttr(7, 1));
  EXPECT_EQ(s.cursorRow(2), 3);
  EXPECT_EQ(s.cursorRow(0), 1);
  EXPECT_EQ(s.visiblePage(), 0);
}

}  // namespace
}  // namespace vx
