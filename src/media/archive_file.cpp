/*
 * Reads archive members through libarchive, from a descriptor or from bytes in memory, and gives
 * failures back as text, where an empty string means success. The first bytes choose the one
 * format the reader may accept; compressed data is opened twice, first to sample what it unpacks
 * to and then to be read. Listing numbers the entries in stored order, and a later read uses that
 * number to find its member again, checking the name. The reader, the descriptor and the count of
 * headers passed are shared by the calls, so a forward read continues where the last one stopped.
 */
#include "media/archive_file.h"

#include "media/archive_library.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vx {
namespace {

constexpr size_t kBlock = 64 * 1024;

// The length test comes first, so a file shorter than a mark is just no match: the tar mark needs
// 257 + 5 = 262 bytes.
bool startsWith(const uint8_t* h, size_t n, size_t at, const char* magic, size_t len) {
  return n >= at + len && std::memcmp(h + at, magic, len) == 0;
}

// The text belongs to the reader, so it has to be copied out here before close() frees that
// reader. A missing or empty text gives `otherwise`.
std::string libarchiveReason(const ArchiveLibrary* lib, archive* a, const char* otherwise) {
  const char* text = a && lib ? lib->archive_error_string(a) : nullptr;
  return text && *text ? text : otherwise;
}

// Changes ASCII letters only, whatever the locale; the bytes of UTF-8 names pass through
// untouched.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// "4 MB", "300K".
std::string megabytes(uint64_t bytes) {
  // Only whole megabytes are shown as MB: 4194304 gives "4 MB", 1572864 gives "1536K". Other sizes
  // are rounded down to a whole K.
  if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
    return std::to_string(bytes / (1024 * 1024)) + " MB";
  return std::to_string(bytes / 1024) + "K";
}

}  // namespace

ArchiveKind archiveKindOf(const uint8_t* h, size_t n) {
  if (startsWith(h, n, 0, "PK\x03\x04", 4) || startsWith(h, n, 0, "PK\x05\x06", 4))
    return ArchiveKind::kZip;
  if (startsWith(h, n, 0, "7z\xBC\xAF\x27\x1C", 6)) return ArchiveKind::kSevenZip;
  if (startsWith(h, n, 0, "\x1F\x8B", 2)) return ArchiveKind::kGzip;
  if (startsWith(h, n, 0, "BZh", 3)) return ArchiveKind::kBzip2;
  // The literal is split because the 7 would otherwise be taken as a further digit of the \xFD
  // escape. The mark ends in a zero byte, hence the explicit length.
  if (startsWith(h, n, 0, "\xFD" "7zXZ\0", 6)) return ArchiveKind::kXz;
  if (startsWith(h, n, 257, "ustar", 5)) return ArchiveKind::kTar;
  return ArchiveKind::kNone;
}

const char* archiveKindName(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::kZip: return "zip";
    case ArchiveKind::kSevenZip: return "7z";
    case ArchiveKind::kTar: return "tar";
    case ArchiveKind::kGzip: return "gzip";
    case ArchiveKind::kBzip2: return "bzip2";
    case ArchiveKind::kXz: return "xz";
    case ArchiveKind::kNone: break;
  }
  return "";
}

ArchiveFile::ArchiveFile(std::string path) : path_(std::move(path)) {}

ArchiveFile::ArchiveFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}

ArchiveFile::~ArchiveFile() { close(); }

// The reader goes before the descriptor it reads from; libarchive does not close a descriptor it
// was handed. May be called repeatedly, and also forgets the entry count and the member being
// read, which mean nothing without a reader.
void ArchiveFile::close() {
  if (a_) lib_->archive_read_free(a_);
  a_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  next_entry_ = 0;
  member_entry_ = kNoMember;
}

