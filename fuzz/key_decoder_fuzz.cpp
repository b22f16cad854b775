// The key decoder on any bytes. The keys do not depend on how the bytes were
// cut into reads: all at once, or in pieces whose sizes come from the input,
// with keys taken between the pieces. After timeout() nothing is waiting. A
// third run puts timeouts between the pieces and must merely hold together.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/key_decoder.h"
#include "platform/keys.h"

namespace {

std::string keysText(const std::vector<vx::Key>& keys) {
  std::string out;
  for (const vx::Key& k : keys) out += "[" + std::to_string(k.ch) + "," + std::to_string(k.scan) + "]";
  return out;
}

void drain(vx::KeyDecoder& d, std::vector<vx::Key>& keys) {
  while (auto k = d.next()) keys.push_back(*k);
  VX_FUZZ_CHECK(!d.hasKey(), "hasKey after the keys were taken");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // First byte: the piece sizes' seed; the rest: the terminal's bytes.
  const uint8_t seed = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  vx::KeyDecoder whole;
  std::vector<vx::Key> whole_keys;
  whole.feed(bytes);
  drain(whole, whole_keys);
  whole.timeout();
  VX_FUZZ_CHECK(!whole.waiting(), "waiting after timeout");
  drain(whole, whole_keys);

  vx::KeyDecoder pieces;
  std::vector<vx::Key> piece_keys;
  uint32_t state = seed * 2654435761u + 1;
  for (size_t at = 0; at < bytes.size();) {
    state = state * 1103515245u + 12345u;
    size_t n = 1 + (state >> 16) % 4;
    if (n > bytes.size() - at) n = bytes.size() - at;
    pieces.feed(bytes.substr(at, n));
    drain(pieces, piece_keys);
    at += n;
  }
  pieces.timeout();
  drain(pieces, piece_keys);
  // Always compared: an overlong sequence too is dropped whole however the
  // reads fell (fuzz/crashes/key_decoder_fuzz/long_csi_split_reads).
  VX_FUZZ_CHECK(piece_keys == whole_keys,
                "whole " + keysText(whole_keys) + " pieces " + keysText(piece_keys));
  VX_FUZZ_CHECK(pieces.locksKnown() == whole.locksKnown() &&
                    pieces.lockFlags() == whole.lockFlags(),
                "lock state differs");

  vx::KeyDecoder timed;
  std::vector<vx::Key> timed_keys;
  for (size_t at = 0; at < bytes.size(); at += 3) {
    timed.feed(bytes.substr(at, 3));
    if ((seed >> (at / 3 % 8)) & 1) {
      timed.timeout();
      VX_FUZZ_CHECK(!timed.waiting(), "waiting after timeout");
    }
    drain(timed, timed_keys);
  }
  timed.clear();
  VX_FUZZ_CHECK(!timed.waiting() && !timed.hasKey(), "clear left something");
  for (const vx::Key& k : whole_keys) {
    vx::Key back;
    const std::string name = vx::keyName(k);
    VX_FUZZ_CHECK(!name.empty(), keysText({k}));
    (void)vx::parseKeyName(name, back);
  }
  return 0;
}
