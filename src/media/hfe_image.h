// HFE bit-cell captures (version 1 "HXCPICFE" and version 3 "HXCHFEV3"):
// the MFM cells of each track, decoded to a diskette's logical sectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/decoded_diskette.h"

namespace vx {

// True when the bytes open as an HFE file does ("HXCPICFE", "HXCHFEV3").
bool looksLikeHfe(const uint8_t* data, size_t size);

// Decodes a whole HFE file. A sector not read good has its status set
// (kStatusBadCrc, kStatusSectorNotFound). False, with one line saying why,
// for a file that is damaged, cut short or not a PC diskette's.
bool decodeHfe(const uint8_t* data, size_t size, DecodedDiskette& out, std::string& why);

}  // namespace vx
