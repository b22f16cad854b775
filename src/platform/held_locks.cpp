#include "platform/held_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vx {

namespace {

constexpr const char* kHandOverVariable = "VOLARIX_HELD_LOCKS";

void writeHolder(int fd, const std::string& holder) {
  const std::string text = lockFileText(holder);
  if (::ftruncate(fd, 0) != 0) return;  // a lock file opened for reading only
  ssize_t done = 0;
  while (done < static_cast<ssize_t>(text.size())) {
    ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += n;
  }
}

std::string readText(int fd) {
  char buf[256];
  ssize_t n = ::pread(fd, buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::string lockFileText(const std::string& holder) {
  return holder + " " + std::to_string(::getpid()) + "\n";
}

std::string shownHolder(const std::string& text) {
  // The first two words of the text, between any white space.
  const char* const space = " \t\n\v\f\r";
  auto word = [&](size_t& at) {
    const size_t from = std::min(text.find_first_not_of(space, at), text.size());
    at = std::min(text.find_first_of(space, from), text.size());
    return text.substr(from, at - from);
  };
  size_t at = 0;
  const std::string program = word(at);
  const std::string pid = word(at);
  bool printable = !program.empty() && program.size() <= 12;
  for (char c : program)
    if (c < '!' || c > '~') printable = false;
  for (char c : pid)
    if (c < '0' || c > '9') printable = false;
  if (!printable) return "another program";
  return pid.empty() ? program : program + " (process " + pid + ")";
}

HeldLocks::~HeldLocks() { releaseAll(); }

LockResult HeldLocks::take(const std::string& lock_file, const std::string& holder,
                           std::string& detail) {
  detail.clear();
  if (auto it = held_.find(lock_file); it != held_.end()) {
    writeHolder(it->second, holder);
    return LockResult::Taken;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    // A lock file that may not be written is locked all the same.
    if (fd < 0 && errno == EACCES)
      fd = ::open(lock_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      detail = lock_file + ": " + std::strerror(errno);
      return LockResult::Failed;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      detail = lock_file + ": is not a file";
      return LockResult::Failed;
    }
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
      const int err = errno;
      if (err == EWOULDBLOCK) detail = shownHolder(readText(fd));
      else detail = lock_file + ": " + std::strerror(err);
      ::close(fd);
      return err == EWOULDBLOCK ? LockResult::Busy : LockResult::Failed;
    }
    // The holder before may have removed the file as it let go: a lock on
    // a file no longer under its name holds nothing, and is tried again.
    struct stat by_name;
    if (::stat(lock_file.c_str(), &by_name) != 0 || by_name.st_dev != st.st_dev ||
        by_name.st_ino != st.st_ino) {
      ::close(fd);
      continue;
    }
    writeHolder(fd, holder);
    held_[lock_file] = fd;
    return LockResult::Taken;
  }
  detail = lock_file + ": the lock could not be taken";
  return LockResult::Failed;
}

void HeldLocks::release(const std::string& lock_file) {
  auto it = held_.find(lock_file);
  if (it == held_.end()) return;
  // Removed while still held, so that whoever opened it meanwhile sees that
  // it is gone and takes the next one.
  ::unlink(lock_file.c_str());
  ::close(it->second);
  held_.erase(it);
}

void HeldLocks::releaseAll() {
  while (!held_.empty()) release(held_.begin()->first);
}

void HeldLocks::keepForHandOver(const std::string& next_holder) {
  std::string text;
  for (auto& [file, fd] : held_) {
    writeHolder(fd, next_holder);
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) & ~FD_CLOEXEC);
    text += std::to_string(fd) + " " + file + "\n";
  }
  held_.clear();
  if (text.empty())
    ::unsetenv(kHandOverVariable);
  else
    ::setenv(kHandOverVariable, text.c_str(), 1);
}

void HeldLocks::adoptHandedOver() {
  const char* value = std::getenv(kHandOverVariable);
  if (!value) return;
  const std::string lines(value);
  ::unsetenv(kHandOverVariable);
  for (size_t at = 0; at < lines.size();) {
    const size_t line_end = std::min(lines.find('\n', at), lines.size());
    const std::string line = lines.substr(at, line_end - at);
    at = line_end + 1;
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const int fd = std::atoi(line.substr(0, space).c_str());
    const std::string file = line.substr(space + 1);
    struct stat by_fd, by_name;
    // Only a descriptor that is still the lock file it claims to be.
    if (fd < 3 || ::fstat(fd, &by_fd) != 0 || ::stat(file.c_str(), &by_name) != 0 ||
        by_fd.st_dev != by_name.st_dev || by_fd.st_ino != by_name.st_ino)
      continue;
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    held_[file] = fd;
  }
}

}  // namespace vx
