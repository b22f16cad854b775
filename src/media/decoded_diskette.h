// A diskette as a capture of its tracks gave it: its geometry and every
// logical sector with the status of its read.
//
// The geometry is the sector IDs': cylinders up to the highest one where a
// sector was found (a cylinder missing at the end is not counted: the boot
// sector tells the rest), two heads when a sector was found on side 1, the
// sectors per track most tracks have. A 40-track diskette read in an
// 80-track drive gives its 40 cylinders.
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
  // Per logical sector: 0; kStatusBadCrc when its ID was found (or an ID of
  // it with a bad CRC) but no revolution gave its data with a good CRC (a
  // data field missing counts as bad); kStatusSectorNotFound when no ID of
  // it was found.
  std::vector<int> status;
};

}  // namespace vx
