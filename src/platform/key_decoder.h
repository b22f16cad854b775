// Turns the bytes a terminal sends for key presses into PC keys. Knows the
// xterm family (CSI and SS3 forms with modifier parameters, modifyOtherKeys),
// rxvt, tmux, the Linux console and kitty's keyboard protocol (CSI u, whose
// lock bits give the Caps/Num Lock state). Esc followed at once by a key is
// that key with Alt; an Esc with nothing after it is the Esc key, which the
// owner reports by calling timeout() when no byte followed in time.
//
// Pure: bytes in, keys out, no clock and no terminal.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keys.h"

namespace vx {

class KeyDecoder {
 public:
  // How long the owner waits after an unfinished sequence before calling
  // timeout(); long enough for Esc typed quickly before a key to count as Alt.
  static constexpr int kEscTimeoutMs = 150;

  void feed(std::string_view bytes);
  // Bytes have stopped coming: an unfinished sequence is resolved (a lone Esc
  // is the Esc key) or dropped.
  void timeout();
  // True when bytes are waiting for the rest of their sequence.
  // Inside a bracketed paste it is true too, until the paste's end comes.
  bool waiting() const { return !buf_.empty() || esc_held_ || pasting_; }

  std::optional<Key> next();
  bool hasKey() const { return !keys_.empty(); }
  // Forgets keys decoded and bytes waiting (the type-ahead emptied).
  void clear();
  // Forgets the keys typed ahead but keeps pasted text, a paste still
  // arriving included.
  void dropTyped();
  // The next key, left where it is.
  const Key* peek() const { return keys_.empty() ? nullptr : &keys_.front(); }

  // Lock state the terminal reported (kitty's lock bits): bit 5 Num Lock,
  // bit 6 Caps Lock, as the BIOS keyboard-flags byte. Known once a key
  // report with lock bits has been seen.
  bool locksKnown() const { return locks_known_; }
  int lockFlags() const { return lock_flags_; }

 private:
  enum class Parse { kDone, kNeedMore };
  Parse parseOne();
  Parse parsePaste();

  std::string buf_;
  std::deque<Key> keys_;
  bool esc_held_ = false;
  static constexpr size_t kLongest = 64;  // no key's sequence is longer
  bool skip_in_params_ = false;   // the overlong sequence was in its parameters
  bool skip_digits_only_ = false; // and they were digits only so far
  bool skipping_ = false;  // inside an overlong sequence: dropped up to its final byte  // kitty's Esc report, waiting like a lone Esc
  bool pasting_ = false;  // between the start and the end of a bracketed paste
  bool paste_after_break_ = false;  // the paste's last character was a line break
  bool locks_known_ = false;
  int lock_flags_ = 0;
};

}  // namespace vx
