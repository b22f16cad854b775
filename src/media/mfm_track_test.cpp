// The MFM reader's parts: the CRC, the data separator on drifting and
// jittered flux, the mark search, the FM check, and the gathering of tracks
// into a diskette with its refusals.
#include "media/mfm_track.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/capture_writer.h"

namespace {

std::vector<uint8_t> bigEndian(const std::vector<uint16_t>& flux) {
  std::vector<uint8_t> be;
  for (uint16_t v : flux) {
    be.push_back(static_cast<uint8_t>(v >> 8));
    be.push_back(static_cast<uint8_t>(v & 0xFF));
  }
  return be;
}

vxtest::TrackImage track720(int cylinder, int head, const std::string& raw) {
  return vxtest::trackOf(raw, vxtest::formatOf(720), cylinder, head, 6250);
}

TEST(MfmTrack, CrcIsTheControllersCcitt) {
  // Values from Python's binascii.crc_hqx(data, 0xFFFF).
  const std::string check = "123456789";
  EXPECT_EQ(vx::crcCcitt(0xFFFF, reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x29B1);
  const uint8_t id[] = {0xA1, 0xA1, 0xA1, 0xFE, 0x00, 0x00, 0x01, 0x02};
  EXPECT_EQ(vx::crcCcitt(0xFFFF, id, sizeof id), 0xCA6F);
  const uint8_t whole[] = {0xA1, 0xA1, 0xA1, 0xFE, 0x00, 0x00, 0x01, 0x02, 0xCA, 0x6F};
  EXPECT_EQ(vx::crcCcitt(0xFFFF, whole, sizeof whole), 0);
}

// The separator started at the nominal 2 us cell follows a spindle 3% off
// with a wobble and jitter of a fifth of a cell: every cell comes out as it
// was written, after the first few bytes of the track (the loop's lock-in).
TEST(MfmTrack, SeparatorFollowsSpeedAndJitter) {
  const std::string raw = vxtest::randomBytes(720 * 1024, 3);
  const vxtest::Cells cells = vxtest::mfmTrack(track720(0, 0, raw));
  for (double speed : {0.97, 1.03}) {
    SCOPED_TRACE(speed);
    vxtest::FluxOptions o;
    o.speed = speed;
    o.wobble = 0.03;
    o.jitter = 0.2;
    vxtest::FluxMaker maker(o);
    const std::vector<uint8_t> be = bigEndian(maker.revolution(cells, nullptr));
    vx::PllState pll;
    pll.start(2000 / 25.0);
    std::vector<uint8_t> out;
    size_t count = 0;
    vx::fluxToCells(be.data(), be.size() / 2, pll, out, count);
    ASSERT_GT(count, cells.size() - 20);
    auto at = [&](size_t i) { return (out[i / 8] >> (7 - i % 8)) & 1; };
    // The separator's cells start at the first transition, give or take the
    // cell it rounds to: find that shift on the first bytes, then compare.
    int best_shift = 0, best = -1;
    for (int shift = -2; shift <= 2; ++shift) {
      int same = 0;
      for (size_t i = 2000; i < 4000; ++i) same += at(i) == cells[i + shift];
      if (same > best) best = same, best_shift = shift;
    }
    size_t wrong = 0;
    for (size_t i = 2000; i + 40 < count && i + best_shift < cells.size(); ++i)
      wrong += at(i) != cells[i + best_shift];
    EXPECT_EQ(wrong, 0u);
  }
}

TEST(MfmTrack, ReaderFindsTheRecordsAndChecksBothCrcs) {
  const std::string raw = vxtest::randomBytes(720 * 1024, 4);
  vxtest::TrackImage t = track720(3, 1, raw);
  t.sectors[2].bad_data_crc = true;  // sector 3
  t.sectors[4].bad_id_crc = true;    // sector 5
  const std::vector<uint8_t> packed = vxtest::packCells(vxtest::mfmTrack(t));
  vx::TrackRead track;
  vx::MfmReader reader(track);
  for (uint8_t b : packed) reader.pushBits(b, 8);
  ASSERT_EQ(track.sectors.size(), 8u);
  for (const auto& s : track.sectors) {
    SCOPED_TRACE(int{s.sector});
    EXPECT_EQ(s.cylinder, 3);
    EXPECT_EQ(s.head, 1);
    EXPECT_EQ(s.size_code, 2);
    EXPECT_NE(s.sector, 5);
    ASSERT_TRUE(s.data_read);
    EXPECT_EQ(s.data_good, s.sector != 3);
    EXPECT_EQ(std::string(s.data.begin(), s.data.end()), t.sectors[s.sector - 1].data);
  }
  ASSERT_EQ(track.bad_ids.size(), 1u);
  EXPECT_EQ(track.bad_ids[0].sector, 5);
  EXPECT_FALSE(track.complete(9));
  EXPECT_TRUE(track.complete(2));
}

TEST(MfmTrack, CellEstimateFindsTheDataRate) {
  const std::string raw = vxtest::randomBytes(720 * 1024, 5);
  const vxtest::Cells cells = vxtest::mfmTrack(track720(0, 0, raw));
  struct Case {
    double cell_ns, speed;
  } cases[] = {{2000, 1.0}, {2000, 1.03}, {1666.67, 0.97}, {1000, 1.02}, {500, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell_ns * c.speed);
    vxtest::FluxOptions o;
    o.cell_ns = c.cell_ns;
    o.speed = c.speed;
    o.jitter = 0.15;
    vxtest::FluxMaker maker(o);
    const std::vector<uint8_t> be = bigEndian(maker.revolution(cells, nullptr));
    EXPECT_NEAR(vx::estimateCellTicks(be.data(), be.size() / 2, 25), c.cell_ns * c.speed / 25,
                c.cell_ns * c.speed / 25 * 0.01);
  }
  // Intervals of no rate: noise.
  std::vector<uint16_t> noise;
  const std::string r = vxtest::randomBytes(4000, 9);
  for (char ch : r) noise.push_back(static_cast<uint16_t>(20 + static_cast<uint8_t>(ch) * 2));
  const std::vector<uint8_t> be = bigEndian(noise);
  EXPECT_EQ(vx::estimateCellTicks(be.data(), be.size() / 2, 25), 0);
}

TEST(MfmTrack, FmIdsAreCountedAtEitherRate) {
  vxtest::TrackImage t;
  t.track_bytes = 6250;
  for (int r = 1; r <= 16; ++r) {
    vxtest::SectorImage s;
    s.sector = r;
    s.size_code = 0;
    s.data = vxtest::randomBytes(128, r);
    t.sectors.push_back(s);
  }
  // FM read at the MFM rate (each FM cell two cells), and at its own rate.
  const vxtest::Cells doubled = vxtest::fmTrack(t);
  vxtest::Cells own;
  for (size_t i = 0; i < doubled.size(); i += 2) own.push_back(doubled[i]);
  EXPECT_EQ(vx::countFmIds(vxtest::packCells(doubled), doubled.size()), 16);
  EXPECT_EQ(vx::countFmIds(vxtest::packCells(own), own.size()), 16);
  const vxtest::Cells mfm = vxtest::mfmTrack(track720(0, 0, vxtest::randomBytes(720 * 1024, 6)));
  EXPECT_EQ(vx::countFmIds(vxtest::packCells(mfm), mfm.size()), 0);
}

// Tracks made by hand: a 2-cylinder, 2-head diskette of 9 sectors.
std::vector<vx::TrackRead> handTracks() {
  std::vector<vx::TrackRead> tracks;
  for (int c = 0; c < 2; ++c) {
    for (int h = 0; h < 2; ++h) {
      vx::TrackRead t;
      t.track = c;
      t.head = h;
      t.present = true;
      for (int r = 1; r <= 9; ++r) {
        vx::TrackRead::Sector s;
        s.cylinder = static_cast<uint8_t>(c);
        s.head = static_cast<uint8_t>(h);
        s.sector = static_cast<uint8_t>(r);
        s.size_code = 2;
        s.data_read = s.data_good = true;
        s.data.assign(512, static_cast<uint8_t>(c * 40 + h * 10 + r));
        t.sectors.push_back(s);
      }
      tracks.push_back(t);
    }
  }
  return tracks;
}

TEST(MfmTrack, DisketteHasTheStatusOfEachSector) {
  std::vector<vx::TrackRead> tracks = handTracks();
  tracks[1].sectors[3].data_good = false;                 // 0/1 sector 4: data read bad
  tracks[2].sectors.erase(tracks[2].sectors.begin() + 6);  // 1/0 sector 7: no ID
  tracks[3].sectors.erase(tracks[3].sectors.begin() + 1);  // 1/1 sector 2: its ID bad
  tracks[3].bad_ids.push_back({1, 1, 2});
  vx::DecodedDiskette d;
  std::string why;
  ASSERT_TRUE(vx::assembleDiskette(tracks, d, why)) << why;
  EXPECT_EQ(d.cylinders, 2);
  EXPECT_EQ(d.heads, 2);
  EXPECT_EQ(d.sectors_per_track, 9);
  ASSERT_EQ(d.status.size(), 36u);
  ASSERT_EQ(d.bytes.size(), 36u * 512);
  for (int i = 0; i < 36; ++i) {
    SCOPED_TRACE(i);
    const int c = i / 18, h = i / 9 % 2, r = i % 9 + 1;
    const int want = i == 9 + 3 ? vx::kStatusBadCrc
                   : i == 18 + 6 ? vx::kStatusSectorNotFound
                   : i == 27 + 1 ? vx::kStatusBadCrc
                                 : 0;
    EXPECT_EQ(d.status[i], want);
    // A sector not read holds zeros; one read bad, what was read.
    const uint8_t byte = d.bytes[i * 512 + 100];
    EXPECT_EQ(byte, i == 18 + 6 || i == 27 + 1 ? 0 : c * 40 + h * 10 + r);
  }
}

TEST(MfmTrack, DisketteOfAnotherFormatIsRefused) {
  struct Case {
    const char* name;
    void (*change)(std::vector<vx::TrackRead>&);
    const char* reason;
  } cases[] = {
      {"1024-byte sectors", [](auto& t) { t[1].sectors[0].size_code = 3; }, "1024 bytes"},
      {"cylinder of another track", [](auto& t) { t[2].sectors[0].cylinder = 7; }, "cylinder 7"},
      {"head of the other side", [](auto& t) { t[1].sectors[0].head = 0; }, "head 0"},
      {"sector 0", [](auto& t) { t[0].sectors[0].sector = 0; }, "numbered 0"},
      {"a tenth sector on one track", [](auto& t) { t[3].sectors[8].sector = 10; }, "sector 10 beyond the 9"},
      {"sectors 193 to 201",
       [](auto& t) {
         for (auto& track : t)
           for (auto& s : track.sectors) s.sector = static_cast<uint8_t>(s.sector + 192);
       },
       "up to 201"},
      {"an FM track",
       [](auto& t) {
         t[2].sectors.clear();
         t[2].fm = true;
       },
       "track 1 side 0 is recorded in FM"},
      {"no sector", [](auto& t) { for (auto& track : t) track.sectors.clear(); }, "no IBM MFM sector"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<vx::TrackRead> tracks = handTracks();
    c.change(tracks);
    vx::DecodedDiskette d;
    std::string why;
    EXPECT_FALSE(vx::assembleDiskette(tracks, d, why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

// A 40-track diskette read in an 80-track drive: cylinder n on track 2n,
// the odd tracks between two (here: reading the one before) left out.
TEST(MfmTrack, FortyTracksInAnEightyTrackDriveUseEveryOtherTrack) {
  std::vector<vx::TrackRead> forty = handTracks(), tracks;
  for (int p = 0; p < 4; ++p) {
    for (int h = 0; h < 2; ++h) {
      vx::TrackRead t = forty[(p / 2) * 2 + h];
      t.track = p;
      tracks.push_back(t);
    }
  }
  vx::DecodedDiskette d;
  std::string why;
  ASSERT_TRUE(vx::assembleDiskette(tracks, d, why)) << why;
  EXPECT_EQ(d.cylinders, 2);
  EXPECT_EQ(d.status, std::vector<int>(36, 0));
  EXPECT_EQ(d.bytes[18 * 512 * 1 + 9 * 512 + 5], 1 * 40 + 10 + 1);
}

}  // namespace
