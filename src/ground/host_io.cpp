/*
 * Wraps the host's file calls so that a living FaultInjector can count them and make them fail. A
 * wrapper asks the injector first, gives -1 with the errno it set when told to fail, and otherwise
 * makes the real call and reports a change that succeeded through afterChange. With no injector
 * the calls go straight to the host. Names of descriptors are noted only while an injector lives,
 * to make the log readable.
 */
#include "ground/host_io.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "ground/fault_injection.h"

namespace vx::host {
namespace {

// Names of the open files, for the fault log only.
std::map<int, std::string>& openNames() {
  static std::map<int, std::string> names;
  return names;
}

std::string baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// A descriptor opened before the injector lived has no name here and is logged by number, as "fd
// 7".
std::string nameOf(int fd) {
  auto it = openNames().find(fd);
  return it == openNames().end() ? "fd " + std::to_string(fd) : it->second;
}

}  // namespace

int open(const char* path, int flags, mode_t mode) {
  FaultInjector* f = FaultInjector::active();
  bool creates = false;
  if (f && (flags & O_CREAT)) {
    // Looked up before the open, as afterwards a file just made cannot be told from one that was
    // there.
    creates = ::access(path, F_OK) != 0;
    if (creates && f->beforeChange("create " + baseName(path))) return -1;
  }
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (f) {
    if (fd >= 0) openNames()[fd] = baseName(path);
    if (creates && fd >= 0) f->afterChange();
  }
  return fd;
}

int renameMade(int fd, const char* from, const char* to) {
  // Never over something already there (a name planted by another user).
  int rc = ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
  // The descriptor stays the same, so later log lines need its new name.
  if (rc == 0 && FaultInjector::active()) openNames()[fd] = baseName(to);
  return rc;
}

int mkstemp(char* path_template) {
  FaultInjector* f = FaultInjector::active();
  if (f && f->beforeChange("create temporary")) return -1;
  int fd = ::mkstemp(path_template);
  if (f && fd >= 0) {
    openNames()[fd] = baseName(path_template);
    f->afterChange();
  }
  return fd;
}

ssize_t pwrite(int fd, const void* bytes, size_t length, off_t offset) {
  FaultInjector* f = FaultInjector::active();
  if (f && f->before(FaultOp::Write, true, "pwrite " + nameOf(fd))) {
    // Half of one byte is none, so a partial fault needs at least two. Of 10 bytes 5 are written
    // and 5 returned: the caller sees a short write, not an error.
    if (!f->partialWrite() || length < 2) return -1;
    // The real write may change errno; the injected one is put back when nothing was written.
    int error = errno;
    ssize_t n = ::pwrite(fd, bytes, length / 2, offset);
    if (n <= 0) errno = error;
    return n <= 0 ? -1 : n;
  }
  ssize_t n = ::pwrite(fd, bytes, length, offset);
  if (f && n > 0) f->afterChange();
  return n;
}

ssize_t write(int fd, const void* bytes, size_t length) {
  FaultInjector* f = FaultInjector::active();
  if (f && f->before(FaultOp::Write, true, "write " + nameOf(fd))) {
    if (!f->partialWrite() || length < 2) return -1;
    int error = errno;
    ssize_t n = ::write(fd, bytes, length / 2);
    if (n <= 0) errno = error;
    return n <= 0 ? -1 : n;
  }
  ssize_t n = ::write(fd, bytes, length);
  if (f && n > 0) f->afterChange();
  return n;
}

int fsync(int fd) {
  FaultInjector* f = FaultInjector::active();
  if (f && f->before(FaultOp::Sync, false, "fsync " + nameOf(fd))) return -1;
  return ::fsync(fd);
}

int close(int fd) {
  FaultInjector* f = FaultInjector::active();
  if (f) {
    bool fail = f->before(FaultOp::Close, false, "close " + nameOf(fd));
    // Forgotten whether or not the close fails, since the host may give the number to another file
    // next.
    openNames().erase(fd);
    if (fail) {
      // The descriptor is gone all the same, as after a failed close(2).
      int error = errno;
      ::close(fd);
      errno = error;
      return -1;
    }
  }
  return ::close(fd);
}

int rename(const char* from, const char* to) {
  FaultInjector* f = FaultInjector::active();
  if (f && f->before(FaultOp::Rename, true, "rename " + baseName(from) + " -> " + baseName(to)))
    return -1;
  int rc = ::rename(from, to);
  if (f && rc == 0) f->afterChange();
  return rc;
}

int unlink(const char* path) {
  FaultInjector* f = FaultInjector::active();
  if (f && f->beforeChange("unlink " + baseName(path))) return -1;
  int rc = ::unlink(path);
  if (f && rc == 0) f->afterChange();
  return rc;
}

int ftruncate(int fd, off_t length) {
  FaultInjector* f = FaultInjector::active();
  if (f && f->beforeChange("ftruncate " + nameOf(fd))) return -1;
  int rc = ::ftruncate(fd, length);
  if (f && rc == 0) f->afterChange();
  return rc;
}

// Keeps its place in done: if 4 of 10 bytes were taken, the next call gets the other 6, at offset
// + 4 or at the file position. A length of zero succeeds without a call.
bool writeFully(int fd, const void* bytes, size_t length, off_t offset) {
  const char* p = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < length) {
    ssize_t n = offset < 0 ? host::write(fd, p + done, length - done)
                           : host::pwrite(fd, p + done, length - done,
                                          offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // No bytes taken and no error would loop forever, so it is reported as a full disk.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string reason(int error) { return std::strerror(error); }

}  // namespace vx::host
