// A host folder as a drive. DOS names are matched to the folder's files
// without regard to case; a file made new gets its DOS name in capitals.
// Names reaching here are already checked 8.3 names (no separators, no ".."),
// so every path stays inside the folder.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/drives.h"
#include "fat/fat12_image.h"
#include "ground/host_io.h"
#include "ground/output_file.h"

namespace vx {
namespace {

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file whose owner, group and others all lack write permission is
// read-only, as a file with the DOS read-only attribute. (The permission
// bits are asked, not access(2), so that it holds for root as well.)
bool readOnlyMode(mode_t mode) { return (mode & 0222) == 0; }

constexpr const char* kAccessDenied = "access denied";
constexpr const char* kNotAFile = "is not a file";
// Any change to a host file made by this program: a block read ahead is
// good only while it is the same as when it was read.
uint64_t g_changes = 0;

class HostRandomFile : public RandomFile {
 public:
  HostRandomFile(int fd, bool writable) : fd_(fd), writable_(writable) {}
  ~HostRandomFile() override { close(); }

  // The records of a catalogue are read one after the other: each read
  // that the block read last does not hold reads the next 64K at once, so
  // that a pass over the file takes a few reads and not one per record.
  std::string readAt(uint64_t offset, size_t length) override {
    std::string out(length, '\0');
    if (fd_ < 0) return out;
    if (length > kBlock / 2) {
      readFrom(offset, out.data(), length);
      return out;
    }
    if (block_changes_ != g_changes || offset < block_offset_ ||
        offset + length > block_offset_ + kBlock) {
      if (!block_) block_.reset(new char[kBlock]);
      block_length_ = readFrom(offset, block_.get(), kBlock);
      block_offset_ = offset;
      block_changes_ = g_changes;
    }
    const uint64_t at = offset - block_offset_;
    if (at < block_length_)
      std::memcpy(out.data(), block_.get() + at, std::min<uint64_t>(length, block_length_ - at));
    return out;  // past the end: the rest stays NUL
  }
  // A large read goes straight into `to`, without a copy on the way.
  void readInto(uint64_t offset, char* to, size_t length) override {
    if (length <= kBlock / 2) {
      RandomFile::readInto(offset, to, length);
      return;
    }
    const size_t done = fd_ < 0 ? 0 : readFrom(offset, to, length);
    std::memset(to + done, 0, length - done);
  }
  bool writeAt(uint64_t offset, const std::string& bytes) override {
    const bool block_good = block_changes_ == g_changes;
    ++g_changes;
    if (fd_ < 0) return fail("file is closed");
    if (!writable_) return fail(kAccessDenied);
    if (!host::writeFully(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)))
      return fail(host::reason(errno));
    // The block read ahead stays good through this file's own writes: one
    // outside it leaves it as it is, one inside it (or going on from its
    // end) is copied into it. Anything else reads it again.
    const uint64_t end = offset + bytes.size();
    if (!block_good) return true;
    if (end <= block_offset_ || offset >= block_offset_ + kBlock) {
      block_changes_ = g_changes;
    } else if (offset >= block_offset_ && offset <= block_offset_ + block_length_ &&
               end <= block_offset_ + kBlock) {
      std::memcpy(block_.get() + (offset - block_offset_), bytes.data(), bytes.size());
      block_length_ = std::max<uint64_t>(block_length_, end - block_offset_);
      block_changes_ = g_changes;
    }
    return true;
  }
  uint64_t size() override {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
  }
  bool sync() override {
    if (fd_ < 0) return fail("file is closed");
    if (!writable_) return true;
    if (host::fsync(fd_) != 0) return fail(host::reason(errno));
    return true;
  }
  bool close() override {
    if (fd_ < 0) return true;
    int rc = host::close(fd_);
    fd_ = -1;
    if (rc != 0) return fail(host::reason(errno));
    return true;
  }
  bool writable() const override { return writable_; }

