/*
 * Keeps the current break reason in the machine, where empty means no scope is open; each scope
 * saves the previous reason and restores it, so scopes must close in reverse order.
 */
#include "platform/ctrl_break.h"

#include <utility>

namespace vx {

BreakScope::BreakScope(Machine& machine, std::string reason)
    : machine_(machine), outer_(std::move(machine.break_reason_)) {
  machine_.break_reason_ = std::move(reason);
}

BreakScope::~BreakScope() { machine_.break_reason_ = std::move(outer_); }

bool isBreakKey(const Key& key) {
  return key == Key::character(chr::kCtrlC) || key == Key::ctrlBreak();
}

void checkBreak(const Machine& machine, const Key& key) {
  if (!machine.breakReason().empty() && isBreakKey(key)) throw ProgramBreak(machine.breakReason());
}

}  // namespace vx
