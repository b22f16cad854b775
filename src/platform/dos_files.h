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

#include "platform/held_locks.h"

namespace vx {

// Bytes a whole file is read into: made without being set to zero first, as
// the read fills them at once (vector<char> would clear them on resize).
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using ByteBuffer = std::vector<char, UninitialisedAllocator<char>>;

// A file opened for random access (BASIC's OPEN ... AS #n LEN = ...).
// Every operation that can fail says so, and lastError then tells why.
class RandomFile {
 public:
  virtual ~RandomFile() = default;
  // Bytes at offset; a read past the end gives NUL bytes.
  virtual std::string readAt(uint64_t offset, size_t length) = 0;
  // The same bytes into `to` (a read past the end gives NUL bytes there).
  virtual void readInto(uint64_t offset, char* to, size_t length) {
    const std::string bytes = readAt(offset, length);
    std::copy(bytes.begin(), bytes.end(), to);
  }
  // False when not every byte was taken (the disk full, a read-only file);
  // what a failed write left in the file is undefined.
  virtual bool writeAt(uint64_t offset, const std::string& bytes) = 0;
  virtual uint64_t size() = 0;
  // Makes what was written so far safe on the disk (fsync); false when the
  // host could not.
  virtual bool sync() = 0;
  // Writes everything out. Also done by the destructor, whose result is
  // lost: a writer calls close itself and checks it.
  virtual bool close() = 0;
  // False when the file was opened for reading only (a read-only file).
  virtual bool writable() const { return true; }

  // The host's reason for the most recent failure, with the file's name:
  // "VX7-FILE.DTA: No space left on device". Empty when nothing failed.
  virtual std::string lastError() const { return last_error_; }
  // The name lastError gives the file.
  void setDisplayName(const std::string& name) { display_name_ = name; }
  const std::string& displayName() const { return display_name_; }

 protected:
  // Records why an operation failed; gives false for the caller to return.
  bool fail(const std::string& reason) {
    last_error_ = display_name_.empty() ? reason : display_name_ + ": " + reason;
    return false;
  }
  std::string display_name_;
  std::string last_error_;
};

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

// A file written piece after piece that takes its place as writeAll's does
// (beside the old file, made safe, then in its place), only when finish()
// is called; dropped before that, it leaves nothing behind. A failed write
// or finish gives false, and the files' lastError() tells why.
class PieceWriter {
 public:
  virtual ~PieceWriter() = default;
  virtual bool write(std::string_view bytes) = 0;
  virtual bool finish() = 0;
};

// The pieces kept until finish(), then written whole by `write_all`: for
// drives that write a file only in one go.
class WholeFileWriter : public PieceWriter {
 public:
  explicit WholeFileWriter(std::function<bool(std::string_view)> write_all)
      : write_all_(std::move(write_all)) {}
  bool write(std::string_view bytes) override {
    bytes_ += bytes;
    return true;
  }
  bool finish() override { return write_all_(bytes_); }

 private:
  std::function<bool(std::string_view)> write_all_;
  std::string bytes_;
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
