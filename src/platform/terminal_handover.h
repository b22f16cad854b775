// What one program hands over to the next with the terminal, through the
// environment of the program it starts (execv keeps it): the terminal is
// not switched again, so the screen does not flash, and the program that
// ends the road gives it back as it was before the first began.
#pragma once

#include <termios.h>

#include <string>

namespace vx {

// What a program hands over with the terminal to the program it starts:
// the settings to give back at the end, what was pushed on the terminal's
// own stacks (its title, kitty's key reporting), and the characters left on
// view, which the user has seen (the next program's pace starts from them).
struct HandedOverTerminal {
  struct termios termios {};
  bool title_saved = false;
  bool keys_pushed = false;
  std::string seen;  // 25 rows of 80 characters, or none
};
// Puts it where the started program finds it (its environment); false when
// it could not. The other takes it (and clears it); false when there is
// none, or it is not whole.
bool passTerminalOn(const HandedOverTerminal& handed);
bool takeHandedOverTerminal(HandedOverTerminal& out);
// The program to start could not be started: the terminal handed over to
// it is given back.
void restoreHandedOverTerminal();

}  // namespace vx
