#include "platform/held_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

namespace {

// The process that holds an flock on the file of `st`, from the kernel's
// table of locks; 0 when none is found there.
long lockingProcess(const struct stat& st) {
  FILE* f = std::fopen("/proc/locks", "re");
  if (!f) return 0;
  char line[256];
  long found = 0;
  while (!found && std::fgets(line, sizeof line, f)) {
    // "1: FLOCK  ADVISORY  WRITE 4711 08:01:123456 0 EOF"; a waiter has "->".
    char kind[16], mode[16], access[16];
    long pid;
    unsigned major, minor;
    unsigned long long inode;
    if (std::strstr(line, "->")) continue;
    if (std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%llu", kind, mode, access, &pid, &major,
                    &minor, &inode) == 7 &&
        std::strcmp(kind, "FLOCK") == 0 && major == ::major(st.st_dev) &&
        minor == ::minor(st.st_dev) && inode == st.st_ino)
      found = pid;
  }
  std::fclose(f);
  return found;
}

// Who holds the lock, for the user: the lock file's text names the program
// and its process, but only as a hint. The process the kernel says holds
// it decides: a text that names another is not believed.
std::string busyHolder(int fd, const struct stat& st, bool device) {
  const std::string text = device ? std::string() : readText(fd);
  const long pid = lockingProcess(st);
  if (pid == 0) return device ? "another program" : shownHolder(text);
  const std::string hint = shownHolder(text);
  const std::string tail = " (process " + std::to_string(pid) + ")";
  if (hint.size() > tail.size() && hint.compare(hint.size() - tail.size(), tail.size(), tail) == 0)
    return hint;
  // The program's own name, as the kernel knows it ("vx7-read").
  std::string name;
  if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "re")) {
    char buf[32] = {};
    if (std::fgets(buf, sizeof buf, f)) name = buf;
    std::fclose(f);
  }
  while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
  for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  const std::string shown = shownHolder(name + " " + std::to_string(pid));
  return shown == "another program" ? "process " + std::to_string(pid) : shown;
}

bool isDevice(const struct stat& st) { return S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode); }

}  // namespace

LockResult HeldLocks::take(const std::string& lock_file, const std::string& holder,
                           std::string& detail) {
  detail.clear();
  if (auto it = held_.find(lock_file); it != held_.end()) {
    if (!devices_.count(lock_file)) writeHolder(it->second, holder);
    return LockResult::Taken;
  }
  // Never through a link, never waiting on a FIFO, never a terminal taken.
  constexpr int kOpen = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  auto failed = [&](const std::string& why) {
    detail = lock_file + ": " + why;
    return LockResult::Failed;
  };
  struct stat named;
  const bool device = ::lstat(lock_file.c_str(), &named) == 0 && isDevice(named);
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd;
    if (device) {
      // A diskette drive is locked through the device itself: no name in a
      // shared folder stands for it.
      fd = ::open(lock_file.c_str(), O_RDONLY | kOpen);
    } else {
      fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpen, 0644);
      // Readable by every user whatever this run's umask: another user's
      // run locks it through a descriptor for reading (flock needs no more).
      if (fd >= 0) (void)::fchmod(fd, 0644);
      if (fd < 0 && errno == EEXIST) {
        fd = ::open(lock_file.c_str(), O_RDWR | kOpen);
        if (fd < 0 && (errno == EACCES || errno == EROFS))
          fd = ::open(lock_file.c_str(), O_RDONLY | kOpen);
        if (fd < 0 && errno == ENOENT) continue;  // let go of and removed meanwhile
      }
    }
    if (fd < 0) {
      const int err = errno;
      struct stat own;
      if (err == ELOOP || (::lstat(lock_file.c_str(), &own) == 0 && S_ISLNK(own.st_mode)))
        return failed("is a link");
      return failed(std::strerror(err));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !(device ? isDevice(st) && st.st_rdev == named.st_rdev
                                          : S_ISREG(st.st_mode))) {
      ::close(fd);
      return failed("is not a file");
    }
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
      const int err = errno;
      if (err == EWOULDBLOCK) detail = busyHolder(fd, st, device);
      else detail = lock_file + ": " + std::strerror(err);
      ::close(fd);
      return err == EWOULDBLOCK ? LockResult::Busy : LockResult::Failed;
    }
    // The holder before may have removed the file as it let go: a lock on
    // a file no longer under its name holds nothing, and is tried again.
    struct stat by_name;
    if (::lstat(lock_file.c_str(), &by_name) != 0 || by_name.st_dev != st.st_dev ||
        by_name.st_ino != st.st_ino) {
      ::close(fd);
      continue;
    }
    if (device) devices_.insert(lock_file);
    else writeHolder(fd, holder);
    held_[lock_file] = fd;
    return LockResult::Taken;
  }
  return failed("the lock could not be taken");
}

void HeldLocks::release(const std::string& lock_file) {
  auto it = held_.find(lock_file);
  if (it == held_.end()) return;
  // Removed while still held, so that whoever opened it meanwhile sees that
  // it is gone and takes the next one; a device stays, of course.
  if (!devices_.erase(lock_file)) ::unlink(lock_file.c_str());
  ::close(it->second);
  held_.erase(it);
}

void HeldLocks::releaseAll() {
  while (!held_.empty()) release(held_.begin()->first);
}

void HeldLocks::keepForHandOver(const std::string& next_holder) {
  std::string text;
  for (auto& [file, fd] : held_) {
    if (!devices_.count(file)) writeHolder(fd, next_holder);
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) & ~FD_CLOEXEC);
    text += std::to_string(fd) + " " + file + "\n";
  }
  held_.clear();
  devices_.clear();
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
    if (fd < 3 || ::fstat(fd, &by_fd) != 0 || ::lstat(file.c_str(), &by_name) != 0 ||
        by_fd.st_dev != by_name.st_dev || by_fd.st_ino != by_name.st_ino)
      continue;
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    held_[file] = fd;
    if (isDevice(by_fd)) devices_.insert(file);
  }
}

}  // namespace vx
