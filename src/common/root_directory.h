// A diskette's root directory as the catalogue sees it: which sectors hold
// it for each format, what a 32-byte entry gives, and the order the entries
// are catalogued in. Shared by VX7-READ's option 1 and `volarix add`, so
// that both make the same records of the same diskette.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/text_rules.h"

namespace vx {

struct SectorRun {
  int first;
  int last;
};

// Directory sectors of each format, read in this order. Formats 1-4 are the
// media FC, FD, FE, FF as DOS 1 numbers sectors (side 1 from 320 on, 8 per
// track), 5-8 the same media as DOS 2 numbers them (track by track).
std::vector<SectorRun> directorySectors(int format);

// One used entry of a directory sector.
struct RootEntry {
  std::string listed_name;  // "NAME    .EXT", as the listing shows it
  std::string record_name;  // the record's field: the listed name, or the 11
                            // bytes and a blank for a label or a subdirectory
  std::string date;         // MM/DD/YY
  long long size = 0;
  int attribute = 0;
  bool isVolume() const { return attribute == 8; }
  bool isSubdirectory() const { return attribute == 16; }
};

RootEntry decodeRootEntry(const uint8_t* entry);

// A piece of a long file name (attribute 0Fh), written by later systems
// beside the short entry of its file. It carries no file of its own and is
// passed over on every diskette, of whatever format: a 1985 reader never met
// one, and the file it belongs to is catalogued under its short name.
inline bool isLongNamePiece(const uint8_t* entry) { return entry[11] == 0x0F; }

// The bytes a file takes on a disk of the given cluster size, as the
// catalogue reckons them for DOS 1's free space.
double clusterBytes(long long size, int cluster_size);

// The entries by name (a Shell sort, the volume entry followed through every
// exchange), then the volume entry put first. volume_index is 1-based, 0
// for none, and is left pointing at the volume entry.
template <typename Entry>
void sortEntriesByName(std::vector<Entry>& entries, int& volume_index) {
  const int n = static_cast<int>(entries.size());
  for (int gap = n / 2; gap > 0; gap /= 2) {
    for (int k = 1; k <= n - gap; ++k) {
      int i = k;
      while (i >= 1 && compareCodes(entries[i - 1].name, entries[i + gap - 1].name) > 0) {
        std::swap(entries[i - 1], entries[i + gap - 1]);
        if (volume_index == i)
          volume_index = i + gap;
        else if (volume_index == i + gap)
          volume_index = i;
        i -= gap;
      }
    }
  }
  if (volume_index > 1) {
    Entry volume = std::move(entries[volume_index - 1]);
    entries.erase(entries.begin() + (volume_index - 1));
    entries.insert(entries.begin(), std::move(volume));
  }
  if (volume_index > 0) volume_index = 1;
}

}  // namespace vx
