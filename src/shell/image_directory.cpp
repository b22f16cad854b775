// Reading a diskette's root directory without a screen. The steps and the
// arithmetic are those of VX7-READ's directory reader: the media byte gives
// the format (or, under DOS 2, the boot sector gives the later ones), the
// format gives the directory sectors, each 32-byte entry a name, date and
// size; the free space is asked of the drive under DOS 2 and estimated from
// the sizes under DOS 1.
#include "shell/image_directory.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <utility>

#include "common/catalogue.h"
#include "common/root_directory.h"
#include "common/text_rules.h"
#include "fat/boot_sector.h"
#include "media/container_image.h"
#include "platform/drives.h"

namespace vx::shell {
namespace {

constexpr int kBootSectorFormat = 9;

std::string statusText(int status) {
  static const std::pair<int, const char*> kTexts[] = {
      {128, "Drive did not respond"}, {64, "Seek operation failed"},
      {32, "Controller failure"},     {16, "Bad CRC"},
      {8, "DMA overrun"},             {4, "Sector not found"},
      {2, "Address mark not found"},
  };
  std::string text;
  for (const auto& [bit, words] : kTexts) {
    if (!(status & bit)) continue;
    if (!text.empty()) text += ", ";
    text += words;
  }
  return text.empty() ? "status " + std::to_string(status) : text;
}

std::string hex2(int byte) {
  static const char* const kHex = "0123456789ABCDEF";
  return {kHex[byte >> 4 & 15], kHex[byte & 15]};
}

struct Reader {
  Drive& drive;
  int dos_version;
  ImageDirectory out;
  std::array<uint8_t, 512> buffer{};
  int cluster_size = 512;
  double bytes_used = 0;
  int volume_index = 0;  // 1-based

  bool readFailed(int status) {
    out.problem = "the disk could not be read: " + statusText(status);
    std::string host = drive.notReadyReason();
    if (!host.empty()) out.problem += " (" + host + ")";
    return false;
  }

  // Decodes the first `slots` entries of a sector; false when the read failed.
  bool decodeSector(int sector, int slots, bool skip_long_names) {
    int status = drive.readSector(dos_version, sector, buffer.data());
    if (status != 0) return readFailed(status);
    for (int e = 0; e < slots; ++e) {
      const uint8_t* b = buffer.data() + 32 * e;
      if (b[0] == 0 || b[0] == 229) continue;
      if (skip_long_names && b[11] == 0x0F) continue;
      if (static_cast<int>(out.entries.size()) >= out.entry_room) break;
      const RootEntry found = decodeRootEntry(b);
      ImageEntry entry;
      entry.name = found.record_name;
      entry.size = found.size;
      entry.date = found.date;
      bytes_used += clusterBytes(entry.size, cluster_size);
      if (found.isVolume())
        volume_index = static_cast<int>(out.entries.size()) + 1;
      else if (found.isSubdirectory())
        entry.category = kSubdirCategory;
      out.entries.push_back(std::move(entry));
    }
    return true;
  }

  // The later diskettes: layout from the boot sector, the whole root read.
  // Gives the format text, or "" when the disk is not one of them.
  bool readLaterFormat(int media, int& format) {
    int status = drive.readSector(dos_version, 0, buffer.data());
    if (status != 0) return readFailed(status);
    std::optional<BootGeometry> g = readBootGeometry(buffer.data());
    if (!g || g->media != media) return true;
    if (drive.readSector(dos_version, g->total_sectors - 1, buffer.data()) != 0) return true;
    format = kBootSectorFormat;
    out.format_text = laterFormatText(g->total_sectors);
    cluster_size = g->clusterBytes();
    out.entry_room = g->root_entries + 1;
    int left = g->root_entries;
    for (int sector = g->rootStart(); left > 0; ++sector) {
      const int slots = left < 16 ? left : 16;
      if (!decodeSector(sector, slots, true)) return false;
      left -= slots;
    }
    return true;
  }

  // The entries by name (VX7-READ's Shell sort, the volume entry followed
  // through every exchange), then the volume entry put first.
  void sortEntries() {
    vx::sortEntriesByName(out.entries, volume_index);
    out.has_label = volume_index > 0;
  }

  void run() {
    std::string free_number;
    if (dos_version == 2) {
      FreeSpace fs;
      if (drive.freeSpace(fs)) {
        const double free_bytes =
            static_cast<double>(fs.bytes_per_sector) * fs.sectors_per_cluster * fs.free_clusters;
        free_number = numberText(wholePart(free_bytes / 1000 + 0.5));
      }
    }
    int status = drive.readSector(dos_version, 1, buffer.data());
    if (status != 0) {
      readFailed(status);
      return;
    }
    const int media = buffer[0];
    int format = 0;
    switch (media) {
      case 0xFC: format = 1; break;
      case 0xFD: format = 2; break;
      case 0xFE: format = 3; break;
      case 0xFF: format = 4; break;
      default:
        if (dos_version == 2 && !readLaterFormat(media, format)) return;
        break;
    }
    if (format == 0) {
      out.problem = "disk format not known (media byte " + hex2(media) + "h)";
      out.entries.clear();
      return;
    }
    if (format != kBootSectorFormat) {
      if (dos_version == 2) format += 4;
      cluster_size = (format % 2 == 0) ? 1024 : 512;
      out.format_text = formatText(format > 4 ? format - 4 : format);
      for (const SectorRun& run : directorySectors(format))
        for (int sector = run.first; sector <= run.last; ++sector)
          if (!decodeSector(sector, 16, false)) {
            out.entries.clear();
            return;
          }
      if (format == 1 || format == 2)
        out.warning = "a 9-sector disk read under DOS 1: directory entries 49-64 cannot be read";
    }
    if (dos_version == 1) {
      const long long used_k = wholePart(bytes_used / 1000);
      const int capacity = formatCapacityK(format > 4 ? format - 4 : format);
      free_number = numberText(capacity - used_k);
    }
    out.free_text = freeSpaceText(free_number);
    sortEntries();
    out.read = true;
  }
};

}  // namespace

ImageDirectory readImageDirectory(const std::string& path, int dos_version) {
  // What libdsk's children of a run that was killed left in TMPDIR, once a
  // run, as the programs' drive table clears it at their start.
  static std::once_flag scratch_cleared;
  std::call_once(scratch_cleared, [] { removeStaleContainerScratch(); });
  std::unique_ptr<Drive> drive = makeImageDrive(path);
  Reader reader{*drive, dos_version <= 1 ? 1 : 2, {}};
  reader.run();
  if (!reader.out.read) reader.out.entries.clear();
  return std::move(reader.out);
}

}  // namespace vx::shell
