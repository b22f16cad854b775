#include "shell/printed_pages.h"

#include <algorithm>
#include <map>

#include "platform/cp437.h"

namespace vx::shell {
namespace {

constexpr int kEsc = 27;
constexpr int kPica = 12, kElite = 10, kCondensed = 7, kCondensedElite = 6;
// Both spacings divide a sheet of 1584 units evenly: 66 lines at 24, 88 at 18.
constexpr int kSixLpi = 24, kEightLpi = 18;

// What one code does to the printer.
struct Action {
  enum Kind { None, Pitch, Spacing, CondensedOn, CondensedOff } kind = None;
  // A pitch in 1/120 inch or a spacing in 1/144 inch, by kind; 0 for the condensed switches.
  int value = 0;
  size_t length = 0;  // bytes taken, 0 when the bytes are no code
};

// Near the end of the bytes substr gives a shorter piece, which compares unequal, so a code cut
// off there is not matched. `at` must not lie past the end, or substr throws.
bool startsWith(std::string_view bytes, size_t at, std::string_view code) {
  return bytes.substr(at, code.size()) == code;
}

// The same byte can mean different things by model: 30 is 12 cpi on the IDS but condensed on the
// Okidata. `at` must be inside the bytes.
Action codeAt(std::string_view bytes, size_t at, PrinterModel model) {
  const int b = static_cast<unsigned char>(bytes[at]);
  auto take = [](Action::Kind kind, int value, size_t length) {
    Action a;
    a.kind = kind;
    a.value = value;
    a.length = length;
    return a;
  };
  switch (model) {
    case PrinterModel::Epson:
      if (b == 15) return take(Action::CondensedOn, 0, 1);
      if (b == 18) return take(Action::CondensedOff, 0, 1);
      if (startsWith(bytes, at, "\x1bM")) return take(Action::Pitch, kElite, 2);
      if (startsWith(bytes, at, "\x1bP")) return take(Action::Pitch, kPica, 2);
      // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
      // 0 would become part of the escape.
      if (startsWith(bytes, at, "\x1b" "0")) return take(Action::Spacing, kEightLpi, 2);
      if (startsWith(bytes, at, "\x1b" "2")) return take(Action::Spacing, kSixLpi, 2);
      break;
    case PrinterModel::Ids:
      if (b == 31) return take(Action::Pitch, kCondensed, 1);
      if (b == 30) return take(Action::Pitch, kElite, 1);
      if (b == 29) return take(Action::Pitch, kPica, 1);
      // Line spacing in 48ths of an inch: 6/48 is 8 lpi, 8/48 is 6 lpi.
      if (startsWith(bytes, at, "\x1b" "B,6,$")) return take(Action::Spacing, kEightLpi, 6);
      if (startsWith(bytes, at, "\x1b" "B,8,$")) return take(Action::Spacing, kSixLpi, 6);
      break;
    case PrinterModel::Okidata:
      if (b == 30) return take(Action::Pitch, kCondensed, 1);
      if (b == 29) return take(Action::Pitch, kElite, 1);
      if (b == 28) return take(Action::Pitch, kPica, 1);
      if (startsWith(bytes, at, "\x1b" "8")) return take(Action::Spacing, kEightLpi, 2);
      if (startsWith(bytes, at, "\x1b" "6")) return take(Action::Spacing, kSixLpi, 2);
      break;
  }
  return Action{};
}

// A code the printer does not know is shown as the PC showed that byte on
// its screen (ESC as an arrow to the left, SI as a sun), NUL, a blank there,
// as the empty set.
char32_t codeSymbol(int byte) {
  return byte == 0 ? U'\u2205' : cp437ToUnicode(static_cast<uint8_t>(byte));
}

}  // namespace

const char* printerName(PrinterModel model) {
  switch (model) {
    case PrinterModel::Epson: return "Epson/IBM";
    case PrinterModel::Ids: return "IDS";
    case PrinterModel::Okidata: return "Okidata";
  }
  return "";
}

std::string controlName(int byte) {
  static const char* const names[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                        "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                        "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                        "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  if (byte >= 0 && byte < 32) return names[byte];
  if (byte == 127) return "DEL";
  return std::to_string(byte);
}

std::string_view firstPage(std::string_view bytes) {
  int lines = 0;
  for (size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == '\x0c') return bytes.substr(0, at);
    if (bytes[at] == '\n' && ++lines == 66) return bytes.substr(0, at + 1);
  }
  return bytes;
}

PrinterModel guessPrinter(std::string_view bytes) {
  // Later pages may be a file printed as it is (the guide, a listing) whose
  // bytes would pass for another printer's codes.
  bytes = firstPage(bytes);
  const PrinterModel models[] = {PrinterModel::Epson, PrinterModel::Ids, PrinterModel::Okidata};
  PrinterModel best = PrinterModel::Epson;
  long best_count = 0;
  for (PrinterModel model : models) {
    long count = 0;
    for (size_t at = 0; at < bytes.size(); ++at) {
      Action a = codeAt(bytes, at, model);
      if (a.length) {
        ++count;
        at += a.length - 1;
      }
    }
    if (count > best_count) {
      best = model;
      best_count = count;
    }
  }
  return best;
}

PrintedPages layOutPages(std::string_view bytes, PrinterModel model, PrinterStart start) {
  PrintedPages pages;
  pages.model = model;
  // The head: across on the print line, down on the continuous paper.
  int x = 0;
  // Runs on over all sheets: y / kSheetUnits is the sheet from 0, y % kSheetUnits the place on it.
  long y = 0;
  int spacing = start.spacing;
  // Epson keeps condensed apart from its pica and elite; the others have
  // one pitch.
  int pitch = start.pitch;
  bool condensed = false;
  // A condensed start becomes pica with condensed on, so that a later DC2 falls back to 10 cpi.
  if (model == PrinterModel::Epson && pitch == kCondensed) {
    pitch = kPica;
    condensed = true;
  }
  auto currentPitch = [&] {
    if (!condensed) return pitch;
    return pitch == kElite ? kCondensedElite : kCondensed;
  };
  // The line under the head, found again when a CR goes back over it.
  std::map<long, std::pair<size_t, size_t>> line_at;  // y -> sheet, line
  // Puts one character at the head and moves the head on; unknown_byte is -1 for ordinary text.
  // The wrap comes first because it can move the character to another line or sheet: at 10 cpi the
  // 80th ends at exactly 960 and stays, the 81st wraps.
  auto place = [&](char32_t glyph, int unknown_byte) {
    const bool unknown = unknown_byte >= 0;
    const int width = currentPitch();
    if (x + width > kPrintLineUnits) {
      x = 0;
      y += spacing;
    }
    const size_t sheet = static_cast<size_t>(y / kSheetUnits);
    if (pages.sheets.size() <= sheet) pages.sheets.resize(sheet + 1);
    // Indices are kept rather than pointers, since growing the vectors can move the sheets and
    // lines.
    auto found = line_at.find(y);
    if (found == line_at.end()) {
      PrintedLine line;
      line.y = static_cast<int>(y % kSheetUnits);
      line.spacing = spacing;
      pages.sheets[sheet].lines.push_back(line);
      found = line_at.emplace(y, std::make_pair(sheet, pages.sheets[sheet].lines.size() - 1)).first;
    }
    PrintedLine& line = pages.sheets[found->second.first].lines[found->second.second];
    // A blank is not stored but still moves the head, so blanks printed over a line after a CR
    // erase nothing.
    if (glyph != U' ') line.chars.push_back(PrintedChar{x, width, glyph, unknown});
    if (unknown) {
      UnknownCode u;
      u.byte = unknown_byte;
      u.sheet = static_cast<int>(sheet) + 1;
      u.line = line.y / line.spacing + 1;
      pages.unknown.push_back(u);
    }
    x += width;
  };

  for (size_t at = 0; at < bytes.size(); ++at) {
    const int b = static_cast<unsigned char>(bytes[at]);
    Action a = codeAt(bytes, at, model);
    if (a.length) {
      switch (a.kind) {
        case Action::Pitch: pitch = a.value; break;
        case Action::Spacing: spacing = a.value; break;
        case Action::CondensedOn: condensed = true; break;
        case Action::CondensedOff: condensed = false; break;
        case Action::None: break;
      }
      at += a.length - 1;
    } else if (b == 13) {
      x = 0;
    } else if (b == 10) {
      // x stays: a line feed without CR goes on below at the same column.
      y += spacing;
    } else if (b == 12) {
      x = 0;
      // From y = 48 this gives 1584, from 1584 gives 3168: a form feed at the very top still
      // ejects a sheet.
      y = (y / kSheetUnits + 1) * kSheetUnits;
      const size_t sheet = static_cast<size_t>(y / kSheetUnits);
      // The sheet ejected is there even when nothing was printed on it.
      if (pages.sheets.size() < sheet) pages.sheets.resize(sheet);
    } else if (b < 32 || b == 127) {
      place(codeSymbol(b), b);
    } else {
      place(cp437ToUnicode(static_cast<uint8_t>(b)), -1);
    }
  }
  return pages;
}

std::string pagesAsText(const PrintedPages& pages) {
  std::string out;
  for (const Sheet& sheet : pages.sheets) {
    std::map<int, std::vector<char32_t>> rows;
    for (const PrintedLine& line : sheet.lines) {
      std::vector<char32_t>& row = rows[line.y / line.spacing];
      for (const PrintedChar& c : line.chars) {
        // Each character counts columns in its own width: x = 36 is column 3 at 10 cpi.
        size_t column = static_cast<size_t>(c.x / c.width);
        if (row.size() <= column) row.resize(column + 1, U' ');
        // A character printed over another: the later one is read.
        row[column] = c.glyph;
      }
    }
    int next_row = 0;
    for (const auto& [index, row] : rows) {
      // A row of blanks writes nothing itself; the next printed row makes up its newline, and at
      // the foot of a sheet it is dropped.
      if (std::all_of(row.begin(), row.end(), [](char32_t c) { return c == U' '; })) continue;
      // With rows 0 and 2 printed, next_row is 1 after the first, so one empty line goes between
      // them.
      for (; next_row < index; ++next_row) out += '\n';
      for (char32_t c : row) appendUtf8(out, c);
      out += '\n';
      next_row = index + 1;
    }
    out += '\f';
  }
  return out;
}

}  // namespace vx::shell
