// Bracketed paste: the text between the terminal's paste marks becomes the
// PC's characters, typed into the field whole and never taken for keys
// typed ahead.
#include <algorithm>

#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/key_press.h"
#include "platform/key_tables.h"

namespace vx {

using namespace keyseq;

// Pasted text up to the paste's end: UTF-8 turned into the PC's characters,
// one blank for each run of line breaks (CR, LF, CR LF) and for each other
// control code, "?" for a character the PC cannot show.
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
      paste_after_break_ = false;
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
      paste_after_break_ = false;
      keys_.push_back(pastedKey(' '));
      ++i;
      continue;
    }
    i += n;
    // Line breaks in a row are one blank: a terminal sends each LF of the
    // text as CR, so the CR LF of a DOS text comes as CR CR, like an empty
    // line, and a one-line field has no use for either.
    if (cp == '\r' || cp == '\n') {
      if (!paste_after_break_) keys_.push_back(pastedKey(' '));
      paste_after_break_ = true;
      continue;
    }
    paste_after_break_ = false;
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

}  // namespace vx
