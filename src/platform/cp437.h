// The PC character set (code page 437) and its Unicode glyphs. Every byte
// has a glyph, the control range 1-31 and 127 included, as the PC's display
// adapter draws them; byte 0 shows as a blank.
#pragma once

#include <cstdint>
#include <string>

namespace vx {

// The code point drawn for a PC character byte.
char32_t cp437ToUnicode(uint8_t byte);

// The PC character for a typed code point: itself for 32-126, the byte of
// the glyph for the characters 128-255. -1 when the PC has no such
// character (the control glyphs 1-31 and 127 are never given for typing).
int unicodeToCp437(char32_t code_point);

// UTF-8 text as PC characters: each character as its PC byte, `missing`
// for one the PC has not. Bytes that are no UTF-8 stay as they are (text
// that was in the PC's characters already).
std::string utf8ToCp437(const std::string& text, char missing = '?');

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t code_point);

}  // namespace vx
