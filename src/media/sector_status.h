// BIOS status bits of a failed sector read.
#pragma once
namespace vx {
constexpr int kStatusNotReady = 128;
constexpr int kStatusBadCrc = 16;
constexpr int kStatusSectorNotFound = 4;
}  // namespace vx
