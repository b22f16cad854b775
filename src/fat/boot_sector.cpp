#include "fat/boot_sector.h"

namespace vx {
namespace {

int word(const uint8_t* p) { return p[0] | (p[1] << 8); }

}  // namespace

std::optional<BootGeometry> readBootGeometry(const uint8_t* boot) {
  BootGeometry g;
  g.bytes_per_sector = word(boot + 11);
  g.sectors_per_cluster = boot[13];
  g.reserved_sectors = word(boot + 14);
  g.fat_count = boot[16];
  g.root_entries = word(boot + 17);
  long long total = word(boot + 19);
  if (total == 0) total = static_cast<long long>(word(boot + 32)) | (static_cast<long long>(word(boot + 34)) << 16);
  g.media = boot[21];
  g.fat_sectors = word(boot + 22);
  g.sectors_per_track = word(boot + 24);
  g.heads = word(boot + 26);

  const int spc = g.sectors_per_cluster;
  if (g.bytes_per_sector != 512) return std::nullopt;
  if (spc < 1 || spc > 128 || (spc & (spc - 1)) != 0) return std::nullopt;
  if (g.reserved_sectors < 1 || g.fat_count < 1 || g.fat_count > 4) return std::nullopt;
  if (g.root_entries < 1 || g.fat_sectors < 1 || g.media < 0xF0) return std::nullopt;
  // FAT12 with at most 4084 clusters of at most 128 sectors stays far below
  // this; a larger count is some other file system or damage.
  if (total < 1 || total > 4084LL * 128 + 0xFFFF) return std::nullopt;
  g.total_sectors = static_cast<int>(total);
  if (g.dataStart() >= g.total_sectors) return std::nullopt;  // root past the end
  const int clusters = g.clusters();
  if (clusters < 1 || clusters >= 4085) return std::nullopt;
  // Each FAT12 entry takes one and a half bytes; entries 0 and 1 are the
  // media byte and filler.
  if (static_cast<long long>(g.fat_sectors) * g.bytes_per_sector * 2 < (clusters + 2LL) * 3)
    return std::nullopt;
  return g;
}

}  // namespace vx
