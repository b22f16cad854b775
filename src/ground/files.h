// The shapes of a file that every floor uses: a file opened for random
// access, a file written piece after piece, and the buffer a whole file is
// read into. A host folder, a FAT volume and the tests' fakes give them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

}  // namespace vx
