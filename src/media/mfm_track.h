// The IBM MFM reader shared by the capture formats: a data separator (a PLL
// that follows the spindle's speed and the jitter of the flux) from flux
// intervals to bit cells, the mark search on a stream of cells (A1 sync with
// its missing clock, the ID and data address marks), both CRCs, and the
// sectors of every physical track gathered into a diskette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/decoded_diskette.h"

namespace vx {

// Everything a physical track gave over the revolutions read so far.
struct TrackRead {
  int track = 0;  // the drive's step (physical track) number
  int head = 0;
  bool present = false;  // the capture holds cells or flux for it
  bool fm = false;       // FM (single density) IDs found on it
  struct Sector {
    uint8_t cylinder = 0, head = 0, sector = 0, size_code = 0;  // its ID
    bool data_read = false;  // a data field followed the ID
    bool data_good = false;  // ... with a good CRC (taken from the first such read)
    std::vector<uint8_t> data;  // 512 bytes when read (size code 2 only)
  };
  std::vector<Sector> sectors;  // IDs read with a good CRC, in order of first sight
  struct BadId {
    uint8_t cylinder, head, sector;
  };
  std::vector<BadId> bad_ids;  // IDs whose CRC failed (their fields may be wrong)

  // True when sectors 1..sectors_per_track all have good data.
  bool complete(int sectors_per_track) const;
};

// Finds the IBM MFM records in a stream of bit cells (first cell first) and
// adds what they hold to a track.
class MfmReader {
 public:
  explicit MfmReader(TrackRead& track) : track_(track) {}
  // A flux transition after `cells` cells (cells - 1 without a transition,
  // then the one with it). A long stretch without flux loses the sync.
  void pushRun(unsigned cells) {
    if (cells > 16) {
      loseSync();
      sr_ = 1;
      pos_ += cells;
      return;
    }
    sr_ = (sr_ << cells) | 1;
    pos_ += cells;
    if (!reading_) {
      if ((sr_ & 0xFFFF) == 0x4489) startRecord(0);
      return;
    }
    pending_ += static_cast<int>(cells);
    drain();
  }
  // `count` (1..8) cells, the first in bit count-1 of `bits`.
  void pushBits(unsigned bits, int count);
  // The stream breaks off (a revolution's end that does not go on).
  void loseSync() {
    reading_ = false;
    id_valid_ = false;
  }

 private:
  void startRecord(int pending);
  void drain() {
    while (pending_ >= 16) {
      pending_ -= 16;
      word(static_cast<uint16_t>(sr_ >> pending_));
      if (!reading_) return;
    }
  }
  void word(uint16_t w);
  void finishRecord();

  TrackRead& track_;
  uint64_t sr_ = 0;  // the latest cells, the newest in bit 0
  uint64_t pos_ = 0;  // cells so far
  uint64_t id_end_ = 0;  // where the last good ID ended
  int pending_ = 0;  // cells of the current byte received (while reading)
  bool reading_ = false;
  enum class Field { kMarks, kId, kData } field_ = Field::kMarks;
  int a1_count_ = 0;
  uint16_t crc_ = 0;
  int need_ = 0;   // bytes of the field still to come
  int got_ = 0;
  bool id_valid_ = false;
  uint8_t id_[4] = {};
  uint8_t mark_ = 0;
  uint8_t buf_[8192 + 2] = {};
};

// The data separator's state, kept across the revolutions of a track when
// they follow one another.
// Fixed point, 32 bits of fraction.
struct PllState {
  int64_t cells_per_tick = 0;  // the clock: bit cells per capture tick
  int64_t nominal = 0;         // the clock it started from
  int64_t phase = 0;           // cells since the last cell centre
  void start(double cell_ticks);
};

// The nominal bit cell of a stretch of flux (16-bit big-endian entries, 0 adding
// 65536 ticks to the next), in ticks: the standard rate (250, 300, 417, 500,
// 600 or 1000 kbit/s) whose cells fit the flux best, refined on the flux itself.
// 0 when no standard rate fits. A `hint` (another track's cell) that fits is
// taken without the search.
double estimateCellTicks(const uint8_t* be16, size_t entries, double tick_ns, double hint = 0);

// Runs the flux through the PLL into the reader.
void separateFlux(const uint8_t* be16, size_t entries, PllState& pll, MfmReader& reader);
// The same, into packed cells (first cell in bit 7 of the first byte), for the
// FM check of a track where no MFM sector was found.
void fluxToCells(const uint8_t* be16, size_t entries, PllState& pll, std::vector<uint8_t>& cells,
                 size_t& cell_count);

// Counts the FM IDs with a good CRC in packed cells, the FM cells being the
// stream's own or every other cell of it (FM read at the MFM cell rate).
int countFmIds(const std::vector<uint8_t>& cells, size_t cell_count);

// CRC-CCITT (polynomial 0x1021) as the diskette controller computes it.
uint16_t crcCcitt(uint16_t crc, const uint8_t* data, size_t size);

// The sectors per track most tracks show (their highest sector number).
int commonSectorsPerTrack(const std::vector<TrackRead>& tracks);

// Gathers the tracks into a diskette: the drive's step (a 40-track diskette
// read in an 80-track drive uses every other track), the geometry from the
// IDs, each logical sector with its status. False with the reason when the
// tracks are not a PC diskette's (FM, sectors other than 512 bytes, sector
// numbers other than 1..n, IDs of another cylinder or head, no sector at all).
bool assembleDiskette(const std::vector<TrackRead>& tracks, DecodedDiskette& out,
                      std::string& why);

}  // namespace vx
