/*
 * Hangs the collection's sub-commands on the shell's parser, passing one shared status to each,
 * and defines --collection in one place; the string that option fills must outlive the parsing.
 */
#include "shell/collection_commands.h"

#include <CLI/CLI.hpp>

#include "shell/shell_commands.h"

namespace vx::shell {

void addCollectionOption(CLI::App& cmd, std::string& into) {
  cmd.add_option("--collection", into,
                 "The collection file (collection.db in the package folder unless told)")
      ->type_name("FILE");
}

void addCollectionCommands(CLI::App& app, int& status) {
  addScanCommand(app, status);
  addImportCommand(app, status);
  addDescribeCommand(app, status);
  addDupesCommand(app, status);
  addStatsCommand(app, status);
}

}  // namespace vx::shell
