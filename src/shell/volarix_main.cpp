// volarix-cli: the sub-commands of the `volarix` command that work on the
// catalogue from the shell (add, export, find, printout). The `volarix`
// script hands these words to it; it can also be run on its own.
#include <CLI/CLI.hpp>

#include <iostream>

#include "shell/shell_commands.h"

#ifndef VX_VERSION
#define VX_VERSION "4.3"
#endif

int main(int argc, char** argv) {
  CLI::App app{"The VOLARIX catalogue from the shell.", "volarix"};
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Help for every sub-command");
  const std::string version = std::string("volarix ") + VX_VERSION;
  app.set_version_flag("--version", version, "The version of VOLARIX");
  int status = vx::shell::kExitDone;
  vx::shell::addAddCommand(app, status);
  vx::shell::addExportCommand(app, status);
  vx::shell::addFindCommand(app, status);
  vx::shell::addPrintoutCommand(app, status);
  vx::shell::addCollectionCommands(app, status);
  for (CLI::App* sub : app.get_subcommands({}))
    sub->set_version_flag("--version", version, "The version of VOLARIX");
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // --help, --help-all, --version: on standard output, status 0.
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // One line: what was wrong, and where the help is.
    const CLI::App* sub = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
    std::cerr << "volarix: " << e.what() << " (try: volarix"
              << (sub ? " " + sub->get_name() : std::string()) << " --help)\n";
    return vx::shell::kExitError;
  } catch (const vx::shell::CommandError& e) {
    const CLI::App* sub = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
    std::cerr << "volarix" << (sub ? " " + sub->get_name() : std::string()) << ": " << e.what()
              << "\n";
    return vx::shell::kExitError;
  }
  return status;
}
