// The terminal as this run holds it: raw mode and what was switched on,
// and the way to give it back as it was on every way out (exit(), the
// ending signals and the crash signals: restored, then the signal goes on
// to do what it would have done). Giving it back is write(2) and
// tcsetattr(3) only, from fixed buffers, so that a signal handler can do it.
// One terminal at a time.
#pragma once

#include <termios.h>

#include <string>

namespace vx::terminal {

// Takes the terminal: `leave` is what giving it back sends, `saved` the
// settings it comes back to (nullptr: its own, read now; none when it has
// none). The handlers and the exit routine are installed, the terminal is
// put in raw mode, and `enter` is sent.
void take(int in_fd, int out_fd, const std::string& enter, const std::string& leave,
          const struct termios* saved);
// Taken and not given back yet.
bool active();
// True between take() and release().
bool taken();
// Gives the terminal back; idempotent and safe in a signal handler.
void giveBack();
// Gives it back, puts the signal handlers back as they were and forgets it.
void release();
// A hand-over: the terminal stays as it is for the next program; only the
// wake-up pipe goes. Should that program not start, the handlers and the
// exit routine still give the terminal back.
void keepForNextProgram();
// The settings the terminal comes back to; nullptr when there are none.
const struct termios* savedSettings();

// SIGWINCH wakes a poll(2) through this pipe (-1 when there is none).
int wakeFd();
// True once after each resize (and once at the start), the pipe drained.
bool takeResize();

// Writes all of bytes, waiting where the terminal is slow; gives up when it
// is gone.
void writeAll(int fd, const std::string& bytes);

}  // namespace vx::terminal
