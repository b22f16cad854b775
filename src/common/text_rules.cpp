/*
 * Turns text into numbers and back, cuts and pads it to widths, splits file contents into lines
 * and fields, and fits messages into a given room. The functions share no state, and each result
 * depends on the arguments alone. textLines and inputField copy what their view versions find, so
 * the splitting rules stand in one place; those views last only as long as the caller's bytes.
 * shortenAtBlank builds on wrapAtBlanks, and withThousands on numberText.
 */
#include "common/text_rules.h"

#include <cstring>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vx {

// First finds how far the number reaches, then converts just that stretch. An exponent is not part
// of it: "1E3" gives 1.
double numericValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  size_t start = i;
  bool any_digit = false;
  auto digits = [&] {
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) any_digit = true;
  };
  digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits();
  }
  // A sign or a point without a digit is no number, so "-." ends here.
  if (!any_digit) return 0;
  if (text.substr(start, i - start).find('.') == std::string_view::npos && i - start <= 15) {
    // Whole numbers of up to 15 digits are exact in a double: read directly.
    long long whole = 0;
    for (size_t k = start; k < i; ++k) whole = whole * 10 + (text[k] - '0');
    const double value = static_cast<double>(whole);
    return negative ? -value : value;
  }
  // from_chars reads exactly the digits and point found above, in the C
  // locale whatever the process locale is.
  double value = 0;
  std::string number(text.substr(start, i - start));
  if (number.front() == '.') number.insert(number.begin(), '0');
  auto r = std::from_chars(number.data(), number.data() + number.size(), value);
  if (r.ec == std::errc::result_out_of_range) value = HUGE_VAL;
  return negative ? -value : value;
}

std::string numberText(long long n) {
  if (n < 0) {
    // Built from the unsigned magnitude so the smallest value has no overflow.
    unsigned long long m = 0ULL - static_cast<unsigned long long>(n);
    return "-" + std::to_string(m);
  }
  return " " + std::to_string(n);
}

namespace {
// A double brought into the range of long long (NaN counts as 0).
long long clampToLong(double x) {
  if (std::isnan(x)) return 0;
  // A little below 2^63 (about 9.22e18), because casting a double outside the range of long long
  // is undefined. Infinity ends at the limits too.
  constexpr double kMax = 9.2e18;
  if (x >= kMax) return std::numeric_limits<long long>::max();
  if (x <= -kMax) return std::numeric_limits<long long>::min();
  return static_cast<long long>(x);
}
}  // namespace

// The floor must come before the cast, which by itself cuts towards zero and would make -2.5 into
// -2.
long long wholePart(double x) { return clampToLong(std::floor(x)); }

long long roundNearest(double x) { return clampToLong(std::round(x)); }

