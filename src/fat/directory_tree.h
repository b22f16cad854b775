// Every directory entry of a FAT12 volume, to any depth, read from the bytes
// of its image: the layout from the boot sector (or, for the first diskettes
// that carry no parameter block, from the media byte), the FAT checked
// through fat_table, the root directory and each subdirectory's chain of
// clusters, the VFAT long names where their pieces are sound. What is
// wrong is recorded with the entry or the volume it concerns and never
// guessed at: a broken chain is not followed past its break, a
// subdirectory that leads back into its own path is not entered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fat/boot_sector.h"
#include "fat/fat_table.h"

namespace vx::fat {

enum class EntryKind { kFile, kDirectory, kVolume };
const char* kindName(EntryKind kind);  // "file", "dir", "volume"


struct DirEntry {
  std::string short_name;  // "NAME.EXT" as DOS shows it, in PC characters
  std::string long_name;   // the VFAT long name in UTF-8; "" when there is none
  // The name shown: the long name, else the short name with the case that
  // the entry's case bits give (as Windows and mtools show it).
  std::string display_name;
  std::string path;       // short names from the root joined by '\': GAMES\DOOM.WAD
  std::string long_path;  // the display names joined the same way
  EntryKind kind = EntryKind::kFile;
  uint32_t size = 0;
  uint16_t date = 0;  // DOS date and time as stored
  uint16_t time = 0;
  uint8_t attributes = 0;
  int first_cluster = 0;
  int depth = 0;              // 0 in the root directory
  std::vector<int> clusters;  // the sound part of its chain
  std::string damage;         // what is wrong with it; "" when sound
  bool sound() const { return damage.empty(); }
};

struct DirectoryTree {
  bool read = false;        // false: not a FAT12 volume, or unreadable; see problem
  std::string problem;      // why it was not read
  VolumeLayout layout;
  std::string label;        // the root's volume entry, else the boot sector's; PC characters
  uint32_t serial = 0;
  bool has_serial = false;
  std::vector<DirEntry> entries;     // each directory's entries, then those below it
  std::vector<std::string> damage;   // what is wrong with the volume as a whole
  // True when the volume or any entry has something wrong.
  bool damaged() const;
  // Every line of damage: the volume's, then "PATH: what" for each entry.
  std::vector<std::string> damageLines() const;
};

// Whether the first bytes of an image (at least 1024 of them) may begin a
// FAT12 volume: a sound parameter block, or a media byte of the first
// diskettes. A quick test before an image is read whole.
bool mayBeFat12Volume(std::string_view head);

// Reads the volume in `image` (the raw image, logical sector n at byte
// 512 * n).
DirectoryTree readDirectoryTree(std::string_view image);

// The contents of a sound file, a piece (at most a cluster) at a time, in
// order; false when the entry is not a sound file of this tree.
bool forEachPiece(std::string_view image, const DirectoryTree& tree, const DirEntry& entry,
                  const std::function<void(const uint8_t*, size_t)>& piece);
// The same, whole; "" for an empty or unsound file.
std::string fileContents(std::string_view image, const DirectoryTree& tree, const DirEntry& entry);

// A DOS date and time as ISO 8601 ("1991-06-30T13:45:08"); "" when the
// date is 0 or not a date.
std::string isoDateTime(uint16_t date, uint16_t time);

}  // namespace vx::fat
