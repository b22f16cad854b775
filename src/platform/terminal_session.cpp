/*
 * Holds one terminal's state in file-level variables, so that signal handlers and the exit routine
 * can reach it without arguments. take() saves the settings and the leaving bytes, installs the
 * handlers and goes raw; giveBack() undoes the terminal part, and release() the handlers too. A
 * resize sets a flag and puts a byte in a pipe: the caller polls wakeFd(), then asks takeResize().
 */
#include "platform/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace vx::terminal {
namespace {

// State the signal handlers use: fixed buffers, written before any handler
// is installed.
int g_in_fd = -1;
int g_out_fd = -1;
bool g_have_termios = false;
struct termios g_saved_termios;
char g_leave[160];
size_t g_leave_length = 0;
volatile sig_atomic_t g_active = 0;
volatile sig_atomic_t g_resized = 0;
int g_wake[2] = {-1, -1};  // SIGWINCH wakes poll(2) through this pipe

constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT,
                                   SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previous[std::size(kRestoreSignals)];
struct sigaction g_previous_winch;
bool g_atexit_registered = false;

// The signal stays blocked while its handler runs, so the raised one waits for the return. A shell
// then sees the death by signal: SIGTERM is 15, giving status 143.
void onEndingSignal(int sig) {
  const int saved_errno = errno;
  giveBack();
  // The signal's own action (end, core dump) follows once this returns.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  errno = saved_errno;
}

void onResize(int) {
  const int saved_errno = errno;
  g_resized = 1;
  if (g_wake[1] >= 0) {
    char c = 'w';
    // The result can be ignored: if the pipe is full, the bytes already in it wake the poll, and
    // the non-blocking end keeps the handler from hanging.
    [[maybe_unused]] ssize_t n = ::write(g_wake[1], &c, 1);
  }
  errno = saved_errno;
}

void atExit() { giveBack(); }

void setNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void closeWakePipe() {
  for (int& fd : g_wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace

void giveBack() {
  if (!g_active) return;
  g_active = 0;
  size_t done = 0;
  while (done < g_leave_length) {
    ssize_t n = ::write(g_out_fd, g_leave + done, g_leave_length - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  // Reached even when the write failed. TCSADRAIN lets the leaving bytes go out before the
  // settings change.
  if (g_have_termios) ::tcsetattr(g_in_fd, TCSADRAIN, &g_saved_termios);
}

void take(int in_fd, int out_fd, const std::string& enter, const std::string& leave,
          const struct termios* saved) {
  const size_t length = leave.size() < sizeof g_leave ? leave.size() : sizeof g_leave;
  std::memcpy(g_leave, leave.data(), length);
  g_leave_length = length;
  g_in_fd = in_fd;
  g_out_fd = out_fd;

  // After a hand-over the terminal is already raw; reading it here would keep raw mode as the
  // state to come back to.
  if (saved) {
    g_saved_termios = *saved;
    g_have_termios = true;
  } else {
    g_have_termios = ::tcgetattr(in_fd, &g_saved_termios) == 0;
  }
  if (::pipe(g_wake) == 0) {
    setNonBlocking(g_wake[0]);
    setNonBlocking(g_wake[1]);
    ::fcntl(g_wake[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(g_wake[1], F_SETFD, FD_CLOEXEC);
  }

  struct sigaction sa{};
  sa.sa_handler = onEndingSignal;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < std::size(kRestoreSignals); ++i)
    ::sigaction(kRestoreSignals[i], &sa, &g_previous[i]);
  struct sigaction wa{};
  wa.sa_handler = onResize;
  sigemptyset(&wa.sa_mask);
  wa.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &wa, &g_previous_winch);
  // An exit routine cannot be taken off again, so a second take() must not add another.
  if (!g_atexit_registered) {
    std::atexit(atExit);
    g_atexit_registered = true;
  }

  if (g_have_termios) {
    struct termios raw = g_saved_termios;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~OPOST;
    // Without ISIG, Ctrl-C arrives as byte 3 instead of raising SIGINT.
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(in_fd, TCSADRAIN, &raw);
  }
  // Set before `enter` goes out, so that a signal halfway through it still sends the leaving
  // bytes.
  g_active = 1;
  writeAll(out_fd, enter);
  g_resized = 1;  // the size is taken at the first look
}

bool active() { return g_active; }
bool taken() { return g_in_fd >= 0; }

void release() {
  if (g_in_fd < 0) return;
  giveBack();
  for (size_t i = 0; i < std::size(kRestoreSignals); ++i)
    ::sigaction(kRestoreSignals[i], &g_previous[i], nullptr);
  ::sigaction(SIGWINCH, &g_previous_winch, nullptr);
  closeWakePipe();
  g_in_fd = g_out_fd = -1;
}

// g_active stays set, which is what lets a later giveBack() still work.
void keepForNextProgram() { closeWakePipe(); }

const struct termios* savedSettings() { return g_have_termios ? &g_saved_termios : nullptr; }

int wakeFd() { return g_wake[0]; }

bool takeResize() {
  if (!g_resized) return false;
  // Cleared before the drain: a resize arriving meanwhile sets it again for the next call.
  g_resized = 0;
  char drain[64];
  while (g_wake[0] >= 0 && ::read(g_wake[0], drain, sizeof drain) > 0) {
  }
  return true;
}

void writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      // A full non-blocking terminal is waited for up to 100 ms at a time, then tried again.
      if (errno == EAGAIN) {
        struct pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
      }
    } else {
      return;  // the terminal is gone
    }
  }
}

}  // namespace vx::terminal
