#include "media/hfe_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "media/mfm_track.h"

namespace vx {

namespace {

// The header (the file's first 512-byte block): signature, revision, tracks,
// sides, encoding, bit rate, rpm, interface mode, a free byte, the track
// list's block, write permission, step mode, track 0's other encodings.
constexpr size_t kHeaderSize = 26;
constexpr size_t kBlock = 512;
constexpr size_t kHalf = 256;  // each block: 256 bytes of side 0, then 256 of side 1

// Version 3 opcodes, as bytes with their first cell in bit 7.
constexpr uint8_t kOpNop = 0xF0, kOpIndex = 0xF1, kOpBitRate = 0xF2, kOpSkipBits = 0xF3,
                  kOpRandom = 0xF4;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

constexpr std::array<uint8_t, 256> makeReversed() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
    t[i] = static_cast<uint8_t>(r);
  }
  return t;
}
// The file stores a track's cells from bit 0 of each byte on.
constexpr std::array<uint8_t, 256> kReversed = makeReversed();

struct CellWriter {
  std::vector<uint8_t>& cells;
  size_t count = 0;
  // `n` cells, the first in bit n-1 of `bits`.
  void put(unsigned bits, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (count % 8 == 0) cells.push_back(0);
      if ((bits >> i) & 1) cells.back() |= static_cast<uint8_t>(0x80 >> (count % 8));
      ++count;
    }
  }
};

// A version 3 track side: data bytes and opcodes to cells.
size_t playOpcodes(const std::vector<uint8_t>& in, std::vector<uint8_t>& cells) {
  cells.clear();
  cells.reserve(in.size());
  CellWriter w{cells};
  int skip = 0;
  uint32_t random = 0x1234567;  // weak cells: the same read every time
  for (size_t i = 0; i < in.size();) {
    const uint8_t b = in[i];
    if ((b & 0xF0) != 0xF0) {
      w.put(b, 8 - skip);  // the cells after the first `skip`
      skip = 0;
      ++i;
      continue;
    }
    switch (b) {
      case kOpSkipBits:
        skip = i + 1 < in.size() ? in[i + 1] & 7 : 0;
        i += 2;
        break;
      case kOpBitRate:  // the cells stay cells whatever their rate
        i += 2;
        break;
      case kOpRandom:
        random = random * 1103515245u + 12345u;
        w.put((random >> 16) & 0x54, 8 - skip);
        skip = 0;
        ++i;
        break;
      case kOpNop:
      case kOpIndex:
      default:
        ++i;
        break;
    }
  }
  return w.count;
}

}  // namespace

bool looksLikeHfe(const uint8_t* data, size_t size) {
  return size >= 8 && (std::memcmp(data, "HXCPICFE", 8) == 0 || std::memcmp(data, "HXCHFEV3", 8) == 0);
}

bool decodeHfe(const uint8_t* data, size_t size, DecodedDiskette& out, std::string& why) {
  out = DecodedDiskette{};
  why.clear();
  if (!looksLikeHfe(data, size)) {
    why = "not an HFE file";
    return false;
  }
  if (size < kHeaderSize) {
    why = "HFE file cut short: its header is incomplete";
    return false;
  }
  const bool v3 = std::memcmp(data, "HXCHFEV3", 8) == 0;
  const int revision = data[8], track_count = data[9], sides = data[10];
  if (!v3 && revision != 0) {
    why = "HFE file of revision " + std::to_string(revision) + " (only versions 1 and 3 are read)";
    return false;
  }
  if (track_count == 0) {
    why = "HFE file of no track";
    return false;
  }
  if (sides < 1 || sides > 2) {
    why = "HFE file naming " + std::to_string(sides) + " sides";
    return false;
  }
  const uint64_t list = static_cast<uint64_t>(le16(data + 18)) * kBlock;
  if (list < kBlock || list + 4ull * track_count > size) {
    why = "HFE file cut short: its track list lies past the end of the file";
    return false;
  }

  std::vector<TrackRead> tracks;
  std::vector<uint8_t> side_bytes, cells;
  // Each byte of a file's tracks is read about once: tracks that lie over
  // one another (a hostile file) would take the decode far beyond.
  uint64_t budget = 2 * static_cast<uint64_t>(size) + 65536;
  for (int t = 0; t < track_count; ++t) {
    const uint8_t* entry = data + list + 4 * t;
    const uint64_t at = static_cast<uint64_t>(le16(entry)) * kBlock;
    const size_t length = le16(entry + 2) / 2;  // bytes of each side
    if (length == 0) continue;  // no cells for this track
    if (at < kBlock) {
      why = "HFE track " + std::to_string(t) + ": its data would lie over the header";
      return false;
    }
    const size_t last_block = (length - 1) / kHalf, in_last = length - last_block * kHalf;
    if (at + last_block * kBlock + (sides - 1) * kHalf + in_last > size) {
      why = "HFE track " + std::to_string(t) + ": its cells run past the end of the file (cut short?)";
      return false;
    }
    if (sides * length > budget) {
      why = "HFE file whose tracks lie over one another";
      return false;
    }
    budget -= sides * length;
    for (int s = 0; s < sides; ++s) {
      side_bytes.resize(length);
      for (size_t i = 0; i < length; ++i)
        side_bytes[i] = kReversed[data[at + (i / kHalf) * kBlock + s * kHalf + i % kHalf]];
      size_t count;
      if (v3) {
        count = playOpcodes(side_bytes, cells);
      } else {
        cells.swap(side_bytes);
        count = length * 8;
      }
      TrackRead track;
      track.track = t;
      track.head = s;
      track.present = true;
      MfmReader reader(track);
      const size_t whole = count / 8;
      for (size_t i = 0; i < whole; ++i) reader.pushBits(cells[i], 8);
      if (count % 8) reader.pushBits(cells[whole] >> (8 - count % 8), static_cast<int>(count % 8));
      // The track is a circle: a record across its start is read on into it.
      const size_t wrap = std::min(whole, whole / 8 + 64);
      for (size_t i = 0; i < wrap; ++i) reader.pushBits(cells[i], 8);
      if (track.sectors.empty()) track.fm = countFmIds(cells, count) >= 2;
      tracks.push_back(std::move(track));
      if (!v3) cells.swap(side_bytes);
    }
  }
  return assembleDiskette(tracks, out, why);
}

}  // namespace vx
