#include "media/mfm_track.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

namespace vx {

namespace {

constexpr std::array<uint16_t, 256> makeCrcTable() {
  std::array<uint16_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    uint16_t c = static_cast<uint16_t>(i << 8);
    for (int b = 0; b < 8; ++b) c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
    t[i] = c;
  }
  return t;
}
constexpr std::array<uint16_t, 256> kCrcTable = makeCrcTable();

inline uint16_t crcByte(uint16_t crc, uint8_t b) {
  return static_cast<uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ b) & 0xFF]);
}

constexpr uint16_t crcOfA1s() {
  uint16_t crc = 0xFFFF;
  for (int i = 0; i < 3; ++i) crc = static_cast<uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ 0xA1) & 0xFF]);
  return crc;
}
// The CRC register after the three A1 bytes that open every record.
constexpr uint16_t kCrcAfterSync = crcOfA1s();

// The data bits of 8 cells (clock, data, clock, data ...): a nibble.
constexpr std::array<uint8_t, 256> makeDataBits() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i)
    t[i] = static_cast<uint8_t>(((i >> 3) & 8) | ((i >> 2) & 4) | ((i >> 1) & 2) | (i & 1));
  return t;
}
constexpr std::array<uint8_t, 256> kDataBits = makeDataBits();

inline uint8_t dataByte(uint16_t w) {
  return static_cast<uint8_t>((kDataBits[w >> 8] << 4) | kDataBits[w & 0xFF]);
}

// How far the data mark may lie after its ID: gap 2 of a PC format is 22
// bytes of 4E and 12 of 00 before the sync; this allows well over twice that.
constexpr uint64_t kMaxIdToDataCells = 16 * 100;
// Bounds on what a hostile stream can make a track hold.
constexpr size_t kMaxIdsPerTrack = 256;

TrackRead::Sector* findSector(TrackRead& t, const uint8_t id[4]) {
  for (TrackRead::Sector& s : t.sectors)
    if (s.cylinder == id[0] && s.head == id[1] && s.sector == id[2] && s.size_code == id[3])
      return &s;
  return nullptr;
}

}  // namespace

uint16_t crcCcitt(uint16_t crc, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) crc = crcByte(crc, data[i]);
  return crc;
}

bool TrackRead::complete(int sectors_per_track) const {
  if (sectors_per_track <= 0) return false;
  for (int r = 1; r <= sectors_per_track; ++r) {
    bool good = false;
    for (const Sector& s : sectors) good |= s.sector == r && s.data_good;
    if (!good) return false;
  }
  return true;
}

// ---- the mark search ---------------------------------------------------------

void MfmReader::pushBits(unsigned bits, int count) {
  sr_ = (sr_ << count) | (bits & ((1u << count) - 1));
  pos_ += static_cast<unsigned>(count);
  if (!reading_) {
    for (int k = count - 1; k >= 0; --k) {
      if (((sr_ >> k) & 0xFFFF) == 0x4489) {
        startRecord(k);
        return;
      }
    }
    return;
  }
  pending_ += count;
  drain();
}

void MfmReader::startRecord(int pending) {
  reading_ = true;
  pending_ = pending;
  field_ = Field::kMarks;
  a1_count_ = 1;
}

void MfmReader::word(uint16_t w) {
  if (field_ == Field::kMarks) {
    if (w == 0x4489) {
      ++a1_count_;
      return;
    }
    const uint8_t mark = dataByte(w);
    crc_ = crcByte(kCrcAfterSync, mark);
    got_ = 0;
    if (mark == 0xFE) {
      field_ = Field::kId;
      need_ = 6;
    } else if ((mark == 0xFB || mark == 0xF8) && id_valid_ && pos_ - id_end_ <= kMaxIdToDataCells) {
      field_ = Field::kData;
      mark_ = mark;
      need_ = (128 << std::min<int>(id_[3], 6)) + 2;
    } else {
      reading_ = false;  // not a record of ours (an index mark, or a data mark without its ID)
    }
    return;
  }
  const uint8_t b = dataByte(w);
  buf_[got_++] = b;
  crc_ = crcByte(crc_, b);
  if (--need_ == 0) finishRecord();
}

