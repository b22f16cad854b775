#include "media/decoded_medium.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "ground/host_paths.h"
#include "media/disk_geometry.h"

namespace vx {
namespace {

constexpr size_t kWhole = static_cast<size_t>(-1);

// A memory file holding `length` bytes; -1 when it cannot be made.
int memoryFile(const uint8_t* bytes, size_t length) {
  const int fd = ::memfd_create("vx-diskette", MFD_CLOEXEC);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < length) {
    const ssize_t w = ::pwrite(fd, bytes + done, length - done, static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      const int err = errno;
      ::close(fd);
      errno = err;
      return -1;
    }
    done += static_cast<size_t>(w);
  }
  return fd;
}

// How far the sectors of a FAT volume's own reach (boot sector, FATs, root
// directory), by its parameter block, and never less than the largest of
// the standard formats needs (33 sectors, the 1.44M).
size_t volumeStart(const std::vector<uint8_t>& b) {
  size_t sectors = 33;
  if (b.size() >= 512) {
    const size_t reserved = b[14] | b[15] << 8, fats = b[16], root = b[17] | b[18] << 8,
                 fat_sectors = b[22] | b[23] << 8;
    sectors = std::max(sectors, reserved + fats * fat_sectors + (root * 32 + 511) / 512);
  }
  return sectors * kSectorBytes;
}

}  // namespace

DecodedMedium::~DecodedMedium() {
  if (memory_fd_ >= 0) ::close(memory_fd_);
}

bool DecodedMedium::load(size_t length) {
  struct stat st;
  if (::stat(path().c_str(), &st) != 0) {
    problem_ = std::strerror(errno);
    stamp_ = FileStamp{};
    sectors_ = DecodedSectors{};
    complete_ = false;
    return false;
  }
  const FileStamp now = FileStamp::of(st);
  if (!(now == stamp_)) {
    stamp_ = now;
    sectors_ = DecodedSectors{};
    complete_ = false;
    problem_.clear();
    memory_bytes_ = kWhole;
  }
  if (!problem_.empty()) return false;
  if (!complete_ && sectors_.bytes.size() < length) {
    problem_ = decodeSome(length, sectors_, complete_);
    if (problem_.empty() && complete_ && sectors_.bytes.empty())
      problem_ = "the diskette image is empty";
    if (!problem_.empty()) {
      sectors_ = DecodedSectors{};
      complete_ = false;
    }
  }
  return problem_.empty();
}

bool DecodedMedium::fillMemory() {
  if (memory_bytes_ == sectors_.bytes.size()) return true;
  const int fd = memoryFile(sectors_.bytes.data(), sectors_.bytes.size());
  if (fd < 0) return false;
  if (memory_fd_ >= 0) ::close(memory_fd_);
  memory_fd_ = fd;
  memory_bytes_ = sectors_.bytes.size();
  return true;
}

int DecodedMedium::open(int flags) {
  // Opened for reading only: the memory file is never changed.
  if ((flags & O_ACCMODE) != O_RDONLY) {
    fail(readOnlyReason());
    return -1;
  }
  if (!load(kWhole)) {
    fail(problem_);
    return -1;
  }
  if (!fillMemory()) {
    fail(std::strerror(errno));
    return -1;
  }
  const int fd = ::fcntl(memory_fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) fail(std::strerror(errno));
  return fd;
}

int DecodedMedium::openStart() {
  if (!load(2 * kSectorBytes)) {
    fail(problem_);
    return -1;
  }
  const size_t start = volumeStart(sectors_.bytes);
  if (!load(start)) {
    fail(problem_);
    return -1;
  }
  const int fd =
      memoryFile(sectors_.bytes.data(), std::min(start, sectors_.bytes.size()));
  if (fd < 0) fail(std::strerror(errno));
  return fd;
}

int DecodedMedium::readSector(int dos_version, int sector, uint8_t* buffer) {
  // DOS 2 and later number sectors straight through; DOS 1's numbering
  // needs the layout, which may need the image's size: decoded whole.
  const bool straight = dos_version >= 2 && sector >= 0;
  if (!load(straight ? (static_cast<size_t>(sector) + 1) * kSectorBytes : kWhole))
    return kStatusNotReady;
  // Numbered as the DOS version numbers sectors, as on a raw image: the
  // layout the sector IDs showed, else the boot sector's.
  const std::vector<uint8_t>& bytes = sectors_.bytes;
  DiskGeometry geometry;
  if (dos_version < 2 && sectors_.heads > 0 && sectors_.sectors_per_track > 0) {
    geometry.heads = sectors_.heads;
    geometry.sectors_per_track = sectors_.sectors_per_track;
  } else if (dos_version < 2) {
    uint8_t boot[kSectorBytes] = {};
    if (bytes.size() >= kSectorBytes) std::memcpy(boot, bytes.data(), kSectorBytes);
    const int media = bytes.size() >= 2 * kSectorBytes ? bytes[kSectorBytes] : -1;
    geometry = detectGeometry(boot, media, bytes.size());
  }
  const auto offset = sectorOffset(dos_version, sector, geometry);
  if (!offset || *offset + kSectorBytes > bytes.size()) return kStatusSectorNotFound;
  const size_t index = static_cast<size_t>(*offset / kSectorBytes);
  if (index < sectors_.status.size() && sectors_.status[index] != 0)
    return sectors_.status[index];
  std::memcpy(buffer, bytes.data() + *offset, kSectorBytes);
  return 0;
}

std::string DecodedMedium::notReadyReason() {
  if (load(kSectorBytes)) return "";
  return shownHostPath(path()) + ": " + problem_;
}

bool DecodedMedium::afterChange(bool ok) {
  // No change can have been made: the medium is never opened for one.
  if (ok) fail(readOnlyReason());
  return false;
}

int DecodedStart::open(int flags) {
  if ((flags & O_ACCMODE) != O_RDONLY) {
    fail(whole_->readOnlyReason());
    return -1;
  }
  const int fd = whole_->openStart();
  if (fd < 0) fail(whole_->reason());
  return fd;
}

bool DecodedStart::afterChange(bool ok) {
  if (ok) fail(whole_->readOnlyReason());
  return false;
}

}  // namespace vx
