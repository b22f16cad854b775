// Where a diskette's logical sectors lie: the physical layout of the
// standard formats, and the numbering of sectors by DOS version.
#pragma once

#include <cstdint>
#include <optional>

namespace vx {

constexpr int kSectorBytes = 512;

// Physical layout of a diskette: sectors per track and sides.
struct DiskGeometry {
  int sectors_per_track = 9;
  int heads = 2;
};

// The parameters of the four formats DOS 1 knew, by media byte: their boot
// sectors carry no parameter block.
struct StandardFormat {
  int media, spc, reserved, fats, root_entries, total, fat_sectors, spt, heads;
};
const StandardFormat* standardFormatByMedia(int media);
const StandardFormat* standardFormatBySize(uint64_t size);

// Where logical sector n lies (byte offset in the image), as the DOS version
// numbers sectors. Version 2 and later: track by track, sector n at 512 * n.
// Version 1 knew tracks of 8 sectors only and numbered all of side 0 first,
// side 1 from sector 320 on. Nothing when the sector cannot exist.
std::optional<uint64_t> sectorOffset(int dos_version, int sector, const DiskGeometry& geometry);

// The geometry from the boot sector when it is sane, else from the media
// byte (first byte of sector 1), else from the image size.
DiskGeometry detectGeometry(const uint8_t* boot_sector, int media_byte, uint64_t image_size);

}  // namespace vx
