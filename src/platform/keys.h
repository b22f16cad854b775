// Keys as the PC's keyboard gives them: a character, or an extended key
// (character 0) with its scan code.
#pragma once

#include <cstdint>
#include <string>

namespace vx {

struct Key {
  uint8_t ch = 0;    // the character; 0 for an extended key
  uint8_t scan = 0;  // scan code of an extended key
  // A character of pasted text (a bracketed paste): it belongs to the field
  // it is pasted into and is not dropped as a key typed ahead.
  bool pasted = false;
  bool extended() const { return ch == 0; }
  // The same key, pasted or typed.
  bool operator==(const Key& o) const { return ch == o.ch && scan == o.scan; }

  static Key character(uint8_t c) { return Key{c, 0}; }
  static Key ext(uint8_t scan_code) { return Key{0, scan_code}; }
  // Ctrl-Break: what the BIOS puts in the keyboard buffer for it, character
  // 0 with scan code 0.
  static Key ctrlBreak() { return Key{0, 0}; }
};

// Scan codes of the extended keys the programs use.
namespace scan {
constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77,
                  kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83,
                  kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117,
                  kCtrlPgDn = 118, kCtrlHome = 119, kCtrlPgUp = 132;
constexpr uint8_t kF1 = 59;      // F1..F10 are 59..68
constexpr uint8_t kAltF1 = 104;  // Alt-F1..Alt-F10 are 104..113
// F11 and F12 of the enhanced keyboard, plain and with Shift.
constexpr uint8_t kF11 = 133, kF12 = 134, kShiftF11 = 135, kShiftF12 = 136;
// Alt letters: Q W E R T Y U I O P = 16..25, A S D F G H J K L = 30..38,
// Z X C V B N M = 44..50.
uint8_t altLetter(char letter);  // 'A'..'Z' (either case); 0 for others
}  // namespace scan

namespace chr {
constexpr uint8_t kCtrlC = 3, kBackspace = 8, kEnter = 13, kEsc = 27;
}

// Readable name of a key ("Enter", "Alt-E", "a"), and the reverse, for
// scripts and logs. parseKeyName returns false for an unknown name.
std::string keyName(Key k);
// A pasted character as a field takes it: line breaks, tabs and the other
// control codes become blanks.
Key pastedKey(uint8_t pc_char);
bool parseKeyName(const std::string& name, Key& out);

}  // namespace vx
