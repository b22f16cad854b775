/*
 * Turns the text of volarix.cfg into a MachineConfig, or into a ConfigError that names the line to
 * mend. loadMachineConfig picks one path, rejects what is no regular file, and passes the text and
 * the file's folder to parseMachineConfig; with no file it passes empty text, so the defaults come
 * from the same code. Parsing fills a local MachineConfig and hands it over only when the whole
 * text is good, so a failure leaves the caller's settings as they were. The working directory and
 * the environment are read afresh on each call. describe makes the user's message from the error.
 */
#include "platform/config.h"

#include "platform/speaker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

namespace vx {
namespace {

std::string trim(const std::string& s) {
  const char* blanks = " \t\r\n";
  size_t a = s.find_first_not_of(blanks);
  // Text of blanks alone must leave here: substr would throw with npos as its start.
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(blanks);
  return s.substr(a, b - a + 1);
}

// The whole of a small host file; false when it cannot be read.
// A regular file's text, read without waiting on anything else (a FIFO put
// in its place meanwhile) and no larger than any settings file is.
bool readWholeFile(const std::string& path, std::string& text) {
  // O_NONBLOCK lets the open of a FIFO without a writer return at once, O_NOCTTY keeps a terminal
  // from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of programs started
  // later.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Asking the open descriptor, not the path, ties the answer to the very file that is read. The
  // limit is 1 MiB, and a file of exactly that size passes.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 20)) {
    ::close(fd);
    // Set after close, which may change errno itself; the caller words its message from this
    // value.
    errno = EINVAL;
    return false;
  }
  text.clear();
  char block[4096];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return n == 0;
    }
    text.append(block, static_cast<size_t>(n));
  }
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string currentDirectory() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string(".") : p.string();
}

// Folds "." and ".." by text alone, without looking at the disk: the path need not exist, and
// links in it are not followed. "out/../print.prn" with base "/base" gives "/base/print.prn".
std::string resolve(const std::string& path, const std::string& base_dir) {
  std::filesystem::path p(path);
  if (p.is_relative()) p = std::filesystem::path(base_dir.empty() ? "." : base_dir) / p;
  std::error_code ec;
  auto abs = std::filesystem::absolute(p, ec);
  return (ec ? p : abs).lexically_normal().string();
}

// Returns false in every case so that a caller can record the error and leave in one statement. It
// does not touch error.file, which loadMachineConfig fills in.
bool fail(ConfigError& error, int line, const std::string& message) {
  error.line = line;
  error.message = message;
  return false;
}

// "1.5", "0", "2", ".25": seconds, at most three decimals counted, 0 to 60.
bool parsePaceSeconds(const std::string& text, int& ms) {
  // Integers keep the result exact: "1.5" gives whole 1 and thousandths 5 after one decimal, which
  // the padding below makes 500, so 1500 ms.
  long whole = 0;
  long thousandths = 0;
  int decimals = 0;
  bool digits = false;
  bool dot = false;
  for (char c : text) {
    if (c == '.' && !dot) {
      dot = true;
    } else if (c >= '0' && c <= '9') {
      digits = true;
      if (!dot) {
        whole = whole * 10 + (c - '0');
        // Checked at each digit, so a long row of digits cannot overflow whole.
        if (whole > 60) return false;
      } else if (decimals < 3) {
        // Decimals after the third are still checked to be digits but do not count: "0.0625" gives
        // 62 ms, not 63.
        thousandths = thousandths * 10 + (c - '0');
        ++decimals;
      }
    } else {
      return false;
    }
  }
  if (!digits) return false;
  for (; decimals < 3; ++decimals) thousandths *= 10;
  const long total = whole * 1000 + thousandths;
  if (total > 60000) return false;
  ms = static_cast<int>(total);
  return true;
}

}  // namespace