std::string padRight(std::string_view text, size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

std::string alignRight(std::string_view text, size_t width) {
  // Also keeps the unsigned subtraction below from wrapping round.
  if (text.size() >= width) return std::string(text.substr(text.size() - width));
  return std::string(width - text.size(), ' ') + std::string(text);
}

std::string leftOf(std::string_view text, size_t n) {
  return std::string(text.substr(0, n));
}

std::string rightOf(std::string_view text, size_t n) {
  if (n >= text.size()) return std::string(text);
  return std::string(text.substr(text.size() - n));
}

std::string midOf(std::string_view text, size_t start, size_t n) {
  // Position 0 counts as 1, as start - 1 would otherwise wrap round.
  if (start < 1) start = 1;
  if (start > text.size()) return {};
  return std::string(text.substr(start - 1, n));
}

int compareCodes(std::string_view a, std::string_view b) {
  // With no shared length memcmp is skipped, since an empty view may hold a null pointer.
  size_t n = a.size() < b.size() ? a.size() : b.size();
  // memcmp compares the bytes as unsigned characters, that is by their codes.
  if (n > 0) {
    const int c = std::memcmp(a.data(), b.data(), n);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string withThousands(long long n) {
  // numberText puts exactly one character, blank or minus, before the digits; dropping it leaves
  // the magnitude, even for the smallest value.
  std::string digits = numberText(n).substr(1);
  std::string out;
  int count = 0;
  for (size_t i = digits.size(); i-- > 0;) {
    // Works from the last digit to the first: 1234567 gets a comma once 567 is placed and another
    // after 234. The test for 0 prevents a comma at the very end.
    if (count > 0 && count % 3 == 0) out.insert(out.begin(), ',');
    out.insert(out.begin(), digits[i]);
    ++count;
  }
  return n < 0 ? "-" + out : out;
}

std::string twoDigits(int n) {
  // The remainder is taken before abs, which has no result for the smallest int. The sign is lost:
  // -5 gives "05".
  int v = std::abs(n % 100);
  return std::string(1, static_cast<char>('0' + v / 10)) +
         static_cast<char>('0' + v % 10);
}

}  // namespace vx

namespace vx {

std::vector<std::string> textLines(std::string_view bytes, bool* last_line_ended) {
  const std::vector<std::string_view> views = textLineViews(bytes, last_line_ended);
  return std::vector<std::string>(views.begin(), views.end());
}

std::vector<std::string_view> textLineViews(std::string_view bytes, bool* last_line_ended) {
  size_t end = bytes.find('\x1a');
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  std::vector<std::string_view> lines;
  // Stays true for an empty text, which has no unended line.
  bool ended = true;
  size_t i = 0;
  // The next CR and the next LF at or after i (the size when there is none),
  // each looked for again only once passed.
  auto next = [&bytes](char c, size_t from) {
    const void* at = std::memchr(bytes.data() + from, c, bytes.size() - from);
    return at ? static_cast<size_t>(static_cast<const char*>(at) - bytes.data()) : bytes.size();
  };
  size_t cr = next('\r', 0), lf = next('\n', 0);
  while (i < bytes.size()) {
    // A position already at the size is never behind i, so a file without any CR is searched for
    // one just once, not again for each line.
    if (cr < i) cr = next('\r', i);
    if (lf < i) lf = next('\n', i);
    const size_t j = std::min(cr, lf);
    if (j == bytes.size()) {
      lines.emplace_back(bytes.substr(i));
      ended = false;
      break;
    }
    lines.emplace_back(bytes.substr(i, j - i));
    i = j + 1;
    // CR LF counts as one end: in "a\r\nb" the CR ends "a" and i moves on to "b". LF CR would give
    // an extra empty line.
    if (bytes[j] == '\r' && i < bytes.size() && bytes[i] == '\n') ++i;
  }
  if (last_line_ended) *last_line_ended = ended;
  return lines;
}

std::string inputField(std::string_view line) { return std::string(inputFieldView(line)); }

std::string_view inputFieldView(std::string_view line) {
  size_t i = line.find_first_not_of(' ');
  if (i == std::string_view::npos) return {};
  if (line[i] == '"') {
    size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) return line.substr(i + 1);
    return line.substr(i + 1, close - i - 1);
  }
  // Without a comma the length is still huge, and substr stops at the end of the line.
  std::string_view field = line.substr(i, line.find(',', i) - i);
  size_t last = field.find_last_not_of(' ');
  return field.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

std::vector<std::string> wrapAtBlanks(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  // A width of 0 would leave cut at p, and the loop would never move on.
  if (width == 0) return lines;
  size_t p = 0;
  while (p < text.size()) {
    while (p < text.size() && text[p] == ' ') ++p;
    if (p >= text.size()) break;
    size_t end = p + width;
    if (end >= text.size()) {
      lines.emplace_back(text.substr(p));
      break;
    }
    // The last blank that leaves the line within the width.
    size_t cut = text.rfind(' ', end);
    // The search includes position end, so a blank just after a full line counts: "abc def" in
    // width 3 gives "abc" and "def". With no blank after p the word is cut: "abcdef" in width 4
    // gives "abcd" and "ef".
    if (cut == std::string_view::npos || cut <= p) cut = end;
    std::string line(text.substr(p, cut - p));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    p = cut;
  }
  return lines;
}

std::string shortenAtBlank(std::string_view text, size_t room, bool drop_name) {
  if (text.size() <= room) return std::string(text);
  const size_t colon = drop_name ? text.find(": ") : std::string_view::npos;
  if (colon != std::string_view::npos) text = text.substr(colon + 2);
  if (text.size() <= room) return std::string(text);
  if (room <= 3) return std::string(text.substr(0, room));
  // Three places are kept for the dots: "disk is full" in room 10 wraps at 7 and becomes "disk
  // is...".
  const std::vector<std::string> lines = wrapAtBlanks(text, room - 3);
  return lines.empty() ? std::string() : lines.front() + "...";
}

std::optional<std::string> driveNamedBy(const std::string& answer, bool letter_exists,
                                        std::string& why) {
  // Cleared first, so that a reason from an earlier answer does not outlast an empty or accepted
  // one.
  why.clear();
  if (answer.empty()) return std::nullopt;
  const char c = answer[0];
  const char letter = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  // Tested before letter_exists, so "7" or "AB" is told it is no letter whatever the caller found
  // out about the drive.
  if (answer.size() != 1 || letter < 'A' || letter > 'Z') {
    why = "\"" + answer + "\" is not a drive letter: answer with a letter from A to Z.";
    return std::nullopt;
  }
  if (!letter_exists) {
    why = "There is no drive " + std::string(1, letter) +
          ": (volarix.cfg gives that letter nothing).";
    return std::nullopt;
  }
  return std::string(1, letter) + ":";
}

std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace vx
