// A diskette as a capture of its tracks gave it: its geometry (from the
// sector IDs found) and every logical sector with the status of its read.
#pragma once

#include <cstdint>
#include <vector>

#include "media/sector_status.h"

namespace vx {

struct DecodedDiskette {
  int cylinders = 0, heads = 0, sectors_per_track = 0;
  // 512-byte sectors in logical order: cylinder, head, sector. A sector whose
  // data were read with a bad CRC holds them as read; one not found holds zeros.
  std::vector<uint8_t> bytes;
  // Per logical sector: 0, kStatusBadCrc (its ID was found, its data not read
  // good in any revolution) or kStatusSectorNotFound (no ID found).
  std::vector<int> status;
};

}  // namespace vx
