// Flux captures (SCP) and bit-cell captures (HFE) of diskettes, told by
// their first bytes whatever their names, decoded into their logical
// sectors and read like a raw image; a change is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/decoded_medium.h"

namespace vx {

enum class CaptureKind { kNone, kScp, kHfe };

// "SCP" for a flux capture, "HXCPICFE" or "HXCHFEV3" for HFE.
CaptureKind captureKindOf(const uint8_t* head, size_t length);

// The one call into the decoders: the capture's bytes to the diskette's
// logical sectors, a sector no revolution read marked with its status, and
// the geometry the sector IDs showed. "" when it was decoded, else why not.
std::string decodeCapture(const uint8_t* data, size_t size, DecodedSectors& out);

// What a change is told: "is a flux capture", "is a bit-cell capture (HFE)".
std::string captureWords(CaptureKind kind);

// A capture file is read whole, up to this size.
constexpr uint64_t kCaptureFileLimit = 256ULL * 1024 * 1024;

class CaptureImage : public DecodedMedium {
 public:
  explicit CaptureImage(std::string path) : DecodedMedium(std::move(path)) {}
  std::string readOnlyReason() const override;

 protected:
  std::string decode(DecodedSectors& out) override;
};

}  // namespace vx
