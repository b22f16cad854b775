// The `volarix` sub-commands that work on a catalogue from the shell. Each
// sub-command lives in its own file and registers itself on the one
// command-line application with its add...Command function; the dispatcher
// (volarix_main.cpp) calls every one of them.
//
// Exit status of every sub-command: 0 done, 1 nothing found, 2 an error,
// reported as one line on stderr.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}

namespace vx::shell {

constexpr int kExitDone = 0;
constexpr int kExitNothingFound = 1;
constexpr int kExitError = 2;

// Thrown by a sub-command's work for an error the user can mend; the
// dispatcher prints "volarix <command>: <what>" and exits with status 2.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The option naming another catalogue: --catalogue PATH, or --catalog.
CLI::Option* addCatalogueOption(CLI::App& cmd, std::string& path);

// Each registers one sub-command on app. Its callback stores the exit
// status in `status` (the dispatcher returns it).
void addAddCommand(CLI::App& app, int& status);
void addExportCommand(CLI::App& app, int& status);
void addFindCommand(CLI::App& app, int& status);
void addPrintoutCommand(CLI::App& app, int& status);
// The collection's own sub-commands: scan, import, describe, dupes, stats.
void addCollectionCommands(CLI::App& app, int& status);

// `volarix add` of these images to the catalogue at `catalogue` (a record
// file NAME.DTA), as the sub-command does it; its exit status. Its lines
// on stderr begin with `speaker` (the command that asked for it).
int addImagesToCatalogue(const std::vector<std::string>& images, const std::string& catalogue,
                         const std::string& speaker = "volarix add");

}  // namespace vx::shell
