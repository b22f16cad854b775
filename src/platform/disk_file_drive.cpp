#include "platform/disk_file_drive.h"

#include "ground/host_io.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

// Whether the open file is a container, by its first bytes. Devices are
// floppy drives, read sector by sector: never containers.
bool holdsContainer(int fd, const struct stat& st) {
  uint8_t head[32] = {};
  ssize_t n = 0;
  if (S_ISREG(st.st_mode)) {
    do {
      n = ::pread(fd, head, sizeof head, 0);
    } while (n < 0 && errno == EINTR);
  }
  return n > 0 && looksLikeContainer(head, static_cast<size_t>(n));
}

}  // namespace

bool DiskFileDrive::isContainer() {
  int fd = ::open(path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;  // the raw reader reports the drive not ready
  struct stat st;
  const bool container = ::fstat(fd, &st) == 0 && holdsContainer(fd, st);
  ::close(fd);
  return container;
}

// The sector reads of a directory come one after another: each opens the
// file once, both to see what it holds now and to read a raw image.
int DiskFileDrive::readSector(int dos_version, int sector, uint8_t* buffer) {
  last_ = &raw_;
  struct stat st;
  const int fd = raw_medium_->openForRead(st);
  if (fd < 0) return kStatusNotReady;  // the raw reader has said why
  if (holdsContainer(fd, st)) {
    host::close(fd);
    last_ = &container_;
    return container_.readSector(dos_version, sector, buffer);
  }
  const int status = RawImage::readSectorFrom(fd, st, dos_version, sector, buffer);
  host::close(fd);
  return status;
}

}  // namespace vx
