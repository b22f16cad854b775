// What the capture decoders' fuzz targets check of any bytes:
//  - a file refused says why in one line and gives no diskette;
//  - a diskette given has a PC geometry, a status for every sector (0, bad
//    CRC or not found), 512 bytes for every sector and zeros in those not
//    found;
//  - the same bytes decode the same again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "media/decoded_diskette.h"

namespace vx_fuzz {

inline void checkDiskette(bool ok, const vx::DecodedDiskette& d, const std::string& why) {
  if (!ok) {
    VX_FUZZ_CHECK(!why.empty() && why.find('\n') == std::string::npos, "reason " + shown(why));
    VX_FUZZ_CHECK(d.bytes.empty() && d.status.empty(), "a refused file gave sectors");
    return;
  }
  VX_FUZZ_CHECK(d.cylinders >= 1 && d.cylinders <= 256 && (d.heads == 1 || d.heads == 2) &&
                    d.sectors_per_track >= 1 && d.sectors_per_track <= 36,
                std::to_string(d.cylinders) + "/" + std::to_string(d.heads) + "/" +
                    std::to_string(d.sectors_per_track));
  const size_t n = static_cast<size_t>(d.cylinders) * d.heads * d.sectors_per_track;
  VX_FUZZ_CHECK(d.status.size() == n && d.bytes.size() == n * 512, "sizes");
  for (size_t i = 0; i < n; ++i) {
    const int s = d.status[i];
    VX_FUZZ_CHECK(s == 0 || s == vx::kStatusBadCrc || s == vx::kStatusSectorNotFound,
                  "status " + std::to_string(s));
    if (s == vx::kStatusSectorNotFound)
      for (size_t b = 0; b < 512; ++b) VX_FUZZ_CHECK(d.bytes[i * 512 + b] == 0, "bytes of a sector not found");
  }
}

using Decoder = bool (*)(const uint8_t*, size_t, vx::DecodedDiskette&, std::string&);

inline int checkCaptureDecoder(Decoder decode, const uint8_t* data, size_t size) {
  vx::DecodedDiskette first, again;
  std::string why, why_again;
  const bool ok = decode(data, size, first, why);
  checkDiskette(ok, first, why);
  const bool ok_again = decode(data, size, again, why_again);
  VX_FUZZ_CHECK(ok == ok_again && why == why_again && first.bytes == again.bytes &&
                    first.status == again.status,
                "a second decode differs");
  return 0;
}

}  // namespace vx_fuzz
