// volarix-cli: the sub-commands of the `volarix` command that work on the
// catalogue from the shell (add, export, find, printout). The `volarix`
// script hands these words to it; it can also be run on its own.
#include <CLI/CLI.hpp>

#include <iostream>

#include "platform/terminal_text.h"
#include "shell/shell_commands.h"

int main(int argc, char** argv) {
  CLI::App app{"The VOLARIX catalogue from the shell.", "volarix"};
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Help for every sub-command");
  int status = vx::shell::kExitDone;
  vx::shell::addAddCommand(app, status);
  vx::shell::addExportCommand(app, status);
  vx::shell::addFindCommand(app, status);
  vx::shell::addPrintoutCommand(app, status);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // One line: what was wrong, and where the help is.
    std::cerr << "volarix: " << vx::terminalText(e.what()) << " (try: volarix --help)\n";
    return vx::shell::kExitError;
  } catch (const vx::shell::CommandError& e) {
    const CLI::App* sub = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
    std::cerr << "volarix" << (sub ? " " + sub->get_name() : std::string()) << ": "
              << vx::terminalText(e.what()) << "\n";
    return vx::shell::kExitError;
  }
  return status;
}
