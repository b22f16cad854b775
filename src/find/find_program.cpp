#include "find/find_program.h"

#include <istream>
#include <ostream>

#include "platform/cp437.h"
#include "platform/ctrl_break.h"

namespace vx {

namespace {

constexpr size_t kRecordLength = 82;
constexpr int kLastListRow = 21;  // the listing pauses once the cursor passes it

const char kHeader[] =
    " DISK     FILE NAME     SIZE     DATE     CATEGORY       DESCRIPTION";
const char kRule[] =
    "======== ============ ======= ========== ========== =========================";

}  // namespace

// ---- Consoles ---------------------------------------------------------------

std::optional<std::string> MachineConsole::ask(const std::string& question) {
  Screen& s = machine_.screen();
  // Keys typed ahead are kept: they answer this question and the next.
  s.print(question + "? ");
  const int start_col = s.col();
  const size_t room = static_cast<size_t>(Screen::kCols - start_col);
  std::string line;
  s.setCursorVisible(true);
  for (;;) {
    std::optional<Key> k = machine_.waitKey(1000);
    if (!k) continue;
    if (isBreakKey(*k)) {
      s.print("^C");
      s.newLine();
      return std::nullopt;
    }
    if (k->extended()) continue;
    if (k->ch == chr::kEnter) break;
    if (k->ch == chr::kBackspace || k->ch == chr::kEsc) {
      const size_t keep = k->ch == chr::kEsc ? 0 : (line.empty() ? 0 : line.size() - 1);
      while (line.size() > keep) {
        line.pop_back();
        s.locate(s.row(), start_col + static_cast<int>(line.size()));
        s.print(" ");
        s.locate(s.row(), start_col + static_cast<int>(line.size()));
      }
      continue;
    }
    if (k->ch < 32 || k->ch == 127) continue;
    if (line.size() >= room) {
      machine_.beep();
      continue;
    }
    line += static_cast<char>(k->ch);
    s.print(std::string(1, static_cast<char>(k->ch)));
  }
  s.newLine();
  machine_.markSeen();
  return line;
}

void StreamConsole::emit(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (unsigned char c : text) {
    if (c >= 32 && c < 127)
      utf8 += static_cast<char>(c);  // the same character in both sets
    else
      appendUtf8(utf8, cp437ToUnicode(c));
  }
  out_ << utf8;
}

void StreamConsole::clear() {
  if (screen_.col() != 1) out_ << '\n';
  screen_.clear();
}

void StreamConsole::locate(int row, int col) {
  if (col == 1 && screen_.col() != 1) out_ << '\n';
  screen_.locate(row, col);
}

void StreamConsole::print(std::string_view text) {
  emit(text);
  screen_.print(text);
}

void StreamConsole::printLine(std::string_view text) {
  emit(text);
  out_ << '\n';
  screen_.printLine(text);
}

std::optional<std::string> StreamConsole::ask(const std::string& question) {
  print(question + "? ");
  out_.flush();
  std::string line;
  if (!std::getline(in_, line)) {
    ended_ = true;
    out_ << '\n';
    out_.flush();
    screen_.newLine();
    return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The line comes in UTF-8, as the listing goes out: the PC's characters.
  line = utf8ToCp437(line);
  if (echo_) emit(line);
  out_ << '\n';
  screen_.print(line);
  screen_.newLine();
  return line;
}

void StreamConsole::finish() {
  if (screen_.col() != 1) out_ << '\n';
  out_.flush();
}

// ---- The search -------------------------------------------------------------

std::string normalise_search_text(const std::string& typed) {
  std::string text = typed;
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return text;
  std::string name = text.substr(0, dot);
  name.resize(8, ' ');
  return name + text.substr(dot);
}

std::string entry_line(const std::string& record) {
  std::string r = record;
  r.resize(kRecordLength, ' ');
  return r.substr(12, 8) + " " + r.substr(0, 12) + "  " + r.substr(74, 6) + "  " +
         r.substr(66, 8) + "  " + r.substr(20, 10) + " " + r.substr(30, 25);
}

void FindProgram::print_header() {
  console_.locate(1, 1);
  console_.printLine(kHeader);
  console_.printLine(kRule);
}

// Whether the file can be read; when it cannot, why.
bool FindProgram::can_read(const std::string& name, std::string& why) {
  why.clear();
  if (files_.exists(name)) return true;
  // Tried once more to learn the reason; reading changes nothing.
  if (files_.readAll(name)) return true;
  why = files_.lastError();
  if (why.empty()) why = name + ": cannot be opened";
  return false;
}

// Asks until the named file can be read, saying why an answer was not
// taken; false when no answer can come.
bool FindProgram::ask_for_data_file() {
  for (;;) {
    std::optional<std::string> answer =
        console_.ask("Enter drive spec and file name of Volarix data file");
    if (!answer) return false;
    dataFileName = *answer;
    std::string why;
    if (can_read(dataFileName, why)) return true;
    console_.printLine(why);
  }
}

// The catalogue is only ever read: taken whole, it is never opened for
// writing nor made when it has gone. A record cut short ends the listing
// as an end marker does.
bool FindProgram::list() {
  const std::optional<std::string> bytes = files_.readAll(dataFileName);
  if (!bytes) return false;
  print_header();
  for (size_t offset = 0; offset + kRecordLength <= bytes->size(); offset += kRecordLength) {
    const std::string record = bytes->substr(offset, kRecordLength);
    const unsigned char first = static_cast<unsigned char>(record[0]);
    if (first == '\\' || first == 26) break;
    if (record.substr(0, 12).find(searchText) == std::string::npos) continue;
    console_.printLine(entry_line(record));
    found = true;
    if (console_.screen().row() > kLastListRow && !console_.inputEnded()) {
      console_.locate(24, 1);
      std::optional<std::string> answer = console_.ask("Continue");
      if (!answer && !console_.inputEnded()) {  // Ctrl-C
        gave_up_ = true;
        break;
      }
      if (answer && (*answer == "N" || *answer == "n")) break;
      // Once piped input has run out the rest follows without pauses.
      if (answer) {
        console_.clear();
        print_header();
      }
    }
  }
  if (!found && !gave_up_) {
    console_.locate(3, 1);
    console_.printLine("NOT FOUND.");
  }
  return true;
}

void FindProgram::run() {
  if (!files_.exists(dataFileName) && !ask_for_data_file()) {
    gave_up_ = true;
    return;
  }
  for (;;) {
    std::optional<std::string> typed =
        console_.ask("ALL OR PART OF FILE NAME (press ENTER for all files)");
    if (!typed) {
      gave_up_ = true;
      return;
    }
    console_.clear();
    searchText = normalise_search_text(*typed);
    if (list()) return;
    // The file went away between the question and the search (a drive no
    // longer ready): say why, name it again, then search again.
    std::string why = files_.lastError();
    if (why.empty()) why = dataFileName + ": cannot be opened";
    console_.printLine(why);
    if (!ask_for_data_file()) {
      gave_up_ = true;
      return;
    }
  }
}

}  // namespace vx
