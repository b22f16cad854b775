#include "platform/machine.h"

namespace vx {

void Machine::markSeen() {
  const int page = screen_.visiblePage();
  size_t i = 0;
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kCols; ++c) seen_[i++] = screen_.cell(page, r, c).ch;
  seen_generation_ = screen_.generation();
}

bool Machine::unseenText() const {
  if (screen_.generation() == seen_generation_) return false;
  const int page = screen_.visiblePage();
  size_t i = 0;
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kCols; ++c)
      if (seen_[i++] != screen_.cell(page, r, c).ch) return true;
  return false;
}

void Machine::pace() {
  if (pacing_) return;
  // Only characters count: colours alone changing is no new text to read.
  if (pace_ms_ > 0 && unseenText()) {
    pacing_ = true;
    holdShown(pace_ms_);
    pacing_ = false;
  }
  markSeen();
}

}  // namespace vx
