// A host folder as a drive. DOS names are matched to the folder's files
// without regard to case; a file made new gets its DOS name in capitals.
// Names reaching here are already checked 8.3 names (no separators, no ".."),
// so every path stays inside the folder.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "platform/drives.h"
#include "platform/fat12_image.h"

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

class HostRandomFile : public RandomFile {
 public:
  explicit HostRandomFile(int fd) : fd_(fd) {}
  ~HostRandomFile() override { close(); }

  std::string readAt(uint64_t offset, size_t length) override {
    std::string out(length, '\0');
    if (fd_ < 0) return out;
    size_t done = 0;
    while (done < length) {
      ssize_t n = ::pread(fd_, out.data() + done, length - done,
                          static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // past the end: the rest stays NUL
      done += static_cast<size_t>(n);
    }
    return out;
  }
  bool writeAt(uint64_t offset, const std::string& bytes) override {
    if (fd_ < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                           static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  uint64_t size() override {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
  }
  bool close() override {
    if (fd_ < 0) return true;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

class FolderDrive : public Drive {
 public:
  explicit FolderDrive(std::string folder) : folder_(std::move(folder)) {}

  int readSector(int, int, uint8_t*) override { return kStatusNotReady; }

  std::string notReadyReason() override {
    struct stat st;
    if (::stat(folder_.c_str(), &st) != 0) return hostReason(folder_, errno);
    return shownHostPath(folder_) + " is a folder, not a diskette";
  }

  bool freeSpace(FreeSpace& out) override {
    struct statvfs fs;
    if (::statvfs(folder_.c_str(), &fs) != 0) return false;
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
    if (!path) return std::nullopt;
    FILE* f = std::fopen(path->c_str(), "rb");
    if (!f) return std::nullopt;
    std::string bytes;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) return std::nullopt;
    return bytes;
  }

  bool writeAll(const std::string& name, const std::string& bytes) override {
    const std::string target = find(name).value_or(folder_ + "/" + name);
    std::string tmp = folder_ + "/.vx-tmp-XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ok = false;
      else done += static_cast<size_t>(n);
    }
    // mkstemp makes the file for its owner only; give it the usual rights.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ok && ::fchmod(fd, 0666 & ~mask) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
  }

  bool remove(const std::string& name) override {
    auto path = find(name);
    return path && ::unlink(path->c_str()) == 0;
  }

  bool rename(const std::string& from, const std::string& to) override {
    auto path = find(from);
    if (!path) return false;
    auto taken = find(to);
    // A name already used by another file is refused; a change of case of
    // the same file is not a clash.
    if (taken && *taken != *path) return false;
    return ::rename(path->c_str(), (folder_ + "/" + to).c_str()) == 0;
  }

  std::unique_ptr<RandomFile> openRandom(const std::string& name) override {
    const std::string path = find(name).value_or(folder_ + "/" + name);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<HostRandomFile>(fd);
  }

  std::optional<std::string> hostPath(const std::string& name) override { return find(name); }

 private:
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
