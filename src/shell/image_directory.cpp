// Reading a diskette's root directory without a screen. The steps and the
// arithmetic are those of VX7-READ's directory reader: the media byte gives
// the format (or, under DOS 2, the boot sector gives the later ones), the
// format gives the directory sectors, each 32-byte entry a name, date and
// size; the free space is asked of the drive under DOS 2 and estimated from
// the sizes under DOS 1.
#include "shell/image_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <utility>

#include "common/catalogue.h"
#include "common/root_directory.h"
#include "common/text_rules.h"
#include "fat/boot_sector.h"
#include "media/archive_file.h"
#include "media/container_image.h"
#include "media/capture_image.h"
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

// What the host file holds before its sectors are read: its size and first
// bytes, for a regular file (a device or a container has no size to check).
struct HostFile {
  bool regular = false;
  long long size = 0;
  std::string head;  // up to 32 bytes
  bool container = false;
};

HostFile lookAt(const std::string& path) {
  HostFile f;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return f;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    f.regular = true;
    f.size = st.st_size;
    char head[kArchiveHeadLength];
    ssize_t n;
    do {
      n = ::pread(fd, head, sizeof head, 0);
    } while (n < 0 && errno == EINTR);
    if (n > 0) f.head.assign(head, static_cast<size_t>(n));
    // A container or a capture holds its sectors in a form of its own: its
    // size says nothing of the diskette's.
    const auto* h = reinterpret_cast<const uint8_t*>(f.head.data());
    f.container = looksLikeContainer(h, f.head.size()) ||
                  captureKindOf(h, f.head.size()) != CaptureKind::kNone ||
                  looksLikeArchive(h, f.head.size());
  }
  ::close(fd);
  return f;
}

// "a zip archive" or "a gzip archive" by the file's first bytes; "" else.
std::string archiveKind(const std::string& head) {
  if (head.rfind("PK\x03\x04", 0) == 0 || head.rfind("PK\x05\x06", 0) == 0) return "zip";
  if (head.rfind("\x1f\x8b", 0) == 0) return "gzip";
  return "";
}

std::string capacityName(long long bytes) {
  switch (bytes) {
    case 163840: return "160K";
    case 184320: return "180K";
    case 327680: return "320K";
    case 368640: return "360K";
    case 737280: return "720K";
    case 1228800: return "1.2M";
    case 1474560: return "1.44M";
    case 2949120: return "2.88M";
  }
  return std::to_string(bytes / 1024) + "K";
}

struct Reader {
  Drive& drive;
  int dos_version;
  ImageDirectory out;
  HostFile host;
  bool force = false;
  std::array<uint8_t, 512> buffer{};
  int cluster_size = 512;
  double bytes_used = 0;
  int volume_index = 0;  // 1-based

  bool damaged(const std::string& why) {
    out.problem = "damaged: " + why + " (--force adds what can be read)";
    out.damaged = true;
    return false;
  }

  // A raw image file shorter than the diskette its format gives.
  bool shorterThan(long long bytes) {
    if (force || !host.regular || host.container || host.size >= bytes) return true;
    return damaged("the file is " + std::to_string(host.size) + " bytes, shorter than the " +
                   std::to_string(bytes) + " of a " + capacityName(bytes) + " diskette");
  }

  // The FAT begins with the media byte and two bytes FFh.
  bool fatBegins(const uint8_t* fat, int media) {
    if (force || (fat[0] == media && fat[1] == 0xFF && fat[2] == 0xFF)) return true;
    return damaged("the FAT does not begin as the FAT of media " + hex2(media) +
                   "h does (" + hex2(media) + "h FFh FFh): it begins " + hex2(fat[0]) + "h " +
                   hex2(fat[1]) + "h " + hex2(fat[2]) + "h");
  }

  bool readFailed(int status) {
    out.problem = "the disk could not be read: " + statusText(status);
    std::string host = drive.notReadyReason();
    if (!host.empty()) out.problem += " (" + host + ")";
    return false;
  }

