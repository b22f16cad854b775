/*
 * Tells a diskette capture by its first bytes and turns it into logical sectors. decode reads the
 * whole file into memory and hands it to decodeCapture, which picks the SCP or HFE decoder by the
 * kind found and moves its result into DecodedSectors. Failures travel as text, an empty string
 * meaning success. readOnlyReason works apart from this, reading just the file's head to word a
 * refusal.
 */
#include "media/capture_image.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "media/decoded_diskette.h"
#include "media/hfe_image.h"
#include "media/scp_image.h"

namespace vx {
namespace {

std::string baseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

CaptureKind captureKindOf(const uint8_t* h, size_t n) {
  if (looksLikeScp(h, n)) return CaptureKind::kScp;
  if (looksLikeHfe(h, n)) return CaptureKind::kHfe;
  return CaptureKind::kNone;
}

std::string captureWords(CaptureKind kind) {
  return kind == CaptureKind::kHfe ? "a bit-cell capture (HFE)" : "a flux capture (SCP)";
}

std::string decodeCapture(const uint8_t* data, size_t size, DecodedSectors& out) {
  // Emptied first, so a failed decode leaves no sectors of an earlier one behind.
  out = DecodedSectors{};
  DecodedDiskette disk;
  std::string why;
  bool decoded = false;
  switch (captureKindOf(data, size)) {
    case CaptureKind::kScp: decoded = decodeScp(data, size, disk, why); break;
    case CaptureKind::kHfe: decoded = decodeHfe(data, size, disk, why); break;
    case CaptureKind::kNone: return "not a flux or bit-cell capture";
  }
  if (!decoded) return why.empty() ? "the capture cannot be decoded" : why;
  out.bytes = std::move(disk.bytes);
  out.status = std::move(disk.status);
  out.heads = disk.heads;
  out.sectors_per_track = disk.sectors_per_track;
  return "";
}

std::string CaptureImage::readOnlyReason() const {
  // Told by the file as it is now, decoded or not.
  uint8_t head[8] = {};
  ssize_t n = 0;
  const int fd = ::open(path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    // Eight bytes hold the longest signature, HXCPICFE or HXCHFEV3.
    n = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
  }
  const CaptureKind kind = n > 0 ? captureKindOf(head, static_cast<size_t>(n)) : CaptureKind::kNone;
  return "read-only: " + baseName(path()) + " is " + captureWords(kind);
}

std::string CaptureImage::decode(DecodedSectors& out) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which S_ISREG
  // then turns down.
  const int fd = ::open(path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  struct stat st;
  std::string why;
  std::vector<uint8_t> bytes;
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else if (static_cast<uint64_t>(st.st_size) > kCaptureFileLimit) {
    why = "a capture of " + std::to_string(static_cast<long long>(st.st_size)) +
          " bytes is larger than any diskette's";
  } else {
    // Sized only after the limit check, so at most 256 MB are allocated.
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t have = 0;
    while (have < bytes.size()) {
      const ssize_t r = ::pread(fd, bytes.data() + have, bytes.size() - have,
                                static_cast<off_t>(have));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) why = std::strerror(errno);
      if (r <= 0) break;
      have += static_cast<size_t>(r);
    }
    // A file cut from 1000 to 600 bytes during the read ends the loop with r == 0 and have == 600:
    // no error, and the unread zeros are dropped here.
    bytes.resize(have);
  }
  ::close(fd);
  if (!why.empty()) return why;
  return decodeCapture(bytes.data(), bytes.size(), out);
}

}  // namespace vx
