/*
 * Turns the visible page into terminal bytes by comparing it with a remembered copy of the cells
 * last drawn. update() takes one of three paths: a message when the terminal is too small, a clear
 * and full redraw, or just the cells that differ. Its helpers append to one string and consult a
 * cache of the terminal's position, colours and cursor state, leaving out sequences that would
 * change nothing. The cache holds only while each returned string reaches the terminal in order
 * and nothing else writes there; otherwise invalidate() is needed.
 */
#include "platform/ansi_writer.h"

#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/cp437.h"

namespace vx {
namespace {

constexpr int kBlock = 1, kUnderline = 2;  // cursor shapes

// The two terminal cells of one character in the 40-column mode. Blocks and
// shades fill both; a line that leaves the character to the right is carried
// on into the second cell so that boxes and rules stay closed.
std::pair<uint8_t, uint8_t> wideHalves(uint8_t ch) {
  // Codes are CP437 bytes. For example 201, a corner with a double line to the right, gives 201
  // and 205, while a letter gives itself and a blank.
  switch (ch) {
    case 176: case 177: case 178: case 219: case 220: case 223:
    case 196: case 205:
      return {ch, ch};
    case 221: return {219, ' '};  // left half block
    case 222: return {' ', 219};  // right half block
    // Single line to the right.
    case 192: case 193: case 194: case 195: case 197: case 199: case 208:
    case 210: case 211: case 214: case 215: case 218:
      return {ch, 196};
    // Double line to the right.
    case 198: case 200: case 201: case 202: case 203: case 204: case 206:
    case 207: case 209: case 212: case 213: case 216:
      return {ch, 205};
    default:
      return {ch, ' '};
  }
}

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

// Fills lines greedily and drops empty words, so runs of spaces count as one. At width 10, "at
// least 80" breaks before "80", since 8 + 1 + 2 is 11. A single word wider than the line is cut at
// the end. Lengths are in bytes, which equal columns only for ASCII text.
std::vector<std::string> wrapWords(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line, word;
  auto flushWord = [&] {
    if (word.empty()) return;
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    word.clear();
  };
  for (char c : text) {
    if (c == ' ') {
      flushWord();
    } else {
      word += c;
    }
  }
  flushWord();
  if (!line.empty()) lines.push_back(line);
  for (auto& l : lines)
    if (static_cast<int>(l.size()) > width) l.resize(width > 0 ? width : 0);
  return lines;
}

}  // namespace

AnsiWriter::AnsiWriter(Options options) : options_(options) {}

void AnsiWriter::setTerminalSize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  invalidate();
}

void AnsiWriter::invalidate() {
  valid_ = false;
  forgetTerminalState();
}

void AnsiWriter::forgetTerminalState() {
  // No real position, colour or state equals -1, so the next comparison fails and the sequence is
  // sent.
  term_row_ = term_col_ = -1;
  sgr_fg_ = sgr_bg_ = sgr_bold_ = -1;
  cursor_visible_ = cursor_shape_ = -1;
}

void AnsiWriter::moveTo(int row, int col, std::string& out) {
  if (row == term_row_ && col == term_col_) return;
  // The relative form needs a known position in the same row: column 10 to 14 is ESC[4C, and a
  // step of one drops the number. Other moves are absolute, which terminals count from 1.
  if (row == term_row_ && term_col_ >= 0 && col > term_col_) {
    out += "\x1b[";
    if (col - term_col_ > 1) appendNumber(out, col - term_col_);
    out += 'C';
  } else {
    out += "\x1b[";
    appendNumber(out, row + 1);
    out += ';';
    appendNumber(out, col + 1);
    out += 'H';
  }
  term_row_ = row;
  term_col_ = col;
}

void AnsiWriter::setAttr(uint8_t attr, std::string& out) {
  // Bit 7 of the attribute is ignored. Attribute 0x1E is colour 14 on 1: with 16 colours it
  // becomes 93;44, with 8 colours 1;33;44.
  const int fg = attr & 15, bg = (attr >> 4) & 7;
  int fg_code, bold = 0;
  if (options_.colours16) {
    fg_code = (fg >= 8 ? 90 : 30) + ansiColour(fg);
  } else {
    fg_code = 30 + ansiColour(fg);
    bold = fg >= 8;
  }
  const int bg_code = 40 + ansiColour(bg);
  std::string sgr;
  auto add = [&sgr](int n) {
    if (!sgr.empty()) sgr += ';';
    sgr += std::to_string(n);
  };
  if (!options_.colours16 && bold != sgr_bold_) add(bold ? 1 : 22);
  if (fg_code != sgr_fg_) add(fg_code);
  if (bg_code != sgr_bg_) add(bg_code);
  if (!sgr.empty()) out += "\x1b[" + sgr + "m";
  sgr_fg_ = fg_code;
  sgr_bg_ = bg_code;
  sgr_bold_ = options_.colours16 ? 0 : bold;
}

