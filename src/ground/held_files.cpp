#include "ground/held_files.h"

#include <vector>

#include <cstring>

#include <dirent.h>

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

// Removes a folder with everything in it (no link followed out of it).
void removeTree(const std::string& path) {
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string inner = path + "/" + name;
      struct stat st;
      if (::lstat(inner.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        removeTree(inner);
      else
        ::unlink(inner.c_str());
    }
    ::closedir(d);
  }
  ::rmdir(path.c_str());
}

// Removes the entries of `folder` named prefix + six characters (as
// mkstemp and mkdtemp make them), of this user, that no run holds: what a
// run killed while it used them left behind. Each is removed while this
// run holds it, so that a run making one under that name meanwhile finds
// it gone and makes another.
void removeUnheld(const std::string& folder, const std::string& prefix, bool folders) {
  std::vector<std::string> names;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    // Most of a shared TMPDIR is other programs' files: told apart by the
    // name before anything else is made of the entry.
    if (std::strlen(e->d_name) == prefix.size() + 6 &&
        std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
      names.push_back(e->d_name);
  }
  ::closedir(d);
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat st;
    const int fd = held::takeUnheld(path, st);
    if (fd < 0) continue;
    if (st.st_uid == ::getuid()) {
      if (folders && S_ISDIR(st.st_mode))
        removeTree(path);
      else if (S_ISREG(st.st_mode))
        ::unlink(path.c_str());
    }
    ::close(fd);
  }
}

}  // namespace vx::held
