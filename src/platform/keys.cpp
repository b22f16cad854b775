/*
 * Converts between PC keys and their readable names, and makes the keys of pasted text. One table
 * of fixed names serves both directions and is searched first; function keys, Alt letters, control
 * characters and raw codes are then worked out by arithmetic on the code or the name. Names with a
 * number at the end cover keys that have no better name, so every key gets some name.
 */
#include "platform/keys.h"

#include <cctype>
#include <cstring>

namespace vx {

namespace scan {
// A letter's code is its row's first code plus its place in the row: 's' becomes 'S', place 1 in
// the second row, so 30 + 1 = 31.
uint8_t altLetter(char letter) {
  static const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static const uint8_t first[] = {16, 30, 44};
  char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (int r = 0; r < 3; ++r) {
    const char* p = std::strchr(rows[r], up);
    // strchr also finds the terminating NUL, so without the test for it '\0' would come out as 16
    // + 10 = 26.
    if (up != '\0' && p) return static_cast<uint8_t>(first[r] + (p - rows[r]));
  }
  return 0;
}
}  // namespace scan

namespace {

struct Named {
  const char* name;
  Key key;
};

// F11 and F12 need entries here because their codes, 133 and 134, do not follow on from F10's 68.
const Named kNamed[] = {
    {"Enter", Key::character(chr::kEnter)},
    {"Esc", Key::character(chr::kEsc)},
    {"Backspace", Key::character(chr::kBackspace)},
    {"Tab", Key::character(9)},
    {"Space", Key::character(' ')},
    {"Ctrl-C", Key::character(chr::kCtrlC)},
    {"Ctrl-Break", Key::ctrlBreak()},
    {"Up", Key::ext(scan::kUp)},
    {"Down", Key::ext(scan::kDown)},
    {"Left", Key::ext(scan::kLeft)},
    {"Right", Key::ext(scan::kRight)},
    {"Home", Key::ext(scan::kHome)},
    {"End", Key::ext(scan::kEnd)},
    {"Ins", Key::ext(scan::kIns)},
    {"Del", Key::ext(scan::kDel)},
    {"PgUp", Key::ext(scan::kPgUp)},
    {"PgDn", Key::ext(scan::kPgDn)},
    {"Ctrl-Left", Key::ext(scan::kCtrlLeft)},
    {"Ctrl-Right", Key::ext(scan::kCtrlRight)},
    {"Ctrl-End", Key::ext(scan::kCtrlEnd)},
    {"Ctrl-Home", Key::ext(scan::kCtrlHome)},
    {"Ctrl-PgUp", Key::ext(scan::kCtrlPgUp)},
    {"Ctrl-PgDn", Key::ext(scan::kCtrlPgDn)},
    {"F11", Key::ext(scan::kF11)},
    {"F12", Key::ext(scan::kF12)},
    {"Shift-F11", Key::ext(scan::kShiftF11)},
    {"Shift-F12", Key::ext(scan::kShiftF12)},
};

}  // namespace

// The table must come first: it makes code 13 "Enter" rather than "Ctrl-M", and 0 with scan 0
// "Ctrl-Break" rather than "Scan-0".
std::string keyName(Key k) {
  for (const auto& n : kNamed)
    if (n.key == k) return n.name;
  if (k.extended()) {
    if (k.scan >= scan::kF1 && k.scan < scan::kF1 + 10)
      return "F" + std::to_string(k.scan - scan::kF1 + 1);
    if (k.scan >= scan::kAltF1 && k.scan < scan::kAltF1 + 10)
      return "Alt-F" + std::to_string(k.scan - scan::kAltF1 + 1);
    for (char c = 'A'; c <= 'Z'; ++c)
      if (scan::altLetter(c) == k.scan) return std::string("Alt-") + c;
    return "Scan-" + std::to_string(k.scan);
  }
  if (k.ch >= 32 && k.ch < 127) return std::string(1, static_cast<char>(k.ch));
  if (k.ch >= 1 && k.ch <= 26) return std::string("Ctrl-") + static_cast<char>('A' + k.ch - 1);
  return "Char-" + std::to_string(k.ch);
}

// Names are matched exactly, except that the letter after "Alt-" or "Ctrl-" may be in either case.
// On failure out is left untouched.
bool parseKeyName(const std::string& name, Key& out) {
  for (const auto& n : kNamed)
    if (name == n.name) {
      out = n.key;
      return true;
    }
  if (name.size() == 1 && static_cast<unsigned char>(name[0]) > 32 &&
      static_cast<unsigned char>(name[0]) < 127) {
    out = Key::character(static_cast<uint8_t>(name[0]));
    return true;
  }
  auto number = [](const std::string& s, int& v) {
    // Three digits at most keep v within 999, so it cannot overflow; callers check the range
    // before narrowing to a byte.
    if (s.empty() || s.size() > 3) return false;
    v = 0;
    for (char c : s) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      v = v * 10 + (c - '0');
    }
    return true;
  };
  int v = 0;
  if (name.size() >= 2 && name[0] == 'F' && number(name.substr(1), v) && v >= 1 && v <= 10) {
    out = Key::ext(static_cast<uint8_t>(scan::kF1 + v - 1));
    return true;
  }
  // Plain "Alt-F" leaves no digits, fails here and is taken as the letter F below.
  if (name.rfind("Alt-F", 0) == 0 && number(name.substr(5), v) && v >= 1 && v <= 10) {
    out = Key::ext(static_cast<uint8_t>(scan::kAltF1 + v - 1));
    return true;
  }
  if (name.size() == 5 && name.rfind("Alt-", 0) == 0 && scan::altLetter(name[4])) {
    out = Key::ext(scan::altLetter(name[4]));
    return true;
  }
  if (name.size() == 6 && name.rfind("Ctrl-", 0) == 0 && std::isalpha(static_cast<unsigned char>(name[5]))) {
    out = Key::character(static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(name[5])) - 'A' + 1));
    return true;
  }
  if (name.rfind("Char-", 0) == 0 && number(name.substr(5), v) && v <= 255) {
    out = Key::character(static_cast<uint8_t>(v));
    return true;
  }
  if (name.rfind("Scan-", 0) == 0 && number(name.substr(5), v) && v <= 255) {
    out = Key::ext(static_cast<uint8_t>(v));
    return true;
  }
  return false;
}

// Blanking code 0 too keeps a pasted character from turning into an extended key.
Key pastedKey(uint8_t pc_char) {
  Key k = Key::character(pc_char < 32 || pc_char == 127 ? ' ' : pc_char);
  k.pasted = true;
  return k;
}

}  // namespace vx