void MfmReader::finishRecord() {
  reading_ = false;
  const bool good = crc_ == 0;
  if (field_ == Field::kId) {
    if (!good) {
      id_valid_ = false;
      if (track_.bad_ids.size() < kMaxIdsPerTrack)
        track_.bad_ids.push_back({buf_[0], buf_[1], buf_[2]});
      return;
    }
    std::memcpy(id_, buf_, 4);
    id_valid_ = true;
    id_end_ = pos_;
    if (!findSector(track_, id_) && track_.sectors.size() < kMaxIdsPerTrack) {
      TrackRead::Sector s;
      s.cylinder = id_[0];
      s.head = id_[1];
      s.sector = id_[2];
      s.size_code = id_[3];
      track_.sectors.push_back(std::move(s));
    }
    return;
  }
  // A data field: it belongs to the ID just before it.
  id_valid_ = false;
  if (id_[3] != 2) return;
  TrackRead::Sector* s = findSector(track_, id_);
  if (!s || s->data_good) return;
  if (good || !s->data_read) {
    s->data.assign(buf_, buf_ + 512);
    s->data_read = true;
    s->data_good = good;
  }
}

// ---- the data separator ------------------------------------------------------

namespace {

// The loop's gains: the share of a cell's phase error taken at each flux
// transition, and the share of it that moves the clock's frequency.
constexpr double kPhaseGain = 0.15;
constexpr double kFrequencyGain = 0.005;
// The clock stays within this of the rate it started from.
constexpr double kLockRange = 0.12;
constexpr int64_t kOne = int64_t{1} << 32, kHalf = kOne / 2;
// Longer than any run of MFM (or FM read at the MFM rate): the sync is lost.
constexpr int64_t kLongestRun = 16;

template <class Sink>
void runPll(const uint8_t* p, size_t entries, PllState& s, Sink& sink) {
  int64_t f = s.cells_per_tick, ph = s.phase;
  const int64_t lo = static_cast<int64_t>(s.nominal * (1 - kLockRange));
  const int64_t hi = static_cast<int64_t>(s.nominal * (1 + kLockRange));
  const int64_t keep = static_cast<int64_t>((1 - kPhaseGain) * 65536);
  const int64_t step = static_cast<int64_t>(kFrequencyGain * static_cast<double>(s.nominal));
  // Ticks beyond which an interval is longer than any run, at the fastest clock.
  const uint64_t longest = static_cast<uint64_t>((kLongestRun + 1) * kOne / std::max<int64_t>(lo, 1));
  uint64_t carry = 0;
  for (size_t i = 0; i < entries; ++i) {
    const uint64_t v = ((static_cast<uint32_t>(p[2 * i]) << 8) | p[2 * i + 1]) + carry;
    if (v == carry) {  // a 0x0000 entry: 65536 ticks more for the next
      carry = std::min<uint64_t>(carry + 65536, longest + 1);
      continue;
    }
    carry = 0;
    if (v > longest) {
      sink.pushRun(kLongestRun + 1);
      ph = 0;
      continue;
    }
    const int64_t x = ph + static_cast<int64_t>(v) * f;  // cells since the last centre
    if (x < kHalf) {  // a transition within the same cell: taken as one
      ph = x;
      continue;
    }
    const int64_t n = (x + kHalf) >> 32;
    const int64_t e = x - (n << 32);  // the phase error: late when positive
    ph = (e * keep) >> 16;
    if (n <= 4) {
      f -= (e * step) >> 32;
      if (f < lo) f = lo;
      if (f > hi) f = hi;
    }
    sink.pushRun(static_cast<unsigned>(n));
  }
  s.cells_per_tick = f;
  s.phase = ph;
}

struct CellPacker {
  std::vector<uint8_t>& cells;
  size_t& count;
  void pushRun(unsigned n) {
    if (n > 64) n = 64;
    const size_t need = (count + n + 7) / 8;
    if (cells.size() < need) cells.resize(need, 0);
    count += n;
    cells[(count - 1) / 8] |= static_cast<uint8_t>(0x80 >> ((count - 1) % 8));
  }
};

}  // namespace

void PllState::start(double cell_ticks) {
  cells_per_tick = nominal = static_cast<int64_t>(static_cast<double>(kOne) / cell_ticks);
  phase = 0;
}

void separateFlux(const uint8_t* be16, size_t entries, PllState& pll, MfmReader& reader) {
  runPll(be16, entries, pll, reader);
}

void fluxToCells(const uint8_t* be16, size_t entries, PllState& pll, std::vector<uint8_t>& cells,
                 size_t& cell_count) {
  CellPacker packer{cells, cell_count};
  runPll(be16, entries, pll, packer);
}

