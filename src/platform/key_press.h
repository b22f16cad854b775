// One key press as the decoder reads it from a terminal's sequence, and the
// PC keys it becomes: a character, an extended key with its scan code, the
// Esc that came before an Alt key, or nothing (a release, a report).
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_tables.h"
#include "platform/keys.h"

namespace vx::keyseq {

bool isLetter(char32_t c);

// Parameters of a control sequence: fields split by ';', sub-fields by ':'.
using Params = std::vector<std::vector<int>>;
Params parseParams(std::string_view text);
// Field i, sub-field sub; `missing` when it is not there or empty.
int field(const Params& p, size_t i, size_t sub, int missing);

// One decoded press before it becomes PC keys.
struct KeyEvent {
  Func f = kNoFunc;
  std::u32string text;  // characters, when not a function key
  char32_t base = 0;    // the key's own character (for Ctrl and Alt)
  int mods = 0;
  bool esc_prefix = false;  // Alt came as a leading Esc
  bool drop = false;
  bool ctrl_break = false;  // the PC's Ctrl-Break
};

// The PC keys of a press, appended to out.
void pushKeys(std::deque<Key>& out, const KeyEvent& ev);

// Length of a UTF-8 sequence from its first byte; 0 when it cannot start one.
int utf8Length(uint8_t b);

enum class Status { kDone, kNeedMore };
// A character key from its bytes at `at`; len gets what was used.
Status parseChar(const std::string& buf, size_t at, KeyEvent& ev, size_t& len);

// kitty's "CSI code ; mods ; text u" and xterm's "CSI 27 ; mods ; code ~".
void textKeyEvent(int code, int mods, const std::vector<int>& text, int shifted, KeyEvent& ev);

}  // namespace vx::keyseq
