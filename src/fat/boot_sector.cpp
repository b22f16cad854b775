/*
 * Turns a boot sector into the layout of a FAT12 volume, or into nothing when the values do not
 * hold together. readBootGeometry decodes the parameter block and returns it only after its range
 * checks; volumeLayout then compares the block's media byte with the first byte of the FAT and
 * otherwise falls back to a standard format. The sector is read through a bare pointer, so the
 * caller must supply at least its first 36 bytes.
 */
#include "fat/boot_sector.h"

#include "media/disk_geometry.h"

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
  // Zero has to be refused before clusters() divides by this value. The mask test passes powers of
  // two: 8 & 7 is 0, but 6 & 5 is 4.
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

namespace vx::fat {

std::optional<VolumeLayout> volumeLayout(const uint8_t* boot,
                                         const std::function<int(uint64_t)>& byte_at) {
  VolumeLayout v;
  std::optional<BootGeometry> g = readBootGeometry(boot);
  if (g) {
    // A FAT that starts past the volume's end gives -1, which cannot equal a media value of F0h or
    // more, so the block is then passed over.
    const int fat_media = byte_at(static_cast<uint64_t>(g->reserved_sectors) * 512);
    if (g->media == fat_media &&
        (boot[0] == 0xEB || boot[0] == 0xE9 || !standardFormatByMedia(fat_media))) {
      v.sectors_per_cluster = g->sectors_per_cluster;
      v.reserved_sectors = g->reserved_sectors;
      v.fat_count = g->fat_count;
      v.root_entries = g->root_entries;
      v.total_sectors = g->total_sectors;
      v.fat_sectors = g->fat_sectors;
      v.media = g->media;
      return v;
    }
  }
  // Once the block is rejected its reserved count is no guide either, so the FAT is looked for at
  // sector 1.
  const StandardFormat* f = standardFormatByMedia(byte_at(512));
  if (!f) return std::nullopt;
  v.sectors_per_cluster = f->spc;
  v.reserved_sectors = f->reserved;
  v.fat_count = f->fats;
  v.root_entries = f->root_entries;
  v.total_sectors = f->total;
  v.fat_sectors = f->fat_sectors;
  v.media = f->media;
  v.from_media_byte = true;
  return v;
}

}  // namespace vx::fat
