// Faults on purpose, for tests: while a FaultInjector lives, the host file
// calls of every drive (ground/host_io.h) are counted, and the one chosen
// fails with a chosen errno, or the run is cut off after it as a kill would
// cut it (nothing after it reaches the disk).
//
// Walking every fault point of a writer:
//
//   int points;
//   { FaultInjector count; runTheWriter(); points = count.counts().changes; }
//   for (int n = 1; n <= points; ++n) {
//     restoreTheFiles();
//     { FaultInjector kill; kill.cutAfterChange(n); runTheWriter(); }
//     checkFilesAreOldOrNew();        // and run the program again: recovery
//   }
//   for (int n = 1; n <= writes; ++n) {  // likewise syncs, renames, closes
//     FaultInjector full; full.failAt(FaultOp::Write, n, ENOSPC, {.sticky = true});
//     ...
//   }
//
// A ScriptedMachine whose run was cut off ends it at the next wait for a key
// by throwing RunCutOff (a ScriptEnd), so program loops end as at the end of
// their key script. Only one FaultInjector may live at a time.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vx {

enum class FaultOp { Write, Sync, Rename, Close };

struct FaultOptions {
  // This and every later call of the kind fail (a disk that stays full).
  bool sticky = false;
  // A failing write first writes half of its bytes, as a disk that fills
  // up in the middle of a write does.
  bool partial = false;
};

class FaultInjector {
 public:
  struct Counts {
    int writes = 0;   // pwrite and write calls
    int syncs = 0;
    int renames = 0;
    int closes = 0;
    int changes = 0;  // every call that changes the disk: writes, renames,
                      // removals, truncations, files made
  };

  FaultInjector();  // counts only
  ~FaultInjector();
  FaultInjector(const FaultInjector&) = delete;
  FaultInjector& operator=(const FaultInjector&) = delete;

  // The nth call (from 1) of the kind fails with errno `error`.
  void failAt(FaultOp op, int nth, int error, FaultOptions options = {});
  // After the nth change has been made, nothing more reaches the disk: later
  // changes fail with EIO and the run is over.
  void cutAfterChange(int nth);

  // Runs `fn` once, just before the first counted call whose log text (as
  // log() gives it) contains `what`: another program started at that very
  // moment of a change. The calls `fn` makes are neither counted nor failed.
  void atCall(const std::string& what, std::function<void()> fn);

  const Counts& counts() const { return counts_; }
  bool faultHappened() const { return fired_; }
  bool cutOff() const { return cut_; }
  // Every counted call in order, e.g. "pwrite VX7-FILE.DTA", "fsync
  // VX7-FILE.DT2", "rename .vx-tmp-Ab12Cd -> VX7-FILE.DT2" (base names).
  const std::vector<std::string>& log() const { return log_; }
  // Where the program waited for a key, as the number of log() lines
  // before each wait (a ScriptedMachine tells it): what a user could see
  // or do at that moment had the disk stopped there.
  void keyWait() {
    if (!in_hook_) key_waits_.push_back(log_.size());
  }
  const std::vector<size_t>& keyWaits() const { return key_waits_; }

  // The injector now living, if any (for the host file layer).
  static FaultInjector* active();

  // Used by the host file layer: whether the call fails (errno set).
  bool before(FaultOp op, bool changes, const std::string& what);
  bool beforeChange(const std::string& what);  // a change of no FaultOp kind
  void afterChange();
  // For a partial write: how many bytes to let through before failing.
  bool partialWrite() const { return partial_now_; }

 private:
  int& counter(FaultOp op);
  void runHookFor(const std::string& what);
  std::string hook_what_;
  std::function<void()> hook_;
  bool in_hook_ = false;
  Counts counts_;
  bool armed_ = false;
  FaultOp op_ = FaultOp::Write;
  int nth_ = 0;
  int error_ = 0;
  FaultOptions options_;
  int cut_after_ = 0;
  bool fired_ = false;
  bool cut_ = false;
  bool partial_now_ = false;
  std::vector<std::string> log_;
  std::vector<size_t> key_waits_;
};

}  // namespace vx
