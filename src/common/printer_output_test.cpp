#include "common/printer_output.h"

#include <gtest/gtest.h>

#include "platform/scripted_machine.h"

namespace vx {
namespace {

TEST(PrinterOutput, BreaksLinesLongerThanTheWidthAfterItsLastColumn) {
  ScriptedMachine m;
  PrinterOutput lpt(m);
  EXPECT_EQ(lpt.width(), 132);
  lpt.printLine(std::string(132, 'A'));       // exactly the width: no extra line
  lpt.print(std::string(140, 'B'));           // longer: broken after column 132
  EXPECT_EQ(lpt.column(), 9);
  lpt.newLine();
  EXPECT_EQ(m.printed(), std::string(132, 'A') + "\r\n" + std::string(132, 'B') + "\r\n" +
                             std::string(8, 'B') + "\r\n");
}

TEST(PrinterOutput, ControlCodesTakeNoColumnAndCarriageReturnStartsOver) {
  ScriptedMachine m;
  PrinterOutput lpt(m, 10);
  lpt.print("\x1b" "M");  // a printer code: the letter takes a column, ESC none
  EXPECT_EQ(lpt.column(), 2);
  lpt.print("123456789");
  lpt.print("X\r");
  EXPECT_EQ(lpt.column(), 1);
  lpt.print("YZ");
  EXPECT_EQ(m.printed(), "\x1bM123456789\r\nX\rYZ");
}

TEST(PrinterOutput, TabAndUnlimitedWidth) {
  ScriptedMachine m;
  PrinterOutput lpt(m, 0);
  lpt.print(std::string(300, '-'));
  EXPECT_EQ(m.printed(), std::string(300, '-'));  // width 0 never breaks
  EXPECT_EQ(lpt.column(), 301);

  ScriptedMachine m2;
  PrinterOutput lpt2(m2, 255);
  EXPECT_EQ(lpt2.width(), 0);
  lpt2.print("AB");
  lpt2.tab(6);
  lpt2.print("C");
  lpt2.tab(3);  // already past column 3: new line first
  lpt2.print("D");
  EXPECT_EQ(m2.printed(), "AB   C\r\n  D");
}

}  // namespace
}  // namespace vx
