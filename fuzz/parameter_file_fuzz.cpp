// The parameter file reader on any bytes. Written and read back, every item
// that can be written in quotes (no double quote of its own, except in the
// printer codes, which are whole lines) comes back unchanged, and the second
// writing is the same as the first.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/parameters.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  vx::Parameters params = vx::Parameters::builtIn();
  vx::ParameterLoad load = vx::parseParameterFile(bytes, params);
  VX_FUZZ_CHECK(load.lines >= 0 && load.lines <= vx::kParameterCount, std::to_string(load.lines));
  VX_FUZZ_CHECK((load.lines < vx::kParameterCount) <= !load.problem.empty(), "short file unreported");

  const std::string text = vx::formatParameterFile(params);
  vx::Parameters back = vx::Parameters::builtIn();
  vx::ParameterLoad load2 = vx::parseParameterFile(text, back);
  VX_FUZZ_CHECK(load2.lines == vx::kParameterCount && load2.problem.empty(),
                load2.problem + " in " + shown(text));
  for (int n = 1; n <= vx::kParameterCount; ++n) {
    const bool printer_code = n >= vx::kCode15cpi && n <= vx::kCode6lpi;
    const std::string& item = params.item(n);
    if (!printer_code && item.find('"') != std::string::npos) continue;
    VX_FUZZ_CHECK(back.item(n) == item, "item " + std::to_string(n) + " " + shown(item) +
                                            " read back as " + shown(back.item(n)));
  }
  const std::string text2 = vx::formatParameterFile(back);
  vx::Parameters third = vx::Parameters::builtIn();
  vx::parseParameterFile(text2, third);
  VX_FUZZ_CHECK(vx::formatParameterFile(third) == text2, shown(text2));

  // The printer codes of any file go through the printer-code reader.
  for (int n = vx::kCode15cpi; n <= vx::kCode6lpi; ++n) {
    std::string out;
    vx::send_printer_code(params.item(n), out);
    VX_FUZZ_CHECK(out.size() <= params.item(n).size(), shown(params.item(n)));
  }
  return 0;
}
