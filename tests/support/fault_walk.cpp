#include "support/fault_walk.h"

#include <errno.h>

namespace vxtest {

using vx::FaultInjector;
using vx::FaultOp;

FaultWalk walkFaultPoints(const std::function<void()>& reset,
                          const std::function<void()>& action,
                          const std::function<void(const FaultPoint&)>& check) {
  FaultWalk walk;
  reset();
  {
    FaultInjector count;
    action();
    walk.clean = count.counts();
  }
  auto run = [&](const std::string& what, const std::function<void(FaultInjector&)>& arm) {
    reset();
    FaultPoint point;
    point.what = what;
    {
      FaultInjector f;
      arm(f);
      action();
      point.cut = f.cutOff();
      point.fired = f.faultHappened() || f.cutOff();
    }
    ++walk.points;
    check(point);
  };
  for (int n = 1; n <= walk.clean.changes; ++n)
    run("cut after change " + std::to_string(n), [n](FaultInjector& f) { f.cutAfterChange(n); });
  for (int n = 1; n <= walk.clean.writes; ++n) {
    run("write " + std::to_string(n) + ": ENOSPC", [n](FaultInjector& f) {
      f.failAt(FaultOp::Write, n, ENOSPC, {.sticky = true, .partial = true});
    });
    run("write " + std::to_string(n) + ": EIO",
        [n](FaultInjector& f) { f.failAt(FaultOp::Write, n, EIO); });
  }
  const std::pair<FaultOp, const char*> others[] = {
      {FaultOp::Sync, "fsync"}, {FaultOp::Rename, "rename"}, {FaultOp::Close, "close"}};
  for (auto [op, name] : others) {
    int count = op == FaultOp::Sync     ? walk.clean.syncs
                : op == FaultOp::Rename ? walk.clean.renames
                                        : walk.clean.closes;
    for (int n = 1; n <= count; ++n)
      run(std::string(name) + " " + std::to_string(n) + ": EIO",
          [op, n](FaultInjector& f) { f.failAt(op, n, EIO); });
  }
  return walk;
}

}  // namespace vxtest
