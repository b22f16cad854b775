// volarix printout: the catalogue printed to a PDF (or as text).
#include <CLI/CLI.hpp>

#include "shell/shell_commands.h"

namespace vx::shell {

void addPrintoutCommand(CLI::App& app, int& status) {
  CLI::App* cmd = app.add_subcommand("printout", "Print the catalogue to a PDF file (not yet built)");
  cmd->callback([&status] {
    throw CommandError("printout is not built yet");
    status = kExitError;
  });
}

}  // namespace vx::shell
