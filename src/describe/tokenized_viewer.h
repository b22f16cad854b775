// The viewer for BASIC programs saved by the interpreter in tokenized form
// (first byte 255): the decoding of the file into listing lines, and the
// screen that shows them page by page.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen_text.h"

namespace vx {

// The keyword of a one-byte code 129 to 244 ("NU" for a code without one,
// "" outside that range).
std::string_view basicKeyword(int code);
// The keyword of a two-byte code: first byte 253, 254 or 255, second byte
// from 129. "NU" beyond the end of the table of that first byte.
std::string_view basicKeyword(int first, int second);

// Microsoft Binary Format: 4 bytes (single) or 8 bytes (double), low byte
// first, the exponent in the last byte (0 is the value 0, bias 128 with the
// mantissa taken as 0.1xxx in binary), the sign in the top bit of the byte
// before it.
long double mbfSingle(const uint8_t bytes[4]);
long double mbfDouble(const uint8_t bytes[8]);

// A single (7 significant digits) or double (16) value in BASIC's decimal
// form: no leading blank, a minus sign when negative, no leading zero before
// the point (".5"), trailing zeros dropped, and an exponent ("E+07" for a
// single, "D+16" for a double) when plain digits would need more than the
// significant digits of the type. No type suffix.
std::string basicDecimal(long double value, bool double_precision);

// How the decoding of one line ended.
enum class LineEnd {
  Line,         // a whole line, more may follow
  ProgramEnd,   // the two zero link bytes: no line was read
  CodingError,  // a code 1 to 10, a bad second keyword byte, or the file
                // ended before the end of the program
  KeyPressed,   // the key check said stop
};

// Reads a tokenized program from its bytes (the mark 255 first) one line at
// a time. The key check is asked after every code of a line's text is read;
// when it gives true the decoding stops at once. The bytes are not copied:
// they must outlive the decoder.
class TokenizedDecoder {
 public:
  explicit TokenizedDecoder(std::string_view file);

  // Appends the line's text (the line number, a blank, the decoded text, no
  // line break) to `text`. After CodingError or KeyPressed `text` holds what
  // was decoded of the line so far; after ProgramEnd nothing.
  LineEnd nextLine(std::string& text, const std::function<bool()>& key_pressed = {});

 private:
  bool take(uint8_t& b);
  bool takeBytes(uint8_t* out, size_t n);
  LineEnd comment(std::string& text, const std::function<bool()>& key_pressed);

  std::string_view file_;
  size_t pos_ = 1;  // past the mark
  bool ended_ = false;
};

// The whole listing without a keyboard: every line and how it ended
// (ProgramEnd or CodingError). For tests and tools.
struct TokenizedListing {
  // After an error the last line is the part decoded before it, unless the
  // error came before the line number.
  std::vector<std::string> lines;
  LineEnd end = LineEnd::ProgramEnd;
};
TokenizedListing listTokenizedProgram(std::string_view file);

// Shows the tokenized BASIC program view_drive + name at the screen, twenty
// one-row lines a page under the title, until the user ends it at a page
// prompt, a key is pressed while a page is drawn, the program ends or a
// coding error is met. The name is taken from view_title's first 12
// characters, the record's file-name field, by the rule of nameOnDisk. False
// when the file could not be opened or read (the caller then says the file
// is not on the drive).
bool viewTokenizedProgram(Ui& ui, const std::string& view_drive, const std::string& view_title);

}  // namespace vx
