// Option 1, first half: the drive question and the reading of a diskette's
// root directory straight from its sectors. The media byte gives the format,
// the format gives the directory sectors, and every 32-byte entry becomes a
// file name, date and size in the entry list.

#include <cstdint>
#include <string>

#include "common/catalogue.h"
#include "common/root_directory.h"
#include "common/text_rules.h"
#include "fat/boot_sector.h"
#include "read/disk_read_program.h"

namespace vx {
namespace {

const char* const kDriveLetters = "ABCDEFGHIJKLM";

struct StatusText {
  int bit;
  const char* text;
};

const StatusText kStatusTexts[] = {
    {128, "Drive did not respond"}, {64, "Seek operation failed"},
    {32, "Controller failure"},     {16, "Bad CRC"},
    {8, "DMA overrun"},             {4, "Sector not found"},
    {2, "Address mark not found"},
};

// The size as the listing shows it: seven positions with a thousands comma
// (a larger number is shown whole rather than cut).
std::string listedSize(long long size) {
  std::string text = withThousands(size);
  return text.size() >= 7 ? text : alignRight(text, 7);
}

}  // namespace

bool DiskReadProgram::readDirectory() {
  for (;;) {
    ui.clearScreen();
    free_text.clear();
    ui.locate(14, 29);
    ui.printMarked("Press  |Esc|  to quit.");
    ui.locate(12, 15);
    ui.print("Which drive (A,B,etc.) has the disk to be read?  ");
    FieldResult answer = ui.editField(FieldRequest{-1, "", false});
    if (answer.keyCode == 27) return false;

    std::string letters = kDriveLetters;
    size_t pos = answer.text.empty() ? 0 : letters.find(answer.text[0]);
    if (answer.text.size() > 1 || pos == std::string::npos) continue;
    drive_number = static_cast<int>(pos);
    drive_letter = letters[pos];
    ui.clearScreen();

    if (dos_version == 2) {
      FreeSpace fs;
      if (pc.freeSpace(drive_number + 1, fs)) {
        double free_bytes = static_cast<double>(fs.bytes_per_sector) *
                            fs.sectors_per_cluster * fs.free_clusters;
        free_text = numberText(wholePart(free_bytes / 1000 + 0.5));
      }
    }
    // The disk handled last serves the naming prompt under either version.
    last_disk_read = disk_name;

    readDirectorySectors();
    // A disk of a format not known is not read at all: a disk without
    // entries must not be taken for it. Said so, and the drive question
    // comes again.
    if (!read_failed && disk_format == 0) {
      showUnknownFormat();
      continue;
    }
    // A failed read leaves no entries and no format: the message has been
    // acknowledged, so ask for the drive again rather than take a directory
    // that was only partly read.
    if (!read_failed) return true;
  }
}

void DiskReadProgram::readDirectorySectors() {
  entries.clear();
  volume_index = 0;
  bytes_used = 0;
  disk_format = 0;
  entry_room = kMaxEntries;
  read_failed = true;

  int status = pc.readSector(drive_number, 1, sector_buffer.data());
  if (status != 0) {
    showReadError(status);
    return;
  }
  read_failed = false;
  media_byte = sector_buffer[0];
  switch (sector_buffer[0]) {
    case 0xFC: disk_format = 1; break;
    case 0xFD: disk_format = 2; break;
    case 0xFE: disk_format = 3; break;
    case 0xFF: disk_format = 4; break;
    default:
      // DOS 2 knows the later diskettes by their boot sector; DOS 1 knew
      // none but these four.
      if (dos_version == 2) readLaterFormat(sector_buffer[0]);
      return;
  }
  if (dos_version == 2) disk_format += 4;
  cluster_size = (disk_format % 2 == 0) ? 1024 : 512;

  for (const SectorRun& run : directorySectors(disk_format)) {
    for (int sector = run.first; sector <= run.last; ++sector) {
      if (!decodeSector(sector)) {
        // Nothing read from this diskette is kept.
        entries.clear();
        volume_index = 0;
        bytes_used = 0;
        disk_format = 0;
        read_failed = true;
        return;
      }
    }
  }

  if (disk_format == 1 || disk_format == 2) {
    ui.printLine();
    ui.printLine("Warning: You are reading a 9-sector disk under DOS 1.");
    ui.printLine("File directory entries 49-64 cannot be read.  See documentation.");
    ui.locate(ui.screen().row(), 20);
    ui.pressEnterToContinueHere();
  }
}

void DiskReadProgram::readLaterFormat(int media) {
  int status = pc.readSector(drive_number, 0, sector_buffer.data());
  if (status != 0) {
    read_failed = true;
    showReadError(status);
    return;
  }
  // A block that does not hold together, or that belongs to another disk
  // than the FAT's media byte, leaves the disk unknown.
  std::optional<BootGeometry> g = readBootGeometry(sector_buffer.data());
  if (!g || g->media != media) return;
  // So does a disk without the sectors its block claims (a cut-off image).
  if (pc.readSector(drive_number, g->total_sectors - 1, sector_buffer.data()) != 0) return;

  disk_format = kBootSectorFormat;
  later_format_text = laterFormatText(g->total_sectors);
  cluster_size = g->clusterBytes();
  entry_room = g->root_entries + 1;
  int left = g->root_entries;
  for (int sector = g->rootStart(); left > 0; ++sector) {
    int slots = left < 16 ? left : 16;
    if (!decodeSector(sector, slots)) {
      entries.clear();
      volume_index = 0;
      bytes_used = 0;
      disk_format = 0;
      entry_room = kMaxEntries;
      read_failed = true;
      return;
    }
    left -= slots;
  }
}

bool DiskReadProgram::decodeSector(int sector, int slots) {
  int status = pc.readSector(drive_number, sector, sector_buffer.data());
  if (status != 0) {
    showReadError(status);
    return false;
  }
  for (int e = 0; e < slots; ++e) {
    const uint8_t* b = sector_buffer.data() + 32 * e;
    if (b[0] == 0 || b[0] == 229) continue;  // never used, or deleted
    if (isLongNamePiece(b)) continue;
    if (entry_count() >= entry_room) break;

    const RootEntry found = decodeRootEntry(b);
    DirEntry entry;
    entry.name = found.listed_name;
    entry.size = found.size;
    entry.date = found.date;
    bytes_used += clusterBytes(entry.size, cluster_size);

    ui.locate(ui.screen().row(), 23);
    ui.printLine(entry.name + "      " + entry.date + "  " + listedSize(entry.size));

    entry.name = found.record_name;
    if (found.isVolume()) {
      volume_index = entry_count() + 1;
    } else if (found.isSubdirectory()) {
      ui.locate(ui.screen().row(), 25);
      ui.printLine("-subdirectory name.  Subdirectory not read.");
      entry.category = kSubdirCategory;
    }
    entries.push_back(entry);
  }
  return true;
}

void DiskReadProgram::showReadError(int status) {
  ui.locate(12, 15);
  ui.print(std::string("Error reading drive ") + drive_letter + ":  ");
  for (const StatusText& s : kStatusTexts)
    if (status & s.bit) ui.printLine(s.text);
  // What the host says of the drive ("disks/GAMES.IMG: No such file or
  // directory"), so that a wrong path in volarix.cfg is seen at once.
  showHostLine(ui.screen().row() + 1, pc.driveNotReadyReason(drive_number));
  ui.pressEnterToContinue();
}

void DiskReadProgram::showUnknownFormat() {
  static const char* const kHex = "0123456789ABCDEF";
  const std::string hex = {kHex[media_byte >> 4 & 15], kHex[media_byte & 15]};
  ui.locate(12, 15);
  ui.print(std::string("Error reading drive ") + drive_letter + ":  ");
  ui.printLine("Disk format not known (media byte " + hex + "h)");
  ui.locate(ui.screen().row() + 1, 15);
  ui.print("Nothing was read from this disk.");
  ui.pressEnterToContinue();
}

// A line from the host at column 15, or from column 1 when it is longer
// than the rest of the row; one that does not fit on a row keeps its end
// (the file name).
void DiskReadProgram::showHostLine(int row, const std::string& text) {
  if (text.empty() || row > 24) return;
  std::string shown = text.size() <= 79 ? text : "..." + text.substr(text.size() - 76);
  ui.locate(row, shown.size() <= 66 ? 15 : 1);
  ui.print(shown);
}

}  // namespace vx
