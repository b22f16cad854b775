// The invariant check of the fuzz targets: a failed check prints what was
// expected and aborts, so that libFuzzer saves the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#define VX_FUZZ_CHECK(cond, what)                                                  \
  do {                                                                             \
    if (!(cond)) {                                                                 \
      std::fprintf(stderr, "invariant failed at %s:%d: %s\n  %s\n", __FILE__,      \
                   __LINE__, #cond, std::string(what).c_str());                    \
      std::abort();                                                                \
    }                                                                              \
  } while (0)

// A text with its bytes shown, for the messages.
inline std::string shown(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out + "\"";
}
