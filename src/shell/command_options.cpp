// Options that several sub-commands share.
#include <CLI/CLI.hpp>

#include "shell/shell_commands.h"

namespace vx::shell {

// The option writes straight into path, so that string must still live when the command line is
// parsed.
CLI::Option* addCatalogueOption(CLI::App& cmd, std::string& path) {
  return cmd
      .add_option("--catalogue,--catalog", path,
                  "The record file NAME.DTA of another catalogue (its index NAME.DT2 beside it)")
      ->type_name("PATH");
}

}  // namespace vx::shell
