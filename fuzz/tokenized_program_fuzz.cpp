// The decoder of tokenized BASIC programs on any bytes: it ends with the end
// of the program or a coding error, never on its own without one; every line
// starts with its number and a blank; a key check that never fires changes
// nothing; a stop by a key leaves a beginning of the line; and bytes after
// the end of the program are never read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "describe/tokenized_viewer.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = "\xFF" + std::string(reinterpret_cast<const char*>(data), size);
  const vx::TokenizedListing whole = vx::listTokenizedProgram(file);
  VX_FUZZ_CHECK(whole.end == vx::LineEnd::ProgramEnd || whole.end == vx::LineEnd::CodingError,
                "ended by " + std::to_string(static_cast<int>(whole.end)));

  for (const std::string& line : whole.lines) {
    size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    VX_FUZZ_CHECK(digits >= 1 && digits <= 5 && digits < line.size() && line[digits] == ' ',
                  shown(line));
    VX_FUZZ_CHECK(std::stol(line.substr(0, digits)) <= 65535, shown(line));
  }

  // Line by line with a key check that never fires; then, for the first few
  // lines, one stop by a key at every check.
  vx::TokenizedDecoder decoder(file);
  size_t checks = 0;
  for (size_t i = 0;; ++i) {
    std::string text;
    const vx::LineEnd end = decoder.nextLine(text, [&] { return ++checks, false; });
    if (end == vx::LineEnd::ProgramEnd) {
      VX_FUZZ_CHECK(i == whole.lines.size(), "fewer lines line by line");
      break;
    }
    if (end != vx::LineEnd::Line) {
      VX_FUZZ_CHECK(end == whole.end, "a different end");
      VX_FUZZ_CHECK(text.empty() ? i == whole.lines.size()
                                 : i + 1 == whole.lines.size() && text == whole.lines[i],
                    shown(text));
      break;
    }
    VX_FUZZ_CHECK(i < whole.lines.size() && text == whole.lines[i], shown(text));
  }
  VX_FUZZ_CHECK(checks <= file.size(), "more key checks than bytes");

  const size_t lines_to_stop_in = whole.lines.size() < 3 ? whole.lines.size() : 3;
  for (size_t stop = 1; stop <= checks && stop <= 200; ++stop) {
    vx::TokenizedDecoder d(file);
    size_t n = 0;
    std::string text;
    vx::LineEnd end = vx::LineEnd::Line;
    size_t line = 0;
    for (; line < lines_to_stop_in; ++line) {
      text.clear();
      end = d.nextLine(text, [&] { return ++n == stop; });
      if (end != vx::LineEnd::Line) break;
    }
    if (end != vx::LineEnd::KeyPressed) continue;
    const std::string& full = whole.lines[line];
    VX_FUZZ_CHECK(text.size() <= full.size() && full.compare(0, text.size(), text) == 0,
                  shown(text) + " is not a beginning of " + shown(full));
  }

  if (whole.end == vx::LineEnd::ProgramEnd) {
    const vx::TokenizedListing longer = vx::listTokenizedProgram(file + "\x1A\x01\x02\x03");
    VX_FUZZ_CHECK(longer.end == vx::LineEnd::ProgramEnd && longer.lines == whole.lines,
                  "bytes after the end were read");
  }
  return 0;
}
