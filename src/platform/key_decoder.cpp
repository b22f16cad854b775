#include "platform/key_decoder.h"

#include <cstring>
#include <vector>

#include "platform/cp437.h"

namespace vx {
namespace {

constexpr char kEsc = 0x1B;

// Modifier bits as terminals report them (the parameter minus 1).
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;
constexpr int kCapsLockBit = 64, kNumLockBit = 128;

// The keys terminals send sequences for, before modifiers.
enum Func : uint8_t {
  kNoFunc, kUp, kDown, kRight, kLeft, kHome, kEnd, kIns, kDel, kPgUp, kPgDn,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12, kBegin,
  kFuncCount
};

// The PC's scan code for each key plain, with Shift, with Ctrl and with Alt;
// 0 where the PC has no separate code (the plain key is given, or nothing
// when the plain key is 0 too).
struct PcCodes {
  uint8_t plain, shift, ctrl, alt;
};
constexpr PcCodes kPc[kFuncCount] = {
    {0, 0, 0, 0},          // none
    {scan::kUp, 0, 0, 0},  {scan::kDown, 0, 0, 0},
    {scan::kRight, 0, scan::kCtrlRight, 0},
    {scan::kLeft, 0, scan::kCtrlLeft, 0},
    {scan::kHome, 0, scan::kCtrlHome, 0},
    {scan::kEnd, 0, scan::kCtrlEnd, 0},
    {scan::kIns, 0, 0, 0}, {scan::kDel, 0, 0, 0},
    {scan::kPgUp, 0, scan::kCtrlPgUp, 0},
    {scan::kPgDn, 0, scan::kCtrlPgDn, 0},
    {59, 84, 94, 104}, {60, 85, 95, 105}, {61, 86, 96, 106}, {62, 87, 97, 107},
    {63, 88, 98, 108}, {64, 89, 99, 109}, {65, 90, 100, 110}, {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113},
    {133, 135, 137, 139}, {134, 136, 138, 140},  // F11, F12 of the enhanced keyboard
    {0, 0, 0, 0},                // keypad 5 without Num Lock
};

// "CSI n ~" (and rxvt's "CSI n ^ / $ / @") by n.
struct NumberKey {
  int n;
  Func f;
};
constexpr NumberKey kTildeKeys[] = {
    {1, kHome}, {2, kIns},  {3, kDel},  {4, kEnd},  {5, kPgUp}, {6, kPgDn},
    {7, kHome}, {8, kEnd},  {11, kF1},  {12, kF2},  {13, kF3},  {14, kF4},
    {15, kF5},  {17, kF6},  {18, kF7},  {19, kF8},  {20, kF9},  {21, kF10},
    {23, kF11}, {24, kF12},
};

// "CSI <letter>" with optional "1;mods" parameters (xterm, tmux, kitty).
struct LetterKey {
  char final;
  Func f;
};
constexpr LetterKey kCsiLetters[] = {
    {'A', kUp}, {'B', kDown}, {'C', kRight}, {'D', kLeft}, {'H', kHome},
    {'F', kEnd}, {'E', kBegin}, {'P', kF1}, {'Q', kF2}, {'R', kF3}, {'S', kF4},
};

// rxvt's shifted arrows "CSI a..d".
constexpr LetterKey kRxvtShiftArrows[] = {
    {'a', kUp}, {'b', kDown}, {'c', kRight}, {'d', kLeft}};

// The Linux console's "ESC [ [ A" .. "ESC [ [ E".
constexpr LetterKey kLinuxFKeys[] = {
    {'A', kF1}, {'B', kF2}, {'C', kF3}, {'D', kF4}, {'E', kF5}};

// "ESC O <final>": application cursor keys, F1-F4, the keypad in
// application mode; rxvt's Ctrl-arrows are the lower-case letters a..d.
struct Ss3Key {
  char final;
  Func f;
  char32_t ch;  // when the key is a character
  int mods;
};
constexpr Ss3Key kSs3Keys[] = {
    {'A', kUp, 0, 0},    {'B', kDown, 0, 0},  {'C', kRight, 0, 0},
    {'D', kLeft, 0, 0},  {'H', kHome, 0, 0},  {'F', kEnd, 0, 0},
    {'E', kBegin, 0, 0}, {'P', kF1, 0, 0},    {'Q', kF2, 0, 0},
    {'R', kF3, 0, 0},    {'S', kF4, 0, 0},    {'a', kUp, 0, kCtrl},
    {'b', kDown, 0, kCtrl}, {'c', kRight, 0, kCtrl}, {'d', kLeft, 0, kCtrl},
    {'M', kNoFunc, 13, 0}, {'X', kNoFunc, '=', 0}, {'j', kNoFunc, '*', 0},
    {'k', kNoFunc, '+', 0}, {'l', kNoFunc, ',', 0}, {'m', kNoFunc, '-', 0},
    {'n', kNoFunc, '.', 0}, {'o', kNoFunc, '/', 0}, {'p', kNoFunc, '0', 0},
    {'q', kNoFunc, '1', 0}, {'r', kNoFunc, '2', 0}, {'s', kNoFunc, '3', 0},
    {'t', kNoFunc, '4', 0}, {'u', kNoFunc, '5', 0}, {'v', kNoFunc, '6', 0},
    {'w', kNoFunc, '7', 0}, {'x', kNoFunc, '8', 0}, {'y', kNoFunc, '9', 0},
};

// kitty's key numbers for the keypad (57399 KP_0 .. 57427 KP_BEGIN).
constexpr int kKittyKeypadFirst = 57399;
struct KeypadKey {
  char32_t ch;
  Func f;
};
constexpr KeypadKey kKittyKeypad[] = {
    {'0', kNoFunc}, {'1', kNoFunc}, {'2', kNoFunc}, {'3', kNoFunc},
    {'4', kNoFunc}, {'5', kNoFunc}, {'6', kNoFunc}, {'7', kNoFunc},
    {'8', kNoFunc}, {'9', kNoFunc}, {'.', kNoFunc}, {'/', kNoFunc},
    {'*', kNoFunc}, {'-', kNoFunc}, {'+', kNoFunc}, {13, kNoFunc},
    {'=', kNoFunc}, {',', kNoFunc}, {0, kLeft},     {0, kRight},
    {0, kUp},       {0, kDown},     {0, kPgUp},     {0, kPgDn},
    {0, kHome},     {0, kEnd},      {0, kIns},      {0, kDel},
    {0, kBegin},
};
// kitty's private-use key numbers: modifiers, locks, media keys and the like.
constexpr int kKittyPrivateFirst = 57344, kKittyPrivateLast = 63743;
constexpr int kKittyPause = 57362;

bool isLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Parameters of a control sequence: fields split by ';', sub-fields by ':'.
using Params = std::vector<std::vector<int>>;

Params parseParams(std::string_view text) {
  Params out(1, std::vector<int>(1, -1));
  for (char c : text) {
    if (c == ';') {
      out.emplace_back(1, -1);
    } else if (c == ':') {
      out.back().push_back(-1);
    } else if (c >= '0' && c <= '9') {
      int& v = out.back().back();
      if (v < 0) v = 0;
      if (v < 10000000) v = v * 10 + (c - '0');
    }
  }
  return out;
}

int field(const Params& p, size_t i, size_t sub, int missing) {
  if (i >= p.size() || sub >= p[i].size() || p[i][sub] < 0) return missing;
  return p[i][sub];
}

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
    uint8_t code = c == '-' ? 130 : c == '=' ? 131 : c == '0' ? 129 : 120 + (c - '1');
    out.push_back(Key::ext(code));
    return;
  } else {
    have = false;
  }
  if (alt && ev.esc_prefix) out.push_back(Key::character(chr::kEsc));
  if (have) {
    out.push_back(key);
    return;
  }
  // Plain text: each character as the PC's byte.
  for (char32_t t : ev.text) {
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

// Length of a UTF-8 sequence from its first byte; 0 when it cannot start one.
int utf8Length(uint8_t b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

enum class Status { kDone, kNeedMore };

// A character key from its bytes at `at`; len gets what was used.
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

// kitty's "CSI code ; mods ; text u" and xterm's "CSI 27 ; mods ; code ~".
void textKeyEvent(int code, int mods, const std::vector<int>& text, int shifted,
                  KeyEvent& ev) {
  ev.mods = mods;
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
    const bool upper = ((mods & kShift) != 0) != ((mods & kCapsLockBit) != 0);
    if ((mods & kShift) && shifted > 0) {
      c = static_cast<char32_t>(shifted);
    } else if (c >= 'a' && c <= 'z' && upper) {
      c -= 32;
    }
    ev.text.assign(1, c);
  }
}

Func lookupNumber(int n) {
  for (const auto& k : kTildeKeys)
    if (k.n == n) return k.f;
  return kNoFunc;
}

template <size_t N>
Func lookupLetter(const LetterKey (&table)[N], char c) {
  for (const auto& k : table)
    if (k.final == c) return k.f;
  return kNoFunc;
}

}  // namespace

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

namespace {
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";
}  // namespace

// Pasted text up to the paste's end: UTF-8 turned into the PC's characters,
// one blank for each line break (CR LF counting as one) or control code, "?"
// for a character the PC cannot show.
KeyDecoder::Parse KeyDecoder::parsePaste() {
  const std::string_view b = buf_;
  const size_t end = b.find(kPasteEnd);
  size_t upto = end == std::string_view::npos ? b.size() : end;
  if (end == std::string_view::npos) {
    // A tail that may be the start of the end sequence waits for the rest.
    for (size_t k = std::min(b.size(), kPasteEnd.size() - 1); k > 0; --k)
      if (kPasteEnd.substr(0, k) == b.substr(b.size() - k)) {
        upto = b.size() - k;
        break;
      }
  }
  size_t i = 0;
  while (i < upto) {
    const uint8_t lead = static_cast<uint8_t>(b[i]);
    const int n = utf8Length(lead);
    if (n == 0) {
      keys_.push_back(pastedKey(' '));
      ++i;
      continue;
    }
    if (i + n > upto) {
      if (end == std::string_view::npos) break;  // the rest is still coming
      keys_.push_back(pastedKey(' '));
      i = upto;
      break;
    }
    char32_t cp = n == 1 ? lead : n == 2 ? (lead & 0x1F) : n == 3 ? (lead & 0x0F) : (lead & 0x07);
    bool broken = false;
    for (int j = 1; j < n; ++j) {
      const uint8_t c = static_cast<uint8_t>(b[i + j]);
      if ((c & 0xC0) != 0x80) broken = true;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (broken) {
      keys_.push_back(pastedKey(' '));
      ++i;
      continue;
    }
    // CR LF is one line break: a CR last in what came waits for the rest.
    if (cp == '\r' && i + 1 == upto && end == std::string_view::npos) break;
    i += n;
    if (cp == '\r' && i < upto && b[i] == '\n') ++i;
    if (cp < 32 || cp == 127) {
      keys_.push_back(pastedKey(' '));
    } else {
      const int pc = cp < 127 ? static_cast<int>(cp) : unicodeToCp437(cp);
      keys_.push_back(pastedKey(pc > 0 ? static_cast<uint8_t>(pc) : '?'));
    }
  }
  const bool finished = end != std::string_view::npos && i >= upto;
  buf_.erase(0, finished ? end + kPasteEnd.size() : i);
  if (finished) pasting_ = false;
  return finished || i > 0 ? Parse::kDone : Parse::kNeedMore;
}

// Decodes the sequence at the start of buf_ into keys_, or says that it is
// not complete yet.
KeyDecoder::Parse KeyDecoder::parseOne() {
  if (pasting_) return parsePaste();
  if (buf_.size() >= kPasteStart.size() && std::string_view(buf_).substr(0, kPasteStart.size()) == kPasteStart) {
    pasting_ = true;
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
