// The capture decoders: a 1.44M SCP of three revolutions (goal: under
// 150 ms) and a 360K HFE (goal: under 20 ms), written by the tests' writer
// from an image of pseudo-random sectors, a spindle 3% slow with jitter.
#include <benchmark/benchmark.h>

#include <string>

#include "media/capture_writer.h"
#include "media/hfe_image.h"
#include "media/scp_image.h"

namespace {

vxtest::CaptureOptions drifting() {
  vxtest::CaptureOptions o;
  o.revolutions = 3;
  o.speed = 1.03;
  o.wobble = 0.01;
  o.jitter = 0.15;
  return o;
}

void BM_DecodeScp1440ThreeRevolutions(benchmark::State& state) {
  const std::string scp = vxtest::scpOfImage(vxtest::randomBytes(1440 * 1024, 1), 1440, drifting());
  for (auto _ : state) {
    vx::DecodedDiskette d;
    std::string why;
    benchmark::DoNotOptimize(vx::decodeScp(reinterpret_cast<const uint8_t*>(scp.data()), scp.size(), d, why));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(scp.size()));
}
BENCHMARK(BM_DecodeScp1440ThreeRevolutions)->Unit(benchmark::kMillisecond);

void BM_DecodeHfe360(benchmark::State& state) {
  const std::string hfe = vxtest::hfeOfImage(vxtest::randomBytes(360 * 1024, 2), 360, false, {});
  for (auto _ : state) {
    vx::DecodedDiskette d;
    std::string why;
    benchmark::DoNotOptimize(vx::decodeHfe(reinterpret_cast<const uint8_t*>(hfe.data()), hfe.size(), d, why));
  }
}
BENCHMARK(BM_DecodeHfe360)->Unit(benchmark::kMillisecond);

}  // namespace
