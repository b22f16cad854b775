// HFE files of version 1 and 3 written by the tests' own writer from real
// FAT12 images made by mtools, decoded back byte for byte; the version 3
// opcodes; damaged and hostile files refused with their reason.
#include "media/hfe_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "media/capture_writer.h"
#include "support/test_support.h"

namespace {

using vxtest::CaptureOptions;

// Builds the image of a size on its first use and keeps it for the later tests. The returned
// reference stays good while other sizes are added, because a std::map does not move its elements.
// Two files of random bytes take about 60% of the capacity: for 160K, two of 49152 bytes.
const std::string& fatImage(int kb) {
  static std::map<int, std::string> made;
  std::string& raw = made[kb];
  if (raw.empty()) {
    static const std::string dir = vxtest::makeTempDir();
    std::vector<vxtest::ImageFile> files;
    const size_t room = static_cast<size_t>(kb) * 1024 * 6 / 10;
    for (int i = 0; i < 2; ++i)
      files.push_back({"DATA" + std::to_string(i) + ".BIN", vxtest::randomBytes(room / 2, kb * 3 + i), 0, ""});
    raw = vxtest::readHostFile(vxtest::makeImage(dir, "hfe" + std::to_string(kb) + ".img", kb, "HFE", files));
  }
  return raw;
}

struct Decoded {
  bool ok = false;
  std::string why;
  vx::DecodedDiskette disk;
  std::string bytes() const { return std::string(disk.bytes.begin(), disk.bytes.end()); }
};

// Keeps the reason and the disk even when decoding fails, so that a test can check both after a
// refusal.
Decoded decode(const std::string& hfe) {
  Decoded d;
  d.ok = vx::decodeHfe(reinterpret_cast<const uint8_t*>(hfe.data()), hfe.size(), d.disk, d.why);
  return d;
}

// Index of a sector in the decoded order; c and h count from 0, r from 1 as in the sector IDs. For
// 720K, cylinder 2, head 0, sector 6 gives (2 * 2 + 0) * 9 + 6 - 1 = 41.
size_t logical(int kb, int c, int h, int r) {
  const vxtest::Format& f = vxtest::formatOf(kb);
  return (static_cast<size_t>(c) * f.heads + h) * f.spt + r - 1;
}

// 160K and 180K have one side, the others two, so both values of the header's side count are
// decoded.
TEST(HfeImage, EveryPcSizeDecodesToTheRawImageInBothVersions) {
  for (bool v3 : {false, true}) {
    for (int kb : {160, 180, 320, 360, 720, 1200, 1440}) {
      SCOPED_TRACE(std::to_string(kb) + (v3 ? "K v3" : "K v1"));
      const std::string& raw = fatImage(kb);
      ASSERT_EQ(raw.size(), static_cast<size_t>(kb) * 1024);
      const std::string hfe = vxtest::hfeOfImage(raw, kb, v3, {});
      ASSERT_TRUE(vx::looksLikeHfe(reinterpret_cast<const uint8_t*>(hfe.data()), hfe.size()));
      const Decoded d = decode(hfe);
      ASSERT_TRUE(d.ok) << d.why;
      const vxtest::Format& f = vxtest::formatOf(kb);
      EXPECT_EQ(d.disk.cylinders, f.cylinders);
      EXPECT_EQ(d.disk.heads, f.heads);
      EXPECT_EQ(d.disk.sectors_per_track, f.spt);
      EXPECT_TRUE(d.bytes() == raw);
      // Comparing whole vectors also checks that there is exactly one status for each 512-byte
      // sector.
      EXPECT_EQ(d.disk.status, std::vector<int>(raw.size() / 512, 0));
    }
  }
}

// Version 3 opcodes inside the data fields, where any cell too many or too
// few breaks the CRC: NOP, index and bit rate take no cells; SKIPBITS keeps
// the last cells of the byte after it; RAND gives weak cells.
TEST(HfeImage, Version3OpcodesAreObeyed) {
  constexpr uint8_t kNop = 0xF0, kIndex = 0xF1, kBitRate = 0xF2, kSkipBits = 0xF3, kRandom = 0xF4;
  CaptureOptions o;
  o.hfe_bytes = [&](int c, int h, std::vector<uint8_t>& b, const std::vector<size_t>& fields) {
    // Side 1 stays as written, so its sectors must still decode without an error.
    if (h != 0) return;
    if (c == 0) {  // sector 1: NOP, an index, a bit rate
      // An MFM data byte takes 16 cells, two bytes here, so a 512-byte sector spans 1024 of them.
      // The offsets 30, 200 and 700 therefore stay inside the field although each insertion shifts
      // what follows.
      b.insert(b.begin() + fields[0] + 30, {kNop, kNop});
      b.insert(b.begin() + fields[0] + 200, kIndex);
      // The 72 is the opcode's operand: taken for data, it would add 8 cells and break the CRC.
      b.insert(b.begin() + fields[0] + 700, {kBitRate, 72});
    }
    if (c == 1) {
      // Sector 2: from its 40th byte on, the cells are 5 later in their bytes:
      // SKIPBITS 3 and a byte of 3 cells to skip and the next 5 cells.
      const size_t at = fields[1] + 40;
      // One element per cell, the first from bit 7, so that the rest of the track can be packed
      // again at another bit position. The cells must be copied before b is cut at `at`.
      std::vector<uint8_t> cells;
      for (size_t i = at * 8; i < b.size() * 8; ++i) cells.push_back((b[i / 8] >> (7 - i % 8)) & 1);
      // With 3 cells to skip, playOpcodes puts out only bits 4 to 0, which hold the next five real
      // cells. The skipped 101 of 0xA0 also keeps the high nibble at A or B, so the byte cannot be
      // taken for an opcode.
      std::vector<uint8_t> tail = {kSkipBits, 3,
                                   static_cast<uint8_t>(0xA0 | cells[0] << 4 | cells[1] << 3 | cells[2] << 2 |
                                                        cells[3] << 1 | cells[4])};
      // The five cells already in the tail are left out, and the size is rounded up to whole
      // bytes. MFM never has two 1 cells in a row, so no shifted byte can have the high nibble F
      // of an opcode.
      std::vector<uint8_t> rest((cells.size() - 5 + 7) / 8, 0);
      for (size_t i = 5; i < cells.size(); ++i)
        if (cells[i]) rest[(i - 5) / 8] |= static_cast<uint8_t>(0x80 >> ((i - 5) % 8));
      b.resize(at);
      b.insert(b.end(), tail.begin(), tail.end());
      b.insert(b.end(), rest.begin(), rest.end());
    }
    if (c == 2) {
      // The opcode replaces a byte instead of being inserted, and gives 8 cells in its place, so
      // everything after it stays aligned and only the CRC of sector 6 fails.
      b[fields[5] + 300] = kRandom;  // sector 6: weak
      b[fields[5] - 250] = kRandom;  // and in gap 3 before sector 6
    }
  };
  const Decoded d = decode(vxtest::hfeOfImage(fatImage(720), 720, true, o));
  ASSERT_TRUE(d.ok) << d.why;
  const std::string& raw = fatImage(720);
  for (size_t i = 0; i < raw.size() / 512; ++i) {
    SCOPED_TRACE(i);
    // Only logical sector 41 may be bad; the weak byte in the gap must not cost any sector. The
    // bytes of the weak sector are not compared, since they are kept as read.
    const bool weak = i == logical(720, 2, 0, 6);
    EXPECT_EQ(d.disk.status[i], weak ? vx::kStatusBadCrc : 0);
    if (!weak) {
      EXPECT_EQ(std::memcmp(d.disk.bytes.data() + i * 512, raw.data() + i * 512, 512), 0);
    }
  }
}

TEST(HfeImage, SectorsNotReadHaveTheirStatus) {
  CaptureOptions o;
  o.change = [](int c, int h, int, vxtest::TrackImage& t) {
    // The vector counts from 0, so element 8 is sector 9, logical sector 71. Its ID remains good,
    // hence a bad CRC, while the sector erased below has no ID left and is not found.
    if (c == 3 && h == 1) t.sectors[8].bad_data_crc = true;
    if (c == 9 && h == 0) t.sectors.erase(t.sectors.begin());
  };
  o.missing = {{17, 1}};
  const Decoded d = decode(vxtest::hfeOfImage(fatImage(360), 360, false, o));
  ASSERT_TRUE(d.ok) << d.why;
  std::map<size_t, int> bad = {{logical(360, 3, 1, 9), vx::kStatusBadCrc},
                               {logical(360, 9, 0, 1), vx::kStatusSectorNotFound}};
  // A side without a track makes all nine of its sectors not found, logical sectors 315 to 323,
  // yet the decoding as a whole still succeeds.
  for (int r = 1; r <= 9; ++r) bad[logical(360, 17, 1, r)] = vx::kStatusSectorNotFound;
  for (size_t i = 0; i < 720; ++i) {
    const auto it = bad.find(i);
    EXPECT_EQ(d.disk.status[i], it == bad.end() ? 0 : it->second) << i;
  }
}

// A sector across the track's start (the capture began inside it) is read
// on from the end of the track into its start.
TEST(HfeImage, SectorAcrossTheTrackStartIsRead) {
  CaptureOptions o;
  o.hfe_bytes = [](int c, int, std::vector<uint8_t>& b, const std::vector<size_t>& fields) {
    // Byte 256 of the field of sector 4 becomes the track's first byte, on both sides of cylinder
    // 0. The field then starts at the end of the track, and decodeHfe completes it by feeding the
    // track's first part to the reader once more; that part has to be long enough for the
    // remainder.
    if (c == 0) std::rotate(b.begin(), b.begin() + fields[3] + 256, b.end());
  };
  const Decoded d = decode(vxtest::hfeOfImage(fatImage(360), 360, false, o));
  ASSERT_TRUE(d.ok) << d.why;
  EXPECT_TRUE(d.bytes() == fatImage(360));
}

// One FM side is enough to refuse the whole file, and the reason has to name its track and side.
TEST(HfeImage, FmIsRefused) {
  CaptureOptions o;
  o.fm = {{0, 0}};
  const Decoded d = decode(vxtest::hfeOfImage(fatImage(160), 160, false, o));
  EXPECT_FALSE(d.ok);
  EXPECT_NE(d.why.find("track 0 side 0 is recorded in FM (single density)"), std::string::npos) << d.why;
}

// Low byte first, as decodeHfe reads the words of the header and the track list.
void put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

TEST(HfeImage, DamagedOrHostileFileGetsOneReason) {
  const std::string good = vxtest::hfeOfImage(fatImage(320), 320, false, {});
  ASSERT_TRUE(decode(good).ok);
  // Each change is made to its own copy of the good file, and the reason only has to occur
  // somewhere in the message. The changes take the track list to lie at byte 512, with 4 bytes per
  // track: the block of its data, then the length of both sides together.
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
    const char* reason;
  } cases[] = {
      {"cut in the header", [](std::string& f) { f.resize(20); }, "header is incomplete"},
      {"cut before the track list", [](std::string& f) { f.resize(600); }, "track list lies past"},
      {"cut in the cells", [](std::string& f) { f.resize(f.size() - 300); }, "cells run past the end"},
      {"revision 1", [](std::string& f) { f[8] = 1; }, "revision 1"},
      {"no track", [](std::string& f) { f[9] = 0; }, "no track"},
      {"three sides", [](std::string& f) { f[10] = 3; }, "3 sides"},
      {"track list past the end", [](std::string& f) { put16(f, 18, 0xFFFF); }, "track list lies past"},
      {"track list in the header", [](std::string& f) { put16(f, 18, 0); }, "track list lies past"},
      {"track past the end", [](std::string& f) { put16(f, 512 + 4 * 7, 0xFFFF); }, "track 7: its cells run past"},
      {"track over the header", [](std::string& f) { put16(f, 512 + 4 * 2, 0); }, "over the header"},
      {"track longest there is", [](std::string& f) { put16(f, 512 + 4 * 39 + 2, 0xFFFF); }, "track 39: its cells run past"},
      {"255 tracks", [](std::string& f) { f[9] = static_cast<char>(255); }, "past the end"},
      {"every track over the first, as long as can be",
       [](std::string& f) {
         // Read before the loop writes to the list; the casts keep a char above 127 from being
         // sign-extended. Each track then claims 32767 bytes a side, and the 40 together 2621360,
         // which must exceed the budget of twice the file's size plus 65536.
         const uint16_t first = static_cast<uint16_t>(static_cast<uint8_t>(f[512]) | static_cast<uint8_t>(f[513]) << 8);
         for (int t = 0; t < 40; ++t) put16(f, 512 + 4 * t, first), put16(f, 512 + 4 * t + 2, 0xFFFE);
       },
       "tracks lie over one another"},
      {"every track empty",
       [](std::string& f) {
         // Tracks of length 0 are skipped without an error, so this refusal comes from
         // assembleDiskette, which is given no track at all.
         for (int t = 0; t < 40; ++t) put16(f, 512 + 4 * t + 2, 0);
       },
       "no IBM MFM sector"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string f = good;
    c.change(f);
    const Decoded d = decode(f);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.why.find(c.reason), std::string::npos) << d.why;
    // A refused file must not leave part of a disk behind.
    EXPECT_TRUE(d.disk.bytes.empty());
  }
  // With 7 bytes the size check has to answer before the 8-byte signature is compared.
  EXPECT_FALSE(vx::looksLikeHfe(reinterpret_cast<const uint8_t*>("HXCPICF"), 7));
  // At 32 bytes this is longer than the 26-byte header, so it is the signature that gets it
  // refused, not its length.
  EXPECT_FALSE(decode("HXCHFEV2........................").ok);
}

}  // namespace
