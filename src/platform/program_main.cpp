// main() of every program binary: the machine from volarix.cfg, the program
// run in the terminal, and the hand-over to the program it started.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/config.h"
#include "platform/ctrl_break.h"
#include "platform/program.h"
#include "platform/terminal_machine.h"
#include "ground/terminal_text.h"

namespace vx {

namespace {

// A message on the standard error stream, with its line end.
void tell(const std::string& message) {
  std::fprintf(stderr, "%s\n", terminalText(message).c_str());
}

// "VX7-SORT" for ".../VX7-SORT.EXE": the name a program gives its locks.
std::string heldLockName(const std::string& path) {
  std::string name = std::filesystem::path(path).stem().string();
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

}  // namespace

int programMain(const ProgramFactory& factory) {
  MachineConfig config;
  ConfigError error;
  if (!loadMachineConfig(config, error)) {
    tell(describe(error));
    return 2;
  }
  // The keyboard and the screen are the terminal's. Started with either
  // redirected, the program would run blind with Ctrl-C taken as a key and
  // no way out; it is not started at all.
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    tell("VOLARIX needs a terminal: start it with its input and output on one, "
         "not redirected.");
    return 1;
  }

  std::string next;
  std::string broken;  // why Ctrl-Break ended the run
  {
    TerminalMachine machine(config);
    try {
      std::unique_ptr<Program> program = factory(machine);
      program->run();
      machine.pace();
    } catch (const ProgramBreak& b) {
      broken = b.what();
    }  // either way the program's files are closed here
    if (broken.empty() && machine.pendingProgram()) next = *machine.pendingProgram();
    // The program started holds the catalogue as this one did, without a
    // moment in which a third could take it.
    if (!next.empty()) {
      machine.files().keepLocksForHandOver(heldLockName(next));
      machine.handOver();
    }
  }  // the terminal is given back here, unless it is handed over

  if (!broken.empty()) {
    tell(broken);
    return 1;
  }
  if (next.empty()) return 0;
  std::fflush(nullptr);
  char* argv[] = {next.data(), nullptr};
  ::execv(next.c_str(), argv);
  const int failed = errno;  // before the terminal is set back
  restoreHandedOverTerminal();
  tell("Could not start " + next + ": " + std::strerror(failed));
  return 1;
}

}  // namespace vx
