// VX7-SORT's field editor: picture masks, a character class in the hundreds
// digit of the width, and its own handling of Esc (the program starts again)
// and Ctrl-C (the program ends).
#pragma once

#include <stdexcept>
#include <string>

#include "common/line_editor.h"
#include "platform/machine.h"

namespace vx {

// Thrown by the editor on Esc: the program's run loop throws its whole state
// away and starts again from its first step.
struct RestartProgram : std::runtime_error {
  RestartProgram() : std::runtime_error("restart") {}
};
// Thrown on Ctrl-C: the program ends at once, back to the operating system.
struct EndProgram : std::runtime_error {
  EndProgram() : std::runtime_error("end") {}
};

struct MaskedFieldRequest {
  int width = 0;            // 0-299: hundreds digit = class, rest = width
  std::string initialText;
  std::string mask;         // "#" digit, "U" upper case, "_" any; else literal
};

class MaskedEditor {
 public:
  MaskedEditor(Machine& machine, const ScreenColours& colours);
  FieldResult editField(const MaskedFieldRequest& request);
  bool insertMode() const { return insert_mode_; }

 private:
  Machine& machine_;
  const ScreenColours& colours_;
  bool insert_mode_ = false;
};

}  // namespace vx
