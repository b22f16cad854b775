/*
 * Reads single 512-byte sectors from an image file or block device and turns each failure into a
 * drive status or a line of text. Each read or probe passes through openFile, which admits the
 * descriptor and fills the stat that mediumSize then uses; the function that opened it closes it
 * before returning. Sector reads use pread, so the position that mediumSize moves on a device
 * doesn't affect them.
 */
#include "media/raw_image.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "ground/host_io.h"
#include "ground/host_paths.h"

namespace vx {

uint64_t mediumSize(int fd, const struct stat& st) {
  if (S_ISREG(st.st_mode)) return static_cast<uint64_t>(st.st_size);
  off_t end = ::lseek(fd, 0, SEEK_END);  // block devices report their size this way
  return end < 0 ? 0 : static_cast<uint64_t>(end);
}

uint64_t mediumSize(int fd) {
  struct stat st;
  // A zero mode is not a regular file, so a failed fstat falls through to lseek, and a descriptor
  // that fails there too gives size 0.
  if (::fstat(fd, &st) != 0) st.st_mode = 0;
  return mediumSize(fd, st);
}

bool readFullyAt(int fd, uint64_t offset, uint8_t* buffer, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 is the end of the file; without this test the loop would never finish.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool writeAllTo(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool writeAllAt(int fd, const uint8_t* p, size_t n, off_t at) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    // The offset moves with the pointer: if 200 of 512 bytes at 1024 are taken, the next call
    // writes 312 at 1224.
    at += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

int RawImage::open(int flags) {
  struct stat st;
  return openFile(flags, st);
}

int RawImage::openFile(int flags, struct stat& st) {
  // Without waiting: a FIFO or a terminal given as a drive would block.
  int fd = host::open(path().c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    fail(host::reason(errno));
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
    host::close(fd);
    fail("not a diskette image or drive");
    return -1;
  }
  // Reading and writing a regular file never wait whatever the flag says;
  // a device is given its waiting back.
  if (!S_ISREG(st.st_mode)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  clearReason();
  return fd;
}

int RawImage::readSector(int dos_version, int sector, uint8_t* buffer) {
  struct stat st;
  const int fd = openFile(O_RDONLY, st);
  if (fd < 0) return kStatusNotReady;
  const int status = readSectorFrom(fd, st, dos_version, sector, buffer);
  host::close(fd);
  return status;
}

int RawImage::readSectorFrom(int fd, const struct stat& st, int dos_version, int sector,
                             uint8_t* buffer) {
  uint64_t size = mediumSize(fd, st);
  if (size == 0) return kStatusNotReady;
  DiskGeometry geometry;
  // Only versions below 2 have the geometry detected here; for later ones sectorOffset gets it as
  // default-constructed.
  if (dos_version < 2) {
    uint8_t boot[kSectorBytes] = {};
    uint8_t fat0[kSectorBytes] = {};
    // A failed read may have filled part of the buffer, so it is zeroed again before detection.
    if (!readFullyAt(fd, 0, boot, kSectorBytes)) std::memset(boot, 0, kSectorBytes);
    int media = readFullyAt(fd, kSectorBytes, fat0, kSectorBytes) ? fat0[0] : -1;
    geometry = detectGeometry(boot, media, size);
  }
  auto offset = sectorOffset(dos_version, sector, geometry);
  // The whole sector must fit: in 368640 bytes, offset 368128 is the last one accepted.
  if (!offset || *offset + kSectorBytes > size) return kStatusSectorNotFound;
  ssize_t n;
  do {
    n = ::pread(fd, buffer, kSectorBytes, static_cast<off_t>(*offset));
  } while (n < 0 && errno == EINTR);
  if (n == kSectorBytes) return 0;
  if (n < 0 && (errno == ENOMEDIUM || errno == ENXIO)) return kStatusNotReady;
  // Other host errors count as a bad sector, a short read as one not found.
  return n < 0 ? kStatusBadCrc : kStatusSectorNotFound;
}

std::string RawImage::notReadyReason() {
  // Opened as every read opens it: without waiting, images and devices only.
  struct stat st;
  const int fd = openFile(O_RDONLY, st);
  if (fd < 0) return shownHostPath(path()) + ": " + reason();
  const bool regular = S_ISREG(st.st_mode);
  std::string why;
  if (mediumSize(fd, st) == 0) {
    why = shownHostPath(path()) +
          (regular ? ": the image file is empty" : ": no diskette in the drive");
  } else {
    uint8_t probe[kSectorBytes];
    ssize_t n;
    do {
      n = ::pread(fd, probe, kSectorBytes, 0);
    } while (n < 0 && errno == EINTR);
    // An empty result means the first sector's read raised no error.
    if (n < 0) why = hostReason(path(), errno);
  }
  host::close(fd);
  return why;
}

}  // namespace vx
