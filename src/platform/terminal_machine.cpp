#include "platform/terminal_machine.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/terminal_session.h"

namespace vx {

using terminal::writeAll;

namespace {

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
  // What the program before left on view has been seen.
  if (taking_over) startSeenAs(handed.seen);
  terminal::take(in_fd_, out_fd_, enter, leave, taking_over ? &handed.termios : nullptr);
}

TerminalMachine::~TerminalMachine() {
  restore();
}

void TerminalMachine::handOver() {
  if (!terminal::taken() || !terminal::active()) return;
  present();
  const struct termios* saved = terminal::savedSettings();
  if (!saved) return;  // given back as usual
  HandedOverTerminal handed;
  handed.termios = *saved;
  handed.title_saved = title_saved_;
  handed.keys_pushed = keys_pushed_;
  handed.seen = seenCharacters();
  if (!passTerminalOn(handed)) return;  // given back as usual
  handing_over_ = true;
}

void TerminalMachine::restore() {
  if (!terminal::taken()) return;
  if (handing_over_) {
    // The terminal stays as it is for the next program.
    printer_.close();
    terminal::keepForNextProgram();
    return;
  }
  terminal::release();
  printer_.close();
}

void TerminalMachine::checkResize() {
  if (!terminal::takeResize()) return;
  struct winsize ws{};
  int rows = Screen::kRows, cols = Screen::kCols;
  if (::ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  }
  writer_.setTerminalSize(rows, cols);  // and everything is drawn again
}

void TerminalMachine::present() {
  if (!terminal::active()) return;
  checkResize();
  std::string bytes = writer_.update(screen_);
  if (!bytes.empty()) writeAll(out_fd_, bytes);
}

bool TerminalMachine::readInput(int wait_ms) {
  struct pollfd fds[2] = {{in_fd_, POLLIN, 0}, {terminal::wakeFd(), POLLIN, 0}};
  const int n = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, wait_ms);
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
    if (terminal::active()) writeAll(out_fd_, titleSequence(drives_.title()));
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
  if (speaker_.road() == Speaker::Road::Device && !speaker_.deviceAnswers() && terminal::active())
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
  if (!terminal::active()) return;
  present();
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // A key already decoded, or bytes the terminal has sent, end the wait.
    // What came is not read here: it stays typed ahead for the program, or
    // for the next one when this wait is a hand-over's.
    if (decoder_.hasKey() || decoder_.waiting()) return;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return;
    struct pollfd fds[2] = {{in_fd_, POLLIN, 0}, {terminal::wakeFd(), POLLIN, 0}};
    const int n = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, static_cast<int>(left.count()));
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
