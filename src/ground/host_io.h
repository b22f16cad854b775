// The host file calls of the drives, in one place. Every call that changes
// what lies on the host's disks goes through here, so that a test can make
// one of them fail, or stop the run after one of them, and then look at the
// files (see FaultInjector in ground/fault_injection.h).
#pragma once

#include <sys/types.h>

#include <string>

namespace vx::host {

// open(2); O_CREAT of a file that was not there counts as a change.
int open(const char* path, int flags, mode_t mode = 0);
// mkstemp(3) (a change: it makes a file).
int mkstemp(char* path_template);
// A file just made by mkstemp, given its own name before anything is written
// to it (no change of the kind a fault walk counts: the file is empty); never
// over a file that has that name.
int renameMade(int fd, const char* from, const char* to);
ssize_t pwrite(int fd, const void* bytes, size_t length, off_t offset);
ssize_t write(int fd, const void* bytes, size_t length);
int fsync(int fd);
int close(int fd);
int rename(const char* from, const char* to);
int unlink(const char* path);
int ftruncate(int fd, off_t length);

// Writes all of the bytes at offset (or at the file position when offset is
// negative), going on after short writes and interruptions. False with errno
// set when the host refused some of them.
bool writeFully(int fd, const void* bytes, size_t length, off_t offset = -1);

// The host's reason for errno as the user reads it.
std::string reason(int error);

}  // namespace vx::host
