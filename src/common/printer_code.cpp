// The printer-code notation: character codes as CHR$(n) and literal
// characters between double quotes, e.g. CHR$(27)"M".
#include <string_view>

#include "common/parameters.h"
#include "common/text_rules.h"

namespace vx {

bool send_printer_code(const std::string& code, std::string& out) {
  // Positions are 0-based here. The scan goes on while the 1-based position
  // is less than the length, so a single character left at the very end of
  // the code is not looked at.
  size_t p = 0;
  do {
    size_t a = code.find("CHR$(", p);
    size_t q = code.find('"', p);
    if (a == std::string::npos && q == std::string::npos) return true;
    size_t e;
    if (a != std::string::npos && (q == std::string::npos || a < q)) {
      e = code.find(')', a + 1);
      if (e == std::string::npos || e <= a + 5) return false;
      long long value = roundNearest(numericValue(std::string_view(code).substr(a + 5, e - a - 5)));
      if (value < 0 || value > 255) return false;
      out += static_cast<char>(static_cast<unsigned char>(value));
    } else {
      e = code.find('"', q + 1);
      if (e == std::string::npos || e <= q + 1) return false;
      out.append(code, q + 1, e - q - 1);
    }
    p = e + 1;
  } while (p + 1 < code.size());
  return true;
}

}  // namespace vx
