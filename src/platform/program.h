// A program of the package and the two ways programs follow one another: in a
// real run the started program file replaces the process (execv); in tests an
// in-process loop builds the next program with fresh state.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace vx {

class Program {
 public:
  virtual ~Program() = default;
  // Runs to its end: a quit, or a successful Machine::startProgram.
  virtual void run() = 0;
};

using ProgramFactory = std::function<std::unique_ptr<Program>(Machine&)>;
// Programs by the name of their file without extension ("VX7-READ").
using ProgramTable = std::map<std::string, ProgramFactory>;

// Runs `first`, then every program started, until one ends without starting
// another. A started file is found in the table by its DOS name, or else by
// the name of the host file it links to. The names run are appended to
// `ran` as each program starts (so a test still has them when a key script
// ends the run by an exception). A started file that is no program of the
// table ends the loop with the file still pending. A program ended by
// Ctrl-Break (platform/ctrl_break.h) ends the loop: the reason is given, ""
// otherwise.
std::string runInProcess(Machine& machine, const ProgramTable& table, const std::string& first,
                         std::vector<std::string>* ran = nullptr);

// main() of a program binary: reads volarix.cfg (a bad line is reported with
// its number and nothing starts), runs the program in the terminal, restores
// the terminal and, if the program started another, execs that file. A run
// ended by Ctrl-Break prints its reason as one line once the terminal is
// given back, and gives status 1.
int programMain(const ProgramFactory& factory);

}  // namespace vx
