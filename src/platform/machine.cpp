#include "platform/machine.h"

#include <cstring>

namespace vx {

static_assert(sizeof(Cell) == 2, "a page is compared as its bytes");

namespace {

// Characters that show nothing: no text to read.
bool blank(uint8_t ch) { return ch == 0 || ch == ' ' || ch == 255; }

}  // namespace

void Machine::markSeen() {
  seen_ = screen_.page(screen_.visiblePage());
  seen_generation_ = screen_.generation();
}

void Machine::startSeenAs(const std::string& characters) {
  if (characters.size() != static_cast<size_t>(Screen::kRows * Screen::kCols)) return;
  for (int r = 0; r < Screen::kRows; ++r)
    for (int c = 0; c < Screen::kCols; ++c)
      seen_[r][c].ch = static_cast<uint8_t>(characters[r * Screen::kCols + c]);
}

std::string Machine::seenCharacters() const {
  std::string out;
  out.reserve(Screen::kRows * Screen::kCols);
  for (const auto& row : seen_)
    for (const Cell& cell : row) out.push_back(static_cast<char>(cell.ch));
  return out;
}

// Text is unseen where a character that shows something stands on the
// visible page and another stood there when it was last seen. Colours alone
// changing, text wiped out, and the same words drawn again in their places
// are nothing new to read.
bool Machine::unseenText() const {
  if (screen_.generation() == seen_generation_) return false;
  const Screen::Page& now = screen_.page(screen_.visiblePage());
  // The same cells: nothing new (most looks); else the characters decide.
  if (std::memcmp(now.data(), seen_.data(), sizeof now) == 0) return false;
  for (int r = 0; r < Screen::kRows; ++r)
    for (int c = 0; c < Screen::kCols; ++c)
      if (now[r][c].ch != seen_[r][c].ch && !blank(now[r][c].ch)) return true;
  return false;
}

void Machine::pace() {
  if (pacing_) return;
  // Nothing new: the page seen stays the mark, so that what follows is
  // measured against the words that were really read.
  if (!unseenText()) return;
  if (pace_ms_ > 0) {
    pacing_ = true;
    holdShown(pace_ms_);
    pacing_ = false;
  }
  markSeen();
}

}  // namespace vx
