// Walking every fault point of a writer: the writer is run once to count
// the host file calls it makes, then once for each of them with a fault
// there (ground/fault_injection.h):
//   - the run cut off after each change (a kill, a power switch),
//   - each write failing: the disk full from there on (ENOSPC, the failing
//     write taking half of its bytes), and once an I/O error (EIO),
//   - each fsync, rename and close failing with EIO.
// Before every run `reset` puts the files back as they were; after it
// `check` looks at them, knowing which fault it was.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ground/fault_injection.h"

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

// The files of folders as they stand (path -> bytes; hidden files and
// diskette images included, no subfolders), to be put back as they were.
using FolderFiles = std::map<std::string, std::string>;
FolderFiles saveFolders(const std::vector<std::string>& dirs);
void restoreFolders(const std::vector<std::string>& dirs, const FolderFiles& files);

// The next start's recovery cut off in its turn. From the files a cut-off
// writer left in `dirs` (as they stand when this is called), `recover` (a
// program start: the drives opened, the catalogue recovered) is walked at
// every fault point of its own, as walkFaultPoints walks a writer. After
// each run the next start runs `recover` whole and `check` looks at the
// files (change 0); then, where the run was cut off, for each of `changes`
// in turn the files the cut run left are put back, that change (a new
// change of the catalogue) is made instead, and `check` looks again (change
// 1, 2, ...). The files are put back as they were at the end. Before the
// walk, whatever the recovery writes must be synced before it removes or
// renames anything. Gives the runs walked.
int walkRecovery(const std::vector<std::string>& dirs, const std::function<void()>& recover,
                 const std::vector<std::function<void()>>& changes,
                 const std::function<void(const FaultPoint&, int change)>& check);

}  // namespace vxtest
