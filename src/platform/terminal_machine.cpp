#include "platform/terminal_machine.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace vx {
namespace {

// State the signal handlers use: fixed buffers, written before any handler
// is installed, so that giving the terminal back is write(2) and tcsetattr(3)
// only.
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

void giveTerminalBack() {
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
  if (g_have_termios) ::tcsetattr(g_in_fd, TCSADRAIN, &g_saved_termios);
}

void onEndingSignal(int sig) {
  const int saved_errno = errno;
  giveTerminalBack();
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
    [[maybe_unused]] ssize_t n = ::write(g_wake[1], &c, 1);
  }
  errno = saved_errno;
}

void atExit() { giveTerminalBack(); }

void writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      if (errno == EAGAIN) {
        struct pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
      }
    } else {
      return;  // the terminal is gone
    }
  }
}

std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool terminalHas16Colours(const std::string& term) {
  if (!envOr("COLORTERM").empty()) return true;
  for (const char* t : {"256color", "direct", "xterm", "kitty", "tmux", "screen", "rxvt",
                        "foot", "alacritty", "wezterm", "ghostty", "konsole", "vte", "st-"})
    if (term.find(t) != std::string::npos) return true;
  return false;
}

// OSC 2: the window title. The text is printable ASCII (DriveTable::title).
std::string titleSequence(const std::string& text) { return "\x1b]2;" + text + "\x07"; }

constexpr const char* kHandOverVariable = "VOLARIX_TERMINAL_HANDED_OVER";

}  // namespace

void restoreHandedOverTerminal() {
  ::unsetenv(kHandOverVariable);
  giveTerminalBack();
}

// The hand-over's environment variable: "t" when the terminal's title was
// saved, "k" when the key reporting was pushed, ":" and the terminal
// settings to give back at the end, as hexadecimal bytes.
bool passTerminalOn(const HandedOverTerminal& handed) {
  static const char kHex[] = "0123456789abcdef";
  std::string value;
  if (handed.title_saved) value += 't';
  if (handed.keys_pushed) value += 'k';
  value += ':';
  const auto* bytes = reinterpret_cast<const unsigned char*>(&handed.termios);
  for (size_t i = 0; i < sizeof handed.termios; ++i) {
    value += kHex[bytes[i] >> 4];
    value += kHex[bytes[i] & 15];
  }
  return ::setenv(kHandOverVariable, value.c_str(), 1) == 0;
}

