// volarix find.
#include <CLI/CLI.hpp>

#include "shell/shell_commands.h"

namespace vx::shell {

void addFindCommand(CLI::App& app, int& status) {
  CLI::App* cmd = app.add_subcommand("find", "(not yet built)");
  cmd->callback([&status] {
    (void)status;
    throw CommandError("find is not built yet");
  });
}

}  // namespace vx::shell
