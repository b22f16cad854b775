#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vx {

// How a key is shown when a check fails (found by gtest beside Key).
void PrintTo(const Key& k, std::ostream* os) {
  if (k.extended())
    *os << "scan " << int{k.scan};
  else
    *os << "char " << int{k.ch};
}

namespace {

// The PC's codes for the key words of the table below, written out as
// numbers here (not taken from the decoder's own constants): characters by
// their code, extended keys by their scan code.
Key pcKey(const std::string& word) {
  static const struct {
    const char* name;
    int ch, scan;
  } named[] = {
      {"Enter", 13, 0},     {"Esc", 27, 0},        {"Backspace", 8, 0},    {"Tab", 9, 0},
      {"Ctrl-C", 3, 0},     {"Up", 0, 72},         {"Down", 0, 80},        {"Left", 0, 75},
      {"Right", 0, 77},     {"Home", 0, 71},       {"End", 0, 79},         {"PgUp", 0, 73},
      {"PgDn", 0, 81},      {"Ins", 0, 82},        {"Del", 0, 83},         {"Ctrl-Left", 0, 115},
      {"Ctrl-Right", 0, 116}, {"Ctrl-End", 0, 117}, {"Ctrl-PgDn", 0, 118}, {"Ctrl-Home", 0, 119},
      {"Ctrl-PgUp", 0, 132},  {"Ctrl-Break", 0, 0},  // the BIOS gives 0, 0 for Ctrl-Break
  };
  for (const auto& n : named)
    if (word == n.name) return Key{static_cast<uint8_t>(n.ch), static_cast<uint8_t>(n.scan)};
  // Alt letters: the scan code of the letter's key, A..Z.
  static const int alt[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                              49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (word.size() == 5 && word.rfind("Alt-", 0) == 0 && word[4] >= 'A' && word[4] <= 'Z')
    return Key::ext(static_cast<uint8_t>(alt[word[4] - 'A']));
  if (word.rfind("Alt-F", 0) == 0) return Key::ext(static_cast<uint8_t>(103 + std::stoi(word.substr(5))));
  if (word[0] == 'F' && word.size() > 1) return Key::ext(static_cast<uint8_t>(58 + std::stoi(word.substr(1))));
  if (word.rfind("Scan-", 0) == 0) return Key::ext(static_cast<uint8_t>(std::stoi(word.substr(5))));
  if (word.rfind("Char-", 0) == 0) return Key::character(static_cast<uint8_t>(std::stoi(word.substr(5))));
  if (word.size() == 1) return Key::character(static_cast<uint8_t>(word[0]));
  ADD_FAILURE() << "no such key word in the test: " << word;
  return Key{};
}

std::vector<Key> pcKeys(const std::string& words) {
  std::vector<Key> keys;
  std::istringstream in(words);
  std::string w;
  while (in >> w) keys.push_back(pcKey(w));
  return keys;
}

// Decodes bytes as one burst followed by silence.
std::vector<Key> decode(const std::string& bytes, bool byte_by_byte = false) {
  KeyDecoder d;
  if (byte_by_byte) {
    for (char c : bytes) d.feed(std::string(1, c));
  } else {
    d.feed(bytes);
  }
  d.timeout();
  std::vector<Key> out;
  while (auto k = d.next()) out.push_back(*k);
  return out;
}

struct Case {
  const char* family;
  std::string bytes;
  const char* keys;
};

const Case kCases[] = {
    // Plain bytes.
    {"byte", "a", "a"},
    {"byte", "\r", "Enter"},
    {"byte", "\n", "Enter"},
    {"byte", "\x7f", "Backspace"},
    {"byte", "\x08", "Backspace"},
    {"byte", "\x03", "Ctrl-C"},
    {"byte", "\t", "Tab"},
    {"byte", "\x1b", "Esc"},
    {"byte", std::string("\0", 1), "Ctrl-Break"},  // the Linux console's break, read raw
    {"utf8", "\xc3\xa9", "Char-130"},          // é
    {"utf8", "\xe2\x96\x88", "Char-219"},      // full block
    {"utf8", "\xc3\x9f\xce\xb2", "Char-225 Char-225"},  // sharp s, beta
    {"utf8", "\xe2\x98\xba", ""},              // smiley: not typeable
    {"utf8", "\xe4\xb8\x80", ""},              // no PC character
    {"utf8", "\xff" "a", "a"},                 // stray byte skipped
    {"utf8", "\xc3" "a", "a"},                 // broken character skipped
    {"utf8", "\xc0\x80\xc1\xbf" "a", "a"},      // overlong forms (C0 80 would be NUL, the break)
    // xterm, CSI and SS3 forms, modifiers ;2 Shift ;3 Alt ;5 Ctrl.
    {"xterm", "\x1b[A\x1b[B\x1b[C\x1b[D", "Up Down Right Left"},
    {"xterm", "\x1bOA\x1bOB\x1bOC\x1bOD", "Up Down Right Left"},
    {"xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", "Home End Home End"},
    {"xterm", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "Ins Del PgUp PgDn"},
    {"xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", "F1 F2 F3 F4"},
    {"xterm", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", "F5 F6 F7 F8 F9 F10"},
    {"xterm", "\x1b[1;3P\x1b[1;3Q\x1b[1;3R\x1b[1;3S", "Alt-F1 Alt-F2 Alt-F3 Alt-F4"},
    {"xterm", "\x1b[15;3~\x1b[21;3~", "Alt-F5 Alt-F10"},
    {"xterm", "\x1b[1;5D\x1b[1;5C", "Ctrl-Left Ctrl-Right"},
    {"xterm", "\x1b[1;5F\x1b[1;5H", "Ctrl-End Ctrl-Home"},
    {"xterm", "\x1b[5;5~\x1b[6;5~", "Ctrl-PgUp Ctrl-PgDn"},
    {"xterm", "\x1b[1;2P\x1b[1;5P\x1b[21;5~", "Scan-84 Scan-94 Scan-103"},
    {"xterm", "\x1b[1;2A\x1b[1;5A\x1b[1;3D", "Up Up Left"},  // no PC code: plain
    {"xterm", "\x1b[23~\x1b[24~\x1b[24;2~", "Scan-133 Scan-134 Scan-136"},  // F11, F12, Shift-F12
    // F11 and F12 with Shift, Ctrl and Alt: the enhanced keyboard's 135-140.
    {"xterm", "\x1b[23;2~\x1b[23;5~\x1b[24;5~\x1b[23;3~\x1b[24;3~",
     "Scan-135 Scan-137 Scan-138 Scan-139 Scan-140"},
    // The keypad in application mode: ESC O p..y are 0-9, then . * + , - / =.
    {"xterm",
     "\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy"
     "\x1bOn\x1bOj\x1bOk\x1bOl\x1bOm\x1bOo\x1bOX",
     "0 1 2 3 4 5 6 7 8 9 . * + , - / ="},
    {"xterm", "\x1b[Z", "Scan-15"},
    {"xterm", "\x1bOM", "Enter"},
    {"xterm", "\x1b[27;5;99~", "Ctrl-C"},  // modifyOtherKeys
    {"xterm", "\x1b[27;3;120~", "Alt-X"},
    {"xterm", "\x1b[?1;2c\x1b[>1;4000;15c\x1bOR", "F3"},  // device reports dropped
    // Alt as a leading Esc (xterm's metaSendsEscape, tmux, the Linux console).
    {"alt", "\x1b" "a\x1bz\x1bQ", "Alt-A Alt-Z Alt-Q"},
    {"alt", "\x1b" "1\x1b" "0\x1b-", "Scan-120 Scan-129 Scan-130"},
    {"alt", "\x1b\x1bOP\x1b\x1b[21~", "Alt-F1 Alt-F10"},
    {"alt", "\x1b\x1b[A", "Esc Up"},  // no Alt-Up on the PC: what was typed
    {"alt", "\x1b\r\x1b\x7f\x1b;", "Esc Enter Esc Backspace Esc ;"},
    {"alt", "\x1b\x1b", "Esc Esc"},
    {"alt", "\x1b\x1b" "a", "Esc Alt-A"},
    {"alt", "\x1bO", "Alt-O"},  // Esc O, then nothing
    {"alt", "\x1b[", "Esc ["},
    {"alt", "\x1b[1;5", ""},  // a sequence cut short is dropped
    // rxvt.
    {"rxvt", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", "F1 F2 F3 F4"},
    {"rxvt", "\x1b[7~\x1b[8~\x1b[7^\x1b[8^", "Home End Ctrl-Home Ctrl-End"},
    {"rxvt", "\x1b[5^\x1b[6^", "Ctrl-PgUp Ctrl-PgDn"},
    {"rxvt", "\x1bOd\x1bOc\x1bOa", "Ctrl-Left Ctrl-Right Up"},
    {"rxvt", "\x1b[a\x1b[d\x1b[2$", "Up Left Ins"},
    {"rxvt", "\x1b[7$\x1b[8$\x1b[5$\x1b[6$", "Home End PgUp PgDn"},  // Shift: no codes of their own
    {"rxvt", "\x1b[11^\x1b[12@", "Scan-94 Scan-95"},
    // tmux (screen terminfo) and the Linux console.
    {"tmux", "\x1b[1~\x1b[4~", "Home End"},
    {"tmux", "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
     "Up Down Right Left Ins Del PgUp PgDn"},
    {"tmux", "\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[1;5H", "Ctrl-Left Ctrl-Right Ctrl-End Ctrl-Home"},
    {"tmux", "\x1bOP\x1b[15~\x1b[21~\x1b[1;3P", "F1 F5 F10 Alt-F1"},
    {"linux", "\x1b[1~\x1b[4~\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "Home End Ins Del PgUp PgDn"},
    {"linux", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", "F6 F7 F8 F9 F10"},
    {"linux", "\x1b" "f\x1bk\x1bm\x1br\x1bs\x1bv", "Alt-F Alt-K Alt-M Alt-R Alt-S Alt-V"},
    {"linux", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", "F1 F2 F3 F4 F5"},
    {"linux", "\x1b\x1b[[A", "Alt-F1"},
    // kitty's keyboard protocol.
    {"kitty", "\x1b[27u", "Esc"},
    {"kitty", "\x1b[27u\x1b[27u", "Esc Esc"},
    {"kitty", "\x1b[27u\x1b[1;1P\x1b[27u\x1b[57441;2u\x1b[120u", "Alt-F1 Alt-X"},  // Esc first
    {"kitty", "\x1b[27;3u\x1b[27;5u", "Esc Esc"},  // held modifiers: no waiting
    {"kitty", "\x1b[13u\x1b[127u\x1b[9u\x1b[9;2u", "Enter Backspace Tab Scan-15"},
    {"kitty", "\x1b[99;5u\x1b[97;3u\x1b[102;4u", "Ctrl-C Alt-A Alt-F"},
    {"kitty", "\x1b[97u\x1b[97;2;65u\x1b[97;65u", "a A A"},  // text, Shift, Caps Lock
    {"kitty", "\x1b[233;1;233u", "Char-130"},
    {"kitty", "\x1b[49;2:3u\x1b[97;1:3u", ""},  // releases
    {"kitty", "\x1b[57441;2u\x1b[57358;65u", ""},  // Shift and Caps Lock alone
    {"kitty", "\x1b[57362;5u\x1b[57362u", "Ctrl-Break"},  // Ctrl-Pause; Pause alone is nothing
    {"kitty", "\x1b[57399u\x1b[57414u\x1b[57417u\x1b[57426u", "0 Enter Left Del"},
    // The rest of kitty's keypad, by its key numbers 57400-57413 and 57418-57425.
    {"kitty",
     "\x1b[57400u\x1b[57401u\x1b[57402u\x1b[57403u\x1b[57404u\x1b[57405u\x1b[57406u"
     "\x1b[57407u\x1b[57408u\x1b[57409u\x1b[57410u\x1b[57411u\x1b[57412u\x1b[57413u",
     "1 2 3 4 5 6 7 8 9 . / * - +"},
    {"kitty",
     "\x1b[57418u\x1b[57419u\x1b[57420u\x1b[57421u\x1b[57422u\x1b[57423u\x1b[57424u"
     "\x1b[57425u",
     "Right Up Down PgUp PgDn Home End Ins"},
    {"kitty", "\x1b[57421;5u\x1b[57422;5u\x1b[57423;5u\x1b[57424;5u",
     "Ctrl-PgUp Ctrl-PgDn Ctrl-Home Ctrl-End"},
    {"kitty", "\x1b[1;5D\x1b[1;3P\x1b[13;3~", "Ctrl-Left Alt-F1 Alt-F3"},
    {"kitty", "\x1b[1;133A", "Up"},  // Num Lock bit with no modifier
    {"kitty", "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
     "Up Down Right Left Home End Ins Del PgUp PgDn"},
    {"kitty", "\x1b[1;5C\x1b[1;5F\x1b[1;5H\x1b[5;5~\x1b[6;5~",
     "Ctrl-Right Ctrl-End Ctrl-Home Ctrl-PgUp Ctrl-PgDn"},
    {"kitty", "\x1b[P\x1b[15~\x1b[21~\x1b[21;3~", "F1 F5 F10 Alt-F10"},
    {"kitty", "\x1b[102;3u\x1b[107;3u\x1b[109;3u\x1b[118;3u", "Alt-F Alt-K Alt-M Alt-V"},
};

TEST(KeyDecoder, DecodesEachTerminalFamily) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.family) + " bytes: " + testing::PrintToString(c.bytes));
    EXPECT_EQ(decode(c.bytes), pcKeys(c.keys));
    // The same bytes arriving one at a time decode the same.
    EXPECT_EQ(decode(c.bytes, true), pcKeys(c.keys));
  }
}

TEST(KeyDecoder, EscWaitsForTheTimeoutAndSequencesDoNot) {
  KeyDecoder d;
  d.feed("\x1b");
  EXPECT_TRUE(d.waiting());
  EXPECT_FALSE(d.hasKey());
  d.feed("[");
  EXPECT_FALSE(d.hasKey());
  d.feed("D");  // the rest of Left arrived in time
  EXPECT_FALSE(d.waiting());
  EXPECT_EQ(d.next(), Key::ext(75));

  d.feed("\x1b");
  d.timeout();  // nothing followed: Esc
  EXPECT_EQ(d.next(), Key::character(27));
  d.feed("a");  // a later key is a key of its own
  EXPECT_EQ(d.next(), Key::character('a'));
  EXPECT_FALSE(d.next());

  d.feed("\x1b[27u");  // kitty's Esc waits the same way
  EXPECT_TRUE(d.waiting());
  EXPECT_FALSE(d.hasKey());
  d.timeout();
  EXPECT_EQ(d.next(), Key::character(27));
  EXPECT_FALSE(d.waiting());

  d.feed("x\x1b[1;5");
  d.clear();  // type-ahead emptied: the part sequence goes too
  EXPECT_FALSE(d.waiting());
  EXPECT_FALSE(d.next());
}

TEST(KeyDecoder, LockFlagsFollowKittyReports) {
  KeyDecoder d;
  d.feed("a\x1b[A\x1b[1;5D");  // legacy keys say nothing about the locks
  EXPECT_FALSE(d.locksKnown());
  EXPECT_EQ(d.lockFlags(), 0);

  struct {
    const char* bytes;
    int flags;
  } steps[] = {
      {"\x1b[97;65;65u", 0x40},  // Caps Lock
      {"\x1b[97;129u", 0x20},    // Num Lock
      {"\x1b[97;193;65u", 0x60}, // both
      {"\x1b[1;65A", 0x40},      // a function key carries them too
      {"\x1b[A", 0x00},          // no bits once kitty has spoken: both off
      {"\x1b[97;65u", 0x40},
      {"\x1b[97u", 0x00},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::PrintToString(std::string(s.bytes)));
    d.feed(s.bytes);
    EXPECT_TRUE(d.locksKnown());
    EXPECT_EQ(d.lockFlags(), s.flags);
  }
}

TEST(KeyDecoder, OverlongSequenceIsDroppedToItsEndHoweverTheReadsFall) {
  const std::string seq = "\x1b[" + std::string(100, '1') + ";((((((~";
  for (size_t cut : {size_t{0}, size_t{30}, size_t{70}, size_t{103}, seq.size()}) {
    KeyDecoder d;
    d.feed(seq.substr(0, cut));
    d.feed(seq.substr(cut));
    EXPECT_FALSE(d.waiting()) << cut;
    d.feed("b");
    EXPECT_EQ(d.next(), Key::character('b')) << cut;
    EXPECT_EQ(d.next(), std::nullopt) << cut;
  }
  // A pause ends the dropping: what is typed after it counts.
  KeyDecoder d;
  d.feed("\x1b[" + std::string(100, '1'));
  d.timeout();
  d.feed("b");
  EXPECT_EQ(d.next(), Key::character('b'));
}

// A bracketed paste: its text as pasted characters, line breaks and
// control codes as blanks, UTF-8 as the PC's characters; keys around it
// stay keys, however the reads fall.
TEST(KeyDecoder, BracketedPasteIsTextWhateverItHolds) {
  const std::string bytes =
      "a\x1b[200~fkey\r\ntext\tx\x1b[A\xc3\xa9\n\xe4\xb8\xad\x1b[201~\x1b[B";
  // fkey, one blank for CR LF, text, one blank for the tab, x, Esc [ A as
  // three characters (the Esc a blank), e acute (130), a blank for LF and
  // "?" for a character the PC cannot show.
  const std::string pasted = std::string("fkey text x [A") + "\x82" + " ?";
  for (bool byte_by_byte : {false, true}) {
    SCOPED_TRACE(byte_by_byte);
    const std::vector<Key> keys = decode(bytes, byte_by_byte);
    ASSERT_EQ(keys.size(), pasted.size() + 2);
    EXPECT_EQ(keys.front(), Key::character('a'));
    EXPECT_FALSE(keys.front().pasted);
    for (size_t i = 0; i < pasted.size(); ++i) {
      EXPECT_EQ(keys[i + 1], Key::character(static_cast<uint8_t>(pasted[i]))) << i;
      EXPECT_TRUE(keys[i + 1].pasted) << i;
    }
    EXPECT_EQ(keys.back(), Key::ext(scan::kDown));
    EXPECT_FALSE(keys.back().pasted);
  }
}

// A line break in a paste is one blank however the terminal sends it: CR LF
// as it stands, CR alone, LF alone, or CR CR (tmux and xterm send each LF
// of the text as CR, so a DOS text's CR LF comes so). Breaks in a row are
// one blank; a tab beside one is a blank of its own.
TEST(KeyDecoder, PastedLineBreaksInARowAreOneBlank) {
  struct Case {
    std::string pasted;
    std::string typed;  // the pasted keys, as characters
  } cases[] = {
      {"line two\r\nthree", "line two three"},
      {"line two\r\rthree", "line two three"},
      {"line two\rthree", "line two three"},
      {"line two\nthree", "line two three"},
      {"a\r\n\r\nb\n\nc", "a b c"},
      {"a\r\n\tb", "a  b"},
      {"\r\na\r\n", " a "},
  };
  for (const Case& c : cases) {
    for (bool byte_by_byte : {false, true}) {
      SCOPED_TRACE(testing::PrintToString(c.pasted) + (byte_by_byte ? " byte by byte" : ""));
      const std::vector<Key> keys = decode("\x1b[200~" + c.pasted + "\x1b[201~z", byte_by_byte);
      std::string typed;
      for (const Key& k : keys)
        if (k.pasted) typed += static_cast<char>(k.ch);
      EXPECT_EQ(typed, c.typed);
      ASSERT_FALSE(keys.empty());
      EXPECT_EQ(keys.back(), Key::character('z'));
      EXPECT_FALSE(keys.back().pasted);
    }
  }
  // Two pastes: a break that ends the first is no reason to drop the
  // second's first break.
  const std::vector<Key> keys = decode("\x1b[200~a\r\x1b[201~\x1b[200~\rb\x1b[201~");
  std::string typed;
  for (const Key& k : keys) typed += static_cast<char>(k.ch);
  EXPECT_EQ(typed, "a  b");
}

TEST(KeyDecoder, DroppingTypedKeysKeepsThePaste) {
  KeyDecoder d;
  d.feed("xy\x1b[200~ab");  // the paste still arriving
  d.dropTyped();
  d.feed("c\x1b[201~z");
  std::string got;
  while (auto k = d.next()) got += std::string(1, static_cast<char>(k->ch)) + (k->pasted ? "+" : "");
  EXPECT_EQ(got, "a+b+c+z");
  // A paste whose end never comes ends at the timeout; keys follow again.
  d.feed("\x1b[200~q");
  EXPECT_TRUE(d.waiting());
  d.timeout();
  d.feed("w");
  got.clear();
  while (auto k = d.next()) got += std::string(1, static_cast<char>(k->ch)) + (k->pasted ? "+" : "");
  EXPECT_EQ(got, "q+w");
}

}  // namespace
}  // namespace vx
