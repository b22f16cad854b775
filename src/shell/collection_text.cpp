/*
 * Carries text between PC bytes, UTF-8 and code points, and matches names against glob patterns.
 * Decoding comes in two strengths: toCodePoints never fails and puts U+FFFD for each byte it
 * cannot read, while firstNonPcCharacter stops at the first bad byte or unshowable character and
 * says why. Case folding and the glob matcher work on code points where a character may take
 * several bytes, with a shorter way over plain bytes for simple input.
 */
#include "shell/collection_text.h"

#include <cstdio>
#include <vector>

#include "platform/cp437.h"

namespace vx::shell {

std::string pcToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    // A zero byte comes out as a space; the others below 32 and those from 128 up take their glyph
    // from the table.
    if (c < 0x80 && c >= 0x20)
      out += static_cast<char>(c);
    else
      appendUtf8(out, c == 0 ? U' ' : cp437ToUnicode(c));
  }
  return out;
}

std::u32string toCodePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte tells the length: 0xC3 >> 5 is 6, so two bytes; a stray continuation byte
    // gives 0.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + static_cast<size_t>(n) > s.size()) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    // The mask drops the length bits. For É, bytes C3 89, n is 2 and the mask 0x1F, so cp starts
    // as 3 and ends as 3 * 64 + 9 = 0xC9.
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    bool ok = true;
    for (int k = 1; k < n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Moves on by one byte, not n, so a good character right after a broken start is still read.
    if (!ok) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    out += cp;
    i += static_cast<size_t>(n);
  }
  return out;
}

bool isPcCharacter(char32_t c) {
  if (unicodeToCp437(c) >= 0) return true;
  // The glyphs of the control bytes, which unicodeToCp437 never gives.
  if (c == cp437ToUnicode(127)) return true;
  for (int b = 1; b < 32; ++b)
    if (c == cp437ToUnicode(static_cast<uint8_t>(b))) return true;
  return false;
}

std::string firstNonPcCharacter(std::string_view s) {
  char hex[48];
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // C0, C1 and F5 upward can start no valid form and get 0, which makes ok false before any
    // further byte is read.
    const int n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                                 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = n > 0 && i + static_cast<size_t>(n) <= s.size();
    for (int k = 1; ok && k < n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Too long a form, a surrogate or past U+10FFFF is no UTF-8 either.
    if (ok && ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
               (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    if (!ok) {
      std::snprintf(hex, sizeof hex, "the byte 0x%02X is not UTF-8", c);
      return hex;
    }
    if (!isPcCharacter(cp)) {
      // Named by its number alone, since printing it would put a raw control character into the
      // message.
      if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
        std::snprintf(hex, sizeof hex, "U+%04X is a control character", static_cast<unsigned>(cp));
        return hex;
      }
      std::snprintf(hex, sizeof hex, " (U+%04X) is not in the PC character set", static_cast<unsigned>(cp));
      return std::string(s.substr(i, static_cast<size_t>(n))) + hex;
    }
    i += static_cast<size_t>(n);
  }
  return "";
}

namespace {

char32_t fold(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;  // À-Þ, not ×
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;  // Greek capitals
  return c;
}

}  // namespace

std::string foldCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char32_t c : toCodePoints(utf8)) appendUtf8(out, fold(c));
  return out;
}

bool hasGlobCharacters(std::string_view p) {
  return p.find_first_of("*?[") != std::string_view::npos;
}

namespace {

// One "[...]" at p[i] ('[' itself); gives the index after it, or npos when
// it is not closed (then '[' is an ordinary character).
template <class C>
size_t setEnd(std::basic_string_view<C> p, size_t i) {
  // A ] right after the opening, or after ! or ^, belongs to the set: []a] ends behind its second
  // ], at index 4.
  size_t j = i + 1;
  if (j < p.size() && (p[j] == C('!') || p[j] == C('^'))) ++j;
  if (j < p.size() && p[j] == C(']')) ++j;
  while (j < p.size() && p[j] != C(']')) ++j;
  return j < p.size() ? j + 1 : std::basic_string_view<C>::npos;
}

template <class C>
bool inSet(std::basic_string_view<C> set, C c) {
  // set is the text between '[' and ']'.
  bool negate = false;
  size_t i = 0;
  if (!set.empty() && (set[0] == C('!') || set[0] == C('^'))) {
    negate = true;
    i = 1;
  }
  bool hit = false;
  for (; i < set.size(); ++i) {
    // A dash makes a range only with a character on both sides; in [a-] it stands for itself.
    if (i + 2 < set.size() && set[i + 1] == C('-')) {
      if (c >= set[i] && c <= set[i + 2]) hit = true;
      i += 2;
    } else if (set[i] == c) {
      hit = true;
    }
  }
  return hit != negate;
}

template <class C>
bool glob(std::basic_string_view<C> p, std::basic_string_view<C> t) {
  // Backtracking over the last star keeps it linear enough for names; a
  // double star can take separators too.
  constexpr size_t npos = std::basic_string_view<C>::npos;
  const C sep = C('\\');
  size_t pi = 0, ti = 0;
  size_t star_p = npos, star_t = 0;
  bool star_deep = false;
  while (ti < t.size()) {
    if (pi < p.size() && p[pi] == C('*')) {
      star_deep = pi + 1 < p.size() && p[pi + 1] == C('*');
      while (pi < p.size() && p[pi] == C('*')) ++pi;
      star_p = pi;
      star_t = ti;
      continue;
    }
    if (pi < p.size()) {
      if (p[pi] == C('?') && t[ti] != sep) {
        ++pi;
        ++ti;
        continue;
      }
      if (p[pi] == C('[')) {
        const size_t end = setEnd(p, pi);
        if (end != npos) {
          // The set text lies between the brackets: [abc] at pi 0 has end 5, so 3 characters are
          // taken.
          if (t[ti] != sep && inSet(p.substr(pi + 1, end - pi - 2), t[ti])) {
            pi = end;
            ++ti;
            continue;
          }
        } else if (t[ti] == C('[')) {
          ++pi;
          ++ti;
          continue;
        }
      } else if (p[pi] == t[ti]) {
        ++pi;
        ++ti;
        continue;
      }
    }
    // Mismatch: let the last star take one more character.
    if (star_p == npos) return false;
    if (!star_deep && t[star_t] == sep) return false;
    ++star_t;
    ti = star_t;
    pi = star_p;
  }
  while (pi < p.size() && p[pi] == C('*')) ++pi;
  return pi == p.size();
}

bool ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

bool globMatch(std::u32string_view p, std::u32string_view t) { return glob(p, t); }

bool globMatchUtf8(std::string_view p, std::string_view t) {
  // ? and [ must take a whole character, and É is two bytes, so code points are needed unless the
  // text is ASCII.
  if (p.find_first_of("?[") == std::string_view::npos || ascii(t))
    return glob(p, t);
  return glob<char32_t>(toCodePoints(p), toCodePoints(t));
}

void foldInto(std::string& out, std::string_view utf8) {
  // Clearing keeps the capacity; utf8 must not be a view of out, which is emptied before utf8 is
  // read.
  out.clear();
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c);
      continue;
    }
    // The rest of the text the long way.
    out += foldCase(utf8.substr(i));
    return;
  }
}

}  // namespace vx::shell