namespace {

// How many of the intervals are runs of 2, 3 or 4 cells of `cell`, and their
// time over their cells.
size_t fitOf(const std::vector<double>& sample, double cell, double* refined = nullptr) {
  const double inv = 1 / cell;
  size_t fit = 0;
  double time = 0, cells = 0;
  for (double dt : sample) {
    const double x = dt * inv;
    const int r = static_cast<int>(x + 0.5);
    if (r >= 2 && r <= 4 && std::fabs(x - r) < 0.3) {
      ++fit;
      time += dt;
      cells += r;
    }
  }
  if (refined) *refined = cells > 0 ? time / cells : 0;
  return fit;
}

}  // namespace

double estimateCellTicks(const uint8_t* be16, size_t entries, double tick_ns, double hint) {
  // A sample of the intervals: enough for every kind of byte a track holds.
  constexpr size_t kSample = 1500;
  std::vector<double> sample;
  sample.reserve(kSample);
  uint32_t carry = 0;
  for (size_t i = 0; i < entries && sample.size() < kSample; ++i) {
    const uint32_t v = (static_cast<uint32_t>(be16[2 * i]) << 8) | be16[2 * i + 1];
    if (v == 0) {
      carry = std::min<uint32_t>(carry + 65536, 1u << 30);
      continue;
    }
    sample.push_back((v + carry) * tick_ns);
    carry = 0;
  }
  if (sample.size() < 100) return 0;
  double refined = 0;
  if (hint > 0 && fitOf(sample, hint * tick_ns, &refined) * 10 >= sample.size() * 9)
    return refined / tick_ns;
  // 250 and 500 kbit/s in the drive of their speed, and in one of the other
  // (300 rpm against 360: 300 and 417 or 600), and 1000 (2.88M).
  static const double kRatesKbps[] = {250, 300, 500, 1000, 500.0 * 5 / 6, 600};
  static const double kSpeeds[] = {0.94, 0.97, 1.0, 1.03, 1.06};
  double best_cell = 0;
  size_t best_fit = 0;
  for (double rate : kRatesKbps) {
    for (double speed : kSpeeds) {
      const double cell = 1e6 / (2 * rate) * speed;
      const size_t fit = fitOf(sample, cell);
      if (fit > best_fit) {
        best_fit = fit;
        best_cell = cell;
      }
    }
  }
  if (best_fit * 10 < sample.size() * 6) return 0;
  fitOf(sample, best_cell, &refined);
  return refined / tick_ns;
}

// ---- FM ----------------------------------------------------------------------

int countFmIds(const std::vector<uint8_t>& cells, size_t cell_count) {
  cell_count = std::min(cell_count, cells.size() * 8);
  auto cell = [&](size_t i) { return (cells[i / 8] >> (7 - i % 8)) & 1u; };
  // An FM ID: mark FE with clock C7 (cells F57E), C H R N, CRC; its FM cells
  // from `first` on, `step` apart. True when its CRC is good.
  auto goodId = [&](size_t first, size_t step) {
    if (first + (6 * 16 - 1) * step >= cell_count) return false;
    uint8_t rec[7] = {0xFE};
    for (int b = 0; b < 6; ++b) {
      uint16_t w = 0;
      for (int c = 0; c < 16; ++c) w = static_cast<uint16_t>((w << 1) | cell(first + (b * 16 + c) * step));
      rec[1 + b] = dataByte(w);
    }
    return crcCcitt(0xFFFF, rec, 7) == 0;
  };
  // The mark at the stream's own rate, or read at twice the rate: each FM
  // cell then two cells, the transition in the first or the second.
  constexpr uint16_t kMark = 0xF57E;
  constexpr uint32_t kMarkDoubled = 0x55111554, kMarkDoubledLate = 0xAA2222A8;
  int found = 0;
  uint64_t sr = 0;
  for (size_t i = 0; i < cell_count; ++i) {
    sr = (sr << 1) | cell(i);
    size_t first = 0, step = 0;
    if ((sr & 0xFFFF) == kMark) {
      first = i + 1, step = 1;
    } else if (static_cast<uint32_t>(sr) == kMarkDoubled) {
      first = i + 2, step = 2;
    } else if (static_cast<uint32_t>(sr) == kMarkDoubledLate) {
      first = i + 1, step = 2;
    } else {
      continue;
    }
    if (goodId(first, step)) {
      ++found;
      i = first + (6 * 16 - 1) * step;
      sr = 0;
    }
  }
  return found;
}

// ---- the diskette ------------------------------------------------------------

