#include "platform/key_decoder.h"

#include "platform/key_press.h"
#include "platform/key_tables.h"

namespace vx {

using namespace keyseq;

void KeyDecoder::feed(std::string_view bytes) {
  // The rest of an overlong sequence goes as the parser would have dropped
  // it had it come in one read: parameters, then intermediates, up to and
  // with the final byte ("$" ends digits, as rxvt's Shift form); any other
  // byte ends the sequence and is read afresh.
  while (skipping_ && !bytes.empty()) {
    const uint8_t c = static_cast<uint8_t>(bytes[0]);
    if (skip_in_params_ && c >= 0x30 && c <= 0x3F) {
      skip_digits_only_ = skip_digits_only_ && c <= '9';
    } else if (skip_in_params_ && c == '$' && skip_digits_only_) {
      skipping_ = false;
    } else if (c >= 0x20 && c <= 0x2F) {
      skip_in_params_ = false;
    } else if (c >= 0x40 && c <= 0x7E) {
      skipping_ = false;
    } else {
      skipping_ = false;
      break;  // not part of the sequence: kept
    }
    bytes.remove_prefix(1);
  }
  if (skipping_) return;
  buf_.append(bytes);
  while (!buf_.empty() && parseOne() == Parse::kDone) {
  }
}

void KeyDecoder::timeout() {
  skipping_ = false;
  if (pasting_) {
    // The paste's end never came: what arrived of it stands, the rest of
    // the bytes are read as keys again.
    pasting_ = false;
    buf_.clear();
    return;
  }
  if (esc_held_) {
    keys_.push_back(Key::character(chr::kEsc));
    esc_held_ = false;
  }
  while (!buf_.empty()) {
    if (buf_[0] != kEsc) {  // the cut-off start of a character
      buf_.clear();
      break;
    }
    if (buf_.size() == 1) {
      keys_.push_back(Key::character(chr::kEsc));
      buf_.clear();
    } else if (buf_[1] == kEsc) {
      keys_.push_back(Key::character(chr::kEsc));
      buf_.erase(0, 1);
    } else if (buf_.size() == 2 && (buf_[1] == '[' || buf_[1] == 'O')) {
      // "Esc [" or "Esc O" and nothing more: Esc typed before the key.
      KeyEvent ev;
      ev.base = static_cast<uint8_t>(buf_[1]);
      ev.text.assign(1, ev.base);
      ev.mods = kAlt;
      ev.esc_prefix = true;
      pushKeys(keys_, ev);
      buf_.clear();
    } else {
      // A sequence cut short: better lost than misread. An Esc before a
      // character that never completed is still the Esc key.
      if (buf_[1] != '[' && buf_[1] != 'O') keys_.push_back(Key::character(chr::kEsc));
      buf_.clear();
    }
  }
}

std::optional<Key> KeyDecoder::next() {
  if (keys_.empty()) return std::nullopt;
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::clear() {
  esc_held_ = false;
  skipping_ = false;
  keys_.clear();
  buf_.clear();
}

void KeyDecoder::dropTyped() {
  std::deque<Key> kept;
  for (const Key& k : keys_)
    if (k.pasted) kept.push_back(k);
  keys_.swap(kept);
  if (pasting_) return;
  esc_held_ = false;
  skipping_ = false;
  buf_.clear();
}

// Decodes the sequence at the start of buf_ into keys_, or says that it is
// not complete yet.
KeyDecoder::Parse KeyDecoder::parseOne() {
  if (pasting_) return parsePaste();
  if (buf_.size() >= kPasteStart.size() && std::string_view(buf_).substr(0, kPasteStart.size()) == kPasteStart) {
    pasting_ = true;
    paste_after_break_ = false;
    buf_.erase(0, kPasteStart.size());
    return Parse::kDone;
  }
  const std::string& b = buf_;
  KeyEvent ev;
  size_t len = 0;
  size_t start = 0;  // where the sequence proper starts (after an Alt Esc)
  bool lock_report = false, csi_u = false;

  if (b[0] == kEsc) {
    if (b.size() < 2) return Parse::kNeedMore;
    if (b[1] == kEsc) {
      if (b.size() < 3) return Parse::kNeedMore;
      if (b[2] != '[' && b[2] != 'O') {  // Esc, then whatever the next Esc starts
        keys_.push_back(Key::character(chr::kEsc));
        buf_.erase(0, 1);
        return Parse::kDone;
      }
      start = 1;
      ev.esc_prefix = true;
    } else if (b[1] != '[' && b[1] != 'O') {
      start = 1;
      ev.esc_prefix = true;
    }
  }

  const size_t s = start;
  if (b[s] == kEsc && s + 1 < b.size() && b[s + 1] == '[') {
    // CSI: parameters 0x30-0x3F, intermediates 0x20-0x2F, final 0x40-0x7E.
    size_t i = s + 2;
    if (i >= b.size()) return Parse::kNeedMore;
    if (b[i] == '[') {  // Linux console F1-F5
      if (i + 1 >= b.size()) return Parse::kNeedMore;
      ev.f = lookupLetter(kLinuxFKeys, b[i + 1]);
      ev.drop = ev.f == kNoFunc;
      len = i + 2 - s;
    } else {
      size_t p = i;
      while (p < b.size() && b[p] >= 0x30 && b[p] <= 0x3F) ++p;
      const std::string_view params(b.data() + i, p - i);
      const bool digits_only =
          !params.empty() && params.find_first_not_of("0123456789") == std::string_view::npos;
      char fin = 0;
      size_t q = p;
      if (q < b.size() && b[q] == '$' && digits_only) {  // rxvt's Shift form
        fin = '$';
      } else {
        while (q < b.size() && b[q] >= 0x20 && b[q] <= 0x2F) ++q;
        if (q >= b.size()) {
          if (q - s > kLongest) {  // no key is this long: drop it, up to its end
            buf_.clear();
            skipping_ = true;
            skip_in_params_ = p == q;
            skip_digits_only_ = digits_only;
            return Parse::kDone;
          }
          return Parse::kNeedMore;
        }
        if (static_cast<uint8_t>(b[q]) >= 0x40 && static_cast<uint8_t>(b[q]) <= 0x7E) {
          fin = b[q];
        } else {  // not a sequence after all: drop what was read
          buf_.erase(0, q);
          return Parse::kDone;
        }
      }
      // However the reads fell, an overlong sequence is dropped whole.
      if (q - s > kLongest) {
        buf_.erase(0, q + 1);
        return Parse::kDone;
      }
      len = q + 1 - s;
      const bool private_marker = !params.empty() && params[0] >= 0x3C;
      const bool has_intermediate = q > p && fin != '$';
      const Params P = parseParams(params);
      if (private_marker || has_intermediate) {
        ev.drop = true;  // a report from the terminal, not a key
      } else if (fin == 'u') {
        int code = field(P, 0, 0, -1);
        int mods = field(P, 1, 0, 1) - 1;
        int event = field(P, 1, 1, 1);
        std::vector<int> text;
        if (P.size() > 2) text = P[2];
        textKeyEvent(code, mods, text, field(P, 0, 1, -1), ev);
        if (event == 3) ev.drop = true;  // release
        lock_report = csi_u = true;
        ev.mods = mods;
      } else if (fin == '~' && field(P, 0, 0, -1) == 27 && P.size() >= 3) {
        int mods = field(P, 1, 0, 1) - 1;
        textKeyEvent(field(P, 2, 0, -1), mods, {}, -1, ev);
      } else if (fin == '~' || fin == '^' || fin == '$' || fin == '@') {
        ev.f = lookupNumber(field(P, 0, 0, -1));
        int mods = field(P, 1, 0, 1) - 1;
        if (fin == '^') mods |= kCtrl;
        if (fin == '$') mods |= kShift;
        if (fin == '@') mods |= kCtrl | kShift;
        ev.mods = mods;
        ev.drop = ev.f == kNoFunc;
        lock_report = true;
      } else if (fin == 'Z') {
        ev.base = 9;
        ev.mods = kShift;
      } else if (Func f = lookupLetter(kCsiLetters, fin); f != kNoFunc) {
        ev.f = f;
        ev.mods = field(P, 1, 0, 1) - 1;
        lock_report = true;
      } else if (Func g = lookupLetter(kRxvtShiftArrows, fin); g != kNoFunc) {
        ev.f = g;
        ev.mods = kShift;
      } else {
        ev.drop = true;
      }
    }
  } else if (b[s] == kEsc && s + 1 < b.size() && b[s + 1] == 'O') {
    // SS3, with an optional modifier parameter ("ESC O 5 P").
    size_t p = s + 2;
    while (p < b.size() && ((b[p] >= '0' && b[p] <= '9') || b[p] == ';')) ++p;
    if (p >= b.size()) return Parse::kNeedMore;
    const Params P = parseParams(std::string_view(b.data() + s + 2, p - s - 2));
    len = p + 1 - s;
    ev.drop = true;
    for (const auto& k : kSs3Keys) {
      if (k.final != b[p]) continue;
      ev.drop = false;
      ev.f = k.f;
      ev.base = k.ch;
      ev.text.assign(1, k.ch);
      ev.mods = k.mods;
      int m = field(P, P.size() - 1, 0, 0);
      if (m > 1) ev.mods |= m - 1;
    }
  } else if (b[s] == kEsc) {
    // A lone Esc (s == 0 and nothing followed yet).
    return Parse::kNeedMore;
  } else {
    if (parseChar(b, s, ev, len) == Status::kNeedMore) return Parse::kNeedMore;
  }

  if (ev.esc_prefix) ev.mods |= kAlt;
  // kitty reports the lock state with every key it sends as a sequence; once
  // it has, a key report without lock bits means both locks are off.
  const int lock_bits = ev.mods & (kCapsLockBit | kNumLockBit);
  if (csi_u || (lock_report && (locks_known_ || lock_bits))) {
    locks_known_ = true;
    lock_flags_ = ((lock_bits & kNumLockBit) ? 0x20 : 0) | ((lock_bits & kCapsLockBit) ? 0x40 : 0);
  }
  buf_.erase(0, s + len);

  // kitty reports Esc as a sequence of its own; it too waits to see whether
  // a key follows at once, so that Esc before a key is Alt everywhere.
  const bool esc_report = csi_u && !ev.drop && ev.f == kNoFunc && ev.base == 27 &&
                          (ev.mods & (kShift | kAlt | kCtrl)) == 0;
  if (esc_held_ && !ev.drop) {
    esc_held_ = false;
    if (esc_report) {
      keys_.push_back(Key::character(chr::kEsc));
    } else {
      ev.esc_prefix = true;
      ev.mods |= kAlt;
    }
  }
  if (esc_report) {
    esc_held_ = true;
    return Parse::kDone;
  }
  pushKeys(keys_, ev);
  return Parse::kDone;
}

}  // namespace vx
