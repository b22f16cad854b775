// The root directory of one diskette image (or block device, or container
// of the archives), read from its sectors exactly as VX7-READ's option 1
// reads a drive, with no screen: the entries in the order of the catalogue
// (sorted, the volume entry first), the format and the free space.
#pragma once

#include <string>
#include <vector>

namespace vx::shell {

struct ImageEntry {
  std::string name;      // 12 characters as the record's file name field
  std::string date;      // 8 characters MM/DD/YY, blanks for a made volume entry
  long long size = 0;
  bool has_size = true;  // false for the volume entry made for a disk without label
  std::string category;  // "", "Subdir. " or "Vol. Name "
};

struct ImageDirectory {
  bool read = false;       // false: nothing was taken from the image; see problem
  std::string problem;     // why it was not read (one line)
  bool damaged = false;    // not read: the boot sector and the FAT disagree, the
                           // FAT cannot be read or the file is shorter than its format
  std::string warning;     // read, with something to say (DOS 1 and 9 sectors)
  std::vector<ImageEntry> entries;  // sorted by name; the volume label first
  bool has_label = false;  // entries[0] is the disk's volume label
  int entry_room = 112;    // how many entries the list may hold
  // The index text of the disk after its name: format (20) and free space (10).
  std::string format_text;
  std::string free_text;   // 10 characters, "  123K free"
};

// Reads the image at host path `path` as DOS `dos_version` (1 or 2) sees it.
// A damaged image is not read unless `force`: it is then read as VX7-READ
// reads it (a later format by its boot sector). A zip or gzip archive that
// cannot be read is named as one. `member` names an image inside the
// archive at `path` ("" for a file that is itself the image).
ImageDirectory readImageDirectory(const std::string& path, int dos_version, bool force = false);
ImageDirectory readImageDirectory(const std::string& path, const std::string& member,
                                  int dos_version, bool force = false);

}  // namespace vx::shell
