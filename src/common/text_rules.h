// The text and number rules every program of the package uses, in one place.
// Texts are strings of PC character codes (CP437 bytes).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// Numeric value of a text: leading blanks allowed, an optional sign, digits
// with an optional decimal point; it stops where the number ends and gives 0
// when there is none (" 12K free" is 12, "K" is 0).
double numericValue(std::string_view text);

// A number's text as the PC's BASIC prints it: a leading blank for a number
// of zero or more, a minus sign otherwise ("5" -> " 5", -3 -> "-3").
std::string numberText(long long n);

// Whole part of: the largest whole number not above x (-2.5 -> -3).
long long wholePart(double x);

// Nearest whole number; halves go away from zero (2.5 -> 3, -2.5 -> -3).
long long roundNearest(double x);

// Blank-padded on the right, or cut, to exactly width characters.
std::string padRight(std::string_view text, size_t width);
// Right-aligned in width characters (blanks on the left); a longer text keeps
// its last width characters.
std::string alignRight(std::string_view text, size_t width);
// The first / last n characters (all of a shorter text).
std::string leftOf(std::string_view text, size_t n);
std::string rightOf(std::string_view text, size_t n);
// Characters from 1-based position start, n of them (BASIC's MID$).
std::string midOf(std::string_view text, size_t start, size_t n = std::string::npos);

// Comparison by character codes (unsigned bytes), from the left; a text that
// is a prefix of another is the smaller. Negative, 0 or positive.
int compareCodes(std::string_view a, std::string_view b);

// A number with thousands commas ("1,234,567").
std::string withThousands(long long n);

// Two digits with a leading zero below 10 (5 -> "05", 2000 -> "00").
std::string twoDigits(int n);

// The lines of a DOS text file. CR LF ends a line (a lone LF or CR does
// too); character 26 ends the file. A last line without its line end still
// counts; `last_line_ended` (when given) tells whether it had one.
std::vector<std::string> textLines(std::string_view bytes, bool* last_line_ended = nullptr);
// The same lines as views into `bytes`.
std::vector<std::string_view> textLineViews(std::string_view bytes,
                                            bool* last_line_ended = nullptr);

// One field of a line as BASIC's INPUT # reads a text: leading blanks
// skipped; a field that begins with a double quote is the text up to the next
// double quote (or the line end); any other field runs up to the first comma
// and loses its trailing blanks.
std::string inputField(std::string_view line);
// The same field as a view into `line`.
std::string_view inputFieldView(std::string_view line);

// A message (a host's reason, as a rule) in lines of at most `width`
// characters, each broken at a blank; a word longer than a line is cut.
std::vector<std::string> wrapAtBlanks(std::string_view text, size_t width);

// A message shortened to `room` characters: whole when it fits; else
// without the "NAME: " that begins a host's reason (unless `drop_name` is
// false), and when that is still too long, up to a blank and "...".
std::string shortenAtBlank(std::string_view text, size_t room, bool drop_name = true);

// The drive a one-letter answer names, as "X:" when `letter_exists` says the
// machine has it; otherwise nothing, and `why` says why the answer is
// refused. An empty answer names nothing and says nothing.
std::optional<std::string> driveNamedBy(const std::string& answer, bool letter_exists,
                                        std::string& why);

// The letters a to z in capitals, every other byte as it is: DOS names
// compared without regard to case.
std::string upperAscii(std::string s);

}  // namespace vx
