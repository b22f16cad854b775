#include "media/scp_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/mfm_track.h"

namespace vx {

namespace {

// The header: "SCP", version, disk type, revolutions, first and last track
// table entries, flags, bits per flux entry, heads, resolution, checksum;
// then the table of track header offsets (168 entries at most).
constexpr size_t kHeaderSize = 0x10;
constexpr int kMaxTableEntries = 168;
constexpr uint8_t kFlagExtended = 0x40;  // a hard disk's or tape's layout, not a diskette's
constexpr double kBaseTickNs = 25;

uint32_t le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct Revolution {
  size_t at = 0;        // where its flux entries start in the file
  size_t entries = 0;   // 16-bit entries
};

struct Capture {
  int entry = 0;
  std::vector<Revolution> revolutions;
  double cell_ticks = -1;  // the nominal cell, once estimated (0: no standard rate fits)
};

// Decodes one revolution; false when that would take the decode past its
// bound of work (`budget`, in flux entries).
bool decodeRevolution(const uint8_t* data, Capture& c, size_t r, double tick_ns, double& hint,
                      uint64_t& budget, TrackRead& track) {
  const Revolution& rev = c.revolutions[r];
  if (rev.entries == 0) return true;
  const bool follows = r + 1 < c.revolutions.size() && c.revolutions[r + 1].at == rev.at + 2 * rev.entries;
  const size_t more = follows ? std::min(c.revolutions[r + 1].entries, c.revolutions[r + 1].entries / 8 + 64) : 0;
  if (rev.entries + more > budget) return false;
  budget -= rev.entries + more;
  if (c.cell_ticks < 0 || (c.cell_ticks == 0 && r > 0)) {
    c.cell_ticks = estimateCellTicks(data + rev.at, rev.entries, tick_ns, hint);
    if (c.cell_ticks > 0) hint = c.cell_ticks;
  }
  if (c.cell_ticks <= 0) return true;
  PllState pll;
  pll.start(c.cell_ticks);
  MfmReader reader(track);
  separateFlux(data + rev.at, rev.entries, pll, reader);
  // Where the next revolution follows on, a record across the index is read
  // to its end.
  if (more) separateFlux(data + c.revolutions[r + 1].at, more, pll, reader);
  return true;
}

}  // namespace

bool looksLikeScp(const uint8_t* data, size_t size) {
  return size >= 3 && std::memcmp(data, "SCP", 3) == 0;
}

bool decodeScp(const uint8_t* data, size_t size, DecodedDiskette& out, std::string& why) {
  out = DecodedDiskette{};
  why.clear();
  if (!looksLikeScp(data, size)) {
    why = "not an SCP flux capture";
    return false;
  }
  if (size < kHeaderSize) {
    why = "SCP capture cut short: its header is incomplete";
    return false;
  }
  const int revolutions = data[5], first = data[6], last = data[7], flags = data[8];
  const int width = data[9], heads = data[10], resolution = data[11];
  if (revolutions == 0) {
    why = "SCP capture of no revolution";
    return false;
  }
  if (width != 0 && width != 16) {
    why = "SCP capture with flux entries of " + std::to_string(width) + " bits: only 16 are read";
    return false;
  }
  if (flags & kFlagExtended) {
    why = "SCP capture in extended mode (a hard disk's or tape's): not a diskette";
    return false;
  }
  if (heads > 2) {
    why = "SCP capture naming heads " + std::to_string(heads) + " (0, 1 or 2 are known)";
    return false;
  }
  if (last < first || last >= kMaxTableEntries) {
    why = "SCP capture naming tracks " + std::to_string(first) + " to " + std::to_string(last) +
          " (0 to 167 are possible)";
    return false;
  }
  if (kHeaderSize + 4 * static_cast<size_t>(last + 1) > size) {
    why = "SCP capture cut short: its track table runs past the end of the file";
    return false;
  }
  const double tick_ns = kBaseTickNs * (resolution + 1);

  std::vector<Capture> captures;
  for (int e = first; e <= last; ++e) {
    const uint64_t at = le32(data + kHeaderSize + 4 * e);
    if (at == 0) continue;  // no flux for this track
    const std::string entry = "SCP track entry " + std::to_string(e);
    if (at + 4 + 12ull * revolutions > size) {
      why = entry + ": its header lies past the end of the file (cut short?)";
      return false;
    }
    if (std::memcmp(data + at, "TRK", 3) != 0) {
      why = entry + ": no track header (TRK) where the table points";
      return false;
    }
    Capture c;
    c.entry = e;
    for (int r = 0; r < revolutions; ++r) {
      const uint8_t* p = data + at + 4 + 12 * r;
      const uint64_t entries = le32(p + 4), from = at + le32(p + 8);
      if (from + 2 * entries > size) {
        why = entry + " revolution " + std::to_string(r + 1) +
              ": its flux runs past the end of the file (cut short?)";
        return false;
      }
      c.revolutions.push_back({static_cast<size_t>(from), static_cast<size_t>(entries)});
    }
    captures.push_back(std::move(c));
  }

  // Entries are numbered track * 2 + head. A capture of one side only skips
  // every other entry; some tools number its tracks one after another.
  bool consecutive = false;
  if (heads != 0)
    for (const Capture& c : captures) consecutive |= c.entry % 2 != heads - 1;
  std::vector<TrackRead> tracks(captures.size());
  for (size_t i = 0; i < captures.size(); ++i) {
    const int e = captures[i].entry;
    tracks[i].track = consecutive ? e : e / 2;
    tracks[i].head = consecutive ? heads - 1 : e % 2;
    tracks[i].present = true;
  }

  // The first revolution of every track; then, for the tracks where a sector
  // was not read good, the next revolutions until it is. A file's flux is
  // read about once so: revolutions that lie over one another (a hostile
  // file) would take it far beyond.
  uint64_t budget = 3 * (size / 2);
  const std::string overlap = "SCP capture whose revolutions lie over one another";
  double hint = 0;  // the cell of the track before: the next one's is most likely the same
  for (size_t i = 0; i < captures.size(); ++i) {
    if (!decodeRevolution(data, captures[i], 0, tick_ns, hint, budget, tracks[i])) {
      why = overlap;
      return false;
    }
  }
  const int spt = commonSectorsPerTrack(tracks);
  for (size_t i = 0; i < captures.size(); ++i) {
    for (size_t r = 1; r < captures[i].revolutions.size() && !tracks[i].complete(spt); ++r) {
      if (!decodeRevolution(data, captures[i], r, tick_ns, hint, budget, tracks[i])) {
        why = overlap;
        return false;
      }
    }
  }
  // A track without any MFM sector: FM?
  for (size_t i = 0; i < captures.size(); ++i) {
    const Capture& c = captures[i];
    if (!tracks[i].sectors.empty() || c.cell_ticks <= 0 || c.revolutions[0].entries == 0) continue;
    if (c.revolutions[0].entries > budget) {
      why = overlap;
      return false;
    }
    budget -= c.revolutions[0].entries;
    PllState pll;
    pll.start(c.cell_ticks);
    std::vector<uint8_t> cells;
    size_t count = 0;
    fluxToCells(data + c.revolutions[0].at, c.revolutions[0].entries, pll, cells, count);
    tracks[i].fm = countFmIds(cells, count) >= 2;
  }
  return assembleDiskette(tracks, out, why);
}

}  // namespace vx