  // Decodes the first `slots` entries of a sector; false when the read
  // failed. Long-name pieces are passed over on every format, as VX7-READ
  // passes over them.
  bool decodeSector(int sector, int slots) {
    int status = drive.readSector(dos_version, sector, buffer.data());
    if (status != 0) return readFailed(status);
    for (int e = 0; e < slots; ++e) {
      const uint8_t* b = buffer.data() + 32 * e;
      if (b[0] == 0 || b[0] == 229) continue;
      if (isLongNamePiece(b)) continue;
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
    if (!g) return true;
    const long long bytes = static_cast<long long>(g->total_sectors) * 512;
    if (g->media != media && !force)
      return damaged("the boot sector describes a " + capacityName(bytes) + " diskette of media " +
                     hex2(g->media) + "h, its FAT begins with " + hex2(media) + "h");
    if (!shorterThan(bytes)) return false;
    if (!force && drive.readSector(dos_version, g->total_sectors - 1, buffer.data()) != 0)
      return true;
    format = kBootSectorFormat;
    out.format_text = laterFormatText(g->total_sectors);
    cluster_size = g->clusterBytes();
    out.entry_room = g->root_entries + 1;
    int left = g->root_entries;
    for (int sector = g->rootStart(); left > 0; ++sector) {
      const int slots = left < 16 ? left : 16;
      if (!decodeSector(sector, slots)) return false;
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
      // The boot sector there and the FAT not: the FAT cannot be read.
      std::array<uint8_t, 512> boot{};
      if (!force && status != kStatusNotReady && host.size != 0 &&
          drive.readSector(dos_version, 0, boot.data()) == 0) {
        if (std::optional<BootGeometry> g = readBootGeometry(boot.data())) {
          if (shorterThan(static_cast<long long>(g->total_sectors) * 512))
            damaged("its FAT cannot be read: " + statusText(status));
          return;
        }
      }
      readFailed(status);
      return;
    }
    const int media = buffer[0];
    const std::array<uint8_t, 3> fat{buffer[0], buffer[1], buffer[2]};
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
    if (format >= 1 && format <= 4) {
      // A boot sector of another diskette than the FAT says.
      if (!force && drive.readSector(dos_version, 0, buffer.data()) == 0) {
        std::optional<BootGeometry> g = readBootGeometry(buffer.data());
        if (g && g->media != media) {
          damaged("the boot sector describes a " +
                  capacityName(static_cast<long long>(g->total_sectors) * 512) +
                  " diskette of media " + hex2(g->media) + "h, its FAT begins with " +
                  hex2(media) + "h");
          return;
        }
      }
      if (!shorterThan(formatCapacityK(format) * 1024LL)) return;
    }
    if (format != 0 && !fatBegins(fat.data(), media)) return;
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
          if (!decodeSector(sector, 16)) {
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

ImageDirectory readImageDirectory(const std::string& path, int dos_version, bool force) {
  return readImageDirectory(path, "", dos_version, force);
}

ImageDirectory readImageDirectory(const std::string& path, const std::string& member,
                                  int dos_version, bool force) {
  // What libdsk's children of a run that was killed left in TMPDIR, once a
  // run, as the programs' drive table clears it at their start.
  static std::once_flag scratch_cleared;
  std::call_once(scratch_cleared, [] { removeStaleContainerScratch(); });
  std::unique_ptr<Drive> drive = makeImageDrive(path, member);
  // An archive's member has no host file of its own to measure.
  Reader reader{*drive, dos_version <= 1 ? 1 : 2, {}, member.empty() ? lookAt(path) : HostFile{},
                force};
  reader.run();
  if (!reader.out.read) {
    reader.out.entries.clear();
    // An archive of images the reader could not open is named as one.
    const std::string archive = archiveKind(reader.host.head);
    if (!archive.empty()) {
      reader.out.damaged = false;
      reader.out.problem = "a " + archive + " archive, not a diskette image: unpack it (" +
                           (archive == "zip" ? "unzip" : "gunzip") +
                           ") and add the images it holds";
    }
  }
  return std::move(reader.out);
}

}  // namespace vx::shell
