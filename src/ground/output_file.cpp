#include "ground/output_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <ctime>

#include "ground/host_io.h"

namespace vx {
namespace {

// Temporaries: this prefix, then six characters of mkstemp.
constexpr const char* kTempPrefix = ".vx-tmp-";
// A temporary is made under this prefix and takes kTempPrefix only once it
// is locked, so that a run starting meanwhile never finds it unlocked under
// the name it clears.
constexpr const char* kMakingPrefix = ".vx-mk-";

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes a change of the folder's entries safe on the disk.
void syncFolder(const std::string& folder) {
  int fd = host::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  host::fsync(fd);  // some file systems cannot: the rename stands anyway
  host::close(fd);
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The path the descriptor's file has now ("" when it has none).
std::string pathOfDescriptor(int fd) {
  char buf[PATH_MAX + 1];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0 || buf[0] != '/') return "";
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

// In a folder every user may write into but only remove their own files
// from (/tmp), a name of another user (not the folder's owner) is not
// followed or replaced: it may have been planted there for this run. The
// rule the kernel applies where fs.protected_symlinks and
// fs.protected_regular are on, here on every host.
bool plantedInSharedFolder(const std::string& path, const struct stat& st) {
  struct stat folder;
  if (::stat(folderOf(path).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return shared && st.st_uid != ::geteuid() && st.st_uid != folder.st_uid;
}

bool Replacement::make(const std::string& folder) {
  drop();
  std::string made = folder + "/" + kMakingPrefix + "XXXXXX";
  // mkstemp opens with O_CREAT|O_EXCL: never through a link, never a file
  // that was there.
  int fd = host::mkstemp(made.data());
  if (fd < 0) return false;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  // Held until the temporary has been renamed into place, so that clearing
  // in another run leaves it alone.
  ::flock(fd, LOCK_EX | LOCK_NB);
  lock_fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  std::string tmp = folder + "/" + kTempPrefix + made.substr(made.size() - 6);
  if (host::renameMade(fd, made.c_str(), tmp.c_str()) != 0) tmp = made;
  fd_ = fd;
  path_ = tmp;
  return true;
}

bool Replacement::putInPlace(const std::string& target, mode_t mode, uid_t owner, gid_t group) {
  int error = 0;
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  // The owner first (a change of owner clears the set-id bits), where the
  // host lets this run give the file away; the mode in any case.
  if (owner != static_cast<uid_t>(-1) && (owner != ::geteuid() || group != ::getegid()))
    (void)::fchown(fd_, owner, group);
  if (::fchmod(fd_, mode) != 0 || host::fsync(fd_) != 0) error = errno;
  if (host::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error == 0 && host::rename(path_.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    drop();
    errno = error;
    return false;
  }
  path_.clear();
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
  syncFolder(folderOf(target));
  return true;
}

void Replacement::drop() {
  if (fd_ >= 0) host::close(fd_);
  fd_ = -1;
  if (!path_.empty()) host::unlink(path_.c_str());
  path_.clear();
  // Let go only once the name is gone.
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
}

void removeStaleTemporaries(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d)) {
    const std::string host = e->d_name;
    const bool temporary =
        host.rfind(kTempPrefix, 0) == 0 && host.size() == std::strlen(kTempPrefix) + 6;
    // One a kill cut off before it was named: only when it is old enough
    // not to be one being made this moment.
    const bool making =
        host.rfind(kMakingPrefix, 0) == 0 && host.size() == std::strlen(kMakingPrefix) + 6;
    if (!temporary && !making) continue;
    const std::string path = folder + "/" + host;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (making && st.st_mtime > ::time(nullptr) - 60) continue;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat by_fd;
    // Removed while this run holds its lock: no run can be writing it.
    if (::fstat(fd, &by_fd) == 0 && sameFile(st, by_fd) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      struct stat again;
      if (::lstat(path.c_str(), &again) == 0 && sameFile(again, by_fd))
        host::unlink(path.c_str());
    }
    ::close(fd);
  }
  ::closedir(d);
}

OutputFile::~OutputFile() {
  if (own_fd_ && fd_ >= 0) ::close(fd_);
}

bool OutputFile::fail(int error) {
  error_ = shown_ + ": " + host::reason(error);
  return false;
}

std::unique_ptr<OutputFile> OutputFile::open(const std::string& path, std::string& error,
                                             const std::vector<std::string>& never) {
  std::unique_ptr<OutputFile> out(new OutputFile);
  out->shown_ = path;
  auto refuse = [&](const std::string& why) {
    error = path + ": " + why;
    return nullptr;
  };
  if (path == "-") {
    out->fd_ = STDOUT_FILENO;
    return out;
  }
  if (path.empty()) return refuse("no file named");
  // A name of one of this run's own descriptors (/dev/stdout, /dev/fd/3):
  // written into as the caller set it up (appending, say), whatever it is.
  int named_fd = -1;
  if (path == "/dev/stdout") named_fd = STDOUT_FILENO;
  if (path == "/dev/stderr") named_fd = STDERR_FILENO;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::string p = prefix;
    if (path.size() > p.size() && path.compare(0, p.size(), p) == 0 &&
        path.find_first_not_of("0123456789", p.size()) == std::string::npos &&
        path.size() - p.size() <= 6)
      named_fd = std::stoi(path.substr(p.size()));
  }
  if (named_fd >= 0) {
    const int flags = ::fcntl(named_fd, F_GETFL);
    if (flags < 0) return refuse(host::reason(errno));
    if ((flags & O_ACCMODE) == O_RDONLY) return refuse("is open for reading only");
    out->fd_ = ::fcntl(named_fd, F_DUPFD_CLOEXEC, 3);
    if (out->fd_ < 0) return refuse(host::reason(errno));
    out->own_fd_ = true;
    return out;
  }

  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && plantedInSharedFolder(path, st))
    return refuse("a link of another user in a shared folder: not followed");
  // The path is followed as the kernel follows it; O_PATH neither reads nor
  // writes nor waits.
  bool exists = false;
  int pfd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (pfd < 0) {
    const int e = errno;
    if (e != ENOENT) return refuse(host::reason(e));
    struct stat own;
    if (::lstat(path.c_str(), &own) == 0) return refuse("a link to nothing has that name");
    out->target_ = path;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    out->mode_ = 0666 & ~mask;
    out->replacing_ = true;
  } else {
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{pfd};
    if (::fstat(pfd, &st) != 0) return refuse(host::reason(errno));
    if (S_ISDIR(st.st_mode)) return refuse("is a folder");
    if (S_ISSOCK(st.st_mode)) return refuse("is a socket");
    // This run's standard output or error itself (a link to /proc/self/fd/1,
    // whatever it leads to): written into as the caller opened it.
    for (int standard : {STDOUT_FILENO, STDERR_FILENO}) {
      struct stat by_fd;
      if (out->fd_ < 0 && ::fstat(standard, &by_fd) == 0 && sameFile(by_fd, st) &&
          (::fcntl(standard, F_GETFL) & O_ACCMODE) != O_RDONLY) {
        out->fd_ = ::fcntl(standard, F_DUPFD_CLOEXEC, 3);
        out->own_fd_ = out->fd_ >= 0;
      }
    }
    if (out->fd_ >= 0) return out;
    if (S_ISREG(st.st_mode)) {
      // Replaced under the name it has at the end of any links.
      const std::string real = pathOfDescriptor(pfd);
      struct stat by_name;
      if (real.empty() || ::lstat(real.c_str(), &by_name) != 0 || !sameFile(by_name, st))
        return refuse("the file has no name it could be replaced under");
      if (plantedInSharedFolder(real, st))
        return refuse("a file of another user in a shared folder: not replaced");
      exists = true;
      out->target_ = real;
      out->mode_ = st.st_mode & 07777;
      out->owner_ = st.st_uid;
      out->group_ = st.st_gid;
      out->replacing_ = true;
    } else {
      // A terminal, a pipe, a FIFO, a device: written into as it is, opened
      // again through the descriptor, so that it is the file looked at.
      const std::string again = "/proc/self/fd/" + std::to_string(pfd);
      const int fd = ::open(again.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) return refuse(host::reason(errno));
      out->fd_ = fd;
      out->own_fd_ = true;
    }
  }

  if (out->replacing_) {
    // Never a file of the catalogue, by whichever name or link it is reached,
    // nor a name the catalogue would take (in any case of its letters).
    const std::string folder = folderOf(out->target_);
    struct stat target_folder;
    const bool have_folder = ::stat(folder.c_str(), &target_folder) == 0;
    for (const std::string& n : never) {
      struct stat ns, nf;
      const bool same_file = exists && ::stat(n.c_str(), &ns) == 0 && sameFile(ns, st);
      const bool same_name = have_folder && ::stat(folderOf(n).c_str(), &nf) == 0 &&
                             sameFile(nf, target_folder) &&
                             ::strcasecmp(baseOf(n).c_str(), baseOf(out->target_).c_str()) == 0;
      if (same_file || same_name)
        return refuse("is a file of the catalogue: name another file");
    }
    // A file this run may not write is not replaced either.
    if (exists && ::faccessat(AT_FDCWD, out->target_.c_str(), W_OK, AT_EACCESS) != 0)
      return refuse(host::reason(errno));
    removeStaleTemporaries(folder);
    if (!out->temporary_.make(folder)) return refuse(host::reason(errno));
  }
  return out;
}

bool OutputFile::write(std::string_view bytes) {
  const int fd = replacing_ ? temporary_.fd() : fd_;
  if (finished_ || fd < 0) return fail(EBADF);
  if (!host::writeFully(fd, bytes.data(), bytes.size())) return fail(errno);
  return true;
}

bool OutputFile::finish() {
  if (finished_) return true;
  finished_ = true;
  if (replacing_) return temporary_.putInPlace(target_, mode_, owner_, group_) || fail(errno);
  if (!own_fd_) return true;
  const int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0 || fail(errno);
}

std::string OutputFile::writerPath() const {
  return "/proc/self/fd/" + std::to_string(replacing_ ? temporary_.fd() : fd_);
}

}  // namespace vx
