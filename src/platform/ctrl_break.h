// Ctrl-Break. On the PC, Ctrl-Break (or Ctrl-C) ended a program caught in a
// loop that had no other way out, such as a question for the drive of a file
// that is on no drive. Here it is one mechanism for every program:
//
//   {
//     BreakScope scope(machine, "VX7-READ: VX7-PGM.DTA was not found on any drive.");
//     ... the loop: its questions go through editField as always ...
//   }
//
// While a BreakScope is open, Ctrl-C or Ctrl-Break typed at any field (the
// line editor and the masked editor both call checkBreak on every key) throws
// ProgramBreak carrying the scope's reason. Outside a scope the keys are what
// the field makes of them: nothing, in most fields.
//
// ProgramBreak unwinds the program: its state is destroyed, so its open
// files are closed (nothing is half written: files that replace others are
// renamed into place whole). programMain then gives the terminal back and
// prints the reason as one line on it, and the process ends with status 1;
// runInProcess (tests, whole roads) stops the chain and gives the reason.
// Only the loops that have no other exit open a scope; every other key of
// the programs stays as it is.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/keys.h"
#include "platform/machine.h"

namespace vx {

struct ProgramBreak : std::runtime_error {
  explicit ProgramBreak(const std::string& reason) : std::runtime_error(reason) {}
};

// Marks a loop with no other exit. Scopes nest; the innermost reason holds.
class BreakScope {
 public:
  BreakScope(Machine& machine, std::string reason);
  ~BreakScope();
  BreakScope(const BreakScope&) = delete;
  BreakScope& operator=(const BreakScope&) = delete;

 private:
  Machine& machine_;
  std::string outer_;
};

// Ctrl-C (character 3) or Ctrl-Break (the PC's empty key, 0 and scan 0).
bool isBreakKey(const Key& key);
// Throws ProgramBreak when key is a break key and a scope is open.
void checkBreak(const Machine& machine, const Key& key);

}  // namespace vx
