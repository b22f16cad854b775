#include "fat/fat12_volume.h"

#include <algorithm>

#include "fat/boot_sector.h"
#include "fat/fat_table.h"
#include "media/disk_geometry.h"
#include "media/raw_image.h"

namespace vx::fat12_detail {

namespace {

bool readFully(int fd, uint64_t offset, uint8_t* buffer, size_t length) {
  return readFullyAt(fd, offset, buffer, length);
}

}  // namespace

bool loadVolume(int fd, Volume& v) {
  v.image_size = mediumSize(fd);
  uint8_t boot[kSector];
  if (!readFully(fd, 0, boot, kSector)) return false;
  const std::optional<fat::VolumeLayout> layout =
      fat::volumeLayout(boot, [fd](uint64_t at) {
        uint8_t byte;
        return readFully(fd, at, &byte, 1) ? static_cast<int>(byte) : -1;
      });
  if (!layout) return false;
  v.spc = layout->sectors_per_cluster;
  v.reserved = layout->reserved_sectors;
  v.fats = layout->fat_count;
  v.root_entries = layout->root_entries;
  v.total = layout->total_sectors;
  v.fat_sectors = layout->fat_sectors;
  v.root_start = v.reserved + v.fats * v.fat_sectors;
  v.root_sectors = (v.root_entries * kEntry + kSector - 1) / kSector;
  v.data_start = v.root_start + v.root_sectors;
  if (v.total <= v.data_start) return false;
  v.clusters = (v.total - v.data_start) / v.spc;
  if (v.clusters < 1 || v.clusters >= 4085) return false;  // not FAT12
  // The FAT must have room for every cluster.
  if (static_cast<int64_t>(v.fat_sectors) * kSector * 2 < static_cast<int64_t>(v.clusters + 2) * 3)
    return false;
  v.fat.resize(static_cast<size_t>(v.fat_sectors) * kSector);
  v.root.resize(static_cast<size_t>(v.root_sectors) * kSector);
  return readFully(fd, static_cast<uint64_t>(v.reserved) * kSector, v.fat.data(), v.fat.size()) &&
         readFully(fd, static_cast<uint64_t>(v.root_start) * kSector, v.root.data(),
                   v.root.size());
}

// "NAME.EXT" (already checked) as the 11 bytes of a directory entry.
std::string name11(const std::string& name) {
  std::string base = name, ext;
  auto dot = name.find('.');
  if (dot != std::string::npos) {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
  base.resize(8, ' ');
  ext.resize(3, ' ');
  return base + ext;
}

bool sameName(const uint8_t* e, const std::string& n11) {
  for (int i = 0; i < 11; ++i) {
    uint8_t c = e[i];
    if (i == 0 && c == 0x05) c = kDeleted;
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    if (c != static_cast<uint8_t>(n11[static_cast<size_t>(i)])) return false;
  }
  return true;
}

// Position of the live root entry with this name (files and directories;
// volume labels and long-name pieces are not names of files), or -1.
int findEntry(Volume& v, const std::string& n11, bool files_only) {
  for (int i = 0; i < v.root_entries; ++i) {
    uint8_t* e = v.dirEntry(i);
    if (e[0] == 0) break;
    if (e[0] == kDeleted) continue;
    if ((e[11] & kAttrLongName) == kAttrLongName || (e[11] & kAttrVolume)) continue;
    if (files_only && (e[11] & kAttrDirectory)) continue;
    if (sameName(e, n11)) return i;
  }
  return -1;
}

int freeSlot(Volume& v) {
  for (int i = 0; i < v.root_entries; ++i) {
    uint8_t first = v.dirEntry(i)[0];
    if (first == 0 || first == kDeleted) return i;
  }
  return -1;
}

// Long-name pieces written before an entry belong to its old name; they are
// removed with it so that no orphaned pieces remain.
void dropLongName(Volume& v, int index) {
  for (int i = index - 1; i >= 0; --i) {
    uint8_t* e = v.dirEntry(i);
    if (e[0] == kDeleted || e[0] == 0 || e[11] != kAttrLongName) break;
    e[0] = kDeleted;
  }
}

// The clusters of a file, checked: every link inside the volume, no loops,
// and enough clusters for its size.
bool chainOf(const Volume& v, int first, uint32_t size, std::vector<int>& out) {
  out.clear();
  const std::optional<fat::FatTable> table =
      fat::FatTable::fromBytes(v.fat.data(), v.fat.size(), v.clusters);
  if (!table) return false;
  fat::ChainCheck chain = table->checkChain(first, size, v.clusterBytes());
  // A chain longer than its file needs is read as far as the size goes; it
  // is never freed or written over before the whole volume has been seen
  // (fat12_image.cpp).
  if (!chain.ok() && chain.fault != fat::ChainFault::kTooLong) return false;
  out = std::move(chain.clusters);
  return true;
}

std::optional<std::string> readFile(int fd, Volume& v, const std::string& name) {
  int i = findEntry(v, name11(name), true);
  if (i < 0) return std::nullopt;
  const uint8_t* e = v.dirEntry(i);
  uint32_t size = static_cast<uint32_t>(word(e + 28) | (word(e + 30) << 16));
  std::vector<int> chain;
  if (!chainOf(v, word(e + 26), size, chain)) return std::nullopt;
  std::string bytes(size, '\0');
  size_t done = 0;
  for (int c : chain) {
    if (done >= size) break;
    size_t n = std::min<size_t>(static_cast<size_t>(v.clusterBytes()), size - done);
    if (!readFully(fd, v.clusterOffset(c), reinterpret_cast<uint8_t*>(bytes.data() + done), n))
      return std::nullopt;
    done += n;
  }
  return bytes;
}

// A file of an image opened for random access: held in memory and written

}  // namespace vx::fat12_detail
