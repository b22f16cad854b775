#include "platform/terminal_handover.h"

#include <cstdlib>
#include <string_view>

#include "platform/screen.h"
#include "platform/terminal_session.h"

namespace vx {
namespace {

constexpr const char* kHandOverVariable = "VOLARIX_TERMINAL_HANDED_OVER";

}  // namespace

void restoreHandedOverTerminal() {
  ::unsetenv(kHandOverVariable);
  terminal::giveBack();
}

namespace {

void appendHex(std::string& out, const void* data, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
}

// Hexadecimal text into size bytes; false when it is not that.
bool readHex(std::string_view text, void* data, size_t size) {
  if (text.size() != 2 * size) return false;
  auto nibble = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  auto* bytes = static_cast<unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    const int hi = nibble(text[2 * i]);
    const int lo = nibble(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return true;
}

constexpr size_t kSeenLength = Screen::kRows * Screen::kCols;

}  // namespace

// The hand-over's environment variable: "t" when the terminal's title was
// saved, "k" when the key reporting was pushed, ":" and the terminal
// settings to give back at the end, as hexadecimal bytes; then ":" and the
// characters on view, as hexadecimal bytes too, when they are passed on.
bool passTerminalOn(const HandedOverTerminal& handed) {
  std::string value;
  if (handed.title_saved) value += 't';
  if (handed.keys_pushed) value += 'k';
  value += ':';
  appendHex(value, &handed.termios, sizeof handed.termios);
  if (handed.seen.size() == kSeenLength) {
    value += ':';
    appendHex(value, handed.seen.data(), handed.seen.size());
  }
  return ::setenv(kHandOverVariable, value.c_str(), 1) == 0;
}

bool takeHandedOverTerminal(HandedOverTerminal& out) {
  const char* raw = std::getenv(kHandOverVariable);
  if (!raw) return false;
  const std::string value = raw;
  // Not passed on to what this program starts (a printer command, libdsk's
  // helper): only a hand-over sets it again.
  ::unsetenv(kHandOverVariable);
  const size_t colon = value.find(':');
  if (colon == std::string::npos) return false;
  HandedOverTerminal h;
  for (size_t i = 0; i < colon; ++i) {
    if (value[i] == 't')
      h.title_saved = true;
    else if (value[i] == 'k')
      h.keys_pushed = true;
    else
      return false;
  }
  const std::string_view rest = std::string_view(value).substr(colon + 1);
  const size_t second = rest.find(':');
  if (!readHex(rest.substr(0, second), &h.termios, sizeof h.termios)) return false;
  if (second != std::string_view::npos) {
    h.seen.resize(kSeenLength);
    if (!readHex(rest.substr(second + 1), h.seen.data(), h.seen.size())) h.seen.clear();
  }
  out = h;
  return true;
}

}  // namespace vx