// A failure here can leave the descriptor or a reader behind, so callers call close() after an
// error as well.
std::string ArchiveFile::open() {
  close();
  std::string unloaded;
  lib_ = archiveLibrary(unloaded);
  if (!lib_) return unloaded;
  uint8_t head[kArchiveHeadLength] = {};
  size_t got = 0;
  if (data_ || path_.empty()) {
    got = std::min(size_, sizeof head);
    // Skipped for no bytes, since memcpy must not be given a null pointer even for a length of 0.
    if (got) std::memcpy(head, data_, got);
  } else {
    // Without waiting: a FIFO or a device named as an archive is refused,
    // not waited on.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return std::strerror(errno);
    struct stat st;
    if (::fstat(fd_, &st) != 0) return std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    // pread may return less than asked, so it is repeated until the head is full or the file ends.
    // It leaves the file offset at 0, where libarchive starts reading.
    while (got < sizeof head) {
      ssize_t r = ::pread(fd_, head + got, sizeof head - got, static_cast<off_t>(got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return std::strerror(errno);
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
  }
  kind_ = archiveKindOf(head, got);
  bare_ = false;
  if (kind_ == ArchiveKind::kNone) return "not an archive libarchive is asked to read";

  if (kind_ == ArchiveKind::kGzip || kind_ == ArchiveKind::kBzip2 || kind_ == ArchiveKind::kXz) {
    // What is compressed is told by its own first bytes: a tar, or else one
    // image as it is (a blank diskette's first sector of zeros would pass
    // for the end of an empty tar).
    if (std::string why = begin(Inner::kRaw); !why.empty()) return why;
    archive_entry* e = nullptr;
    uint8_t inner[kArchiveHeadLength] = {};
    size_t have = 0;
    if (lib_->archive_read_next_header(a_, &e) >= ARCHIVE_WARN) {
      // A read that fails merely ends the sample; what was gathered until then decides between tar
      // and raw.
      while (have < sizeof inner) {
        const la_ssize_t r = lib_->archive_read_data(a_, inner + have, sizeof inner - have);
        if (r <= 0) break;
        have += static_cast<size_t>(r);
      }
    }
    const bool tar = startsWith(inner, have, 257, "ustar", 5);
    bare_ = !tar;
    lib_->archive_read_free(a_);
    a_ = nullptr;
    // The sampling reader has moved the descriptor's offset, so the second reader would start in
    // mid-stream without this. Bytes in memory need no rewind.
    if (fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) != 0) return std::strerror(errno);
    return begin(tar ? Inner::kTar : Inner::kRaw);
  }
  return begin(Inner::kTar);
}

std::string ArchiveFile::begin(Inner inner) {
  a_ = lib_->archive_read_new();
  if (!a_) return "out of memory";
  // Only what the first bytes showed: a zip is read as a zip and nothing
  // else.
  switch (kind_) {
    case ArchiveKind::kZip: lib_->archive_read_support_format_zip(a_); break;
    case ArchiveKind::kSevenZip: lib_->archive_read_support_format_7zip(a_); break;
    case ArchiveKind::kTar: lib_->archive_read_support_format_tar(a_); break;
    case ArchiveKind::kGzip:
    case ArchiveKind::kBzip2:
    case ArchiveKind::kXz:
      if (kind_ == ArchiveKind::kGzip) lib_->archive_read_support_filter_gzip(a_);
      if (kind_ == ArchiveKind::kBzip2) lib_->archive_read_support_filter_bzip2(a_);
      if (kind_ == ArchiveKind::kXz) lib_->archive_read_support_filter_xz(a_);
      if (inner == Inner::kTar)
        lib_->archive_read_support_format_tar(a_);
      else
        lib_->archive_read_support_format_raw(a_);
      break;
    case ArchiveKind::kNone: break;
  }
  int r = data_ || path_.empty() ? lib_->archive_read_open_memory(a_, data_, size_)
                                 : lib_->archive_read_open_fd(a_, fd_, kBlock);
  if (r != ARCHIVE_OK) {
    std::string why = libarchiveReason(lib_, a_, "it cannot be opened");
    close();
    return why;
  }
  return "";
}

// "/a/DISK1.IMG.GZ" gives "DISK1.IMG". A file called just ".gz" keeps its name, as nothing would
// be left of it, and an archive in memory, having no path, gives "data".
std::string ArchiveFile::rawName() const {
  std::string name = path_.substr(path_.find_last_of('/') + 1);
  for (const char* ext : {".gz", ".gzip", ".z", ".bz2", ".xz"}) {
    const size_t len = std::strlen(ext);
    if (name.size() > len && lower(name.substr(name.size() - len)) == ext)
      return name.substr(0, name.size() - len);
  }
  return name.empty() ? "data" : name;
}

std::string ArchiveFile::probe(bool& bare) {
  const std::string why = open();
  bare = bare_;
  close();
  return why;
}

ArchiveListing ArchiveFile::list(size_t head_bytes) {
  ArchiveListing out;
  out.problem = open();
  out.kind = kind_;
  out.bare = bare_;
  if (!out.problem.empty()) {
    close();
    return out;
  }
  for (;;) {
    archive_entry* e = nullptr;
    const int r = lib_->archive_read_next_header(a_, &e);
    if (r == ARCHIVE_EOF) break;
    // Warnings lie at or above ARCHIVE_WARN and the entry is still usable; only worse results end
    // the listing, keeping the members found so far.
    if (r < ARCHIVE_WARN) {
      out.problem = libarchiveReason(lib_, a_, "it is damaged");
      break;
    }
    // Counted before folders and links are skipped, because beginMember counts every header too.
    // The two must agree or a read would land on the wrong entry.
    const size_t entry = next_entry_++;
    // Regular files only; a tar's hard link holds no bytes of its own.
    if (lib_->archive_entry_filetype(e) != AE_IFREG || lib_->archive_entry_hardlink(e)) continue;
    ArchiveMember m;
    const char* name = lib_->archive_entry_pathname(e);
    // The first call gives null when the name cannot be put in the current locale, so the UTF-8
    // form is tried next.
    if (!name) name = lib_->archive_entry_pathname_utf8(e);
    m.name = name ? name : "(entry " + std::to_string(entry + 1) + ", its name unreadable)";
    // "data" is the name libarchive's raw reader makes up when it has none, so it is replaced by
    // one taken from the path.
    if (lib_->archive_format(a_) == ARCHIVE_FORMAT_RAW && (!name || m.name == "data"))
      m.name = rawName();
    if (lib_->archive_entry_size_is_set(e)) m.size = static_cast<long long>(lib_->archive_entry_size(e));
    m.entry = entry;
    if (head_bytes > 0) {
      m.head.resize(head_bytes);
      size_t have = 0;
      // A read of 0 before the head is full shows that the member ended within it. An error is
      // noted on this member alone, and the listing goes on to the next header.
      while (have < head_bytes) {
        const la_ssize_t r = lib_->archive_read_data(a_, m.head.data() + have, head_bytes - have);
        if (r < 0) m.head_problem = libarchiveReason(lib_, a_, "it is damaged");
        if (r == 0) m.head_whole = true;
        if (r <= 0) break;
        have += static_cast<size_t>(r);
      }
      m.head.resize(have);
    }
    out.members.push_back(std::move(m));
  }
  close();
  // Members of the same name keep their stored order, and `entry` still tells them apart after the
  // sort.
  std::stable_sort(out.members.begin(), out.members.end(),
                   [](const ArchiveMember& x, const ArchiveMember& y) { return x.name < y.name; });
  return out;
}

std::string ArchiveFile::read(const ArchiveMember& member, std::vector<uint8_t>& out,
                              uint64_t limit) {
  out.clear();
  if (std::string why = beginMember(member, limit); !why.empty()) return why;
  // beginMember has already refused a declared size above the limit, so this reservation cannot
  // exceed limit + 1 bytes.
  if (member.size >= 0) out.reserve(static_cast<size_t>(member.size) + 1);
  bool ended = false;
  // SIZE_MAX asks for all that is left. On success the archive stays open, so that a later member
  // can be reached without starting over.
  std::string why = readSome(out, SIZE_MAX, ended);
  if (!why.empty()) {
    out.clear();
    out.shrink_to_fit();
  }
  return why;
}

std::string ArchiveFile::beginMember(const ArchiveMember& member, uint64_t limit) {
  const std::string too_large = "it would unpack to " + std::to_string(member.size) +
                                " bytes, more than any diskette image holds (" +
                                megabytes(limit) + " at most)";
  if (member.size >= 0 && static_cast<uint64_t>(member.size) > limit) return too_large;
  // Forward from where the last read left the archive, or from its start.
  if (!a_ || member.entry < next_entry_) {
    if (std::string why = open(); !why.empty()) {
      close();
      return why;
    }
  }
  archive_entry* e = nullptr;
  for (;;) {
    const int r = lib_->archive_read_next_header(a_, &e);
    if (r == ARCHIVE_EOF) {
      close();
      return "the archive no longer holds it";
    }
    if (r < ARCHIVE_WARN) {
      std::string why = libarchiveReason(lib_, a_, "the archive is damaged before it");
      close();
      return why;
    }
    // The count moves on for the matching entry too, so it then names the one after it.
    if (next_entry_++ == member.entry) break;
  }
  // The archive changed since it was listed: another member stands there.
  const char* name = lib_->archive_entry_pathname(e);
  if (!name) name = lib_->archive_entry_pathname_utf8(e);
  // Raw members are exempt, since their listed name may come from rawName() and not from the
  // archive. An entry without a readable name cannot be compared and is accepted by its place.
  if (name && lib_->archive_format(a_) != ARCHIVE_FORMAT_RAW && member.name != name) {
    close();
    return "the archive no longer holds it";
  }
  // Checked again on the header just read, as the listing may have given no size or the file may
  // have changed since.
  if (lib_->archive_entry_size_is_set(e) && static_cast<uint64_t>(lib_->archive_entry_size(e)) > limit) {
    const long long size = static_cast<long long>(lib_->archive_entry_size(e));
    close();
    return "it would unpack to " + std::to_string(size) +
           " bytes, more than any diskette image holds (" + megabytes(limit) + " at most)";
  }
  member_entry_ = member.entry;
  member_limit_ = limit;
  member_have_ = 0;
  return "";
}

std::string ArchiveFile::readSome(std::vector<uint8_t>& out, size_t more, bool& ended) {
  ended = false;
  if (!a_ || member_entry_ == kNoMember) return "the archive is not at the member";
  // One byte past the limit is asked for, to know that the limit was passed.
  const uint64_t cap = member_limit_ + 1;
  // Compared by subtraction so that a huge `more` cannot wrap. With a limit of 4194304 the cap is
  // 4194305: after 1000 bytes, `more` of 512 stops at 1512, and SIZE_MAX stops at the cap.
  const uint64_t want =
      std::min<uint64_t>(cap, more > cap - member_have_ ? cap : member_have_ + more);
  while (member_have_ < want) {
    const size_t at = out.size();
    // At most 256K at a time, so the buffer grows with the data that arrives and not at once to
    // the cap.
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(want - member_have_, 4 * kBlock));
    out.resize(at + chunk);
    const la_ssize_t r = lib_->archive_read_data(a_, out.data() + at, chunk);
    if (r < 0) {
      out.resize(at);
      std::string why = libarchiveReason(lib_, a_, "it is damaged");
      close();
      return why;
    }
    out.resize(at + static_cast<size_t>(r));
    member_have_ += static_cast<uint64_t>(r);
    // Only a read of 0 sets `ended`. If `more` stops exactly at the member's last byte, it stays
    // false until the next call.
    if (r == 0) {
      ended = true;
      break;
    }
  }
  // A member of exactly the limit passes, as the extra byte asked for never comes. Beyond it the
  // archive is closed, so further calls are refused until beginMember succeeds again.
  if (member_have_ > member_limit_) {
    const uint64_t limit = member_limit_;
    close();
    return "it unpacks to more than " + megabytes(limit) +
           ", more than any diskette image holds; it was not read further";
  }
  return "";
}

}  // namespace vx
