// volarix export.
#include <CLI/CLI.hpp>

#include "shell/shell_commands.h"

namespace vx::shell {

void addExportCommand(CLI::App& app, int& status) {
  CLI::App* cmd = app.add_subcommand("export", "(not yet built)");
  cmd->callback([&status] {
    (void)status;
    throw CommandError("export is not built yet");
  });
}

}  // namespace vx::shell