void AnsiWriter::setBackgroundOnly(int pc_colour, std::string& out) {
  // Border 12 gives code 101 with 16 colours and 41 with 8. The leading 0 in the sequence resets
  // bold and the foreground, so the cached values below must follow it.
  int code = 40 + ansiColour(pc_colour & 7);
  if (options_.colours16 && pc_colour >= 8) code = 100 + ansiColour(pc_colour & 7);
  out += "\x1b[0;";
  appendNumber(out, code);
  out += 'm';
  sgr_fg_ = -1;  // the default colour, which no cell uses
  sgr_bg_ = code;
  sgr_bold_ = 0;
}

void AnsiWriter::fullRedrawStart(const Screen& screen, std::string& out) {
  forgetTerminalState();
  row0_ = (rows_ - Screen::kRows) / 2;
  col0_ = (cols_ - Screen::kCols) / 2;
  // The clear paints the whole terminal in the border colour; the cells are
  // drawn over it.
  setBackgroundOnly(screen.border(), out);
  out += "\x1b[2J";
  shown_forty_ = screen.fortyColumns();
  shown_border_ = screen.border();
}

void AnsiWriter::drawTooSmall(std::string& out) {
  forgetTerminalState();
  out += "\x1b[0m\x1b[2J\x1b[?25l";
  cursor_visible_ = 0;
  const int width = cols_ - 2 > 10 ? cols_ - 2 : cols_;
  auto lines = wrapWords("VOLARIX needs a terminal of at least 80 x 25 characters.", width);
  for (auto& l : wrapWords("This one is " + std::to_string(cols_) + " x " + std::to_string(rows_) +
                               ". Please make it larger.",
                           width))
    lines.push_back(l);
  int top = (rows_ - static_cast<int>(lines.size())) / 2;
  if (top < 0) top = 0;
  for (size_t i = 0; i < lines.size() && top + static_cast<int>(i) < rows_; ++i) {
    int col = (cols_ - static_cast<int>(lines[i].size())) / 2;
    moveTo(top + static_cast<int>(i), col < 0 ? 0 : col, out);
    out += lines[i];
    // The text moved the cursor without being counted, so the next line needs an absolute move.
    term_row_ = term_col_ = -1;
  }
}

std::string AnsiWriter::update(const Screen& screen) {
  std::string out;
  if (rows_ < Screen::kRows || cols_ < Screen::kCols) {
    if (!too_small_shown_) drawTooSmall(out);
    too_small_shown_ = true;
    valid_ = false;
    return out;
  }
  too_small_shown_ = false;

  const bool forty = screen.fortyColumns();
  // A new width changes where cells sit and a new border needs the clear, so neither can be done
  // by cell differences.
  const bool all = !valid_ || forty != shown_forty_ || screen.border() != shown_border_;
  if (all) fullRedrawStart(screen, out);
  valid_ = true;

  const int width = forty ? 2 : 1;
  const int cols = forty ? Screen::kCols / 2 : Screen::kCols;
  const Screen::Page& page = screen.page(screen.visiblePage());
  for (int r = 0; r < Screen::kRows; ++r) {
    // Most rows are as shown: they are passed over whole (a cell is its two
    // bytes, so equal rows are equal bytes).
    static_assert(sizeof(Cell) == 2 && std::is_trivially_copyable_v<Cell>);
    // In 40-column mode the unused right half may go on differing; that costs only the scan below,
    // which stops at cols.
    if (!all && std::memcmp(page[r].data(), shown_[r].data(), sizeof page[r]) == 0) continue;
    for (int c = 0; c < cols; ++c) {
      const Cell& cell = page[r][c];
      if (!all && cell == shown_[r][c]) continue;
      moveTo(row0_ + r, col0_ + c * width, out);
      setAttr(cell.attr, out);
      if (forty) {
        auto [left, right] = wideHalves(cell.ch);
        appendUtf8(out, cp437ToUnicode(left));
        appendUtf8(out, cp437ToUnicode(right));
      } else {
        appendUtf8(out, cp437ToUnicode(cell.ch));
      }
      shown_[r][c] = cell;
      term_col_ += width;
      // After the last column a terminal may hold the cursor there until the next character, so
      // its place is treated as unknown.
      if (term_col_ >= cols_) term_row_ = term_col_ = -1;  // wrap pending
    }
  }

  // The cursor of the visible page.
  const int p = screen.visiblePage();
  const int crow = screen.cursorRow(p), ccol = screen.cursorCol(p);
  // Screen cursor positions count from 1. One outside the page, or past column 40 in the wide
  // mode, is hidden, and a hidden cursor is not moved.
  const bool visible = screen.cursorVisible() && crow >= 1 && crow <= Screen::kRows &&
                       ccol >= 1 && ccol <= cols;
  if (visible) moveTo(row0_ + crow - 1, col0_ + (ccol - 1) * width, out);
  const int shape = screen.cursorStart() >= 6 ? kUnderline : kBlock;
  if (shape != cursor_shape_) {
    if (options_.linux_console) {
      out += shape == kUnderline ? "\x1b[?2c" : "\x1b[?4c";
    } else {
      out += shape == kUnderline ? "\x1b[3 q" : "\x1b[1 q";
    }
    cursor_shape_ = shape;
  }
  if ((visible ? 1 : 0) != cursor_visible_) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursor_visible_ = visible;
  }
  return out;
}

}  // namespace vx