 private:
  static constexpr size_t kBlock = 64 * 1024;
  // Bytes read at offset, fewer at the end of the file or on an error.
  size_t readFrom(uint64_t offset, char* to, size_t length) {
    size_t done = 0;
    while (done < length) {
      ssize_t n = ::pread(fd_, to + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

  int fd_;
  bool writable_;
  std::unique_ptr<char[]> block_;
  uint64_t block_length_ = 0;
  uint64_t block_offset_ = 0;
  uint64_t block_changes_ = ~uint64_t{0};
};

// Makes a change of the folder's entries (a file renamed, put in place or
// removed) safe on the disk.
void syncFolder(const std::string& folder) {
  int fd = host::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  host::fsync(fd);  // some file systems cannot: the rename stands anyway
  host::close(fd);
}

class FolderDrive : public Drive {
 public:
  explicit FolderDrive(std::string folder) : folder_(std::move(folder)) {
    removeStaleTemporaries(folder_);
  }

  int readSector(int, int, uint8_t*) override { return kStatusNotReady; }

  std::string notReadyReason() override {
    struct stat st;
    if (::stat(folder_.c_str(), &st) != 0) return hostReason(folder_, errno);
    return shownHostPath(folder_) + " is a folder, not a diskette";
  }

  bool freeSpace(FreeSpace& out) override {
    struct statvfs fs;
    if (::statvfs(folder_.c_str(), &fs) != 0) return failErrno(errno);
    unsigned long unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    out.bytes_per_sector = 512;
    out.sectors_per_cluster = static_cast<int>(std::max(1ul, unit / 512));
    out.free_clusters = static_cast<int>(std::min<unsigned long long>(fs.f_bavail, INT_MAX));
    out.total_clusters = static_cast<int>(std::min<unsigned long long>(fs.f_blocks, INT_MAX));
    return true;
  }

  bool exists(const std::string& name) override { return find(name).has_value(); }

  std::optional<std::string> readAll(const std::string& name) override {
    auto path = find(name);
    if (!path) {
      fail("file not found");
      return std::nullopt;
    }
    int fd = openFile(*path, O_RDONLY);
    if (fd < 0) return std::nullopt;
    // Read straight into a string of the file's size and one byte more, to
    // see the end; a file that grows meanwhile is read on to its end.
    std::string bytes;
    struct stat st;
    bytes.resize(::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1
                                                         : 65536);
    size_t got = 0;
    for (;;) {
      if (got == bytes.size()) bytes.resize(bytes.size() * 2);
      ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failErrno(errno);
        host::close(fd);
        return std::nullopt;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    host::close(fd);
    bytes.resize(got);
    return bytes;
  }

  bool writeAll(const std::string& name, std::string_view bytes) override {
    std::unique_ptr<PieceWriter> writer = writeInPieces(name);
    return writer && writer->write(bytes) && writer->finish();
  }

  // The new file is made under a temporary name beside the old one (beside
  // the file a link leads to, for a link), written piece by piece, made
  // safe and then renamed over it; dropped unfinished, the temporary goes.
  class FolderWriter : public PieceWriter {
   public:
    FolderWriter(FolderDrive& drive, std::string target, std::unique_ptr<Replacement> tmp,
                 mode_t mode)
        : drive_(drive), target_(std::move(target)), tmp_(std::move(tmp)), mode_(mode) {}
    bool write(std::string_view bytes) override {
      ++g_changes;
      if (tmp_->fd() < 0 || done_) return drive_.fail("file is closed");
      if (host::writeFully(tmp_->fd(), bytes.data(), bytes.size())) return true;
      return give_up(errno);
    }
    bool finish() override {
      ++g_changes;
      if (tmp_->fd() < 0 || done_) return drive_.fail("file is closed");
      if (!tmp_->putInPlace(target_, mode_)) return give_up(errno);
      done_ = true;
      return true;
    }

   private:
    bool give_up(int error) {
      tmp_->drop();
      done_ = true;  // nothing left to remove
      return drive_.failErrno(error);
    }
    FolderDrive& drive_;
    std::string target_;
    std::unique_ptr<Replacement> tmp_;
    mode_t mode_;
    bool done_ = false;
  };

  std::unique_ptr<PieceWriter> writeInPieces(const std::string& name) override {
    ++g_changes;
    std::string target;
    struct stat old;
    bool replacing = false;
    if (!writableTarget(name, target, old, replacing)) return nullptr;
    // A link to a file: the file it leads to is replaced, the link stays.
    std::string folder = folder_;
    if (replacing) {
      struct stat own;
      if (::lstat(target.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
        if (plantedInSharedFolder(target, own)) {
          fail(kNotAFile);
          return nullptr;
        }
        char* real = ::realpath(target.c_str(), nullptr);
        if (!real) {
          failErrno(errno);
          return nullptr;
        }
        target = real;
        std::free(real);
        folder = target.substr(0, std::max<size_t>(target.find_last_of('/'), 1));
      }
    }
    auto tmp = std::make_unique<Replacement>();
    if (!tmp->make(folder)) {
      failErrno(errno);
      return nullptr;
    }
    mode_t mode;
    if (replacing) {
      mode = old.st_mode & 07777;
    } else {
      // mkstemp makes the file for its owner only; give it the usual rights.
      mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    return std::make_unique<FolderWriter>(*this, target, std::move(tmp), mode);
  }

  bool remove(const std::string& name) override {
    ++g_changes;
    auto path = find(name);
    if (!path) return fail("file not found");
    struct stat st;
    if (::stat(path->c_str(), &st) == 0 && readOnlyMode(st.st_mode)) return fail(kAccessDenied);
    if (host::unlink(path->c_str()) != 0) return failErrno(errno);
    // Gone for good before anything that follows counts on it (the record
    // of a file killed on a diskette).
    syncFolder(folder_);
    return true;
  }

  bool rename(const std::string& from, const std::string& to) override {
    ++g_changes;
    auto path = find(from);
    if (!path) return fail("file not found");
    auto taken = find(to);
    // A name already used by another file is refused; a change of case of
    // the same file is not a clash.
    if (taken && *taken != *path) return fail("a file of that name exists");
    struct stat st;
    if (!taken && ::lstat((folder_ + "/" + to).c_str(), &st) == 0) return fail("name is taken");
    if (host::rename(path->c_str(), (folder_ + "/" + to).c_str()) != 0) return failErrno(errno);
    syncFolder(folder_);
    return true;
  }

  bool replace(const std::string& from, const std::string& to) override {
    ++g_changes;
    auto path = find(from);
    if (!path) return fail("file not found");
    std::string target;
    struct stat old;
    bool replacing = false;
    if (!writableTarget(to, target, old, replacing)) return false;
    if (target == *path) return true;
    if (host::rename(path->c_str(), target.c_str()) != 0) return failErrno(errno);
    syncFolder(folder_);
    return true;
  }

  std::unique_ptr<RandomFile> openRandom(const std::string& name) override {
    auto found = find(name);
    const std::string path = found.value_or(folder_ + "/" + name);
    bool writable = true;
    struct stat st;
    if (found && ::stat(path.c_str(), &st) == 0 && readOnlyMode(st.st_mode)) writable = false;
    int fd = openFile(path, writable ? O_RDWR | O_CREAT : O_RDONLY);
    if (fd < 0) return nullptr;
    return std::make_unique<HostRandomFile>(fd, writable);
  }

  std::optional<std::string> hostPath(const std::string& name) override { return find(name); }

  std::string cannotWrite(const std::string& name) override {
    struct stat st;
    if (::stat(folder_.c_str(), &st) != 0) return shownHostPath(folder_) + ": " + host::reason(errno);
    std::string target;
    bool replacing;
    if (writableTarget(name, target, st, replacing)) return "";
    // Something that is not a file holds the name: say what.
    struct stat own;
    if (::lstat(target.c_str(), &own) == 0 && !S_ISREG(own.st_mode)) {
      struct stat end;
      const bool link = S_ISLNK(own.st_mode);
      if (link && ::stat(target.c_str(), &end) != 0) return "a broken link has that name";
      const mode_t m = link ? end.st_mode : own.st_mode;
      const std::string what = S_ISDIR(m)                 ? "a folder"
                               : S_ISFIFO(m)              ? "a FIFO"
                               : S_ISCHR(m) || S_ISBLK(m) ? "a device"
                               : S_ISSOCK(m)              ? "a socket"
                                                          : "something that is not a file";
      return what + (link ? " (through a link)" : "") + " has that name";
    }
    return lastError();
  }

  // ".VX7-FILE.DTA.vx-lock" beside the file, by its DOS name, so that every
  // run agrees on it whatever case the host file has.
  std::string lockFile(const std::string& name) override {
    return folder_ + "/." + name + ".vx-lock";
  }

 private:
  // Opens a file of the folder without waiting (a FIFO would block) and
  // only when it is a regular file; -1 with the reason recorded otherwise.
  int openFile(const std::string& path, int flags) {
    int fd = host::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
      failErrno(errno);
      return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      host::close(fd);
      fail(kNotAFile);
      return -1;
    }
    // A regular file is read and written without waiting whatever the flag
    // says: it was only there so that the open could not hang on a FIFO.
    return fd;
  }

  // Where a file of this name is written: the file that has the name, or a
  // new one in capitals. Refused when the file is read-only or when the new
  // name is held by something that is not a file (a folder, a FIFO).
  bool writableTarget(const std::string& name, std::string& target, struct stat& old,
                      bool& replacing) {
    auto found = find(name);
    target = found.value_or(folder_ + "/" + name);
    replacing = false;
    if (found) {
      if (::stat(target.c_str(), &old) != 0) return failErrno(errno);
      if (readOnlyMode(old.st_mode)) return fail(kAccessDenied);
      replacing = true;
    } else if (::lstat(target.c_str(), &old) == 0) {
      return fail(kNotAFile);
    }
    return true;
  }

  // The host file with this DOS name: the capitalised name itself when it
  // exists, else the first (by byte order) whose name matches ignoring case.
  std::optional<std::string> find(const std::string& name) {
    const std::string exact = folder_ + "/" + name;
    if (isRegularFile(exact)) return exact;
    DIR* d = ::opendir(folder_.c_str());
    if (!d) return std::nullopt;
    std::vector<std::string> matches;
    while (dirent* e = ::readdir(d)) {
      std::string host = e->d_name;
      if (host.size() == name.size() && upper(host) == name) matches.push_back(host);
    }
    ::closedir(d);
    std::sort(matches.begin(), matches.end());
    for (const auto& m : matches)
      if (isRegularFile(folder_ + "/" + m)) return folder_ + "/" + m;
    return std::nullopt;
  }

  std::string folder_;
};

}  // namespace

std::unique_ptr<Drive> makeFolderDrive(const std::string& folder) {
  return std::make_unique<FolderDrive>(folder);
}

}  // namespace vx
