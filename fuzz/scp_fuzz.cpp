// The SCP flux decoder on any bytes (the seeds: small captures written by
// the tests' writer, tests/media), checked as capture_fuzz.h says.
#include "capture_fuzz.h"
#include "media/scp_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vx_fuzz::checkCaptureDecoder(vx::decodeScp, data, size);
}
