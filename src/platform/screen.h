// The colour adapter's text screen as pure data: four pages of 80x25 cells,
// an active page that is written and a visible page that is shown, the cursor,
// the border and the 40-column mode. Printing follows the rules of the PC's
// BASIC: text goes at the cursor in the current colours and wraps at the right
// edge; a line end at the last line of the scroll window (rows 1-24) scrolls
// it, and row 25 is reached only by placing the cursor there.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

// Told before the visible page is about to be cleared or replaced by another
// page (the machine keeps text on view that the user has not seen yet).
class ScreenWatcher {
 public:
  virtual void beforeReplace() = 0;
  // And once it has been: what it shows now is where the new text begins.
  virtual void afterReplace() = 0;

 protected:
  ~ScreenWatcher() = default;
};

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // low nibble foreground 0-15, high nibble background 0-7
  bool operator==(const Cell&) const = default;
};

inline uint8_t makeAttr(int fg, int bg) {
  return static_cast<uint8_t>(((bg & 7) << 4) | (fg & 15));
}

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  static constexpr int kPages = 4;
  static constexpr int kScrollRows = 24;

  using Page = std::array<std::array<Cell, kCols>, kRows>;

  Screen();

  // The one watcher told before the visible page is cleared or swapped
  // for another. A copy of a Screen has none.
  void setWatcher(ScreenWatcher* watcher) { watcher_.p = watcher; }

  // Pages. Both default to 0. Writing always goes to the active page.
  void setActivePage(int page);
  void setVisiblePage(int page);
  int activePage() const { return active_; }
  int visiblePage() const { return visible_; }

  // Colours used by the next print and by clearing (BASIC's COLOR).
  void setColour(int fg, int bg);
  void setForeground(int fg);
  void setBorder(int colour) { border_ = colour & 15; }
  int foreground() const { return fg_; }
  int background() const { return bg_; }
  int border() const { return border_; }

  // Rows and columns from 1. The cursor is kept per page, as the BIOS does.
  void locate(int row, int col);
  int row() const { return cursor_[active_].row; }
  int col() const { return cursor_[active_].col; }

  // Prints PC character codes at the cursor; no line end.
  void print(std::string_view text);
  // Moves to column 1 of the next line, scrolling rows 1-24 when needed.
  void newLine();
  // Prints text followed by a line end. Text that ends exactly at column 80
  // has already wrapped, so it takes one screen line only.
  void printLine(std::string_view text);
  // Clears the active page in the current colours; cursor to row 1, column 1.
  void clear();

  // Cursor look (visible page's cursor is the one shown).
  void setCursorVisible(bool on) { cursor_visible_ = on; }
  bool cursorVisible() const { return cursor_visible_; }
  void setCursorShape(int start_line, int end_line) {
    cursor_start_ = start_line;
    cursor_end_ = end_line;
  }
  int cursorStart() const { return cursor_start_; }
  int cursorEnd() const { return cursor_end_; }
  int cursorRow(int page) const { return cursor_[page].row; }
  int cursorCol(int page) const { return cursor_[page].col; }

  // 40-column mode (the starter's title). Pages are still 80 wide in memory;
  // only the first 40 columns are shown, each as two terminal columns.
  void setFortyColumns(bool on) { forty_ = on; }
  bool fortyColumns() const { return forty_; }

  const Page& page(int p) const { return pages_[p]; }
  Page& page(int p) { return pages_[p]; }
  const Cell& cell(int page, int row, int col) const {
    return pages_[page][row - 1][col - 1];
  }

  // Text of one row of a page (columns from..to, 1-based, inclusive).
  std::string rowText(int page, int row, int from = 1, int to = kCols) const;

  // Counts every change, so that a writer can tell when to look again.
  uint64_t generation() const { return generation_; }

 private:
  struct Pos {
    int row = 1;
    int col = 1;
  };
  void putChar(uint8_t ch);
  void scroll();

  std::array<Page, kPages> pages_;
  std::array<Pos, kPages> cursor_;
  int active_ = 0;
  int visible_ = 0;
  int fg_ = 7;
  int bg_ = 0;
  int border_ = 0;
  bool cursor_visible_ = false;
  int cursor_start_ = 7;
  int cursor_end_ = 7;
  bool forty_ = false;
  bool pending_wrap_ = false;
  uint64_t generation_ = 0;
  struct WatcherSlot {
    ScreenWatcher* p = nullptr;
    WatcherSlot() = default;
    WatcherSlot(const WatcherSlot&) {}
    WatcherSlot& operator=(const WatcherSlot&) { return *this; }
  };
  WatcherSlot watcher_;
};

}  // namespace vx
