#include "platform/screen.h"

#include <algorithm>

namespace vx {

namespace {

// Every cell of a page set to one: a row filled, then copied down.
void fillPage(Screen::Page& page, Cell cell) {
  page[0].fill(cell);
  for (size_t r = 1; r < page.size(); ++r) page[r] = page[0];
}

}  // namespace

// Every cell of every page starts as a blank in light grey on black (the
// cell's own default).
Screen::Screen() = default;

void Screen::setActivePage(int page) {
  active_ = std::clamp(page, 0, kPages - 1);
  pending_wrap_ = false;
  ++generation_;
}

void Screen::setVisiblePage(int page) {
  page = std::clamp(page, 0, kPages - 1);
  const bool replaced = page != visible_ && watcher_.p;
  if (replaced) watcher_.p->beforeReplace();
  visible_ = page;
  ++generation_;
  if (replaced) watcher_.p->afterReplace();
}

void Screen::setColour(int fg, int bg) {
  fg_ = fg & 15;
  bg_ = bg & 7;
}

void Screen::setForeground(int fg) { fg_ = fg & 15; }

void Screen::locate(int row, int col) {
  cursor_[active_].row = std::clamp(row, 1, kRows);
  cursor_[active_].col = std::clamp(col, 1, kCols);
  pending_wrap_ = false;
  ++generation_;
}

void Screen::scroll() {
  Page& p = pages_[active_];
  for (int r = 0; r + 1 < kScrollRows; ++r) p[r] = p[r + 1];
  p[kScrollRows - 1].fill(Cell{' ', makeAttr(fg_, bg_)});
}

void Screen::newLine() {
  if (pending_wrap_) {  // the text already wrapped at column 80
    pending_wrap_ = false;
    return;
  }
  Pos& c = cursor_[active_];
  c.col = 1;
  if (c.row == kRows) {
    // Row 25 lies outside the scroll window: the cursor stays on it.
  } else if (c.row >= kScrollRows) {
    scroll();
    c.row = kScrollRows;
  } else {
    ++c.row;
  }
  ++generation_;
}

void Screen::putChar(uint8_t ch) {
  pending_wrap_ = false;
  Pos& c = cursor_[active_];
  pages_[active_][c.row - 1][c.col - 1] = Cell{ch, makeAttr(fg_, bg_)};
  if (c.col < kCols) {
    ++c.col;
  } else {
    newLine();
    pending_wrap_ = true;
  }
}

void Screen::print(std::string_view text) {
  const uint8_t attr = makeAttr(fg_, bg_);
  size_t i = 0;
  while (i < text.size()) {
    Pos& c = cursor_[active_];
    // What fits on the row before its last column goes straight in; the
    // character at column 80 takes putChar's way (it wraps).
    const size_t room = static_cast<size_t>(kCols - c.col);
    if (room == 0) {
      putChar(static_cast<uint8_t>(text[i++]));
      continue;
    }
    const size_t n = std::min(room, text.size() - i);
    Cell* cell = &pages_[active_][c.row - 1][c.col - 1];
    for (size_t k = 0; k < n; ++k) cell[k] = Cell{static_cast<uint8_t>(text[i + k]), attr};
    c.col += static_cast<int>(n);
    pending_wrap_ = false;
    i += n;
  }
  ++generation_;
}

void Screen::printLine(std::string_view text) {
  print(text);
  newLine();
}

void Screen::clear() {
  const bool replaced = active_ == visible_ && watcher_.p;
  if (replaced) watcher_.p->beforeReplace();
  fillPage(pages_[active_], Cell{' ', makeAttr(fg_, bg_)});
  cursor_[active_] = Pos{};
  pending_wrap_ = false;
  ++generation_;
  if (replaced) watcher_.p->afterReplace();
}

std::string Screen::rowText(int page, int row, int from, int to) const {
  std::string s;
  for (int c = from; c <= to && c <= kCols; ++c)
    s.push_back(static_cast<char>(pages_[page][row - 1][c - 1].ch));
  return s;
}

}  // namespace vx
