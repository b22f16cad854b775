#include <gtest/gtest.h>

#include "common/parameters.h"

namespace vx {
namespace {

TEST(PrinterCode, SendsCodesAndQuotedTextAndFailsAsDefined) {
  struct Case {
    std::string code;
    std::string out;
    bool ok;
  } cases[] = {
      {"", "", true},
      {"CHR$(27)\"E\"CHR$(15)", "\x1b" "E\x0f", true},
      {"CHR$(27)\"M\"", "\x1bM", true},
      {"\"\"", "", false},                               // an empty pair fails at once
      {"CHR$(27) \"@\"", "\x1b@", true},                 // blanks between items skipped
      {"CHR$(27),CHR$(64)", "\x1b@", true},
      {"CHR$( 27)", "\x1b", true},                       // leading blanks in the number
      {"CHR$(26.6)", "\x1b", true},                      // rounded to the nearest
      {"CHR$(0)", std::string(1, '\0'), true},
      {"CHR$(255)", "\xff", true},
      {"CHR$(256)", "", false},                          // outside 0-255
      {"CHR$(-1)\"A\"", "", false},
      {"CHR$(27)CHR$(300)\"A\"", "\x1b", false},         // what was sent stays sent
      {"CHR$()", "", false},                             // nothing between the brackets
      {"CHR$(27", "", false},                            // no closing bracket
      {"\"AB\"CHR$(27", "AB", false},
      {"\"AB", "", false},                               // no closing quote
      {"\"A\"\"", "A", true},                            // scan ends before the last character
      {"\"A\"\"\"", "A", false},
      {"DIR-LIST", "", true},                            // no items at all
      {"chr$(27)", "", true},                            // the notation is in capitals
      {"\"CHR$(27)\"", "CHR$(27)", true},                // quoted text is itself
      {"\"A\"x", "A", true},
      {"\"A\"xy\"", "A", false},
      {"\"A\"x\"\"", "A", false},
  };
  for (const Case& c : cases) {
    std::string out = "<";
    EXPECT_EQ(send_printer_code(c.code, out), c.ok) << c.code;
    EXPECT_EQ(out, "<" + c.out) << c.code;
  }
}

}  // namespace
}  // namespace vx
