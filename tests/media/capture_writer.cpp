/*
 * Builds synthetic diskette captures in memory from raw sector images. Data goes from image to
 * sectors to a vector of bit cells, 16 to an MFM byte; the SCP path then turns cells into flux
 * intervals, while the HFE path packs them eight to a byte. scpOfImage and hfeOfImage drive these
 * paths and share trackCells, so track changes and FM tracks work in both. Pseudo-random jitter
 * and data come from seeded generators, which makes them repeatable. The container writers copy
 * the header values they are given, so those must agree with the tracks passed in.
 */
#include "media/capture_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace vxtest {

namespace {

// Takes the bits most significant first with polynomial 0x1021. The running value is a parameter,
// so the caller picks the preset; the track writers start at 0xFFFF for each ID or data field.
uint16_t crc16(uint16_t crc, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) {
    crc ^= static_cast<uint16_t>(b << 8);
    for (int i = 0; i < 8; ++i) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// MFM: a clock cell before each data cell, 1 only between two 0 data bits.
struct MfmOut {
  Cells& c;
  // The last data bit written. It carries over from byte to byte, since the first clock cell of a
  // byte depends on the last data bit of the one before.
  int prev = 0;
  void byte(uint8_t b) {
    for (int i = 7; i >= 0; --i) {
      const int d = (b >> i) & 1;
      c.push_back(!(prev | d));
      c.push_back(static_cast<uint8_t>(d));
      prev = d;
    }
  }
  void bytes(uint8_t b, int n) {
    for (int i = 0; i < n; ++i) byte(b);
  }
  // Writes 16 cells as they are, past the clock rule, which is how a mark gets its missing clock.
  // The lowest cell is the last data bit, so prev stays right for the next byte: 0x4489 leaves 1,
  // 0x5224 leaves 0.
  void raw(uint16_t w) {
    for (int i = 15; i >= 0; --i) c.push_back((w >> i) & 1);
    prev = w & 1;
  }
  void syncA1() { raw(0x4489); }  // A1 with the clock between bits 4 and 5 missing
  void syncC2() { raw(0x5224); }  // C2 with the clock between bits 3 and 4 missing
};

// FM: a clock cell (1, or the mark's clock) before each data cell; each FM
// cell is written as two cells of the MFM rate.
struct FmOut {
  Cells& c;
  // Each bit takes four cells, so an FM byte fills 32 cells, the room of two MFM bytes. Track
  // lengths count units of 16 cells in both encodings.
  void cells(uint8_t data, uint8_t clock) {
    for (int i = 7; i >= 0; --i) {
      c.push_back((clock >> i) & 1);
      c.push_back(0);
      c.push_back((data >> i) & 1);
      c.push_back(0);
    }
  }
  void byte(uint8_t b) { cells(b, 0xFF); }
  void bytes(uint8_t b, int n) {
    for (int i = 0; i < n; ++i) byte(b);
  }
};

const Format kFormats[] = {
    {160, 40, 1, 8, 250, 300, 84},   {180, 40, 1, 9, 250, 300, 84},
    {320, 40, 2, 8, 250, 300, 84},   {360, 40, 2, 9, 250, 300, 84},
    {720, 80, 2, 9, 250, 300, 84},   {1200, 80, 2, 15, 500, 360, 84},
    {1440, 80, 2, 18, 500, 300, 108},
};

void put16le(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
void put32le(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Packed cells have the first one in bit 7, while hfeFile stores the first one in bit 0: 0x01
// becomes 0x80.
uint8_t reversed(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
  return r;
}

}  // namespace

// The part before the first sector takes 146 bytes and each 512-byte sector 574 plus gap 3. For
// 360K that is 146 + 9 * 658 = 6068 of 6250 bytes, and the remaining 182 become gap 4b.
Cells mfmTrack(const TrackImage& t, std::vector<size_t>* field_starts) {
  Cells cells;
  cells.reserve(static_cast<size_t>(t.track_bytes) * 16);
  MfmOut o{cells};
  o.bytes(0x4E, 80);
  o.bytes(0x00, 12);
  for (int i = 0; i < 3; ++i) o.syncC2();
  o.byte(0xFC);
  o.bytes(0x4E, 50);
  for (size_t s = 0; s < t.sectors.size(); ++s) {
    const SectorImage& sec = t.sectors[s];
    o.bytes(0x00, 12);
    for (int i = 0; i < 3; ++i) o.syncA1();
    // The CRC covers the three A1 bytes too. They are already on the track as sync marks, so the
    // loop that writes this field starts at index 3.
    std::vector<uint8_t> id = {0xA1, 0xA1, 0xA1, 0xFE, static_cast<uint8_t>(sec.cylinder),
                               static_cast<uint8_t>(sec.head), static_cast<uint8_t>(sec.sector),
                               static_cast<uint8_t>(sec.size_code)};
    uint16_t crc = crc16(0xFFFF, id);
    // Flips the lowest bit of both CRC bytes, so the stored value surely differs from the computed
    // one.
    if (sec.bad_id_crc) crc ^= 0x0101;
    for (size_t i = 3; i < id.size(); ++i) o.byte(id[i]);
    o.byte(static_cast<uint8_t>(crc >> 8));
    o.byte(static_cast<uint8_t>(crc & 0xFF));
    o.bytes(0x4E, 22);
    o.bytes(0x00, 12);
    for (int i = 0; i < 3; ++i) o.syncA1();
    std::vector<uint8_t> field = {0xA1, 0xA1, 0xA1, 0xFB};
    field.insert(field.end(), sec.data.begin(), sec.data.end());
    crc = crc16(0xFFFF, field);
    if (sec.bad_data_crc) crc ^= 0x0101;
    // Applied after the CRC is computed, so a replaced byte leaves the CRC of the original data on
    // the track. The offset counts from the first data byte, hence the 4, and must lie within the
    // sector's data.
    for (const auto& [index, change] : t.changes)
      if (index == static_cast<int>(s)) field[4 + change.first] = change.second;
    o.byte(0xFB);
    // Taken after the FB mark, so it names the clock cell of the first data byte. Everything
    // before it was written in whole bytes, so the value is a multiple of 16.
    if (field_starts) field_starts->push_back(cells.size());
    for (size_t i = 4; i < field.size(); ++i) o.byte(field[i]);
    o.byte(static_cast<uint8_t>(crc >> 8));
    o.byte(static_cast<uint8_t>(crc & 0xFF));
    o.bytes(0x4E, t.gap3);
  }
  if (cells.size() > static_cast<size_t>(t.track_bytes) * 16)
    throw std::runtime_error("track too long for its format");
  while (cells.size() < static_cast<size_t>(t.track_bytes) * 16) o.byte(0x4E);
  return cells;
}

// Marks are written with their own clock pattern through cells(), and the CRC starts at the mark
// byte, as there are no A1 bytes here. Sector changes, the bad CRC flags and gap3 are not read.
// The filler adds 32 cells at a time, so the length comes out exact when track_bytes is even.
Cells fmTrack(const TrackImage& t) {
  Cells cells;
  FmOut o{cells};
  o.bytes(0xFF, 40);
  o.bytes(0x00, 6);
  o.cells(0xFC, 0xD7);
  o.bytes(0xFF, 26);
  for (const SectorImage& sec : t.sectors) {
    o.bytes(0x00, 6);
    std::vector<uint8_t> id = {0xFE, static_cast<uint8_t>(sec.cylinder), static_cast<uint8_t>(sec.head),
                               static_cast<uint8_t>(sec.sector), static_cast<uint8_t>(sec.size_code)};
    const uint16_t crc = crc16(0xFFFF, id);
    o.cells(0xFE, 0xC7);
    for (size_t i = 1; i < id.size(); ++i) o.byte(id[i]);
    o.byte(static_cast<uint8_t>(crc >> 8));
    o.byte(static_cast<uint8_t>(crc & 0xFF));
    o.bytes(0xFF, 11);
    o.bytes(0x00, 6);
    std::vector<uint8_t> field = {0xFB};
    field.insert(field.end(), sec.data.begin(), sec.data.end());
    const uint16_t dcrc = crc16(0xFFFF, field);
    o.cells(0xFB, 0xC7);
    for (size_t i = 1; i < field.size(); ++i) o.byte(field[i]);
    o.byte(static_cast<uint8_t>(dcrc >> 8));
    o.byte(static_cast<uint8_t>(dcrc & 0xFF));
    o.bytes(0xFF, 27);
  }
  if (cells.size() > static_cast<size_t>(t.track_bytes) * 16)
    throw std::runtime_error("FM track too long for its format");
  while (cells.size() < static_cast<size_t>(t.track_bytes) * 16) o.byte(0xFF);
  return cells;
}

const Format& formatOf(int kb) {
  for (const Format& f : kFormats)
    if (f.kb == kb) return f;
  throw std::runtime_error("no format of " + std::to_string(kb) + "K");
}

// Whole bytes in one turn, rounded down: 250 kbit/s at 300 rpm gives 31250 * 60 / 300 = 6250, and
// 500 at 360 rpm gives 10416.
int trackBytes(int rate_kbps, int rpm) { return rate_kbps * 1000 / 8 * 60 / rpm; }

TrackImage trackOf(const std::string& raw, const Format& f, int cylinder, int head, int track_bytes) {
  TrackImage t;
  t.gap3 = f.gap3;
  t.track_bytes = track_bytes;
  for (int r = 1; r <= f.spt; ++r) {
    SectorImage s;
    s.cylinder = cylinder;
    s.head = head;
    s.sector = r;
    // Sectors lie in the image by cylinder, then head, then number from 1. In a 360K image,
    // cylinder 1, head 1, sector 3 is block (1 * 2 + 1) * 9 + 2 = 29, at byte 14848. An image that
    // ends inside the track is filled up with zeros, but a start beyond its end makes substr
    // throw.
    const size_t at = ((static_cast<size_t>(cylinder) * f.heads + head) * f.spt + (r - 1)) * 512;
    s.data = raw.substr(at, 512);
    s.data.resize(512, '\0');
    t.sectors.push_back(s);
  }
  return t;
}

// ---- flux ---------------------------------------------------------------------

FluxMaker::FluxMaker(const FluxOptions& o) : o_(o), rng_(0x9E3779B97F4A7C15ull ^ o.seed) {}

// The state must not be zero, as xorshift would stay there. The constructor mixes a 32-bit seed
// into a 64-bit constant whose upper half is not zero, which rules that out.
double FluxMaker::next() {
  // xorshift64*: the same numbers on every machine.
  rng_ ^= rng_ >> 12;
  rng_ ^= rng_ << 25;
  rng_ ^= rng_ >> 27;
  // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2 to the 53rd, so 1.0
  // is not reached.
  return static_cast<double>((rng_ * 2685821657736338717ull) >> 11) / 9007199254740992.0;
}

// Time and the last transition live in the object, so the first interval of a later revolution
// reaches back to the last transition of the one before. Calls must therefore follow the order of
// the revolutions.
std::vector<uint16_t> FluxMaker::revolution(const Cells& cells, uint32_t* index_ticks) {
  std::vector<uint16_t> out;
  out.reserve(cells.size() / 2);
  const double start = time_ns_;
  const double rev_ns = static_cast<double>(cells.size()) * o_.cell_ns * o_.speed;
  double cell = o_.cell_ns * o_.speed;
  for (size_t k = 0; k < cells.size(); ++k) {
    // The cell length is renewed every 64 cells, following one sine period over the nominal
    // revolution time.
    if (k % 64 == 0)
      cell = o_.cell_ns * o_.speed *
             (1 + o_.wobble * std::sin(2 * M_PI * (time_ns_ - start) / rev_ns));
    if (cells[k]) {
      // The sum of two uniform numbers less 1 lies between -1 and 1 and is most often near 0,
      // which gives the triangular spread.
      const double shift = (next() + next() - 1) * o_.jitter * o_.cell_ns;
      // An unshifted transition sits in the middle of its cell. Ticks are rounded from absolute
      // time, so rounding errors do not add up over the track.
      const int64_t tick = std::llround((time_ns_ + cell / 2 + shift) / o_.tick_ns);
      int64_t interval = tick - last_tick_;
      // Strong jitter can put a transition at or before the previous one; it is then moved to one
      // tick after it, since an entry can't be zero or negative.
      if (interval < 1) interval = 1;
      last_tick_ += interval;
      // Each 0x0000 entry stands for 65536 ticks: an interval of 70000 becomes 0, then 4464. An
      // exact multiple leaves 0, which would read as one more overflow, so 1 is written instead.
      while (interval >= 65536) {
        out.push_back(0);
        interval -= 65536;
      }
      out.push_back(static_cast<uint16_t>(interval == 0 ? 1 : interval));
    }
    time_ns_ += cell;
  }
  // The difference of two rounded absolute times, so the durations of successive revolutions add
  // up without drift.
  if (index_ticks)
    *index_ticks = static_cast<uint32_t>(std::llround(time_ns_ / o_.tick_ns) - std::llround(start / o_.tick_ns));
  return out;
}

// ---- files --------------------------------------------------------------------

std::string scpFile(const ScpHeader& h, const std::vector<ScpTrack>& tracks) {
  std::string f(0x2B0, '\0');
  std::memcpy(f.data(), "SCP", 3);
  f[3] = 0x19;
  f[4] = static_cast<char>(h.disk_type);
  f[5] = static_cast<char>(h.revolutions);
  f[6] = static_cast<char>(h.first);
  f[7] = static_cast<char>(h.last);
  f[8] = static_cast<char>(h.flags);
  f[9] = 0;
  f[10] = static_cast<char>(h.heads);
  f[11] = static_cast<char>(h.resolution);
  for (const ScpTrack& t : tracks) {
    const size_t tdh = f.size();
    put32le(f, 0x10 + 4 * t.entry, static_cast<uint32_t>(tdh));
    f += "TRK";
    f += static_cast<char>(t.entry);
    f.append(12 * t.revolutions.size(), '\0');
    for (size_t r = 0; r < t.revolutions.size(); ++r) {
      const size_t at = f.size();
      put32le(f, tdh + 4 + 12 * r, t.index_ticks[r]);
      put32le(f, tdh + 8 + 12 * r, static_cast<uint32_t>(t.revolutions[r].size()));
      // Offsets of flux data count from the start of the track's own header, not from the start of
      // the file.
      put32le(f, tdh + 12 + 12 * r, static_cast<uint32_t>(at - tdh));
      for (uint16_t v : t.revolutions[r]) {
        // Flux entries are stored high byte first, unlike the little-endian numbers in the
        // headers.
        f += static_cast<char>(v >> 8);
        f += static_cast<char>(v & 0xFF);
      }
    }
  }
  // Covers everything after the first 16 bytes, so it must be computed after the offset table and
  // all track data are in place.
  uint32_t sum = 0;
  for (size_t i = 0x10; i < f.size(); ++i) sum += static_cast<uint8_t>(f[i]);
  put32le(f, 0x0C, sum);
  return f;
}

std::vector<uint8_t> packCells(const Cells& cells) {
  std::vector<uint8_t> out((cells.size() + 7) / 8, 0);
  for (size_t i = 0; i < cells.size(); ++i)
    if (cells[i]) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return out;
}

std::string hfeFile(bool v3, int sides, int bitrate_kbps, int rpm, const std::vector<HfeTrack>& tracks) {
  std::string f(512, '\xFF');
  std::memcpy(f.data(), v3 ? "HXCHFEV3" : "HXCPICFE", 8);
  f[8] = 0;
  f[9] = static_cast<char>(tracks.size());
  f[10] = static_cast<char>(sides);
  f[11] = 0;  // IBM MFM
  put16le(f, 12, static_cast<uint16_t>(bitrate_kbps));
  put16le(f, 14, static_cast<uint16_t>(rpm));
  f[16] = bitrate_kbps >= 500 ? 1 : 0;  // IBM PC HD or DD
  f[17] = 1;
  put16le(f, 18, 1);  // the track list in block 1
  f[20] = 0;
  f[21] = static_cast<char>(0xFF);
  const size_t list_blocks = (tracks.size() * 4 + 511) / 512;
  f.append(list_blocks * 512, '\xFF');
  for (size_t t = 0; t < tracks.size(); ++t) {
    // Both sides share one length in the track list, so the shorter side is padded with zero
    // bytes.
    const size_t length = std::max(tracks[t].side[0].size(), tracks[t].side[1].size());
    if (length == 0) {
      put16le(f, 512 + 4 * t, 0);
      put16le(f, 512 + 4 * t + 2, 0);
      continue;
    }
    // The file is a whole number of 512-byte blocks here, because the header, the list and each
    // chunk of track data are added in full blocks.
    put16le(f, 512 + 4 * t, static_cast<uint16_t>(f.size() / 512));
    put16le(f, 512 + 4 * t + 2, static_cast<uint16_t>(2 * length));
    // Sides alternate in chunks of 256 bytes, side 0 first, with the last chunk filled up with
    // zeros. A side of 300 bytes takes two chunks, or 1024 bytes of the file for both sides.
    for (size_t b = 0; b < (length + 255) / 256; ++b) {
      for (int s = 0; s < 2; ++s) {
        for (size_t i = 0; i < 256; ++i) {
          const size_t k = b * 256 + i;
          const auto& side = tracks[t].side[s];
          f += static_cast<char>(k < side.size() ? reversed(side[k]) : 0);
        }
      }
    }
  }
  return f;
}

namespace {

TrackImage fmTrackImage(const std::string& raw, int cylinder, int head, int track_bytes) {
  TrackImage t;
  t.track_bytes = track_bytes;
  for (int r = 1; r <= 16; ++r) {
    SectorImage s;
    s.cylinder = cylinder;
    s.head = head;
    s.sector = r;
    s.size_code = 0;
    // Sixteen 128-byte sectors per side, 32 per cylinder. The offset wraps at the end of the
    // image, which must not be empty.
    s.data = raw.substr((static_cast<size_t>(cylinder) * 32 + head * 16 + r - 1) * 128 % raw.size(), 128);
    s.data.resize(128, '\0');
    t.sectors.push_back(s);
  }
  return t;
}

Cells trackCells(const std::string& raw, const Format& f, int cylinder, int head, int revolution,
                 int track_bytes, const CaptureOptions& o, std::vector<size_t>* starts = nullptr) {
  // FM tracks return here, so the change callback and the silent tail do not reach them, and
  // starts stays empty.
  if (o.fm.count({cylinder, head})) return fmTrack(fmTrackImage(raw, cylinder, head, track_bytes));
  TrackImage t = trackOf(raw, f, cylinder, head, track_bytes);
  if (o.change) o.change(cylinder, head, revolution, t);
  Cells cells = mfmTrack(t, starts);
  // Clears cells from the end of the track backwards. More bytes than gap 4b holds would also
  // silence gap 3 and then sector data.
  for (int i = 0; i < o.silent_tail_bytes * 16 && i < static_cast<int>(cells.size()); ++i)
    cells[cells.size() - 1 - i] = 0;
  return cells;
}

}  // namespace

std::string scpOfImage(const std::string& raw, int kb, const CaptureOptions& o) {
  const Format& f = formatOf(kb);
  const int rpm = o.drive_rpm ? o.drive_rpm : f.rpm;
  // A faster drive raises the bit rate in proportion: 250 * 360 / 300 = 300 kbit/s, hence cells of
  // 1666.7 ns instead of 2000. The track length keeps the format's own speed, as the same bytes
  // pass in each turn.
  const double rate = f.rate_kbps * static_cast<double>(rpm) / f.rpm;
  const int track_bytes = trackBytes(f.rate_kbps, f.rpm);
  const int physical = o.double_step ? f.cylinders * 2 : f.cylinders;
  std::vector<ScpTrack> tracks;
  for (int p = 0; p < physical; ++p) {
    const int cylinder = o.double_step ? p / 2 : p;
    for (int h = o.side1_only ? 1 : 0; h < f.heads; ++h) {
      // With double stepping, a missing track is left out only at its even position; the odd
      // position next to it is still written.
      if (o.missing.count({cylinder, h}) && (!o.double_step || p % 2 == 0)) continue;
      ScpTrack t;
      t.entry = o.consecutive_entries ? p : p * 2 + h;
      FluxOptions fo;
      fo.cell_ns = 1e6 / (2.0 * rate);
      fo.speed = o.speed;
      fo.wobble = o.wobble;
      fo.jitter = o.jitter;
      fo.tick_ns = 25.0 * (o.resolution + 1);
      // Each entry gets its own seed, so tracks differ in their jitter yet come out the same on
      // every run.
      fo.seed = o.seed * 7919 + static_cast<uint32_t>(t.entry);
      FluxMaker maker(fo);
      for (int r = 0; r < o.revolutions; ++r) {
        uint32_t ticks = 0;
        // Built anew for each revolution, so the callback can make a weak sector read differently
        // from turn to turn.
        Cells cells = trackCells(raw, f, cylinder, h, r, track_bytes, o);
        // Moves the start by whole bytes of 16 cells; start_byte must not exceed the track length.
        std::rotate(cells.begin(), cells.begin() + 16 * o.start_byte, cells.end());
        t.revolutions.push_back(maker.revolution(cells, &ticks));
        t.index_ticks.push_back(ticks);
      }
      tracks.push_back(std::move(t));
    }
  }
  ScpHeader h;
  h.revolutions = o.revolutions;
  h.first = tracks.empty() ? 0 : tracks.front().entry;
  h.last = tracks.empty() ? 0 : tracks.back().entry;
  h.flags = static_cast<uint8_t>((o.start_byte ? 0 : 0x01) | (o.double_step || f.cylinders == 80 ? 0x02 : 0) | (rpm == 360 ? 0x04 : 0));
  // A single-sided format still gets 0 unless one of the two entry options asks for 1.
  h.heads = o.side1_only ? 2 : f.heads == 1 && (o.one_side_entries || o.consecutive_entries) ? 1 : 0;
  h.resolution = static_cast<uint8_t>(o.resolution);
  return scpFile(h, tracks);
}

// Takes revolution 0 alone at the format's nominal rate; speed, wobble, jitter and drive_rpm have
// no effect here. A missing side stays empty.
std::string hfeOfImage(const std::string& raw, int kb, bool v3, const CaptureOptions& o) {
  const Format& f = formatOf(kb);
  const int track_bytes = trackBytes(f.rate_kbps, f.rpm);
  std::vector<HfeTrack> tracks(f.cylinders);
  for (int c = 0; c < f.cylinders; ++c) {
    for (int h = 0; h < f.heads; ++h) {
      if (o.missing.count({c, h})) continue;
      std::vector<size_t> starts;
      std::vector<uint8_t> bytes = packCells(trackCells(raw, f, c, h, 0, track_bytes, o, &starts));
      if (v3) bytes.insert(bytes.begin(), 0xF1);  // the index, where the track starts
      if (o.hfe_bytes) {
        std::vector<size_t> at;
        // Turns cell positions into byte positions, one further on in version 3 because of the
        // index opcode put in front.
        for (size_t s : starts) at.push_back(s / 8 + (v3 ? 1 : 0));
        o.hfe_bytes(c, h, bytes, at);
      }
      tracks[c].side[h] = std::move(bytes);
    }
  }
  return hfeFile(v3, f.heads, f.rate_kbps, f.rpm, tracks);
}

std::string randomBytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  // The 1 added keeps seed 0 from giving a zero state, which would yield nothing but zeros.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

}  // namespace vxtest
