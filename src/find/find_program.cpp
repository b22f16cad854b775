#include "find/find_program.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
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

// ---- The cursor of a stream ------------------------------------------------

void ScreenCursor::locate(int row, int col) {
  row_ = std::clamp(row, 1, Screen::kRows);
  col_ = std::clamp(col, 1, Screen::kCols);
  pending_wrap_ = false;
}

void ScreenCursor::print(size_t count) {
  while (count > 0) {
    const size_t before_edge = static_cast<size_t>(Screen::kCols - col_);
    if (count <= before_edge) {
      col_ += static_cast<int>(count);
      pending_wrap_ = false;
      return;
    }
    // The character at column 80 takes the cursor to the next line.
    count -= before_edge + 1;
    pending_wrap_ = false;
    newLine();
    pending_wrap_ = true;
  }
}

void ScreenCursor::newLine() {
  if (pending_wrap_) {  // the text already wrapped at column 80
    pending_wrap_ = false;
    return;
  }
  col_ = 1;
  if (row_ == Screen::kRows) return;  // row 25 lies outside the scroll window
  row_ = std::min(row_ + 1, Screen::kScrollRows);
}

// ---- A stream console's output ---------------------------------------------

namespace {

// Each PC character byte as UTF-8: its length and up to three bytes.
struct Utf8Glyph {
  uint8_t length;
  char bytes[3];
};

const std::array<Utf8Glyph, 256>& utf8Glyphs() {
  static const std::array<Utf8Glyph, 256> table = [] {
    std::array<Utf8Glyph, 256> t{};
    for (int b = 0; b < 256; ++b) {
      std::string u;
      appendUtf8(u, cp437ToUnicode(static_cast<uint8_t>(b)));
      t[b].length = static_cast<uint8_t>(std::min<size_t>(u.size(), 3));
      std::memcpy(t[b].bytes, u.data(), t[b].length);
    }
    return t;
  }();
  return table;
}

// True when the sixteen bytes at p are all characters 32 to 126, which are
// the same in both sets.
inline bool sixteenPlain(const char* p) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i plain = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(31)),
                                      _mm_cmplt_epi8(v, _mm_set1_epi8(127)));
  return _mm_movemask_epi8(plain) == 0xFFFF;
#else
  for (int i = 0; i < 16; ++i)
    if (p[i] < 32 || p[i] > 126) return false;
  return true;
#endif
}

}  // namespace

void StreamConsole::put(char c) {
  if (used_ == kBuffer) flush();
  buffer_[used_++] = c;
}

void StreamConsole::flush() {
  if (used_ == 0) return;
  out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
  used_ = 0;
}

void StreamConsole::emit(std::string_view text) {
  // Every byte takes at most three.
  while (text.size() > kBuffer / 3) {
    emit(text.substr(0, kBuffer / 3));
    text.remove_prefix(kBuffer / 3);
  }
  if (used_ + 3 * text.size() > kBuffer) flush();
  char* out = buffer_.data() + used_;
  const char* in = text.data();
  const char* const end = in + text.size();
  // A line is mostly characters that stay as they are: sixteen at a time,
  // and when all of them are, the last sixteen (which may overlap the ones
  // before) end it.
  while (end - in >= 16 && sixteenPlain(in)) {
    std::memcpy(out, in, 16);
    in += 16;
    out += 16;
  }
  if (in != end && end - in < 16 && text.size() >= 16 && sixteenPlain(end - 16)) {
    std::memcpy(out + (end - in) - 16, end - 16, 16);
    out += end - in;
    in = end;
  }
  const auto& glyphs = utf8Glyphs();
  while (in < end) {
    const Utf8Glyph& g = glyphs[static_cast<unsigned char>(*in++)];
    std::memcpy(out, g.bytes, 3);
    out += g.length;
  }
  used_ = static_cast<size_t>(out - buffer_.data());
}

void StreamConsole::clear() {
  if (screen_.col() != 1) put('\n');
  screen_.clear();
}

void StreamConsole::locate(int row, int col) {
  if (col == 1 && screen_.col() != 1) put('\n');
  screen_.locate(row, col);
}

void StreamConsole::print(std::string_view text) {
  emit(text);
  screen_.print(text);
}

void StreamConsole::printLine(std::string_view text) {
  emit(text);
  put('\n');
  screen_.printLine(text);
}

std::optional<std::string> StreamConsole::ask(const std::string& question) {
  print(question + "? ");
  flush();
  out_.flush();
  std::string line;
  if (!std::getline(in_, line)) {
    ended_ = true;
    put('\n');
    flush();
    out_.flush();
    screen_.newLine();
    return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The line comes in UTF-8, as the listing goes out: the PC's characters.
  line = utf8ToCp437(line);
  if (echo_) emit(line);
  put('\n');
  screen_.print(line);
  screen_.newLine();
  return line;
}

void StreamConsole::finish() {
  if (screen_.col() != 1) put('\n');
  flush();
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

void entry_line(const char* r, char* line) {
  // disk name, file name, size, date, category, the start of the description
  std::memcpy(line, r + 12, 8);
  line[8] = ' ';
  std::memcpy(line + 9, r, 12);
  std::memcpy(line + 21, "  ", 2);
  std::memcpy(line + 23, r + 74, 6);
  std::memcpy(line + 29, "  ", 2);
  std::memcpy(line + 31, r + 66, 8);
  std::memcpy(line + 39, "  ", 2);
  std::memcpy(line + 41, r + 20, 10);
  line[51] = ' ';
  std::memcpy(line + 52, r + 30, 25);
}

std::string entry_line(const std::string& record) {
  std::string r = record;
  r.resize(kRecordLength, ' ');
  std::string line(kEntryLineLength, ' ');
  entry_line(r.data(), line.data());
  return line;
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
  char line[kEntryLineLength];
  for (size_t offset = 0; offset + kRecordLength <= bytes->size(); offset += kRecordLength) {
    const char* record = bytes->data() + offset;
    const unsigned char first = static_cast<unsigned char>(record[0]);
    if (first == '\\' || first == 26) break;
    if (!searchText.empty() &&
        std::string_view(record, 12).find(searchText) == std::string_view::npos)
      continue;
    entry_line(record, line);
    console_.printLine(std::string_view(line, kEntryLineLength));
    found = true;
    if (console_.row() > kLastListRow && !console_.inputEnded()) {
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
