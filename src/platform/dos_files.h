// DOS files on the drives of the machine. A name is "X:NAME.EXT" or "NAME.EXT"
// (the current drive); it is 8.3 at most, is matched without regard to case,
// and can never reach outside its drive (no separators, no "..").
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vx {

// A file opened for random access (BASIC's OPEN ... AS #n LEN = ...).
class RandomFile {
 public:
  virtual ~RandomFile() = default;
  // Bytes at offset; a read past the end gives NUL bytes.
  virtual std::string readAt(uint64_t offset, size_t length) = 0;
  virtual bool writeAt(uint64_t offset, const std::string& bytes) = 0;
  virtual uint64_t size() = 0;
  // Writes everything out. Also done by the destructor.
  virtual bool close() = 0;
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
  bool close() { return file_->close(); }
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
  // Creates or replaces the file with these bytes. On a host folder the bytes
  // go to a temporary name first and are renamed over the old file.
  virtual bool writeAll(const std::string& dos_name, const std::string& bytes) = 0;
  virtual bool remove(const std::string& dos_name) = 0;
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  // Opens for random access; a missing file is created empty. Nothing when
  // the drive is not ready or the name is not a DOS name.
  virtual std::unique_ptr<RandomFile> openRandom(const std::string& dos_name) = 0;
  // Where the file lies on the host (for starting a program), if it exists
  // as a host file.
  virtual std::optional<std::string> hostPath(const std::string& dos_name) = 0;
};

}  // namespace vx
