#include "ground/held_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vx::held {

bool stillNamed(int fd, const std::string& path) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool holdMade(int fd, const std::string& path) {
  // A cleaning holds the lock only while it looks and removes: waited for.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return stillNamed(fd, path);
}

int takeUnheld(const std::string& path, struct stat& st) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !stillNamed(fd, path) || ::fstat(fd, &st) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace vx::held
