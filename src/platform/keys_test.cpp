/*
 * Checks key names against PC codes written as plain numbers, so that a wrong constant cannot
 * agree with itself. The first test takes a table of keys through parsing and naming, then tries
 * names that must be refused. The second pins the constants and the Alt letter codes directly.
 */
#include "platform/keys.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// The PC's codes, written out as numbers: characters by their code, the
// extended keys by their scan code. Every key a program acts on is here.
TEST(Keys, NamesAndScanCodes) {
  // Each name must be the one keyName gives back, not just one that parses: "Ctrl-M" would parse
  // to 13 but come back as "Enter".
  struct Case {
    const char* name;
    Key key;
  } cases[] = {
      {"Enter", Key::character(13)},     {"Esc", Key::character(27)},
      {"Backspace", Key::character(8)},  {"Tab", Key::character(9)},
      {"Space", Key::character(32)},     {"Ctrl-C", Key::character(3)},
      {"Up", Key::ext(72)},              {"Down", Key::ext(80)},
      {"Left", Key::ext(75)},            {"Right", Key::ext(77)},
      {"Home", Key::ext(71)},            {"End", Key::ext(79)},
      {"PgUp", Key::ext(73)},            {"PgDn", Key::ext(81)},
      {"Ins", Key::ext(82)},             {"Del", Key::ext(83)},
      {"Ctrl-Left", Key::ext(115)},      {"Ctrl-Right", Key::ext(116)},
      {"Ctrl-End", Key::ext(117)},       {"Ctrl-PgDn", Key::ext(118)},
      {"Ctrl-Home", Key::ext(119)},      {"Ctrl-PgUp", Key::ext(132)},
      {"F1", Key::ext(59)},              {"F2", Key::ext(60)},
      {"F5", Key::ext(63)},              {"F10", Key::ext(68)},
      {"Alt-F1", Key::ext(104)},         {"Alt-F2", Key::ext(105)},
      {"Alt-F5", Key::ext(108)},         {"Alt-F10", Key::ext(113)},
      {"Alt-Q", Key::ext(16)},  {"Alt-W", Key::ext(17)},  {"Alt-E", Key::ext(18)},
      {"Alt-R", Key::ext(19)},  {"Alt-T", Key::ext(20)},  {"Alt-Y", Key::ext(21)},
      {"Alt-U", Key::ext(22)},  {"Alt-I", Key::ext(23)},  {"Alt-O", Key::ext(24)},
      {"Alt-P", Key::ext(25)},  {"Alt-A", Key::ext(30)},  {"Alt-S", Key::ext(31)},
      {"Alt-D", Key::ext(32)},  {"Alt-F", Key::ext(33)},  {"Alt-G", Key::ext(34)},
      {"Alt-H", Key::ext(35)},  {"Alt-J", Key::ext(36)},  {"Alt-K", Key::ext(37)},
      {"Alt-L", Key::ext(38)},  {"Alt-Z", Key::ext(44)},  {"Alt-X", Key::ext(45)},
      {"Alt-C", Key::ext(46)},  {"Alt-V", Key::ext(47)},  {"Alt-B", Key::ext(48)},
      {"Alt-N", Key::ext(49)},  {"Alt-M", Key::ext(50)},
      {"a", Key::character('a')},        {"Char-200", Key::character(200)},
      {"Scan-15", Key::ext(15)},
      {"F11", Key::ext(133)},   {"F12", Key::ext(134)},   {"Shift-F12", Key::ext(136)},
  };
  for (const auto& c : cases) {
    Key k;
    // ASSERT ends the test at a name that fails to parse, since k would then hold only its default
    // and the comparison would mean nothing.
    ASSERT_TRUE(parseKeyName(c.name, k)) << c.name;
    EXPECT_EQ(k, c.key) << c.name;
    EXPECT_EQ(keyName(c.key), c.name);
  }
  Key k;
  EXPECT_FALSE(parseKeyName("Hyper-Q", k));
  // F13 has the form of a function key, but the arithmetic stops at F10 and the table at F12.
  EXPECT_FALSE(parseKeyName("F13", k));
}

// The constants the programs compare keys with.
TEST(Keys, ScanCodeConstants) {
  EXPECT_EQ(scan::kHome, 71);
  EXPECT_EQ(scan::kUp, 72);
  EXPECT_EQ(scan::kPgUp, 73);
  EXPECT_EQ(scan::kLeft, 75);
  EXPECT_EQ(scan::kRight, 77);
  EXPECT_EQ(scan::kEnd, 79);
  EXPECT_EQ(scan::kDown, 80);
  EXPECT_EQ(scan::kPgDn, 81);
  EXPECT_EQ(scan::kIns, 82);
  EXPECT_EQ(scan::kDel, 83);
  EXPECT_EQ(scan::kCtrlLeft, 115);
  EXPECT_EQ(scan::kCtrlRight, 116);
  EXPECT_EQ(scan::kCtrlEnd, 117);
  EXPECT_EQ(scan::kCtrlPgDn, 118);
  EXPECT_EQ(scan::kCtrlHome, 119);
  EXPECT_EQ(scan::kCtrlPgUp, 132);
  EXPECT_EQ(scan::kF1, 59);
  EXPECT_EQ(scan::kAltF1, 104);
  EXPECT_EQ(chr::kCtrlC, 3);
  EXPECT_EQ(chr::kBackspace, 8);
  EXPECT_EQ(chr::kEnter, 13);
  EXPECT_EQ(chr::kEsc, 27);
  // Letters and codes run in parallel, row by row; the codes jump from 25 to 30 and from 38 to 44
  // where a new keyboard row starts.
  const char* letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
  const int codes[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                       33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(scan::altLetter(letters[i]), codes[i]) << letters[i];
    // Adding 32 gives the ASCII small letter, 'Q' (81) becoming 'q' (113), which must have the
    // same code.
    EXPECT_EQ(scan::altLetter(static_cast<char>(letters[i] + 32)), codes[i]) << letters[i];
  }
  // A digit is in none of the letter rows, so it gets 0, the value parseKeyName relies on to
  // refuse names such as "Alt-1".
  EXPECT_EQ(scan::altLetter('1'), 0);
}

}  // namespace
}  // namespace vx
