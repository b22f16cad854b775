#include "platform/keys.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Keys, NamesAndScanCodes) {
  struct Case {
    const char* name;
    Key key;
  } cases[] = {
      {"Enter", Key::character(13)},     {"Esc", Key::character(27)},
      {"Backspace", Key::character(8)},  {"Ctrl-C", Key::character(3)},
      {"Left", Key::ext(75)},            {"Ctrl-Right", Key::ext(116)},
      {"Ctrl-End", Key::ext(117)},       {"F1", Key::ext(59)},
      {"F10", Key::ext(68)},             {"Alt-F1", Key::ext(104)},
      {"Alt-F10", Key::ext(113)},        {"Alt-E", Key::ext(18)},
      {"Alt-I", Key::ext(23)},           {"Alt-O", Key::ext(24)},
      {"Alt-A", Key::ext(30)},           {"Alt-Z", Key::ext(44)},
      {"Alt-M", Key::ext(50)},           {"Ctrl-PgUp", Key::ext(132)},
      {"a", Key::character('a')},        {"Char-200", Key::character(200)},
  };
  for (const auto& c : cases) {
    Key k;
    ASSERT_TRUE(parseKeyName(c.name, k)) << c.name;
    EXPECT_EQ(k, c.key) << c.name;
    Key back;
    ASSERT_TRUE(parseKeyName(keyName(k), back)) << c.name;
    EXPECT_EQ(back, k) << c.name;
  }
  Key k;
  EXPECT_FALSE(parseKeyName("Hyper-Q", k));
  EXPECT_FALSE(parseKeyName("F11", k));
}

}  // namespace
}  // namespace vx
