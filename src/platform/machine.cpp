#include "platform/machine.h"

#include <cstring>

namespace vx {

static_assert(sizeof(Cell) == 2, "a page is compared as its bytes");

void Machine::markSeen() {
  seen_ = screen_.page(screen_.visiblePage());
  seen_generation_ = screen_.generation();
}

bool Machine::unseenText() const {
  if (screen_.generation() == seen_generation_) return false;
  const Screen::Page& now = screen_.page(screen_.visiblePage());
  // The same cells: nothing new (most looks); else the characters decide.
  if (std::memcmp(now.data(), seen_.data(), sizeof now) == 0) return false;
  for (int r = 0; r < Screen::kRows; ++r)
    for (int c = 0; c < Screen::kCols; ++c)
      if (seen_[r][c].ch != now[r][c].ch) return true;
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
