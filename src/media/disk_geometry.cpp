/*
 * Turns a logical sector number into a byte offset in an image, and works out the layout that DOS
 * 1 numbering needs for it. A geometry comes from detectGeometry, which falls back on the table of
 * standard formats, and is then given to sectorOffset. For DOS 2 and later the offset does not
 * depend on the geometry.
 */
#include "media/disk_geometry.h"

namespace vx {

namespace {

constexpr StandardFormat kFormats[] = {
    {0xFE, 1, 1, 2, 64, 320, 1, 8, 1},   // 160K
    {0xFC, 1, 1, 2, 64, 360, 2, 9, 1},   // 180K
    {0xFF, 2, 1, 2, 112, 640, 1, 8, 2},  // 320K
    {0xFD, 2, 1, 2, 112, 720, 2, 9, 2},  // 360K
};

int word(const uint8_t* p) { return p[0] | (p[1] << 8); }

}  // namespace

const StandardFormat* standardFormatByMedia(int media) {
  for (const auto& f : kFormats)
    if (f.media == media) return &f;
  return nullptr;
}

const StandardFormat* standardFormatBySize(uint64_t size) {
  for (const auto& f : kFormats)
    if (static_cast<uint64_t>(f.total) * kSectorBytes == size) return &f;
  return nullptr;
}

std::optional<uint64_t> sectorOffset(int dos_version, int sector, const DiskGeometry& g) {
  if (sector < 0) return std::nullopt;
  if (dos_version >= 2) return static_cast<uint64_t>(sector) * kSectorBytes;
  int cyl, head, sec = sector % 8;
  if (sector < 320) {
    cyl = sector / 8;
    head = 0;
  } else {
    if (g.heads < 2) return std::nullopt;
    cyl = (sector - 320) / 8;
    head = 1;
  }
  if (cyl >= 40) return std::nullopt;
  // On a two-sided image of 9 sectors per track, DOS 1 sector 325 is cylinder 0, head 1, sec 5: (0
  // * 2 + 1) * 9 + 5 = 14, so offset 7168. The ninth sector of a track is never reached.
  return ((static_cast<uint64_t>(cyl) * g.heads + head) * g.sectors_per_track + sec) *
         kSectorBytes;
}

DiskGeometry detectGeometry(const uint8_t* boot, int media, uint64_t size) {
  int bps = word(boot + 11), spt = word(boot + 24), heads = word(boot + 26);
  if ((boot[0] == 0xEB || boot[0] == 0xE9) && bps == kSectorBytes && (spt == 8 || spt == 9) &&
      (heads == 1 || heads == 2))
    return {spt, heads};
  if (const StandardFormat* f = standardFormatByMedia(media)) return {f->spt, f->heads};
  if (const StandardFormat* f = standardFormatBySize(size)) return {f->spt, f->heads};
  return {9, size > 184320 ? 2 : 1};
}

}  // namespace vx
