// The BIOS parameter block that DOS 2 and later put in a diskette's boot
// sector: the layout of the disk (sectors, FAT, root directory), checked so
// that a damaged sector can never point a reader outside the disk.
#pragma once

#include <cstdint>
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
