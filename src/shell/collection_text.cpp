#include "shell/collection_text.h"

#include <vector>

#include "platform/cp437.h"

namespace vx::shell {

std::string pcToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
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
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + static_cast<size_t>(n) > s.size()) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    bool ok = true;
    for (int k = 1; k < n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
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

std::string keepPcCharacters(std::string_view utf8) {
  std::string out;
  for (char32_t c : toCodePoints(utf8)) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      const int b = unicodeToCp437(c);
      appendUtf8(out, b < 0 ? U'?' : c);
    }
  }
  return out;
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
size_t setEnd(std::u32string_view p, size_t i) {
  size_t j = i + 1;
  if (j < p.size() && (p[j] == U'!' || p[j] == U'^')) ++j;
  if (j < p.size() && p[j] == U']') ++j;
  while (j < p.size() && p[j] != U']') ++j;
  return j < p.size() ? j + 1 : std::u32string_view::npos;
}

bool inSet(std::u32string_view set, char32_t c) {
  // set is the text between '[' and ']'.
  bool negate = false;
  size_t i = 0;
  if (!set.empty() && (set[0] == U'!' || set[0] == U'^')) {
    negate = true;
    i = 1;
  }
  bool hit = false;
  for (; i < set.size(); ++i) {
    if (i + 2 < set.size() && set[i + 1] == U'-') {
      if (c >= set[i] && c <= set[i + 2]) hit = true;
      i += 2;
    } else if (set[i] == c) {
      hit = true;
    }
  }
  return hit != negate;
}

}  // namespace

bool globMatch(std::u32string_view p, std::u32string_view t) {
  // Backtracking over the last star (and the last double star) keeps it
  // linear enough for names; a double star can take separators too.
  size_t pi = 0, ti = 0;
  size_t star_p = std::u32string_view::npos, star_t = 0;
  bool star_deep = false;
  while (ti < t.size()) {
    if (pi < p.size() && p[pi] == U'*') {
      star_deep = pi + 1 < p.size() && p[pi + 1] == U'*';
      while (pi < p.size() && p[pi] == U'*') ++pi;
      star_p = pi;
      star_t = ti;
      continue;
    }
    if (pi < p.size()) {
      if (p[pi] == U'?' && t[ti] != U'\\') {
        ++pi;
        ++ti;
        continue;
      }
      if (p[pi] == U'[') {
        const size_t end = setEnd(p, pi);
        if (end != std::u32string_view::npos) {
          if (t[ti] != U'\\' && inSet(p.substr(pi + 1, end - pi - 2), t[ti])) {
            pi = end;
            ++ti;
            continue;
          }
        } else if (t[ti] == U'[') {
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
    if (star_p == std::u32string_view::npos) return false;
    if (!star_deep && t[star_t] == U'\\') return false;
    ++star_t;
    ti = star_t;
    pi = star_p;
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  return pi == p.size();
}

}  // namespace vx::shell
