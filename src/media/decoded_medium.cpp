#include "media/decoded_medium.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "ground/host_paths.h"
#include "media/disk_geometry.h"

namespace vx {

DecodedMedium::~DecodedMedium() {
  if (memory_fd_ >= 0) ::close(memory_fd_);
}

bool DecodedMedium::load() {
  struct stat st;
  if (::stat(path().c_str(), &st) != 0) {
    problem_ = std::strerror(errno);
    stamp_ = Stamp{};
    return false;
  }
  const Stamp now{st.st_dev, st.st_ino, st.st_size,
                  static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
  if (now == stamp_) return problem_.empty();
  sectors_ = DecodedSectors{};
  problem_ = decode(sectors_);
  if (problem_.empty() && sectors_.bytes.empty()) problem_ = "the diskette image is empty";
  if (problem_.empty() && !fillMemory()) problem_ = std::strerror(errno);
  if (!problem_.empty()) sectors_ = DecodedSectors{};
  stamp_ = now;
  return problem_.empty();
}

bool DecodedMedium::fillMemory() {
  if (memory_fd_ < 0) memory_fd_ = ::memfd_create("vx-diskette", MFD_CLOEXEC);
  if (memory_fd_ < 0 || ::ftruncate(memory_fd_, 0) != 0) return false;
  const std::vector<uint8_t>& bytes = sectors_.bytes;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::pwrite(memory_fd_, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

int DecodedMedium::open(int flags) {
  // Opened for reading only: the memory file is never changed.
  if ((flags & O_ACCMODE) != O_RDONLY) {
    fail(readOnlyReason());
    return -1;
  }
  if (!load()) {
    fail(problem_);
    return -1;
  }
  const int fd = ::fcntl(memory_fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) fail(std::strerror(errno));
  return fd;
}

int DecodedMedium::readSector(int dos_version, int sector, uint8_t* buffer) {
  if (!load()) return kStatusNotReady;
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
  if (load()) return "";
  return shownHostPath(path()) + ": " + problem_;
}

bool DecodedMedium::afterChange(bool ok) {
  // No change can have been made: the medium is never opened for one.
  if (ok) fail(readOnlyReason());
  return false;
}

}  // namespace vx