bool parseMachineConfig(const std::string& text, const std::string& base_dir,
                        MachineConfig& out, ConfigError& error) {
  MachineConfig config;
  config.current_dir = currentDirectory();
  config.printer_file = config.current_dir + "/PRINTER.PRN";
  // NO_COLOR (no-color.org), when set and not empty, starts the PC with the
  // monochrome adapter; a "display" line of the file still decides.
  if (const char* no_colour = std::getenv("NO_COLOR"); no_colour && *no_colour)
    config.mono = true;

  int number = 0;
  bool current_named = false;
  std::map<char, int> drive_lines;  // the line that named each drive
  for (size_t at = 0; at < text.size();) {
    const size_t line_end = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, line_end - at);
    at = line_end + 1;
    ++number;
    // The cut comes before any splitting and knows no quotes, so no value can contain "#".
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    line = trim(line);
    if (line.empty()) continue;
    auto eq = line.find('=');
    if (eq == std::string::npos)
      return fail(error, number, "expected \"name = value\"");
    const std::string key = lower(trim(line.substr(0, eq)));
    // Only the first "=" splits the line, so a path or command may contain more of them; the value
    // also keeps its case, unlike the name.
    const std::string value = trim(line.substr(eq + 1));
    if (key.empty()) return fail(error, number, "a name is missing before \"=\"");

    if (key.size() == 2 && key[1] == ':') {
      char letter = static_cast<char>(key[0] - 'a' + 'A');
      if (key[0] < 'a' || key[0] > 'z')
        return fail(error, number, "\"" + key + "\" is not a drive letter A: to Z:");
      if (value.empty()) return fail(error, number, "drive " + std::string(1, letter) +
                                                        ": needs a folder, image file or device");
      // Other settings may be repeated and the last one wins; a drive may not. The name is in
      // lower case by now, so "A:" and "a:" clash.
      if (const auto first = drive_lines.find(letter); first != drive_lines.end())
        return fail(error, number, "drive " + std::string(1, letter) + ": is named twice (first on line " +
                                       std::to_string(first->second) + ")");
      drive_lines.emplace(letter, number);
      config.drives[letter] = resolve(value, base_dir);
    } else if (key.back() == ':') {
      return fail(error, number, "\"" + trim(line.substr(0, eq)) +
                                     "\" is not a drive letter A: to Z:");
    } else if (key == "current") {
      std::string v = lower(value);
      if (v.size() == 1) v += ':';
      if (v.size() != 2 || v[1] != ':' || v[0] < 'a' || v[0] > 'z')
        return fail(error, number, "current must be a drive letter A: to Z:, not \"" + value + "\"");
      config.current_drive = static_cast<char>(v[0] - 'a' + 'A');
      current_named = true;
    } else if (key == "printer") {
      if (!value.empty() && value[0] == '|') {
        std::string command = trim(value.substr(1));
        if (command.empty()) return fail(error, number, "printer command missing after \"|\"");
        config.printer_command = command;
        // File and command exclude each other: whichever line comes last empties the other's
        // field.
        config.printer_file.clear();
      } else {
        if (value.empty()) return fail(error, number, "printer needs a file or \"| command\"");
        config.printer_file = resolve(value, base_dir);
        config.printer_command.clear();
      }
    } else if (key == "sound") {
      std::string v = lower(value);
      config.sound_wav.clear();
      if (v == "on") {
        config.sound = true;
      } else if (v == "off") {
        config.sound = false;
      } else if (v.rfind("wav:", 0) == 0) {
        // The prefix was matched in lower case, but the name is cut from value to keep its case.
        std::string file = trim(value.substr(4));
        if (file.empty()) return fail(error, number, "sound = wav: needs a file name");
        config.sound = true;
        config.sound_wav = resolve(file, base_dir);
        if (std::string problem = checkWavFile(config.sound_wav); !problem.empty())
          return fail(error, number, problem);
      } else {
        return fail(error, number, "sound must be on, off or wav:FILE, not \"" + value + "\"");
      }
    } else if (key == "display") {
      std::string v = lower(value);
      if (v == "colour" || v == "color")
        config.mono = false;
      else if (v == "mono")
        config.mono = true;
      else
        return fail(error, number, "display must be colour or mono, not \"" + value + "\"");
    } else if (key == "dos") {
      if (value == "1")
        config.dos = 1;
      else if (value == "2")
        config.dos = 2;
      else
        return fail(error, number, "dos must be 1 or 2, not \"" + value + "\"");
    } else if (key == "pace") {
      int ms = 0;
      if (!parsePaceSeconds(value, ms))
        return fail(error, number,
                    "pace must be a number of seconds from 0 to 60, such as 1.5, not \"" +
                        value + "\"");
      config.pace_ms = ms;
    } else {
      return fail(error, number, "unknown setting \"" + trim(line.substr(0, eq)) + "\"");
    }
  }
  // C: given elsewhere and no current drive named: the start folder, which
  // holds the programs and their parameter file, takes the first letter
  // from C: on that no line gives, and stays the current drive.
  if (!current_named && config.drives.count('C')) {
    // This waits until all lines are read, since a later one may take a letter. With C:, D:, E:
    // and F: given the choice is G:; with all letters to Z: taken, the current drive stays C:.
    for (char letter = 'D'; letter <= 'Z'; ++letter) {
      if (config.drives.count(letter)) continue;
      config.current_drive = letter;
      break;
    }
  }
  out = std::move(config);
  return true;
}

