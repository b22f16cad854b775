// DOS files on the drives of the machine. A name is "X:NAME.EXT" or "NAME.EXT"
// (the current drive); it is 8.3 at most, is matched without regard to case,
// and can never reach outside its drive (no separators, no "..").
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ground/files.h"
#include "platform/held_locks.h"

namespace vx {

// Fixed-length records numbered from 1 over a RandomFile.
class RecordFile {
 public:
  RecordFile(std::unique_ptr<RandomFile> file, size_t record_length)
      : file_(std::move(file)), length_(record_length) {}
  std::string read(int n) { return file_->readAt(offset(n), length_); }
  bool write(int n, const std::string& record) {
    std::string r = record;
    r.resize(length_, ' ');
    return file_->writeAt(offset(n), r);
  }
  int recordsInFile() { return static_cast<int>(file_->size() / length_); }
  bool sync() { return file_->sync(); }
  bool close() { return file_->close(); }
  bool writable() const { return file_->writable(); }
  // The whole file as it stands.
  std::string allBytes() { return file_->readAt(0, static_cast<size_t>(file_->size())); }
  void allBytes(ByteBuffer& out) {
    out.resize(static_cast<size_t>(file_->size()));
    file_->readInto(0, out.data(), out.size());
  }
  std::string lastError() const { return file_->lastError(); }
  size_t recordLength() const { return length_; }

 private:
  uint64_t offset(int n) const { return static_cast<uint64_t>(n - 1) * length_; }
  std::unique_ptr<RandomFile> file_;
  size_t length_;
};

class DosFiles {
 public:
  virtual ~DosFiles() = default;

  // True when the file can be opened for reading.
  virtual bool exists(const std::string& dos_name) = 0;
  // The whole file, or nothing when it cannot be opened.
  virtual std::optional<std::string> readAll(const std::string& dos_name) = 0;
  // Creates or replaces the file with these bytes, whole or not at all: the
  // new bytes are written beside the old file (on a host folder under a
  // temporary name that is renamed over it), made safe on the disk, and only
  // then take its place. A read-only file is refused ("access denied"), and
  // so is a new copy that does not fit beside the old one (disk full).
  virtual bool writeAll(const std::string& dos_name, std::string_view bytes) = 0;
  // The same file written in pieces (a long report need not be held whole
  // in memory); nothing when the drive is not ready or the name is no DOS
  // name.
  virtual std::unique_ptr<PieceWriter> writeInPieces(const std::string& dos_name) {
    return std::make_unique<WholeFileWriter>(
        [this, dos_name](std::string_view bytes) { return writeAll(dos_name, bytes); });
  }
  virtual bool remove(const std::string& dos_name) = 0;
  // A new name for a file; refused when the new name is taken.
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  // Puts file `from` in the place of file `to` (which need not exist) in one
  // step: a break at any moment leaves either the old `to` or the new one,
  // never neither. `from` is gone afterwards. A read-only `to` is refused.
  virtual bool replace(const std::string& from, const std::string& to) = 0;
  // Opens for random access; a missing file is created empty. A read-only
  // file is opened for reading only (writable() false). Nothing when the
  // drive is not ready or the name is not a DOS name.
  virtual std::unique_ptr<RandomFile> openRandom(const std::string& dos_name) = 0;
  // Several files of one drive written as one change, all or none even
  // across a break, where the drive makes its changes in one step (a
  // diskette image replaced as one new copy); writesTogether tells whether
  // it does, for the drive of that name. Elsewhere nothing is written.
  using NamedBytes = std::vector<std::pair<std::string, std::string_view>>;
  virtual bool writesTogether(const std::string& /*dos_name*/) { return false; }
  virtual bool writeTogether(const NamedBytes& /*files*/) { return false; }
  // Where the file lies on the host (for starting a program), if it exists
  // as a host file.
  virtual std::optional<std::string> hostPath(const std::string& dos_name) = 0;
  // The letter of the drive that a name without one is on.
  virtual char currentDrive() const { return 'C'; }
  // Whether the machine has a drive of that letter (A to Z) at all; a drive
  // without a diskette in it counts.
  virtual bool hasDrive(char /*letter*/) const { return true; }

  // The host's reason for the most recent failed operation, with the file's
  // name: "VX7-FILE.DTA: No space left on device". Empty when there is none.
  virtual std::string lastError() const = 0;
  // Why a file of this name could not be written now (the drive not
  // ready, not a DOS name, a read-only file, a folder or FIFO of that
  // name), found without making or changing anything; "" when nothing that
  // can be seen beforehand stands in the way.
  virtual std::string cannotWrite(const std::string& /*dos_name*/) { return ""; }

  // The lock of a file against every other run (platform/held_locks.h):
  // one run at a time holds it, for holder ("VX7-READ"). Busy gives who
  // holds it in `detail` ("VX7-CAT (process 4711)"), Failed why the lock
  // could not be taken. A drive that can hold no lock gives Taken.
  virtual LockResult lock(const std::string& /*dos_name*/, const std::string& /*holder*/,
                          std::string& detail) {
    detail.clear();
    return LockResult::Taken;
  }
  virtual void unlock(const std::string& /*dos_name*/) {}
  // Every lock this run holds, let go.
  virtual void unlockAll() {}
  // Before the program file started replaces this one (execv): every lock
  // stays held, by the program started, whose name (`next_holder`,
  // "VX7-SORT") the lock files give from then on.
  virtual void keepLocksForHandOver(const std::string& /*next_holder*/) {}
};

}  // namespace vx
