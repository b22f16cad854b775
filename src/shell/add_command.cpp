// volarix add.
#include <CLI/CLI.hpp>

#include "shell/shell_commands.h"

namespace vx::shell {

void addAddCommand(CLI::App& app, int& status) {
  CLI::App* cmd = app.add_subcommand("add", "(not yet built)");
  cmd->callback([&status] {
    (void)status;
    throw CommandError("add is not built yet");
  });
}

}  // namespace vx::shell
