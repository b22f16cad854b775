/*
 * Decides, for the host file layer, which of its calls fail. A call is announced through before or
 * beforeChange, which count and log it and give true with errno set when it must not go through;
 * afterChange follows a change that succeeded and may end the run there. The living instance is
 * found through one global pointer, set and cleared with its lifetime.
 */
#include "ground/fault_injection.h"

#include <errno.h>

#include <stdexcept>

namespace vx {
namespace {
FaultInjector* g_active = nullptr;
}

FaultInjector::FaultInjector() {
  if (g_active) throw std::logic_error("a FaultInjector is already active");
  g_active = this;
}

FaultInjector::~FaultInjector() { g_active = nullptr; }

FaultInjector* FaultInjector::active() { return g_active; }

void FaultInjector::failAt(FaultOp op, int nth, int error, FaultOptions options) {
  armed_ = true;
  op_ = op;
  nth_ = nth;
  error_ = error;
  options_ = options;
}

void FaultInjector::cutAfterChange(int nth) { cut_after_ = nth; }

void FaultInjector::atCall(const std::string& what, std::function<void()> fn) {
  hook_what_ = what;
  hook_ = std::move(fn);
}

void FaultInjector::runHookFor(const std::string& what) {
  if (!hook_ || what.find(hook_what_) == std::string::npos) return;
  // Taken out before it runs, so that it runs once even when it throws; in_hook_ lets the calls it
  // makes pass uncounted.
  auto fn = std::move(hook_);
  hook_ = nullptr;
  in_hook_ = true;
  try {
    fn();
  } catch (...) {
    in_hook_ = false;
    throw;
  }
  in_hook_ = false;
}

int& FaultInjector::counter(FaultOp op) {
  switch (op) {
    case FaultOp::Write: return counts_.writes;
    case FaultOp::Sync: return counts_.syncs;
    case FaultOp::Rename: return counts_.renames;
    case FaultOp::Close: break;
  }
  return counts_.closes;
}

bool FaultInjector::before(FaultOp op, bool changes, const std::string& what) {
  partial_now_ = false;
  if (in_hook_) return false;
  runHookFor(what);
  if (cut_) {
    // Closing after the end changes nothing on the disk; everything else is
    // lost with the run.
    if (op == FaultOp::Close) return false;
    errno = EIO;
    return true;
  }
  int n = ++counter(op);
  if (changes) ++counts_.changes;
  log_.push_back(what);
  // With nth 3 only the third call fails; sticky fails the fourth and later ones too, but partial
  // holds for the third alone.
  if (armed_ && op == op_ && (n == nth_ || (options_.sticky && n > nth_))) {
    fired_ = true;
    partial_now_ = options_.partial && n == nth_;
    log_.back() += " FAILED";
    errno = error_;
    return true;
  }
  return false;
}

bool FaultInjector::beforeChange(const std::string& what) {
  partial_now_ = false;
  if (in_hook_) return false;
  runHookFor(what);
  if (cut_) {
    errno = EIO;
    return true;
  }
  ++counts_.changes;
  log_.push_back(what);
  return false;
}

void FaultInjector::afterChange() {
  if (in_hook_) return;
  // Checked once the change is made: cutAfterChange(2) lets the second change through and refuses
  // the third. Zero means no cut.
  if (cut_after_ > 0 && !cut_ && counts_.changes >= cut_after_) {
    cut_ = true;
    log_.push_back("-- cut off --");
  }
}

}  // namespace vx
