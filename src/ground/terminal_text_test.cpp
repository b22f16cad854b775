// Messages with the bytes of names in them: nothing reaches the terminal
// that it would take for a command.
#include "ground/terminal_text.h"

#include <gtest/gtest.h>

TEST(TerminalText, ControlBytesAreShownNotSent) {
  const struct {
    std::string in, shown;
  } cases[] = {
      {"/tmp/x\x1b]2;PWNED\a.img", "/tmp/x\\e]2;PWNED\\a.img"},  // retitles the window
      {"a\x1b[2Jb", "a\\e[2Jb"},                                 // clears the screen
      {"tab\there\r\nnul" + std::string(1, '\0') + "del\x7f", "tab?here??nul?del?"},
      {"caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x92\xbe", "caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x92\xbe"},
      {"c1 \xc2\x9b" "31m", "c1 ?31m"},              // CSI as a UTF-8 character
      {"raw \x9b" "31m \xff \xc3", "raw ?31m ? ?"},  // bytes that are no UTF-8
      {"long \xc0\xae \xe0\x80\xaf", "long ?? ???"},  // over-long forms
  };
  for (const auto& c : cases) EXPECT_EQ(vx::terminalText(c.in), c.shown) << c.in;
}
