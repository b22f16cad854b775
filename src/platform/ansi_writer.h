// Draws the visible page of a Screen on an ANSI terminal. It remembers what
// the terminal shows and sends only the cells that changed: cursor moves,
// colour changes (SGR) and the PC glyphs in UTF-8, then the cursor's place,
// visibility and shape. The 80x25 screen sits in the middle of a larger
// terminal with the border colour around it; a terminal smaller than 80x25
// gets a message asking for a larger one instead of a garbled screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/screen.h"

namespace vx {

class AnsiWriter {
 public:
  struct Options {
    // 16 colours (SGR 90-97 for bright foregrounds); otherwise 8 colours with
    // bright foregrounds drawn bold.
    bool colours16 = true;
    // The Linux console sets the cursor shape with its own sequence.
    bool linux_console = false;
  };

  AnsiWriter() : AnsiWriter(Options{}) {}
  explicit AnsiWriter(Options options);

  // The terminal's size; the next update draws everything again.
  void setTerminalSize(int rows, int cols);
  // Forgets what the terminal shows: the next update draws everything.
  void invalidate();

  // Bytes that bring the terminal to the visible page of the screen; empty
  // when it already shows it.
  std::string update(const Screen& screen);

  // PC colour number (0-15) to the ANSI colour number 0-7 (red and blue are
  // in the other order) and whether it is a bright one.
  static int ansiColour(int pc_colour) {
    return ((pc_colour & 1) << 2) | (pc_colour & 2) | ((pc_colour & 4) >> 2);
  }

 private:
  void fullRedrawStart(const Screen& screen, std::string& out);
  void drawTooSmall(std::string& out);
  void moveTo(int row, int col, std::string& out);  // terminal, from 0
  void setAttr(uint8_t attr, std::string& out);
  void setBackgroundOnly(int pc_colour, std::string& out);
  void forgetTerminalState();

  Options options_;
  int rows_ = 25, cols_ = 80;
  int row0_ = 0, col0_ = 0;  // where row 1, column 1 of the screen is drawn
  bool valid_ = false;       // shown_ tells what the terminal has
  bool too_small_shown_ = false;
  bool shown_forty_ = false;
  int shown_border_ = -1;
  Screen::Page shown_{};

  // What the terminal is set to; -1 unknown.
  int term_row_ = -1, term_col_ = -1;
  int sgr_fg_ = -1, sgr_bg_ = -1, sgr_bold_ = -1;
  int cursor_visible_ = -1, cursor_shape_ = -1;
};

}  // namespace vx
