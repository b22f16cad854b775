// Locks on host files that one run holds against every other: an flock(2)
// on a lock file, whose text names the program and process that hold it
// (a hint for the user only: the kernel's table of locks says who holds
// it), or on a diskette device itself. The kernel drops a lock when its
// holder ends, however it ends, so a lock file left behind by a kill holds
// nothing; a holder that lets go removes it. A lock file that is not a
// regular file (a link, a folder, a FIFO) or cannot be opened is no lock:
// that is a failure, never a lock taken. A hand-over (execv) keeps the
// locks: their descriptors stay open in the program started, which takes
// them over from the environment variable VOLARIX_HELD_LOCKS.
#pragma once

#include <map>
#include <set>
#include <string>

namespace vx {

enum class LockResult {
  Taken,   // this run holds the lock (now or already)
  Busy,    // another run holds it; `detail` says which
  Failed,  // the lock cannot be taken (the lock file is a link, a folder, a
           // FIFO, may not be opened or made); `detail` says why. As good as
           // busy: nothing may be written.
};

class HeldLocks {
 public:
  HeldLocks() = default;
  ~HeldLocks();
  HeldLocks(const HeldLocks&) = delete;
  HeldLocks& operator=(const HeldLocks&) = delete;

  // Takes the lock of lock_file for holder ("VX7-READ"); a lock this run
  // holds already gets the new holder's name.
  LockResult take(const std::string& lock_file, const std::string& holder, std::string& detail);
  void release(const std::string& lock_file);
  void releaseAll();
  bool holds(const std::string& lock_file) const { return held_.count(lock_file) != 0; }

  // Before an execv: every lock stays held by the program started, and its
  // file names that program (next_holder) from now on, so that another run
  // is told who really holds it. Sets the environment variable; the locks
  // are no longer this object's.
  void keepForHandOver(const std::string& next_holder);
  // In the program started: takes over the locks the program before it
  // kept (once per process; the variable is cleared).
  void adoptHandedOver();

 private:
  std::map<std::string, int> held_;  // lock file -> descriptor
  std::set<std::string> devices_;    // of them, devices locked through themselves
};

// The text of a lock file for a holder: "VX7-READ 4711".
std::string lockFileText(const std::string& holder);
// Who holds a lock, from its file's text: "VX7-READ (process 4711)".
std::string shownHolder(const std::string& text);

}  // namespace vx
