// SCP captures written by the tests' own writer (tests/media) from real
// FAT12 images made by mtools, decoded back byte for byte; damaged and
// hostile files refused with their reason.
#include "media/scp_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "media/capture_writer.h"
#include "support/test_support.h"

namespace {

using vxtest::CaptureOptions;

// A FAT12 image of `kb` made by mformat, filled by mcopy with files of
// pseudo-random bytes over most of its space.
const std::string& fatImage(int kb) {
  static std::map<int, std::string> made;
  std::string& raw = made[kb];
  if (raw.empty()) {
    static const std::string dir = vxtest::makeTempDir();
    std::vector<vxtest::ImageFile> files;
    const size_t room = static_cast<size_t>(kb) * 1024 * 7 / 10;
    for (int i = 0; i < 3; ++i)
      files.push_back({"FILE" + std::to_string(i) + ".BIN", vxtest::randomBytes(room / 3, kb + i), 0, ""});
    raw = vxtest::readHostFile(
        vxtest::makeImage(dir, "disk" + std::to_string(kb) + ".img", kb, "CAPTURE", files));
  }
  return raw;
}

struct Decoded {
  bool ok = false;
  std::string why;
  vx::DecodedDiskette disk;
  std::string bytes() const { return std::string(disk.bytes.begin(), disk.bytes.end()); }
};

Decoded decode(const std::string& scp) {
  Decoded d;
  d.ok = vx::decodeScp(reinterpret_cast<const uint8_t*>(scp.data()), scp.size(), d.disk, d.why);
  return d;
}

// The logical sector of (cylinder, head, sector) in a format.
size_t logical(int kb, int c, int h, int r) {
  const vxtest::Format& f = vxtest::formatOf(kb);
  return (static_cast<size_t>(c) * f.heads + h) * f.spt + r - 1;
}

// Jitter of up to a sixth of a cell, a spindle 3% slow or fast, wobbling.
CaptureOptions drifting(double speed) {
  CaptureOptions o;
  o.jitter = 0.15;
  o.speed = speed;
  o.wobble = 0.01;
  return o;
}

TEST(ScpImage, EveryPcSizeDecodesToTheRawImage) {
  for (int kb : {160, 180, 320, 360, 720, 1200, 1440}) {
    SCOPED_TRACE(kb);
    const std::string& raw = fatImage(kb);
    ASSERT_EQ(raw.size(), static_cast<size_t>(kb) * 1024);
    const std::string scp = vxtest::scpOfImage(raw, kb, drifting(kb % 3 ? 1.03 : 0.97));
    ASSERT_TRUE(vx::looksLikeScp(reinterpret_cast<const uint8_t*>(scp.data()), scp.size()));
    const Decoded d = decode(scp);
    ASSERT_TRUE(d.ok) << d.why;
    const vxtest::Format& f = vxtest::formatOf(kb);
    EXPECT_EQ(d.disk.cylinders, f.cylinders);
    EXPECT_EQ(d.disk.heads, f.heads);
    EXPECT_EQ(d.disk.sectors_per_track, f.spt);
    EXPECT_TRUE(d.bytes() == raw);
    EXPECT_EQ(d.disk.status, std::vector<int>(raw.size() / 512, 0));
  }
}

// The drives and header forms a capture may come from.
TEST(ScpImage, DrivesAndHeaderFormsDecodeToTheRawImage) {
  struct Case {
    const char* name;
    int kb;
    void (*set)(CaptureOptions&);
  } cases[] = {
      // A 40-track diskette in a 1.2M drive: 360 rpm, 300 kbit/s, 96 tpi
      // (every other track; the ones between read the track before).
      {"360K in a 360 rpm 80-track drive", 360,
       [](CaptureOptions& o) {
         o.drive_rpm = 360;
         o.double_step = true;
       }},
      // A 1.2M diskette in a 300 rpm drive: 417 kbit/s; a 1.44M one at 360
      // rpm: 600 kbit/s.
      {"1.2M in a 300 rpm drive", 1200, [](CaptureOptions& o) { o.drive_rpm = 300; }},
      {"1.44M in a 360 rpm drive", 1440, [](CaptureOptions& o) { o.drive_rpm = 360; }},
      {"180K in an 80-track drive", 180, [](CaptureOptions& o) { o.double_step = true; }},
      {"one side, even entries", 180, [](CaptureOptions& o) { o.one_side_entries = true; }},
      {"one side, entries one after another", 160, [](CaptureOptions& o) { o.consecutive_entries = true; }},
      // 50 ns ticks, and before each index 4 ms without flux: intervals of
      // 80000 ticks and more, written with 0x0000 entries.
      {"50 ns ticks, no flux before the index", 720,
       [](CaptureOptions& o) {
         o.resolution = 1;
         o.silent_tail_bytes = 120;
       }},
      {"25 ns ticks, no flux before the index", 360, [](CaptureOptions& o) { o.silent_tail_bytes = 150; }},
      {"one revolution", 1440, [](CaptureOptions& o) { o.revolutions = 1; }},
      {"five revolutions", 320, [](CaptureOptions& o) { o.revolutions = 5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureOptions o = drifting(1.03);
    c.set(o);
    const Decoded d = decode(vxtest::scpOfImage(fatImage(c.kb), c.kb, o));
    ASSERT_TRUE(d.ok) << d.why;
    EXPECT_EQ(d.disk.cylinders, vxtest::formatOf(c.kb).cylinders);
    EXPECT_TRUE(d.bytes() == fatImage(c.kb));
    EXPECT_EQ(d.disk.status, std::vector<int>(fatImage(c.kb).size() / 512, 0));
  }
}

// Revolutions that start inside sector 5 (the capture not started at the
// index): read on into the next revolution, the sector is whole; in a capture
// of one revolution it is not (its ID found, its data cut).
TEST(ScpImage, SectorAcrossTheRevolutionsIsReadOn) {
  // Sector 5 of a 720K track: 146 bytes before sector 1, 654 per sector; its
  // data start 60 bytes into it.
  CaptureOptions o = drifting(1.03);
  o.start_byte = 146 + 4 * 654 + 60 + 200;
  for (int revolutions : {2, 1}) {
    SCOPED_TRACE(revolutions);
    o.revolutions = revolutions;
    const Decoded d = decode(vxtest::scpOfImage(fatImage(720), 720, o));
    ASSERT_TRUE(d.ok) << d.why;
    for (size_t i = 0; i < 1440; ++i) {
      const bool cut = revolutions == 1 && i % 9 == 4;
      EXPECT_EQ(d.disk.status[i], cut ? vx::kStatusBadCrc : 0) << i;
      if (!cut) {
        EXPECT_EQ(std::memcmp(d.disk.bytes.data() + i * 512, fatImage(720).data() + i * 512, 512), 0) << i;
      }
    }
  }
}

// Side 1 alone (header heads 2, the odd entries): its sectors in place,
// side 0's not found.
TEST(ScpImage, SideOneAloneKeepsItsPlace) {
  CaptureOptions o = drifting(1.0);
  o.revolutions = 1;
  o.side1_only = true;
  const Decoded d = decode(vxtest::scpOfImage(fatImage(320), 320, o));
  ASSERT_TRUE(d.ok) << d.why;
  EXPECT_EQ(d.disk.heads, 2);
  const std::string& raw = fatImage(320);
  for (size_t i = 0; i < 640; ++i) {
    const bool side1 = i / 8 % 2 == 1;
    EXPECT_EQ(d.disk.status[i], side1 ? 0 : vx::kStatusSectorNotFound) << i;
    if (side1) {
      EXPECT_EQ(std::memcmp(d.disk.bytes.data() + i * 512, raw.data() + i * 512, 512), 0) << i;
    }
  }
}

TEST(ScpImage, WeakSectorIsTakenFromTheNextRevolution) {
  CaptureOptions o = drifting(0.97);
  // Sector 4 of track 5 side 1 reads wrong in the first revolution only,
  // sector 9 of track 20 side 0 in the first two.
  o.change = [](int c, int h, int rev, vxtest::TrackImage& t) {
    if (c == 5 && h == 1 && rev == 0) t.changes.push_back({3, {100, 0x55}});
    if (c == 20 && h == 0 && rev < 2) t.changes.push_back({8, {511, 0x00}});
  };
  const Decoded d = decode(vxtest::scpOfImage(fatImage(360), 360, o));
  ASSERT_TRUE(d.ok) << d.why;
  EXPECT_TRUE(d.bytes() == fatImage(360));
  EXPECT_EQ(d.disk.status, std::vector<int>(720, 0));
}

TEST(ScpImage, SectorUnreadInEveryRevolutionHasItsStatus) {
  CaptureOptions o = drifting(1.03);
  o.change = [](int c, int h, int, vxtest::TrackImage& t) {
    if (c == 2 && h == 0) t.sectors[6].bad_data_crc = true;                  // 2/0/7: data bad
    if (c == 7 && h == 1) t.sectors[0].bad_id_crc = true;                    // 7/1/1: ID bad
    if (c == 39 && h == 1) t.sectors.erase(t.sectors.begin() + 8);           // 39/1/9: no ID
    if (c == 11 && h == 0) t.changes.push_back({4, {0, 0xAA}});              // 11/0/5: weak everywhere
  };
  o.missing = {{30, 0}};  // a whole track left out
  const Decoded d = decode(vxtest::scpOfImage(fatImage(360), 360, o));
  ASSERT_TRUE(d.ok) << d.why;
  std::map<size_t, int> bad = {{logical(360, 2, 0, 7), vx::kStatusBadCrc},
                               {logical(360, 7, 1, 1), vx::kStatusBadCrc},
                               {logical(360, 39, 1, 9), vx::kStatusSectorNotFound},
                               {logical(360, 11, 0, 5), vx::kStatusBadCrc}};
  for (int r = 1; r <= 9; ++r) bad[logical(360, 30, 0, r)] = vx::kStatusSectorNotFound;
  const std::string& raw = fatImage(360);
  for (size_t i = 0; i < 720; ++i) {
    SCOPED_TRACE(i);
    const auto it = bad.find(i);
    EXPECT_EQ(d.disk.status[i], it == bad.end() ? 0 : it->second);
    if (it == bad.end()) {
      EXPECT_EQ(std::memcmp(d.disk.bytes.data() + i * 512, raw.data() + i * 512, 512), 0);
    }
  }
  // The data read with a bad CRC are given as read; a sector not found is zeros.
  EXPECT_EQ(std::memcmp(d.disk.bytes.data() + logical(360, 2, 0, 7) * 512,
                        raw.data() + logical(360, 2, 0, 7) * 512, 512), 0);
  EXPECT_EQ(d.disk.bytes[logical(360, 11, 0, 5) * 512], 0xAA);
  EXPECT_EQ(d.disk.bytes[logical(360, 30, 0, 3) * 512 + 7], 0);
}

TEST(ScpImage, FmAndOtherFormatsAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    void (*set)(CaptureOptions&);
    const char* reason;
  } cases[] = {
      {"an FM track", [](CaptureOptions& o) { o.fm = {{0, 0}}; }, "track 0 side 0 is recorded in FM"},
      {"all FM",
       [](CaptureOptions& o) {
         for (int c = 0; c < 40; ++c) o.fm.insert({c, 0});
       },
       "FM (single density)"},
      {"1024-byte sectors",
       [](CaptureOptions& o) {
         o.change = [](int c, int, int, vxtest::TrackImage& t) {
           if (c != 4) return;
           t.sectors.resize(4);
           for (auto& s : t.sectors) s.size_code = 3, s.data.resize(1024, 'x');
         };
       },
       "track 4 side 0 holds sectors of 1024 bytes"},
      {"sectors numbered from 0xC1",
       [](CaptureOptions& o) {
         o.change = [](int, int, int, vxtest::TrackImage& t) {
           for (auto& s : t.sectors) s.sector += 0xC0;
         };
       },
       "numbered up to 201"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureOptions o = drifting(1.0);
    o.revolutions = 1;
    c.set(o);
    const Decoded d = decode(vxtest::scpOfImage(fatImage(180), 180, o));
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.why.find(c.reason), std::string::npos) << d.why;
  }
}

void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
uint32_t get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

TEST(ScpImage, DamagedOrHostileFileGetsOneReason) {
  CaptureOptions o;
  o.revolutions = 2;
  const std::string good = vxtest::scpOfImage(fatImage(160), 160, o);
  ASSERT_TRUE(decode(good).ok);
  const uint32_t tdh0 = get32(good, 0x10), tdh1 = get32(good, 0x18);
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
    const char* reason;
  } cases[] = {
      {"cut in the header", [](std::string& f) { f.resize(12); }, "header is incomplete"},
      {"cut in the track table", [](std::string& f) { f.resize(0x40); }, "track table runs past"},
      {"cut in a track header", [&](std::string& f) { f.resize(tdh1 + 10); }, "header lies past the end"},
      {"cut in the flux", [](std::string& f) { f.resize(f.size() - 1000); }, "flux runs past the end"},
      {"no revolution", [](std::string& f) { f[5] = 0; }, "no revolution"},
      {"255 revolutions", [](std::string& f) { f[5] = static_cast<char>(255); }, "past the end"},
      {"8-bit entries", [](std::string& f) { f[9] = 8; }, "8 bits"},
      {"heads 3", [](std::string& f) { f[10] = 3; }, "heads 3"},
      {"last track before the first", [](std::string& f) { f[6] = 10, f[7] = 4; }, "tracks 10 to 4"},
      {"track 200", [](std::string& f) { f[7] = static_cast<char>(200); }, "tracks 0 to 200"},
      {"extended mode", [](std::string& f) { f[8] |= 0x40; }, "extended mode"},
      {"track offset past the end", [](std::string& f) { put32(f, 0x14, 0xFFFFFFF0u); }, "past the end"},
      {"track offset at the end", [](std::string& f) { put32(f, 0x14, static_cast<uint32_t>(f.size())); },
       "past the end"},
      {"no TRK", [&](std::string& f) { f[tdh0] = 'X'; }, "no track header (TRK)"},
      {"flux count that overflows",
       [&](std::string& f) { put32(f, tdh0 + 8, 0xFFFFFFFFu); }, "flux runs past the end"},
      {"flux offset that overflows",
       [&](std::string& f) { put32(f, tdh0 + 12, 0xFFFFFFFFu); }, "flux runs past the end"},
      {"nothing but zeros after the signature",
       [](std::string& f) { std::memset(f.data() + 3, 0, f.size() - 3); }, "no revolution"},
      {"no track at all",
       [](std::string& f) { std::memset(f.data() + 0x10, 0, 4 * 168); }, "no IBM MFM sector"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string f = good;
    c.change(f);
    const Decoded d = decode(f);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.why.find(c.reason), std::string::npos) << d.why;
    EXPECT_EQ(d.why.find('\n'), std::string::npos);
    EXPECT_TRUE(d.disk.bytes.empty());
  }
  EXPECT_FALSE(vx::looksLikeScp(reinterpret_cast<const uint8_t*>("SC"), 2));

  // 200 revolutions, every one the same 400 KB of flux that holds no sector:
  // read three times over at most, then refused.
  std::string f(0x2B0, '\0');
  std::memcpy(f.data(), "SCP", 3);
  f[5] = static_cast<char>(200);
  put32(f, 0x10, 0x2B0);
  f += "TRK";
  f += '\0';
  const size_t blob = f.size() + 12 * 200, entries = 200000;
  for (int r = 0; r < 200; ++r) {
    std::string e(12, '\0');
    put32(e, 0, 8000000);
    put32(e, 4, entries);
    put32(e, 8, static_cast<uint32_t>(blob - 0x2B0));
    f += e;
  }
  const std::string noise = vxtest::randomBytes(2 * entries, 77);
  for (size_t i = 0; i < noise.size(); i += 2) f += {'\0', static_cast<char>(noise[i] | 0x40)};
  const Decoded d = decode(f);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.why, "SCP capture whose revolutions lie over one another");
  EXPECT_FALSE(decode("HXCPICFE").ok);
}

}  // namespace
