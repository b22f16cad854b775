// One program at a time may change a catalogue. A program that may write it
// holds its lock for as long as it has it open, and across a hand-over (the
// program started holds it on without a gap); recovery of a change cut off
// runs only under it. A program that finds the lock held says which program
// holds it and offers what it can do without writing.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/screen_text.h"
#include "platform/machine.h"

namespace vx {

class CatalogueLock {
 public:
  // program: the name the lock file gives the holder ("VX7-READ").
  CatalogueLock(Machine& pc, std::string program) : pc_(pc), program_(std::move(program)) {}
  // Lets go of the lock, unless a hand-over is pending: the program started
  // holds it then.
  ~CatalogueLock();
  CatalogueLock(const CatalogueLock&) = delete;
  CatalogueLock& operator=(const CatalogueLock&) = delete;

  // Takes the lock of the catalogue of record file `record_file` (letting
  // go of one held for another catalogue). False when another program
  // holds it (holder() says which), and false too when the lock cannot be
  // taken (its file is a link, a folder or a FIFO, or may not be made or
  // opened): a lock not taken is never a licence to write.
  bool take(const std::string& record_file);
  void release();
  // True after a take that succeeded, until the release.
  bool held() const { return taken_; }
  // "VX7-CAT (process 4711)", after a take that failed because another
  // program holds the lock; empty when it could not be taken at all.
  const std::string& holder() const { return holder_; }
  // Why the take failed, to follow the record file's name: "is in use by
  // VX7-CAT (process 4711)", or "cannot be locked (.VX7-FILE.DTA.vx-lock:
  // is a link)".
  std::string why() const;

 private:
  Machine& pc_;
  std::string program_;
  std::string held_;    // record file whose lock is held, "" when none
  bool taken_ = false;
  std::string holder_;
  std::string failure_;  // the reason when the lock could not be taken
};

// One choice of the screen shown while another program holds the lock:
// the key and its line ("L  Look at the catalog without changing it").
struct BusyChoice {
  char key;
  std::string text;
};

// The screen shown when lock.take(record_file) failed: who holds the
// catalogue, the choices, and with 'W' among them the wait, which shows
// what it waits for and ends with Esc. Gives 'T' when the lock was taken
// (it came free), else the key chosen (one of the choices other than W).
char askWhileCatalogueBusy(Ui& ui, CatalogueLock& lock, const std::string& record_file,
                           const std::vector<BusyChoice>& choices);

}  // namespace vx
