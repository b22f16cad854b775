// Walking every fault point of a writer: the writer is run once to count
// the host file calls it makes, then once for each of them with a fault
// there (platform/fault_injection.h):
//   - the run cut off after each change (a kill, a power switch),
//   - each write failing: the disk full from there on (ENOSPC, the failing
//     write taking half of its bytes), and once an I/O error (EIO),
//   - each fsync, rename and close failing with EIO.
// Before every run `reset` puts the files back as they were; after it
// `check` looks at them, knowing which fault it was.
#pragma once

#include <functional>
#include <string>

#include "platform/fault_injection.h"

namespace vxtest {

struct FaultPoint {
  std::string what;   // "cut after change 3", "write 2: ENOSPC", ...
  bool cut = false;   // the run was cut off (else an operation failed)
  bool fired = false; // the fault happened (a failing call was reached)
};

struct FaultWalk {
  int points = 0;         // runs with a fault
  vx::FaultInjector::Counts clean;  // what the run without a fault did
};

FaultWalk walkFaultPoints(const std::function<void()>& reset,
                          const std::function<void()>& action,
                          const std::function<void(const FaultPoint&)>& check);

}  // namespace vxtest