std::string notASettingsFile(const std::string& path) {
  struct stat own, end;
  if (::lstat(path.c_str(), &own) != 0) return "";
  const bool link = S_ISLNK(own.st_mode);
  if (link && ::stat(path.c_str(), &end) != 0) return "is a link to nothing";
  const mode_t m = link ? end.st_mode : own.st_mode;
  if (S_ISREG(m)) return "";
  const std::string what = S_ISDIR(m)                 ? "a folder"
                           : S_ISFIFO(m)              ? "a FIFO"
                           : S_ISCHR(m) || S_ISBLK(m) ? "a device"
                                                      : "not a file";
  return std::string(link ? "is a link to " : "is ") + what + ", not a settings file";
}

namespace {

// lstat counts a link to nothing as present, so it is reported later and the search does not go on
// past it.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool loadMachineConfig(MachineConfig& out, ConfigError& error) {
  namespace fs = std::filesystem;
  // Parsing never sets this field, so a value from an earlier call would otherwise stay.
  error.file.clear();
  // The first of the places that has anything under the name: a folder, a
  // FIFO or a device there is reported, never passed over in silence.
  std::string path;
  if (exists("volarix.cfg")) {
    path = resolve("volarix.cfg", currentDirectory());
  } else {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is ignored. An absolute one replaces ~/.config altogether: when
    // it holds no file, the home folder is not searched as well.
    if (xdg && *xdg == '/')
      base = xdg;
    else if (home && *home)
      base = std::string(home) + "/.config";
    if (!base.empty() && exists(base + "/volarix/volarix.cfg"))
      path = base + "/volarix/volarix.cfg";
  }
  if (path.empty()) return parseMachineConfig("", currentDirectory(), out, error);
  // For the current directory's file error.file stays empty, and describe then prints the bare
  // name.
  const bool here = path == resolve("volarix.cfg", currentDirectory());
  if (const std::string why = notASettingsFile(path); !why.empty()) {
    error.file = here ? "" : path;
    return fail(error, 0, why);
  }
  std::string text;
  if (!readWholeFile(path, text)) {
    error.file = here ? "" : path;
    return fail(error, 0, "cannot be read: " + std::string(std::strerror(errno)));
  }
  if (parseMachineConfig(text, fs::path(path).parent_path().string(), out, error)) return true;
  error.file = here ? "" : path;
  return false;
}

std::string describe(const ConfigError& error) {
  const std::string file = error.file.empty() ? "volarix.cfg" : error.file;
  if (error.line == 0) return file + ": " + error.message;
  return file + " line " + std::to_string(error.line) + ": " + error.message;
}

}  // namespace vx
