#include "media/archive_member_image.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "media/capture_image.h"
#include "media/container_image.h"

namespace vx {
namespace {

std::string baseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The archive read last, kept open with its listing while the file stays
// as it was: members read one after another in the order they are stored
// (a box's F12, `volarix add` of a set) cost one pass through it.
struct OpenArchive {
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  long long mtime_ns = -1;
  std::unique_ptr<ArchiveFile> file;
  ArchiveListing listing;
  bool heads = false;  // the listing keeps the members' first sectors
  // The medium reading a member in parts, and how far it has.
  const void* reader = nullptr;
  size_t have = 0;
};

// How much of each member the listing keeps: the first sectors of a
// diskette (boot sector, FATs, root directory: 34 sectors at most of the
// standard formats), so that reading a directory needs no second pass.
constexpr size_t kHeadKept = 24 * 1024;

OpenArchive& lastArchive() {
  static OpenArchive* kept = new OpenArchive;
  return *kept;
}

// The archive at `path` as it is now, listed (with the members' first
// sectors when `heads`: that takes a pass through the data); nullptr with
// `why` when it cannot be had.
OpenArchive* archiveAt(const std::string& path, std::string& why, bool heads) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  OpenArchive& a = lastArchive();
  const long long mtime =
      static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  if (a.file && a.path == path && a.dev == st.st_dev && a.ino == st.st_ino &&
      a.size == st.st_size && a.mtime_ns == mtime && (a.heads || !heads))
    return &a;
  a.file = std::make_unique<ArchiveFile>(path);
  a.reader = nullptr;
  a.listing = a.file->list(heads ? kHeadKept : 0);
  a.heads = heads;
  a.path = path;
  a.dev = st.st_dev;
  a.ino = st.st_ino;
  a.size = st.st_size;
  a.mtime_ns = mtime;
  return &a;
}

bool isFatDiskette(const uint8_t* h, size_t n) {
  // The first FAT: the media byte, then FF FF.
  if (n >= 515 && (h[512] == 0xF0 || h[512] >= 0xF8) && h[513] == 0xFF && h[514] == 0xFF)
    return true;
  // A boot sector with a parameter block of 512-byte sectors.
  return n >= 512 && h[510] == 0x55 && h[511] == 0xAA && h[11] == 0x00 && h[12] == 0x02 &&
         h[13] != 0 && h[16] != 0;
}

}  // namespace

bool looksLikeDisketteImage(const uint8_t* head, size_t length) {
  return isFatDiskette(head, length) || captureKindOf(head, length) != CaptureKind::kNone ||
         looksLikeContainer(head, length);
}

bool isArchiveFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  uint8_t head[kArchiveHeadLength] = {};
  ssize_t n = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::pread(fd, head, sizeof head, 0);
  ::close(fd);
  return n > 0 && looksLikeArchive(head, static_cast<size_t>(n));
}

ArchiveImages listArchiveImages(const std::string& path) {
  ArchiveImages out;
  std::string why;
  const OpenArchive* a = archiveAt(path, why, true);
  if (!a) {
    out.problem = why;
    return out;
  }
  out.problem = a->listing.problem;
  out.bare = a->listing.bare;
  for (const ArchiveMember& m : a->listing.members) {
    if (!m.head_problem.empty() || looksLikeDisketteImage(m.head.data(), m.head.size())) {
      ArchiveMember image = m;
      image.head.clear();
      out.images.push_back(std::move(image));
    } else {
      out.others.push_back(m.name);
    }
  }
  return out;
}

ArchiveImages listArchiveImages(const std::string& path, const std::vector<std::string>& others) {
  ArchiveImages out;
  std::string why;
  const OpenArchive* a = archiveAt(path, why, false);
  if (!a) {
    out.problem = why;
    return out;
  }
  out.problem = a->listing.problem;
  out.bare = a->listing.bare;
  for (const ArchiveMember& m : a->listing.members) {
    if (std::find(others.begin(), others.end(), m.name) != others.end()) {
      out.others.push_back(m.name);
    } else {
      out.images.push_back(m);
      out.images.back().head.clear();
    }
  }
  return out;
}

std::string archiveStamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return "";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

std::string ArchiveMemberImage::readOnlyReason() const {
  const std::string& member = member_.empty() ? found_ : member_;
  const std::string name = member.empty() ? "the image" : baseName(member);
  return "read-only: " + name + " is inside the archive " + baseName(path());
}

std::string ArchiveMemberImage::decode(DecodedSectors& out) {
  bool complete = false;
  out = DecodedSectors{};
  return decodeSome(static_cast<size_t>(-1), out, complete);
}

