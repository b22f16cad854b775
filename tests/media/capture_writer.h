// Writers of diskette captures for the tests, made from the public
// descriptions of the formats: IBM MFM (and FM) tracks as bit cells, flux
// from cells with a spindle's speed error, its wobble and jitter, SCP files
// of several revolutions, HFE files of version 1 and 3.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vxtest {

// Bit cells, one per element (0 or 1), first in time first.
using Cells = std::vector<uint8_t>;

struct SectorImage {
  int cylinder = 0, head = 0, sector = 1, size_code = 2;
  std::string data;  // 128 << size_code bytes
  bool bad_id_crc = false, bad_data_crc = false;
};

struct TrackImage {
  std::vector<SectorImage> sectors;
  int gap3 = 84;
  int track_bytes = 6250;  // the track's length in bytes of 16 cells
  // Bytes of the data fields replaced by a byte of its own (weak sectors):
  // (sector index, byte offset, value).
  std::vector<std::pair<int, std::pair<int, uint8_t>>> changes;
};

// A PC track in MFM: gap 4a, index mark, gap 1, then per sector: 12 bytes 00,
// A1 A1 A1 FE C H R N CRC, gap 2, 12 bytes 00, A1 A1 A1 FB data CRC, gap 3;
// gap 4b up to track_bytes. `field_starts`, when given, receives the first
// cell of each sector's data bytes.
Cells mfmTrack(const TrackImage& t, std::vector<size_t>* field_starts = nullptr);
// The same in FM (IBM 3740 style, clock C7 marks), each FM cell given as two
// cells at the MFM cell rate (an FM track read at the MFM rate).
Cells fmTrack(const TrackImage& t);

// Diskette formats by size in K.
struct Format {
  int kb, cylinders, heads, spt, rate_kbps, rpm, gap3;
};
const Format& formatOf(int kb);
int trackBytes(int rate_kbps, int rpm);
// Track (cylinder, head) of a raw image of that format.
TrackImage trackOf(const std::string& raw, const Format& f, int cylinder, int head, int track_bytes);

// Flux from cells: a spindle `speed` times slower than nominal (1.03: 3%
// slow), wobbling by `wobble` once a revolution, each transition moved by up
// to `jitter` of a cell (triangular). Continuous over the revolutions made
// by one generator.
struct FluxOptions {
  double cell_ns = 2000;
  double speed = 1.0, wobble = 0, jitter = 0;
  double tick_ns = 25;
  uint32_t seed = 1;
};
class FluxMaker {
 public:
  explicit FluxMaker(const FluxOptions& o);
  // One revolution's 16-bit entries (0x0000 entries where an interval is
  // 65536 ticks or more); `index_ticks` gets the revolution's duration.
  std::vector<uint16_t> revolution(const Cells& cells, uint32_t* index_ticks);

 private:
  double next();  // uniform in [0, 1)
  FluxOptions o_;
  uint64_t rng_;
  double time_ns_ = 0;     // the disk's time at the start of the next cell
  int64_t last_tick_ = 0;  // the last transition, in ticks
};

// SCP file writer.
struct ScpTrack {
  int entry = 0;  // track * 2 + head
  std::vector<std::vector<uint16_t>> revolutions;
  std::vector<uint32_t> index_ticks;
};
struct ScpHeader {
  int revolutions = 1, first = 0, last = 0;
  uint8_t flags = 0x01;  // flux read from the index
  uint8_t heads = 0;     // 0 both, 1 side 0 only, 2 side 1 only
  uint8_t resolution = 0;
  uint8_t disk_type = 0x30;
};
std::string scpFile(const ScpHeader& h, const std::vector<ScpTrack>& tracks);

// HFE file writer: cells of each side of each track (an empty side: no
// cells); version 3 bytes may hold opcodes (see hfeOpcode).
struct HfeTrack {
  std::vector<uint8_t> side[2];  // bytes with their first cell in bit 7
};
std::vector<uint8_t> packCells(const Cells& cells);  // first cell in bit 7
std::string hfeFile(bool v3, int sides, int bitrate_kbps, int rpm, const std::vector<HfeTrack>& tracks);

// Captures of a raw image.
struct CaptureOptions {
  int revolutions = 3;
  double speed = 1.0, wobble = 0, jitter = 0;
  uint32_t seed = 7;
  int resolution = 0;
  int drive_rpm = 0;  // the drive's speed where it is not the format's: 300 or 360
                      // (a 360K diskette in a 360 rpm drive reads at 300 kbit/s)
  bool double_step = false;    // a 40-track diskette in an 80-track drive
  bool one_side_entries = false;  // single-sided: header heads 1, even entries only
  bool consecutive_entries = false;  // single-sided: header heads 1, entries 0, 1, 2 ...
  bool side1_only = false;  // side 1 alone: header heads 2, odd entries only
  int silent_tail_bytes = 0;   // no flux over the last bytes of gap 4b
  int start_byte = 0;  // SCP: revolutions start there, not at the index (flags bit 0 clear)
  // Changes a track before it is written (per revolution for SCP).
  std::function<void(int cylinder, int head, int revolution, TrackImage&)> change;
  std::set<std::pair<int, int>> missing;  // (cylinder, head) left out
  std::set<std::pair<int, int>> fm;       // (cylinder, head) recorded in FM
  // HFE: changes a side's bytes (first cell in bit 7) before they are written;
  // `fields` holds where each sector's data bytes start among them.
  std::function<void(int cylinder, int head, std::vector<uint8_t>& bytes,
                     const std::vector<size_t>& fields)>
      hfe_bytes;
};
std::string scpOfImage(const std::string& raw, int kb, const CaptureOptions& o);
std::string hfeOfImage(const std::string& raw, int kb, bool v3, const CaptureOptions& o);

// A few hundred bytes of pseudo-random data from a seed.
std::string randomBytes(size_t n, uint32_t seed);

}  // namespace vxtest
