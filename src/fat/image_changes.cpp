#include "fat/image_changes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "fat/fat12_image.h"

namespace vx {

namespace fat12_detail {

std::string imageFile(const std::string& path, std::string& folder, std::string& base) {
  std::string target = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  const size_t slash = target.rfind('/');
  folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  base = slash == std::string::npos ? target : target.substr(slash + 1);
  return target;
}


bool Changes::copiesWhole(int fd, const std::string& path) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      st.st_size > kLargestImage)
    return false;
  std::string folder, base;
  imageFile(path, folder, base);
  return ::access(folder.c_str(), W_OK) == 0;
}

Changes::Changes(Fd& fd, const std::string& path, bool whole_copy_allowed) : fd_(fd) {
  struct stat st;
  if (!whole_copy_allowed || !copiesWhole(fd.get(), path) || ::fstat(fd.get(), &st) != 0) return;
  target_ = imageFile(path, folder_, base_);
  image_.resize(static_cast<size_t>(st.st_size));
  if (!readAt(0, image_.data(), image_.size())) return;
  mode_ = st.st_mode & 07777;
  uid_ = st.st_uid;
  gid_ = st.st_gid;
  whole_ = true;
}

bool Changes::write(uint64_t offset, const uint8_t* bytes, size_t length) {
  if (!whole_) return host::writeFully(fd_.get(), bytes, length, static_cast<off_t>(offset));
  if (offset + length > image_.size()) {
    errno = ENOSPC;
    return false;
  }
  std::memcpy(image_.data() + offset, bytes, length);
  return true;
}

bool Changes::finish() {
  if (!whole_) return sync() && fd_.close();
  fd_.close();  // only read from
  std::string temp = folder_ + "/." + base_ + kCopySuffix + "XXXXXX";
  int tfd = host::mkstemp(temp.data());
  if (tfd < 0) return false;
  // Held while the copy is written, so that another run's start-up
  // cleaning leaves it alone.
  ::flock(tfd, LOCK_EX | LOCK_NB);
  int error = 0;
  if (::fchmod(tfd, mode_) != 0 ||
      !host::writeFully(tfd, image_.data(), image_.size(), 0) || host::fsync(tfd) != 0)
    error = errno;
  if (error == 0 && (::fchown(tfd, uid_, gid_) != 0)) {
    // Only root may give the copy another owner; the owner's own copy
    // keeps its owner anyway.
  }
  if (host::close(tfd) != 0 && error == 0) error = errno;
  if (error == 0 && host::rename(temp.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) {
    host::unlink(temp.c_str());
    errno = error;
    return false;
  }
  int dfd = host::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    host::fsync(dfd);  // some file systems cannot: the rename stands anyway
    host::close(dfd);
  }
  return true;
}

bool Changes::readAt(uint64_t offset, uint8_t* buffer, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd_.get(), buffer + done, length - done,
                        static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool writeFats(Changes& out, const Volume& v) {
  for (int i = 0; i < v.fats; ++i) {
    uint64_t at = (static_cast<uint64_t>(v.reserved) + static_cast<uint64_t>(i) * v.fat_sectors) *
                  kSector;
    if (!out.write(at, v.fat.data(), v.fat.size())) return false;
  }
  return true;
}

bool writeRoot(Changes& out, const Volume& v) {
  return out.write(static_cast<uint64_t>(v.root_start) * kSector, v.root.data(), v.root.size());
}


}  // namespace fat12_detail

void removeStaleImageCopies(const std::string& image_path) {
  std::string folder, base;
  fat12_detail::imageFile(image_path, folder, base);
  const std::string prefix = "." + base + fat12_detail::kCopySuffix;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = folder + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // A copy that a living run still writes is locked by it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) stale.push_back(path);
    ::close(fd);
  }
  ::closedir(d);
  for (const std::string& path : stale) host::unlink(path.c_str());
}

}  // namespace vx
