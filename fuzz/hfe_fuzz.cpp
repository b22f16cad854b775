// The HFE bit-cell decoder (versions 1 and 3) on any bytes (the seeds: small captures written by
// the tests' writer, tests/media), checked as capture_fuzz.h says.
#include "capture_fuzz.h"
#include "media/hfe_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vx_fuzz::checkCaptureDecoder(vx::decodeHfe, data, size);
}
