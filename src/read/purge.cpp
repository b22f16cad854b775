// Option 8: compacting the record file. Deleted records are dropped, the
// others move down in their order, every disk's first and last record
// numbers are counted anew, and the index is rewritten in name order. The
// compacted file is made beside the old one and takes its place with the
// new index (a break at any moment leaves the old catalogue or the new
// one); it keeps the old file's length, as the screen tells the user.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_rules.h"
#include "read/disk_read_program.h"

namespace vx {

namespace {

// The search by probes over the names of the sorted index.
int probeForDisk(const std::vector<std::string>& names, std::string_view name) {
  const int count = static_cast<int>(names.size());
  int probes = 1;
  while ((1LL << probes) < count) ++probes;
  auto nameAt = [&](int i) {
    return i >= 1 && i <= count ? std::string_view(names[i - 1]) : std::string_view();
  };

  int hi = count;
  int lo = 1;
  int mid = count / 2;
  for (int p = 1;; ++p) {
    if (nameAt(mid) == name) return mid;
    if (compareCodes(nameAt(mid), name) < 0) {
      lo = mid;
    } else {
      hi = mid;
    }
    mid = (hi - lo) / 2 + lo;
    if (probes < p) break;
  }
  if (nameAt(mid - 1) == name) return mid - 1;
  if (nameAt(mid + 1) == name) return mid + 1;
  return 0;
}

std::vector<std::string> diskNames(const std::vector<DiskEntry>& disks) {
  std::vector<std::string> names;
  names.reserve(disks.size());
  for (const DiskEntry& disk : disks) names.push_back(disk.name());
  return names;
}

}  // namespace

// The disk of a record, searched in the name-sorted index by halving with a
// fixed number of probes and a last look either side. 0 when not found.
int DiskReadProgram::findDiskByProbes(const std::vector<DiskEntry>& sorted,
                                      const std::string& name) {
  return probeForDisk(diskNames(sorted), name);
}

void DiskReadProgram::optionPurge() {
  menu_choice = 8;
  if (!openRecords()) return;
  // Compacting a file that lacks records its index counts would copy
  // blank space into the catalogue as records: nothing is changed then.
  const int records_in_file = records->recordsInFile();
  if (records_in_file < record_count) {
    offerMend("Nothing was purged.");
    return;
  }

  ui.clearScreen();
  ui.locate(12, 30);
  ui.print("purging");
  ui.locate(14, 1);
  ui.print("Note: Compressing records does not change file size. You must either");
  ui.locate(15, 8);
  ui.print("copy " + parameters.item(kDataName) + " to another disk in DOS using the /A option, or");
  ui.locate(16, 8);
  ui.print("use " + parameters.item(kSortprintProgram) +
           "'s print-to-file option to do the same thing.");

  beginChange();
  for (DiskEntry& disk : disks) {
    disk.first = kUnknownFirst;
    disk.last = 0;
  }
  sortDiskIndex();

  const std::vector<std::string> names = diskNames(disks);
  const int old_count = record_count;
  // The file is read whole and compacted where it stands: a record only
  // ever moves down, to a place already read. What lies past the new end
  // marker stays as it was (the file keeps its length).
  ByteBuffer& file = beginWholeRecordFile();
  char* const bytes = file.data();
  const size_t length = kRecordLength;
  char deleted[8], purged[8];
  std::memcpy(deleted, kDeletedDiskName, 8);
  std::memcpy(purged, kPurgedDiskName, 8);
  // The disk of the record before (its name copied: the compaction may
  // write over the place it was read from).
  char last_name[8];
  bool have_last = false;
  DiskEntry* disk = nullptr;
  const int last = std::min(old_count + 1, records_in_file);  // no end marker in a short file
  int kept = 0;
  for (int r = 1; r <= last; ++r) {
    const char* const record = bytes + static_cast<size_t>(r - 1) * length;
    // The disk name field, characters 13-20.
    const char* const disk_name = record + 12;
    // The place after the last record holds the end marker: it is carried
    // along like a record but is no record of any disk and not counted.
    const bool is_marker = r == old_count + 1;
    if (std::memcmp(disk_name, deleted, 8) == 0 || std::memcmp(disk_name, purged, 8) == 0) {
      if (!is_marker) --record_count;
      continue;
    }
    ++kept;
    // Down to a place already read: the two never overlap.
    char* const to = bytes + static_cast<size_t>(kept - 1) * length;
    if (to != record) std::memcpy(to, record, length);
    if (is_marker) continue;
    // A disk's records mostly follow one another: the search is made again
    // only when the name changes (the same name always finds the same).
    if (!have_last || std::memcmp(disk_name, last_name, 8) != 0) {
      std::memcpy(last_name, disk_name, 8);
      have_last = true;
      const int d = probeForDisk(names, std::string_view(last_name, 8));
      disk = d == 0 ? nullptr : &disks[d - 1];
    }
    if (!disk) continue;
    if (kept < disk->first) disk->first = kept;
    if (kept > disk->last) disk->last = kept;
  }
  writeRecordBytes(kept + 1, purgeEndMarkerBytes());
  writeDiskIndex();
}

}  // namespace vx