namespace {

int highestSector(const TrackRead& t) {
  int r = 0;
  for (const TrackRead::Sector& s : t.sectors) r = std::max<int>(r, s.sector);
  return r;
}

// The cylinder most of a track's IDs name.
int idCylinder(const TrackRead& t) {
  std::map<int, int> count;
  for (const TrackRead::Sector& s : t.sectors) ++count[s.cylinder];
  int best = -1, n = 0;
  for (const auto& [c, k] : count)
    if (k > n) best = c, n = k;
  return best;
}

std::string where(int cylinder, int head) {
  return "track " + std::to_string(cylinder) + " side " + std::to_string(head);
}

}  // namespace

int commonSectorsPerTrack(const std::vector<TrackRead>& tracks) {
  std::map<int, int> count;
  for (const TrackRead& t : tracks)
    if (!t.sectors.empty()) ++count[highestSector(t)];
  int best = 0, n = 0;
  for (const auto& [r, k] : count)
    if (k >= n) best = r, n = k;
  return best;
}

bool assembleDiskette(const std::vector<TrackRead>& tracks, DecodedDiskette& out,
                      std::string& why) {
  out = DecodedDiskette{};
  for (const TrackRead& t : tracks) {
    if (t.fm && t.sectors.empty()) {
      why = where(t.track, t.head) + " is recorded in FM (single density): not a PC diskette";
      return false;
    }
  }
  // The drive's step: a 40-track diskette read in an 80-track drive has its
  // cylinder n on every even track 2n (the odd ones lie between two tracks).
  int same = 0, halved = 0;
  for (const TrackRead& t : tracks) {
    if (t.sectors.empty() || t.track == 0) continue;
    const int c = idCylinder(t);
    same += c == t.track;
    halved += t.track % 2 == 0 && c == t.track / 2;
  }
  const int step = halved > same ? 2 : 1;

  std::vector<const TrackRead*> used;
  for (const TrackRead& t : tracks)
    if (t.track % step == 0 && !t.sectors.empty()) used.push_back(&t);
  if (used.empty()) {
    why = "no IBM MFM sector found on any track: not a PC diskette, or not formatted";
    return false;
  }
  int cylinders = 0, heads = 1;
  for (const TrackRead* t : used) {
    const int c = t->track / step;
    for (const TrackRead::Sector& s : t->sectors) {
      if (s.size_code != 2) {
        why = where(c, t->head) + " holds sectors of " + std::to_string(128 << std::min<int>(s.size_code, 7)) +
              " bytes: a PC diskette's have 512";
        return false;
      }
      if (s.cylinder != c || s.head != t->head) {
        why = where(c, t->head) + " holds a sector marked cylinder " + std::to_string(s.cylinder) +
              " head " + std::to_string(s.head) + ": not a PC diskette";
        return false;
      }
      if (s.sector == 0) {
        why = where(c, t->head) + " holds a sector numbered 0: a PC numbers them from 1";
        return false;
      }
    }
    cylinders = std::max(cylinders, c + 1);
    if (t->head == 1) heads = 2;
  }
  std::vector<TrackRead> kept;
  for (const TrackRead* t : used) kept.push_back(*t);
  const int spt = commonSectorsPerTrack(kept);
  constexpr int kMaxSectorsPerTrack = 36;
  if (spt > kMaxSectorsPerTrack) {
    why = "sectors numbered up to " + std::to_string(spt) + " on a track: not a PC diskette";
    return false;
  }
  for (const TrackRead* t : used) {
    const int r = highestSector(*t);
    if (r > spt) {
      why = where(t->track / step, t->head) + " holds sector " + std::to_string(r) + " beyond the " +
            std::to_string(spt) + " of the other tracks: not a PC format";
      return false;
    }
  }

  out.cylinders = cylinders;
  out.heads = heads;
  out.sectors_per_track = spt;
  const size_t count = static_cast<size_t>(cylinders) * heads * spt;
  out.bytes.assign(count * 512, 0);
  out.status.assign(count, kStatusSectorNotFound);
  auto index = [&](int c, int h, int r) { return (static_cast<size_t>(c) * heads + h) * spt + (r - 1); };
  for (const TrackRead* t : used) {
    const int c = t->track / step;
    for (const TrackRead::BadId& b : t->bad_ids)
      if (b.cylinder == c && b.head == t->head && b.sector >= 1 && b.sector <= spt)
        out.status[index(c, t->head, b.sector)] = kStatusBadCrc;
    for (const TrackRead::Sector& s : t->sectors) {
      const size_t i = index(c, t->head, s.sector);
      out.status[i] = s.data_good ? 0 : kStatusBadCrc;
      if (s.data_read) std::memcpy(out.bytes.data() + i * 512, s.data.data(), 512);
    }
  }
  return true;
}

}  // namespace vx
