#include "platform/disk_file_drive.h"

#include "ground/host_io.h"
#include "media/archive_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

// What the open file holds, by its first bytes. Devices are floppy drives,
// read sector by sector: always raw.
DiskFileDrive::Holds holdsIn(int fd, const struct stat& st) {
  uint8_t head[kArchiveHeadLength] = {};
  ssize_t n = 0;
  if (S_ISREG(st.st_mode)) {
    do {
      n = ::pread(fd, head, sizeof head, 0);
    } while (n < 0 && errno == EINTR);
  }
  if (n <= 0) return DiskFileDrive::Holds::kRaw;
  const size_t got = static_cast<size_t>(n);
  if (looksLikeContainer(head, got)) return DiskFileDrive::Holds::kContainer;
  if (captureKindOf(head, got) != CaptureKind::kNone) return DiskFileDrive::Holds::kCapture;
  if (looksLikeArchive(head, got)) return DiskFileDrive::Holds::kArchive;
  return DiskFileDrive::Holds::kRaw;
}

}  // namespace

DiskFileDrive::Holds DiskFileDrive::holds() {
  int fd = ::open(path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Holds::kRaw;  // the raw reader reports the drive not ready
  struct stat st;
  const Holds what = ::fstat(fd, &st) == 0 ? holdsIn(fd, st) : Holds::kRaw;
  ::close(fd);
  return what;
}

Fat12Image& DiskFileDrive::volumeFor(Holds what) {
  switch (what) {
    case Holds::kContainer: return container_;
    case Holds::kCapture: return capture_;
    case Holds::kArchive: return member_;
    case Holds::kRaw: break;
  }
  return raw_;
}

Drive& DiskFileDrive::pick() {
  last_ = &volumeFor(holds());
  return *last_;
}

Drive& DiskFileDrive::pickStart() {
  const Holds what = holds();
  last_ = what == Holds::kArchive ? &member_start_ : &volumeFor(what);
  return *last_;
}

// The sector reads of a directory come one after another: each opens the
// file once, both to see what it holds now and to read a raw image.
int DiskFileDrive::readSector(int dos_version, int sector, uint8_t* buffer) {
  last_ = &raw_;
  struct stat st;
  const int fd = raw_medium_->openForRead(st);
  if (fd < 0) return kStatusNotReady;  // the raw reader has said why
  const Holds what = holdsIn(fd, st);
  if (what != Holds::kRaw) {
    host::close(fd);
    last_ = &volumeFor(what);
    return volumeFor(what).readSector(dos_version, sector, buffer);
  }
  const int status = RawImage::readSectorFrom(fd, st, dos_version, sector, buffer);
  host::close(fd);
  return status;
}

}  // namespace vx
