// Option 8: compacting the record file. Deleted records are dropped, the
// others move down in their order, every disk's first and last record
// numbers are counted anew, and the index is rewritten in name order. The
// compacted file is made beside the old one and takes its place with the
// new index (a break at any moment leaves the old catalogue or the new
// one); it keeps the old file's length, as the screen tells the user.
#include <algorithm>
#include <cstdint>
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
  // Disk names are compared as their eight bytes taken at once.
  auto eight = [](const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  };
  const uint64_t deleted = eight(kDeletedDiskName);
  const uint64_t purged = eight(kPurgedDiskName);
  // The disk of the record before, and whether there was one.
  uint64_t last_name = 0;
  bool have_last = false;
  DiskEntry* disk = nullptr;
  const int last = std::min(old_count + 1, records_in_file);  // no end marker in a short file
  // The place after the last record holds the end marker: it is carried
  // along like a record but is no record of any disk and not counted.
  const char* const marker = bytes + static_cast<size_t>(old_count) * length;
  const char* const end = bytes + static_cast<size_t>(last) * length;
  char* to = bytes;
  int kept = 0;
  int dropped = 0;  // deleted records (the marker not counted)
  for (const char* record = bytes; record != end; record += length) {
    // The disk name field, characters 13-20.
    const uint64_t disk_name = eight(record + 12);
    if (disk_name == deleted || disk_name == purged) {
      dropped += record != marker;
      continue;
    }
    // Down to a place already read: the two never overlap.
    if (to != record) std::memcpy(to, record, length);
    to += length;
    ++kept;
    if (record == marker) continue;
    // A disk's records mostly follow one another: the search is made again
    // only when the name changes (the same name always finds the same).
    // Records are kept in rising order, so a disk's first record is the
    // first of its first run and its last the one seen last.
    if (!have_last || disk_name != last_name) {
      last_name = disk_name;
      have_last = true;
      const int d = probeForDisk(names, std::string_view(record + 12, 8));
      disk = d == 0 ? nullptr : &disks[d - 1];
      if (disk && kept < disk->first) disk->first = kept;
    }
    if (disk) disk->last = kept;
  }
  record_count -= dropped;
  writeRecordBytes(kept + 1, purgeEndMarkerBytes());
  writeDiskIndex();
}

}  // namespace vx