std::string ArchiveMemberImage::decodeSome(size_t length, DecodedSectors& out, bool& complete) {
  complete = false;
  std::string why;
  std::string wanted = member_;
  if (wanted.empty()) {
    // The first diskette image by name (a bare gzip's only member).
    const ArchiveImages found = listArchiveImages(path());
    if (found.images.empty())
      return found.problem.empty() ? "the archive holds no diskette image" : found.problem;
    wanted = found.images.front().name;
    found_ = wanted;
  }
  OpenArchive* a = archiveAt(path(), why, false);
  if (!a) return why;
  const ArchiveMember* member = nullptr;
  for (const ArchiveMember& m : a->listing.members) {
    if (m.name == wanted) {
      member = &m;
      break;
    }
  }
  if (!member && !a->listing.problem.empty()) return wanted + ": " + a->listing.problem;
  if (!member) return wanted + ": the archive no longer holds it";
  const ArchiveMember m = *member;  // the listing may be made anew below
  const std::string name = m.name;
  const std::string container =
      name + ": a container of the archives is read only as a file of its own (unpack it)";
  const bool large = m.size >= 0 && static_cast<uint64_t>(m.size) > kArchiveMemberLimit;
  const bool head_known = !m.head.empty() || m.head_whole;
  const bool capture_head = captureKindOf(m.head.data(), m.head.size()) != CaptureKind::kNone;
  if (large && head_known && !capture_head)
    return name + ": it would unpack to " + std::to_string(m.size) +
           " bytes, more than any diskette image holds (" +
           std::to_string(kArchiveMemberLimit / (1024 * 1024)) + " MB at most)";

  // The first sectors where the listing kept them.
  if (head_known && !capture_head && m.head_problem.empty() &&
      (m.head_whole || length <= m.head.size()) && out.bytes.size() < m.head.size()) {
    if (looksLikeContainer(m.head.data(), m.head.size())) return container;
    out.bytes = m.head;
    complete = m.head_whole;
    return "";
  }

  // Else read on from where this member's reading stopped, or from its
  // start again. Until its first bytes tell whether it is a flux capture
  // (which holds far more than its diskette, and may be as large as a
  // capture file of its own), it is read under the larger bound.
  if (!(a->file->readingMember(m.entry) && a->reader == this && a->have == out.bytes.size())) {
    out = DecodedSectors{};
    why = a->file->beginMember(m, kCaptureFileLimit);
    if (!why.empty()) {
      a->file.reset();
      return name + ": " + why;
    }
    a->reader = this;
    a->have = 0;
  }
  const bool first = out.bytes.empty();
  bool ended = false;
  // Never more than one byte past the bound of an image (a flux capture
  // reads on below): a bomb stops there.
  const size_t bound = static_cast<size_t>(kArchiveMemberLimit) + 1;
  size_t more = length - std::min(length, out.bytes.size());
  if (first) more = large ? 16 : std::max<size_t>(16, more);
  more = std::min(more, bound - std::min(bound, out.bytes.size()));
  why = a->file->readSome(out.bytes, more, ended);
  a->have = out.bytes.size();
  if (first && why.empty() && captureKindOf(out.bytes.data(), out.bytes.size()) != CaptureKind::kNone) {
    while (!ended && why.empty()) why = a->file->readSome(out.bytes, SIZE_MAX, ended);
    a->file.reset();  // the archive's reading goes on from its start next time
    std::vector<uint8_t> bytes = std::move(out.bytes);
    out = DecodedSectors{};
    if (why.empty()) why = decodeCapture(bytes.data(), bytes.size(), out);
    if (!why.empty()) {
      out = DecodedSectors{};
      return name + ": " + why;
    }
    complete = true;
    return "";
  }
  if (first && !out.bytes.empty() && looksLikeContainer(out.bytes.data(), out.bytes.size())) {
    out = DecodedSectors{};
    return container;
  }
  if (large) {
    a->file.reset();
    out = DecodedSectors{};
    return name + ": it would unpack to " + std::to_string(m.size) +
           " bytes, more than any diskette image holds (" +
           std::to_string(kArchiveMemberLimit / (1024 * 1024)) + " MB at most)";
  }
  if (why.empty() && out.bytes.size() > kArchiveMemberLimit) {
    a->file.reset();
    out = DecodedSectors{};
    return name + ": it unpacks to more than " +
           std::to_string(kArchiveMemberLimit / (1024 * 1024)) +
           " MB, more than any diskette image holds; it was not read further";
  }
  if (!why.empty()) {
    a->file.reset();
    a->reader = nullptr;
    // Damaged after its first bytes: the diskette ends where its reading
    // did, as an image cut short does.
    if (out.bytes.empty() || out.bytes.size() > kArchiveMemberLimit) {
      out = DecodedSectors{};
      return name + ": " + why;
    }
    complete = true;
    return "";
  }
  complete = ended;
  return "";
}

}  // namespace vx
