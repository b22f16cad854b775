// The machine configuration reader on any text. A text it takes gives drives
// A-Z only, absolute normalised paths, DOS 1 or 2 and either a printer file
// or a printer command; a text it refuses names a line of the text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_check.h"
#include "platform/config.h"

namespace {

bool absoluteNormal(const std::string& path) {
  return !path.empty() && path[0] == '/' &&
         std::filesystem::path(path).lexically_normal().string() == path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vx::MachineConfig config;
  vx::ConfigError error;
  const bool ok = vx::parseMachineConfig(text, "/base/dir", config, error);
  std::string message = vx::describe(error);
  if (!ok) {
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    VX_FUZZ_CHECK(error.line >= 1 && static_cast<size_t>(error.line) <= lines,
                  std::to_string(error.line) + " " + message);
    VX_FUZZ_CHECK(!error.message.empty(), "refused without a message");
    return 0;
  }
  for (const auto& [letter, path] : config.drives) {
    VX_FUZZ_CHECK(letter >= 'A' && letter <= 'Z', std::to_string(letter));
    VX_FUZZ_CHECK(absoluteNormal(path), shown(path));
  }
  VX_FUZZ_CHECK(config.dos == 1 || config.dos == 2, std::to_string(config.dos));
  VX_FUZZ_CHECK(config.printer_file.empty() != config.printer_command.empty(),
                shown(config.printer_file) + " / " + shown(config.printer_command));
  if (!config.printer_file.empty())
    VX_FUZZ_CHECK(absoluteNormal(config.printer_file), shown(config.printer_file));
  return 0;
}
