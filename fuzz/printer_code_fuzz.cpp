// The printer-code reader. Any text: no crash, never more bytes out than
// characters in. And a code put together from CHR$(n) items (n 0-255, written
// in any of the ways the reader takes a number) and quoted literals gives
// exactly their bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/parameters.h"
#include "fuzz_check.h"

namespace {

// A number n as the user may type it inside CHR$( ): "27", " 27", "027",
// "27.0", "26.6" (rounded to the nearest).
std::string numberForm(int n, uint8_t style) {
  switch (style % 5) {
    case 0: return std::to_string(n);
    case 1: return " " + std::to_string(n);
    case 2: return "0" + std::to_string(n);
    case 3: return std::to_string(n) + ".0";
    default: return n == 0 ? "0.4" : std::to_string(n - 1) + ".6";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    std::string out;
    vx::send_printer_code(rest, out);
    VX_FUZZ_CHECK(out.size() <= rest.size(), shown(rest) + " gave " + shown(out));
    return 0;
  }

  // Items: a byte b < 128 is CHR$(b * 2 + next bit) in a number form picked
  // by the following byte; otherwise a literal of the next (b & 7) + 1 bytes
  // without double quotes.
  std::string code, expected;
  size_t i = 0;
  while (i < rest.size()) {
    const uint8_t b = static_cast<uint8_t>(rest[i++]);
    if (b < 128) {
      const uint8_t style = i < rest.size() ? static_cast<uint8_t>(rest[i++]) : 0;
      const int n = (b * 2 + (style >> 7)) & 255;
      code += "CHR$(" + numberForm(n, style) + ")";
      expected += static_cast<char>(n);
    } else {
      std::string literal;
      for (int k = 0; k < (b & 7) + 1 && i < rest.size(); ++k) {
        char c = rest[i++];
        literal += c == '"' ? '\'' : c;
      }
      if (literal.empty()) literal = "x";
      code += "\"" + literal + "\"";
      expected += literal;
    }
  }
  std::string out;
  VX_FUZZ_CHECK(vx::send_printer_code(code, out), shown(code));
  VX_FUZZ_CHECK(out == expected, shown(code) + " gave " + shown(out) + ", not " + shown(expected));
  return 0;
}
