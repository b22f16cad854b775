// Writes the seeds of the capture fuzz targets (fuzz/seeds/scp_fuzz,
// fuzz/seeds/hfe_fuzz): small captures of one or two short tracks. Run by
// hand, not with the tests:
//   VX_SEED_DIR=fuzz/seeds build/release/media_tests
//     --gtest_also_run_disabled_tests --gtest_filter='CaptureSeeds.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "media/capture_writer.h"
#include "support/test_support.h"

namespace {

using namespace vxtest;

// The length leaves a little filler: one sector needs 146 + 658 = 804 bytes and gets 810. A longer
// gap 3 or more sector data would make mfmTrack throw.
TrackImage shortTrack(int cylinder, int head, int sectors) {
  TrackImage t;
  t.track_bytes = 150 + 660 * sectors;
  for (int r = 1; r <= sectors; ++r) {
    SectorImage s;
    s.cylinder = cylinder;
    s.head = head;
    s.sector = r;
    // The seed differs by cylinder, head and sector, so a sector taken from the wrong place shows
    // in its data.
    s.data = randomBytes(512, cylinder * 16 + head * 8 + r);
    t.sectors.push_back(s);
  }
  return t;
}

// One FluxMaker serves all revolutions, so the flux runs on from one to the next. The resolution
// must equal the one in the ScpHeader written with the track, as it sets the tick length here: 1
// gives 50 ns.
ScpTrack scpTrack(int entry, const std::vector<Cells>& revolutions, int resolution = 0) {
  FluxOptions o;
  o.speed = 1.02;
  o.jitter = 0.12;
  o.tick_ns = 25.0 * (resolution + 1);
  o.seed = static_cast<uint32_t>(entry + 1);
  FluxMaker maker(o);
  ScpTrack t;
  t.entry = entry;
  for (const Cells& c : revolutions) {
    uint32_t ticks = 0;
    t.revolutions.push_back(maker.revolution(c, &ticks));
    t.index_ticks.push_back(ticks);
  }
  return t;
}

TEST(CaptureSeeds, DISABLED_Write) {
  const char* dir = std::getenv("VX_SEED_DIR");
  ASSERT_NE(dir, nullptr) << "VX_SEED_DIR names the seeds folder";
  const std::string scp = std::string(dir) + "/scp_fuzz/", hfe = std::string(dir) + "/hfe_fuzz/";
  std::filesystem::create_directories(scp);
  std::filesystem::create_directories(hfe);

  ScpHeader h;
  const Cells one = mfmTrack(shortTrack(0, 0, 1));
  writeHostFile(scp + "one_sector", scpFile(h, {scpTrack(0, {one})}));
  std::string cut = scpFile(h, {scpTrack(0, {one})});
  // The header, track table and checksum still describe the whole file, while the flux data stops
  // early.
  cut.resize(cut.size() * 2 / 3);
  writeHostFile(scp + "cut_short", cut);

  TrackImage weak = shortTrack(0, 1, 2);
  // Replaces byte 7 of the second sector's data but keeps the CRC of the original. Only the first
  // revolution of side 1 uses this track; the second is written unchanged.
  weak.changes.push_back({1, {7, 0x42}});
  // The header is reused, so it must now match the two revolutions and entries 0 and 1 below.
  h.revolutions = 2;
  h.last = 1;
  writeHostFile(scp + "two_sides_weak_sector",
                scpFile(h, {scpTrack(0, {mfmTrack(shortTrack(0, 0, 2)), mfmTrack(shortTrack(0, 0, 2))}),
                            scpTrack(1, {mfmTrack(weak), mfmTrack(shortTrack(0, 1, 2))})}));

  Cells silent = mfmTrack(shortTrack(0, 0, 1));
  // At speed 1.02 and 50 ns a tick, 3000 cells last about 122400 ticks, enough for one 0x0000
  // entry and a remainder near 56900.
  silent.insert(silent.end(), 3000, 0);  // 6 ms without flux, then flux again: 0x0000 entries
  for (int i = 0; i < 400; ++i) silent.push_back(i % 2);
  ScpHeader h50;
  h50.resolution = 1;
  writeHostFile(scp + "ticks_50ns_overflow", scpFile(h50, {scpTrack(0, {silent}, 1)}));

  TrackImage fm;
  fm.track_bytes = 1000;
  for (int r = 1; r <= 2; ++r) {
    SectorImage s;
    s.sector = r;
    // Size code 0 means 128 bytes, matching the data below. The two sectors need 898 of the 1000
    // track bytes.
    s.size_code = 0;
    s.data = randomBytes(128, r);
    fm.sectors.push_back(s);
  }
  writeHostFile(scp + "fm_track", scpFile(ScpHeader{}, {scpTrack(0, {fmTrack(fm)})}));

  std::vector<HfeTrack> tracks(2);
  for (int c = 0; c < 2; ++c)
    for (int s = 0; s < 2; ++s) tracks[c].side[s] = packCells(mfmTrack(shortTrack(c, s, 2)));
  writeHostFile(hfe + "v1_two_tracks", hfeFile(false, 2, 250, 300, tracks));

  std::vector<size_t> fields;  // in cells: 8 to a byte of the file
  std::vector<uint8_t> b = packCells(mfmTrack(shortTrack(0, 0, 2), &fields));
  b[fields[1] / 8 + 100] = 0xF4;                                 // weak cells in sector 2
  // The insertions run from back to front, so each offset taken from fields still holds when it is
  // used. After the two that follow, this opcode has moved four bytes further on. A data byte
  // takes two bytes here, so 60 is at data byte 30.
  b.insert(b.begin() + fields[0] / 8 + 60, {0xF3, 0x02, 0x35});  // in sector 1: 6 cells more
  b.insert(b.begin() + fields[0] / 8 + 20, {0xF0, 0xF2, 0x48});  // NOP, bit rate
  b.insert(b.begin(), 0xF1);                                     // index
  std::vector<HfeTrack> v3(1);
  v3[0].side[0] = b;
  writeHostFile(hfe + "v3_opcodes", hfeFile(true, 1, 250, 300, v3));

  std::vector<HfeTrack> fm_tracks(1);
  // Side 1 stays empty, and hfeFile fills its chunks with zeros.
  fm_tracks[0].side[0] = packCells(fmTrack(fm));
  writeHostFile(hfe + "fm_track", hfeFile(false, 1, 250, 300, fm_tracks));
}

}  // namespace