bool takeHandedOverTerminal(HandedOverTerminal& out) {
  const char* raw = std::getenv(kHandOverVariable);
  if (!raw) return false;
  const std::string value = raw;
  // Not passed on to what this program starts (a printer command, libdsk's
  // helper): only a hand-over sets it again.
  ::unsetenv(kHandOverVariable);
  const size_t colon = value.find(':');
  if (colon == std::string::npos || value.size() - colon - 1 != 2 * sizeof out.termios)
    return false;
  HandedOverTerminal h;
  for (size_t i = 0; i < colon; ++i) {
    if (value[i] == 't')
      h.title_saved = true;
    else if (value[i] == 'k')
      h.keys_pushed = true;
    else
      return false;
  }
  auto* bytes = reinterpret_cast<unsigned char*>(&h.termios);
  auto nibble = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  for (size_t i = 0; i < sizeof h.termios; ++i) {
    const int hi = nibble(value[colon + 1 + 2 * i]);
    const int lo = nibble(value[colon + 2 + 2 * i]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  out = h;
  return true;
}

namespace {

void setNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

TerminalMachine::TerminalMachine(const MachineConfig& config)
    : config_(config),
      drives_(config),
      printer_(config),
      speaker_(!config.sound               ? Speaker::Road::Off
               : config.sound_wav.empty() ? Speaker::Road::Device
                                          : Speaker::Road::Wav,
               "default", config.sound_wav) {
  setPaceMs(config.pace_ms);
  in_fd_ = STDIN_FILENO;
  out_fd_ = STDOUT_FILENO;
  const std::string term = envOr("TERM");
  const bool linux_console = term.rfind("linux", 0) == 0;
  writer_ = AnsiWriter(AnsiWriter::Options{terminalHas16Colours(term), linux_console});

  char leds = 0;
  console_locks_ = ::ioctl(in_fd_, KDGKBLED, &leds) == 0;

  // A program started by a hand-over finds the terminal as the last one
  // left it (alternate screen, raw mode, key reporting on) and takes it
  // over: nothing is switched again, so the screen does not flash; the
  // settings to give back at the end come with the hand-over.
  HandedOverTerminal handed;
  const bool taking_over = takeHandedOverTerminal(handed);

  // What leaving the terminal sends: key reporting back to normal, colours
  // and cursor reset, line wrap on, the normal screen back.
  std::string enter = taking_over ? "" : "\x1b[?1049h";
  enter += "\x1b[?7l";
  std::string leave;
  // With a box of images the title tells which image is in which drive;
  // the terminal's own title is saved first and comes back at the end.
  const std::string title = drives_.title();
  title_saved_ = taking_over ? handed.title_saved : false;
  if (!title.empty()) {
    if (!title_saved_) enter += "\x1b[22;0t";
    title_saved_ = true;
    enter += titleSequence(title);
  }
  if (title_saved_) leave += "\x1b[23;0t";
  keys_pushed_ = taking_over ? handed.keys_pushed : false;
  if (!linux_console) {
    // kitty: disambiguate, all keys, text; modifyOtherKeys 1. kitty keeps
    // a stack of these: pushed once for the whole road of programs.
    if (!keys_pushed_) enter += "\x1b[>25u\x1b[>4;1m";
    keys_pushed_ = true;
  }
  if (keys_pushed_) leave += "\x1b[<u\x1b[>4m";
  enter += "\x1b[?2004h";  // bracketed paste
  leave += "\x1b[?2004l";
  leave += linux_console ? "\x1b[0m\x1b[?0c" : "\x1b[0m\x1b[0 q";
  leave += "\x1b[?25h\x1b[?7h\x1b[?1049l";
  std::memcpy(g_leave, leave.data(), leave.size());
  g_leave_length = leave.size();
  g_in_fd = in_fd_;
  g_out_fd = out_fd_;

  if (taking_over) {
    g_saved_termios = handed.termios;
    g_have_termios = true;
  } else {
    g_have_termios = ::tcgetattr(in_fd_, &g_saved_termios) == 0;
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
  if (!g_atexit_registered) {
    std::atexit(atExit);
    g_atexit_registered = true;
  }

  if (g_have_termios) {
    struct termios raw = g_saved_termios;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(in_fd_, TCSADRAIN, &raw);
  }
  g_active = 1;
  writeAll(out_fd_, enter);
  g_resized = 1;  // take the size at the first present
}

TerminalMachine::~TerminalMachine() {
  restore();
}

void TerminalMachine::handOver() {
  if (g_in_fd < 0 || !g_active) return;
  present();
  HandedOverTerminal handed;
  handed.termios = g_saved_termios;
  handed.title_saved = title_saved_;
  handed.keys_pushed = keys_pushed_;
  if (!g_have_termios || !passTerminalOn(handed)) return;  // given back as usual
  handing_over_ = true;
}

void TerminalMachine::restore() {
  if (g_in_fd < 0) return;
  if (handing_over_) {
    // The terminal stays as it is for the next program. Should that not
    // start, the handlers and the exit routine still give it back.
    printer_.close();
    for (int& fd : g_wake) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
    return;
  }
  giveTerminalBack();
  for (size_t i = 0; i < std::size(kRestoreSignals); ++i)
    ::sigaction(kRestoreSignals[i], &g_previous[i], nullptr);
  ::sigaction(SIGWINCH, &g_previous_winch, nullptr);
  for (int& fd : g_wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  printer_.close();
  g_in_fd = g_out_fd = -1;
}

void TerminalMachine::checkResize() {
  if (!g_resized) return;
  g_resized = 0;
  char drain[64];
  while (g_wake[0] >= 0 && ::read(g_wake[0], drain, sizeof drain) > 0) {
  }
  struct winsize ws{};
  int rows = Screen::kRows, cols = Screen::kCols;
  if (::ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  }
  writer_.setTerminalSize(rows, cols);  // and everything is drawn again
}

void TerminalMachine::present() {
  if (!g_active) return;
  checkResize();
  std::string bytes = writer_.update(screen_);
  if (!bytes.empty()) writeAll(out_fd_, bytes);
}

bool TerminalMachine::readInput(int wait_ms) {
  struct pollfd fds[2] = {{in_fd_, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
  const int n = ::poll(fds, g_wake[0] >= 0 ? 2 : 1, wait_ms);
  if (n <= 0) return false;  // timeout, or a signal (EINTR)
  if (fds[1].revents & POLLIN) present();  // a resize: redraw
  if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return false;
  char buf[4096];
  ssize_t got = ::read(in_fd_, buf, sizeof buf);
  if (got > 0) {
    decoder_.feed(std::string_view(buf, static_cast<size_t>(got)));
    last_input_ = Clock::now();
    return true;
  }
  if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    // The terminal is gone (hang-up or end of input): no key can ever come,
    // so the run ends here with the terminal given back.
    restore();
    std::exit(0);
  }
  return false;
}

void TerminalMachine::resolveLoneEsc() {
  if (!decoder_.waiting()) return;
  auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_input_);
  if (quiet.count() >= KeyDecoder::kEscTimeoutMs) decoder_.timeout();
}

std::optional<Key> TerminalMachine::pollKey() {
  present();
  // The terminal is asked at most once a millisecond: a program that looks
  // for a key between the entries of a long report would otherwise spend
  // more time asking than working, and no typist notices the difference.
  const Clock::time_point now = Clock::now();
  if (now - last_look_ >= std::chrono::milliseconds(1)) {
    last_look_ = now;
    while (readInput(0)) {
    }
  }
  resolveLoneEsc();
  return nextKey();
}

std::optional<Key> TerminalMachine::nextKey() {
  while (auto k = decoder_.next()) {
    // The key that changes diskettes is the machine's, not the program's.
    if (!drives_.takeSwapKey(*k)) return k;
    if (g_active) writeAll(out_fd_, titleSequence(drives_.title()));
  }
  return std::nullopt;
}

std::optional<Key> TerminalMachine::waitKey(int timeout_ms) {
  present();
  markSeen();
  const auto start = Clock::now();
  for (;;) {
    while (readInput(0)) {
    }
    resolveLoneEsc();
    if (auto k = nextKey()) return k;
    int wait = -1;
    if (timeout_ms >= 0) {
      auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      if (spent.count() >= timeout_ms) return std::nullopt;
      wait = timeout_ms - static_cast<int>(spent.count());
    }
    // The program waits for the user: what it printed so far is a job
    // that the printer command can print now.
    printer_.endJob();
    if (decoder_.waiting()) {
      auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_input_);
      int esc_left = KeyDecoder::kEscTimeoutMs - static_cast<int>(quiet.count());
      if (esc_left < 0) esc_left = 0;
      if (wait < 0 || esc_left < wait) wait = esc_left;
    }
    readInput(wait);
  }
}

void TerminalMachine::flushTypeahead() {
  // Everything the terminal has sent is read, so that a paste among it is
  // told from the keys typed ahead, which go.
  while (readInput(0)) {
  }
  decoder_.dropTyped();
}

bool TerminalMachine::pastedKeyWaiting() {
  while (readInput(0)) {
  }
  const Key* k = decoder_.peek();
  return k && k->pasted;
}

int TerminalMachine::lockFlags() {
  if (console_locks_) {
    char flags = 0;
    if (::ioctl(in_fd_, KDGKBLED, &flags) == 0)
      return ((flags & K_NUMLOCK) ? 0x20 : 0) | ((flags & K_CAPSLOCK) ? 0x40 : 0);
  }
  return decoder_.locksKnown() ? decoder_.lockFlags() : 0;
}

void TerminalMachine::tone(double hz, double ticks) {
  // What the program drew before the tone is seen while it sounds.
  present();
  speaker_.tone(hz, ticks * kSecondsPerTick);
}

void TerminalMachine::beep() {
  present();
  // Where no sound device answers, the terminal's bell stands in for the
  // speaker (over ssh it rings on the user's side); the beep still takes
  // its time.
  if (speaker_.road() == Speaker::Road::Device && !speaker_.deviceAnswers() && g_active)
    writeAll(out_fd_, "\a");
  speaker_.tone(kBeepHz, kBeepSeconds);
}

void TerminalMachine::pause(int ms) {
  present();
  if (ms > 0) {
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
  markSeen();
}

void TerminalMachine::holdShown(int ms) {
  if (!g_active) return;
  present();
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // A key already decoded, or bytes the terminal has sent, end the wait.
    // What came is not read here: it stays typed ahead for the program, or
    // for the next one when this wait is a hand-over's.
    if (decoder_.hasKey() || decoder_.waiting()) return;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return;
    struct pollfd fds[2] = {{in_fd_, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    const int n = ::poll(fds, g_wake[0] >= 0 ? 2 : 1, static_cast<int>(left.count()));
    if (n < 0 && errno != EINTR) return;
    if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return;
    if (n > 0 && (fds[1].revents & POLLIN)) present();  // a resize: redraw
  }
}

DateTime TerminalMachine::now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const std::time_t t = ts.tv_sec;
  std::tm tm{};
  localtime_r(&t, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ts.tv_nsec / 10000000)};
}

int TerminalMachine::readSector(int drive, int sector, uint8_t* buffer) {
  return drives_.readSector(drive, config_.dos, sector, buffer);
}

bool TerminalMachine::freeSpace(int drive, FreeSpace& out) {
  return drives_.freeSpace(drive, out);
}

bool TerminalMachine::printerWrite(const std::string& bytes) {
  return printer_.write(bytes);
}

bool TerminalMachine::startProgram(const std::string& dos_path) {
  auto host = drives_.hostPath(dos_path);
  if (!host) return false;
  pending_ = *host;
  return true;
}

}  // namespace vx
