// SCP flux captures: the header and its track table, every revolution of
// each track, decoded to a diskette's logical sectors by our own MFM reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/decoded_diskette.h"

namespace vx {

// True when the bytes open as an SCP capture does ("SCP").
bool looksLikeScp(const uint8_t* data, size_t size);

// Decodes a whole SCP file. Each sector is taken from the first revolution
// whose ID and data CRCs are good; one that no revolution reads has its
// status set (kStatusBadCrc, kStatusSectorNotFound). False, with one line
// saying why, for a file that is damaged, cut short or not a PC diskette's.
bool decodeScp(const uint8_t* data, size_t size, DecodedDiskette& out, std::string& why);

}  // namespace vx
