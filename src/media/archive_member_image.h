// A diskette image kept as a member of an archive (zip, 7z, tar and its
// compressions, or a bare gzip or xz of one image): read into memory under
// the member size limit, never unpacked onto the disk, and read like a raw
// image. A member may itself be a flux or bit-cell capture. A change is
// refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/archive_file.h"
#include "media/decoded_medium.h"

namespace vx {

// How many first bytes of a member tell whether it is a diskette image.
constexpr size_t kDisketteHeadLength = 1024;

// True when these first bytes are those of a diskette image this package
// reads: a FAT12 diskette (its first FAT sector starts with the media byte
// and FF FF, or its boot sector holds a parameter block of 512-byte
// sectors), a flux or bit-cell capture, or a container of the archives.
bool looksLikeDisketteImage(const uint8_t* head, size_t length);

// The diskette images an archive holds, in the order of their names.
struct ArchiveImages {
  std::vector<ArchiveMember> images;  // a member whose first bytes could not
                                      // be read is kept: reading it says why
  std::vector<std::string> others;    // regular members that are no diskette
  std::string problem;                // why the archive was not read to its end
  bool bare = false;                  // a bare gzip, bzip2 or xz of one image
};
ArchiveImages listArchiveImages(const std::string& path);
// The same, told by what an earlier listing of the archive as it is now
// found: the members named in `others` are no diskettes, the rest are. A
// zip's listing then reads none of the members' data.
ArchiveImages listArchiveImages(const std::string& path, const std::vector<std::string>& others);
// What the archive is now, for telling whether it changed since: its
// device, inode, size and time of change ("" when it cannot be had).
std::string archiveStamp(const std::string& path);

// True when the file at `path` is an archive by its first bytes.
bool isArchiveFile(const std::string& path);

class ArchiveMemberImage : public DecodedMedium {
 public:
  // Member `member` of the archive at `path`; "" for the archive's first
  // diskette image (the only one of a bare gzip or xz).
  ArchiveMemberImage(std::string path, std::string member)
      : DecodedMedium(std::move(path)), member_(std::move(member)) {}

  // "read-only: DISK1.IMG is inside the archive SET.zip".
  std::string readOnlyReason() const override;
  const std::string& member() const { return member_; }

 protected:
  std::string decode(DecodedSectors& out) override;
  // Only as far as it is needed: the directory of a diskette lies in its
  // first sectors.
  std::string decodeSome(size_t length, DecodedSectors& out, bool& complete) override;

 private:
  std::string member_;
  std::string found_;  // the member read last, when member_ is ""
};

}  // namespace vx
