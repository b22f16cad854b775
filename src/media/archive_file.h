// Archives of diskette images (zip, 7z, tar and its gzip, bzip2 and xz
// forms, a bare gzip, bzip2 or xz of one image), read through libarchive.
// An archive is told by its first bytes, whatever its name. Its members are
// read into memory under a size limit, never unpacked onto the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct archive;

namespace vx {

struct ArchiveLibrary;

enum class ArchiveKind { kNone, kZip, kSevenZip, kTar, kGzip, kBzip2, kXz };

// How many first bytes tell every kind (tar's mark lies at 257).
constexpr size_t kArchiveHeadLength = 262;

// The kind the first bytes of a file show: zip "PK\3\4" (or the end record
// of an empty zip), 7z, "ustar" at 257, gzip 1F 8B, bzip2 "BZh", xz.
ArchiveKind archiveKindOf(const uint8_t* head, size_t length);
inline bool looksLikeArchive(const uint8_t* head, size_t length) {
  return archiveKindOf(head, length) != ArchiveKind::kNone;
}
// "zip", "7z", "tar", "gzip", "bzip2", "xz" ("" for none).
const char* archiveKindName(ArchiveKind kind);

// No diskette image is larger than 2.88 MB: a member that is declared, or
// found while it is read, to be larger than this is refused.
constexpr uint64_t kArchiveMemberLimit = 4 * 1024 * 1024;

struct ArchiveMember {
  std::string name;      // as stored ("SET/DISK1.IMG")
  long long size = -1;   // as the archive declares it; -1 when it does not
  size_t entry = 0;      // its place among all the archive's entries, 0 first
  // Its first bytes, when the listing was asked for them (fewer when it is
  // shorter); `head_problem` says why they could not be read.
  std::vector<uint8_t> head;
  std::string head_problem;
  bool head_whole = false;  // the head is the whole member
};

struct ArchiveListing {
  ArchiveKind kind = ArchiveKind::kNone;
  // The regular files, in the order of their names (bytewise).
  std::vector<ArchiveMember> members;
  // Why the archive could not be read to its end ("" when it was): the
  // members found before the fault are listed all the same.
  std::string problem;
  // A compressed file holding one image as it is, not a tar: its one member
  // is named after the file (or as gzip kept the name).
  bool bare = false;
};

// One archive, a file or bytes in memory. Reads go forward through the
// archive where they can, so members read in the order they are stored
// cost one pass; a member before the last one read opens it again.
class ArchiveFile {
 public:
  // The archive at a host path (opened at each list and read, so a file
  // replaced meanwhile is read as it is now).
  explicit ArchiveFile(std::string path);
  // The archive held in `data` (not copied: it must outlive this).
  ArchiveFile(const uint8_t* data, size_t size);
  ~ArchiveFile();
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  // Opens the archive and tells whether it is a bare compressed image (its
  // data one member as it is), without going through it; "" or why not.
  std::string probe(bool& bare);

  // With `head_bytes`, each member's first bytes are read in the same pass.
  ArchiveListing list(size_t head_bytes = 0);

  // Reads the member whole into `out`: "" when it was read, else why not
  // ("it would unpack to 104857600 bytes, ..."; libarchive's reason for a
  // damaged member). At most `limit` bytes are ever held: reading stops
  // there. `out` is empty unless the member was read.
  std::string read(const ArchiveMember& member, std::vector<uint8_t>& out,
                   uint64_t limit = kArchiveMemberLimit);

  // A member read in parts, as far as it is needed: beginMember puts the
  // archive at its first byte, readSome appends up to `more` of its next
  // bytes to `out` (`ended` once it has no more). Each gives "" or why not,
  // under the limit as read does; any other call ends the member's reading.
  std::string beginMember(const ArchiveMember& member, uint64_t limit = kArchiveMemberLimit);
  std::string readSome(std::vector<uint8_t>& out, size_t more, bool& ended);
  // The entry of the member being read in parts, if it is.
  bool readingMember(size_t entry) const { return a_ && member_entry_ == entry; }

  const std::string& path() const { return path_; }

 private:
  static constexpr size_t kNoMember = static_cast<size_t>(-1);
  // Opened anew and positioned before its first entry; "" or why not.
  std::string open();
  enum class Inner { kTar, kRaw };
  // The reader made for the kind found, the compressed data read as `inner`.
  std::string begin(Inner inner);
  void close();
  // The name a raw member (a bare gzip or xz) goes by when the archive
  // keeps none: the file's name without its compression's extension.
  std::string rawName() const;

  std::string path_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  const ArchiveLibrary* lib_ = nullptr;
  archive* a_ = nullptr;
  int fd_ = -1;
  ArchiveKind kind_ = ArchiveKind::kNone;
  size_t next_entry_ = 0;  // the entry the next header read gives
  bool bare_ = false;      // the compressed data are read as one raw member
  size_t member_entry_ = kNoMember;  // the member read in parts
  uint64_t member_limit_ = 0;
  uint64_t member_have_ = 0;         // its bytes read so far
};

}  // namespace vx
