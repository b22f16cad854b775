// Writes a large catalogue for the benchmarks: VX7-FILE.DTA and VX7-FILE.DT2
// in a folder, with realistic file names, categories, descriptions, dates and
// sizes, laid out as VX7-READ adds disks (the volume entry first, then the
// files in name order, the end marker after the last record).
//
//   vx-make-catalogue FOLDER [records [disks [deleted]]]
//
// records (default 9999) are spread over disks (default 200); `deleted` of
// them (default 0) are marked deleted, whole disks first from the second
// disk on, as a run of deletions by VX7-READ leaves them (the disk is gone
// from the index, its records stay until a purge).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "common/text_rules.h"

namespace {

const char* kStems[] = {
    "COMMAND", "FORMAT",  "DISKCOPY", "CHKDSK",  "EDLIN",   "DEBUG",   "BASICA",  "MODE",
    "WS",      "WSMSGS",  "WSOVLY1",  "INSTALL", "PACMAN",  "ZORK1",   "ZORK2",   "FLIGHT",
    "LOTUS",   "123",     "DBASE",    "DBASEOVR", "CALC",   "LETTER",  "MEMO",    "BUDGET",
    "INVOICE", "PAYROLL", "CLIENTS",  "MAILLIST", "README",  "AUTOEXEC", "CONFIG", "SORT",
    "TURBO",   "TURBOMSG", "PASCAL",  "FORTRAN", "COBOL",   "LINK",    "LIB",     "MASM",
    "CROSSTALK", "QMODEM", "KERMIT",  "TERM",    "PAINT",   "DRAW",    "CHART",   "GRAPH",
    "ROGUE",   "HACK",    "CHESS",    "OTHELLO", "BLACKJCK", "POKER",  "ADVENT",  "STARTREK",
    "NORTON",  "UNERASE", "SD",       "FILEINFO", "SPOOL",  "RAMDISK", "CLOCK",   "PRINT",
    "BACKUP",  "RESTORE", "RECOVER",  "ASSIGN",  "TREE",    "FIND",    "MORE",    "GRAFTABL"};
const char* kExts[] = {"COM", "EXE", "BAS", "TXT", "DOC", "BAT", "SYS", "DAT", "WKS", "DBF",
                       "PAS", "ASM", "OVR", "PRN", "BAK", "C",   "H",   "LIB", "OBJ", "   "};
const char* kCategories[] = {"Games",    "Utility",  "Word Proc", "Spreadsht", "Database",
                             "Graphics", "Comms",    "Language",  "Source",    "Text",
                             "Batch",    "System",   "Education", "Finance",   "Music",
                             "Business"};
const char* kWords[] = {"program",  "data",    "file",     "for",     "the",     "text",
                        "version",  "letters", "accounts", "monthly", "report",  "game",
                        "adventure", "utility", "copy",    "of",      "backup",  "source",
                        "listing",  "driver",  "printer",  "screen",  "colour",  "old",
                        "new",      "demo",    "manual",   "notes",   "customer", "list"};

template <size_t N>
const char* pick(std::mt19937& rng, const char* (&table)[N]) {
  return table[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

std::string description(std::mt19937& rng) {
  std::string d;
  const int words = std::uniform_int_distribution<int>(2, 6)(rng);
  for (int i = 0; i < words; ++i) {
    std::string w = pick(rng, kWords);
    if (d.size() + w.size() + 1 > 36) break;
    if (!d.empty()) d += ' ';
    d += w;
  }
  d[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(d[0])));
  return d;
}

std::string twoDigits(int n) {
  char b[4];
  std::snprintf(b, sizeof b, "%02d", (n % 100 + 100) % 100);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: vx-make-catalogue FOLDER [records [disks [deleted]]]\n";
    return 2;
  }
  const std::string folder = argv[1];
  const int records = argc > 2 ? std::atoi(argv[2]) : vx::kMaxRecords;
  const int disks = argc > 3 ? std::atoi(argv[3]) : vx::kMaxDisks;
  const int deleted = argc > 4 ? std::atoi(argv[4]) : 0;
  if (records < disks || records > vx::kMaxRecords || disks < 1 || disks > vx::kMaxDisks ||
      deleted < 0 || deleted > records) {
    std::cerr << "vx-make-catalogue: records must be at least disks, at most 9999; disks 1-200\n";
    return 2;
  }

  std::mt19937 rng(1985);
  vx::DiskIndex index;
  std::string dta;
  int n = 0;
  int to_delete = deleted;
  for (int d = 0; d < disks; ++d) {
    // Records per disk: an even share, the remainder on the first disks.
    const int count = records / disks + (d < records % disks ? 1 : 0);
    char name[16];
    std::snprintf(name, sizeof name, "DISK%04d", d + 1);
    const std::string disk = name;
    // Whole disks are deleted while at least a disk's worth remains; the
    // rest of the deletions go to single records of the next disks.
    const bool whole = d >= 1 && to_delete >= count;
    vx::DiskEntry entry;
    entry.text = vx::padRight(disk, 8) + vx::formatText(d % 4 + 1) +
                 vx::freeSpaceText(" " + std::to_string(d % 300));
    entry.first = n + 1;

    std::vector<vx::CatalogueRecord> block;
    vx::CatalogueRecord vol;
    vol.file_name = vx::padRight(disk, 12);
    vol.disk_name = vx::padRight(disk, 8);
    vol.category = vx::kVolumeCategory;
    block.push_back(vol);
    std::vector<vx::CatalogueRecord> files;
    for (int i = 1; i < count; ++i) {
      vx::CatalogueRecord r;
      std::string stem = pick(rng, kStems);
      if (stem.size() > 6) stem.resize(6);
      stem += twoDigits(i);
      r.file_name = vx::padRight(stem, 8) + "." + vx::padRight(pick(rng, kExts), 3);
      r.disk_name = vx::padRight(disk, 8);
      if (rng() % 4 != 0) {
        r.category = vx::padRight(pick(rng, kCategories), 10);
        r.description = vx::padRight(description(rng), 36);
      }
      r.date = twoDigits(std::uniform_int_distribution<int>(1, 12)(rng)) + "/" +
               twoDigits(std::uniform_int_distribution<int>(1, 28)(rng)) + "/" +
               twoDigits(std::uniform_int_distribution<int>(81, 86)(rng));
      r.size = vx::sizeField(std::uniform_int_distribution<int>(0, 180000)(rng));
      files.push_back(r);
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
      return a.file_name < b.file_name;
    });
    block.insert(block.end(), files.begin(), files.end());
    for (auto& r : block) {
      ++n;
      if (whole || (to_delete > 0 && d >= 1 && rng() % 2 == 0)) {
        dta += vx::deletedRecordBytes();
        --to_delete;
      } else {
        dta += r.bytes();
      }
    }
    entry.last = n;
    if (!whole) index.disks.push_back(entry);
  }
  dta += vx::addEndMarkerBytes();
  index.record_count = n;

  std::ofstream(folder + "/VX7-FILE.DTA", std::ios::binary) << dta;
  std::ofstream(folder + "/VX7-FILE.DT2", std::ios::binary) << vx::formatDiskIndex(index);
  std::cout << n << " records, " << index.disks.size() << " disks in the index, "
            << (deleted - to_delete) << " deleted\n";
  return 0;
}
