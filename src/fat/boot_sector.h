// The BIOS parameter block that DOS 2 and later put in a diskette's boot
// sector: the layout of the disk (sectors, FAT, root directory), checked so
// that a damaged sector can never point a reader outside the disk.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace vx {

struct BootGeometry {
  int bytes_per_sector = 512;
  int sectors_per_cluster = 0;
  int reserved_sectors = 0;
  int fat_count = 0;
  int root_entries = 0;
  int total_sectors = 0;
  int media = 0;
  int fat_sectors = 0;
  int sectors_per_track = 0;  // 0 when the block does not say
  int heads = 0;

  int rootStart() const { return reserved_sectors + fat_count * fat_sectors; }
  int rootSectors() const { return (root_entries * 32 + bytes_per_sector - 1) / bytes_per_sector; }
  int dataStart() const { return rootStart() + rootSectors(); }
  int clusters() const { return (total_sectors - dataStart()) / sectors_per_cluster; }
  int clusterBytes() const { return bytes_per_sector * sectors_per_cluster; }
  // Capacity in K of 1024 bytes.
  long long capacityK() const {
    return static_cast<long long>(total_sectors) * bytes_per_sector / 1024;
  }
};

// The parameter block of a 512-byte boot sector, when it describes a FAT12
// diskette of 512-byte sectors: every value non-zero and in range, the root
// directory and a data area inside the disk, fewer than 4085 clusters and a
// FAT large enough for all of them. Nothing otherwise. Whether the disk
// really has all its sectors is for the caller to find out.
std::optional<BootGeometry> readBootGeometry(const uint8_t* boot_sector);

}  // namespace vx

namespace vx::fat {

// The layout of a FAT12 volume as every reader takes it.
struct VolumeLayout {
  int sectors_per_cluster = 0;
  int reserved_sectors = 0;
  int fat_count = 0;
  int root_entries = 0;
  int total_sectors = 0;
  int fat_sectors = 0;
  int media = 0;
  bool from_media_byte = false;  // no parameter block: a DOS 1 format
  int rootStart() const { return reserved_sectors + fat_count * fat_sectors; }
  int rootSectors() const { return (root_entries * 32 + 511) / 512; }
  int dataStart() const { return rootStart() + rootSectors(); }
  int clusters() const { return (total_sectors - dataStart()) / sectors_per_cluster; }
  int clusterBytes() const { return 512 * sectors_per_cluster; }
};

// The layout as the drives find it: the parameter block when it is sound
// and its media byte is the FAT's (and, for a media byte of the first
// diskettes, the sector starts with a jump as a DOS 2 boot sector does);
// else the format of DOS 1 that the media byte in the FAT names. `byte_at`
// gives the volume's byte at an offset, -1 where there is none.
std::optional<VolumeLayout> volumeLayout(const uint8_t* boot_sector,
                                         const std::function<int(uint64_t)>& byte_at);

}  // namespace vx::fat
