/*
 * Turns the bytes and number fields of terminal key sequences into KeyEvents, and KeyEvents into
 * PC keys appended to a queue. parseChar and textKeyEvent fill an event that starts at its
 * defaults: a dropped press, Ctrl-Break, a function key, or a base character with its text.
 * pushKeys tests for these in that order, so a set drop flag outranks the rest. Nothing is kept
 * here between calls.
 */
#include "platform/key_press.h"

#include <cstring>

#include "platform/cp437.h"

namespace vx::keyseq {

bool isLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

Params parseParams(std::string_view text) {
  // -1 marks a field without digits, which field() turns into its default: "1;;5:2" gives {1},
  // {-1}, {5, 2}, and empty text gives {-1}.
  Params out(1, std::vector<int>(1, -1));
  for (char c : text) {
    if (c == ';') {
      out.emplace_back(1, -1);
    } else if (c == ':') {
      out.back().push_back(-1);
    } else if (c >= '0' && c <= '9') {
      int& v = out.back().back();
      if (v < 0) v = 0;
      // Digits past the eighth significant one are ignored, so a long run cannot overflow the int.
      if (v < 10000000) v = v * 10 + (c - '0');
    }
  }
  return out;
}

int field(const Params& p, size_t i, size_t sub, int missing) {
  if (i >= p.size() || sub >= p[i].size() || p[i][sub] < 0) return missing;
  return p[i][sub];
}


namespace {

void pushCharKeys(std::deque<Key>& out, const KeyEvent& ev) {
  const bool ctrl = ev.mods & kCtrl, alt = ev.mods & kAlt, shift = ev.mods & kShift;
  char32_t c = ev.base;
  Key key;
  bool have = true;
  if (c == 127 || c == 8) {
    key = Key::character(chr::kBackspace);
  } else if (c == 10 || c == 13) {
    key = Key::character(chr::kEnter);
  } else if (c == 9) {
    key = shift ? Key::ext(15) : Key::character(9);
  } else if (c == 27) {
    key = Key::character(chr::kEsc);
  } else if (ctrl && isLetter(c)) {
    key = Key::character(static_cast<uint8_t>(c & 31));
  } else if (ctrl && c < 128 && std::strchr("@[\\]^_", static_cast<int>(c)) && c) {
    if ((c & 31) == 0) return;  // Ctrl-@: nothing the programs take
    key = Key::character(static_cast<uint8_t>(c & 31));
  } else if (alt && isLetter(c)) {
    out.push_back(Key::ext(scan::altLetter(static_cast<char>(c))));
    return;
  } else if (alt && ((c >= '0' && c <= '9') || c == '-' || c == '=')) {
    // Digits 1 to 9 give 120 to 128, so Alt-5 is 120 + 4 = 124.
    uint8_t code = c == '-' ? 130 : c == '=' ? 131 : c == '0' ? 129 : 120 + (c - '1');
    out.push_back(Key::ext(code));
    return;
  } else {
    have = false;
  }
  // Reached only when Alt has no scan code of its own for the key: Alt-Enter sent with a leading
  // Esc becomes Esc, then Enter.
  if (alt && ev.esc_prefix) out.push_back(Key::character(chr::kEsc));
  if (have) {
    out.push_back(key);
    return;
  }
  // Plain text: each character as the PC's byte.
  for (char32_t t : ev.text) {
    // A Key with character 0 would read as an extended key.
    if (t == 0) continue;
    if (t < 32) {
      out.push_back(Key::character(static_cast<uint8_t>(t)));
      continue;
    }
    if (t == 127) {
      out.push_back(Key::character(chr::kBackspace));
      continue;
    }
    int b = unicodeToCp437(t);
    if (b > 0) out.push_back(Key::character(static_cast<uint8_t>(b)));
  }
}

}  // namespace

void pushKeys(std::deque<Key>& out, const KeyEvent& ev) {
  if (ev.drop) return;
  if (ev.ctrl_break) {
    out.push_back(Key::ctrlBreak());
    return;
  }
  if (ev.f == kNoFunc) {
    pushCharKeys(out, ev);
    return;
  }
  const PcCodes& pc = kPc[ev.f];
  if (pc.plain == 0) return;
  uint8_t code = pc.plain;
  // Ctrl outranks Alt, and Alt outranks Shift; a zero entry falls back to the plain code, so
  // Ctrl-Up still gives 72.
  if (ev.mods & kCtrl) {
    if (pc.ctrl) code = pc.ctrl;
  } else if (ev.mods & kAlt) {
    if (pc.alt) {
      code = pc.alt;
    } else if (ev.esc_prefix) {
      out.push_back(Key::character(chr::kEsc));
    }
  } else if (ev.mods & kShift) {
    if (pc.shift) code = pc.shift;
  }
  out.push_back(Key::ext(code));
}

int utf8Length(uint8_t b) {
  if (b < 0x80) return 1;
  // C0 and C1 could only start overlong forms, and bytes above F4 would pass U+10FFFF.
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

Status parseChar(const std::string& buf, size_t at, KeyEvent& ev, size_t& len) {
  uint8_t b = static_cast<uint8_t>(buf[at]);
  int n = utf8Length(b);
  if (n == 0) {  // a stray byte: skipped
    ev.drop = true;
    len = 1;
    return Status::kDone;
  }
  char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (int i = 1; i < n; ++i) {
    // ev and len are still untouched here, so the call can be repeated once more bytes arrive.
    if (at + i >= buf.size()) return Status::kNeedMore;
    uint8_t c = static_cast<uint8_t>(buf[at + i]);
    if ((c & 0xC0) != 0x80) {  // broken sequence: skip its lead byte
      ev.drop = true;
      len = 1;
      return Status::kDone;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  len = n;
  if (cp == 0) {
    // A NUL byte: the break the Linux console sends for Ctrl-Break (read
    // as NUL in raw mode), and what xterm sends for Ctrl-Space.
    ev.ctrl_break = true;
    return Status::kDone;
  }
  ev.base = cp;
  ev.text.assign(1, cp);
  return Status::kDone;
}

void textKeyEvent(int code, int mods, const std::vector<int>& text, int shifted,
                  KeyEvent& ev) {
  ev.mods = mods;
  // The keypad and Pause numbers lie inside the private-use range, so they must be tested before
  // it drops them.
  if (code >= kKittyKeypadFirst &&
      code < kKittyKeypadFirst + static_cast<int>(std::size(kKittyKeypad))) {
    const KeypadKey& k = kKittyKeypad[code - kKittyKeypadFirst];
    if (k.f != kNoFunc) {
      ev.f = k.f;
      return;
    }
    code = static_cast<int>(k.ch);
  } else if (code == kKittyPause && (mods & kCtrl)) {
    ev.ctrl_break = true;
    return;
  } else if (code >= kKittyPrivateFirst && code <= kKittyPrivateLast) {
    ev.drop = true;
    return;
  }
  if (code < 0) {
    ev.drop = true;
    return;
  }
  ev.base = static_cast<char32_t>(code);
  for (int t : text) {
    if (t > 0) ev.text.push_back(static_cast<char32_t>(t));
  }
  if (ev.text.empty()) {
    char32_t c = ev.base;
    // Shift and Caps Lock cancel out: without a shifted character from the terminal, 'a' becomes
    // 'A' only when exactly one is on.
    const bool upper = ((mods & kShift) != 0) != ((mods & kCapsLockBit) != 0);
    if ((mods & kShift) && shifted > 0) {
      c = static_cast<char32_t>(shifted);
    } else if (c >= 'a' && c <= 'z' && upper) {
      c -= 32;
    }
    ev.text.assign(1, c);
  }
}

}  // namespace vx::keyseq
