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

// The search by probes over the names of the sorted index, as keys: halving
// with a fixed number of probes, then a last look either side. A place
// outside the index is an empty name, below every other. 0 when not found.
int probeForDisk(const std::vector<uint64_t>& keys, uint64_t sought) {
  const int count = static_cast<int>(keys.size());
  auto compare = [&](int i) {
    if (i < 1 || i > count) return -1;
    const uint64_t k = keys[static_cast<size_t>(i - 1)];
    return k == sought ? 0 : k < sought ? -1 : 1;
  };
  int probes = 1;
  while ((1LL << probes) < count) ++probes;
  int hi = count;
  int lo = 1;
  int mid = count / 2;
  for (int p = 1;; ++p) {
    const int c = compare(mid);
    if (c == 0) return mid;
    if (c < 0) {
      lo = mid;
    } else {
      hi = mid;
    }
    mid = (hi - lo) / 2 + lo;
    if (probes < p) break;
  }
  if (compare(mid - 1) == 0) return mid - 1;
  if (compare(mid + 1) == 0) return mid + 1;
  return 0;
}

// A disk name's eight bytes as one number that orders as the bytes do.
uint64_t nameKey(const char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | static_cast<unsigned char>(p[i]);
  return v;
}

// The names of the index (first 8 characters, blank-padded) as keys.
std::vector<uint64_t> diskKeys(const std::vector<DiskEntry>& disks) {
  std::vector<uint64_t> keys;
  keys.reserve(disks.size());
  for (const DiskEntry& disk : disks) {
    char name[8];
    std::memset(name, ' ', 8);
    std::memcpy(name, disk.text.data(), std::min<size_t>(disk.text.size(), 8));
    keys.push_back(nameKey(name));
  }
  return keys;
}

}  // namespace

// The disk of a record, searched in the name-sorted index by halving with a
// fixed number of probes and a last look either side. 0 when not found.
int DiskReadProgram::findDiskByProbes(const std::vector<DiskEntry>& sorted,
                                      const std::string& name) {
  char field[8];
  std::memset(field, ' ', 8);
  std::memcpy(field, name.data(), std::min<size_t>(name.size(), 8));
  return probeForDisk(diskKeys(sorted), nameKey(field));
}

void DiskReadProgram::optionPurge() {
  menu_choice = 8;
  if (!openRecords()) return;
  // Compacting a file that lacks records its index counts would copy
  // blank space into the catalogue as records: nothing is changed then.
  const int records_in_file = records->recordsInFile();
  if (indexIsDamaged(records_in_file)) {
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

  const std::vector<uint64_t> keys = diskKeys(disks);
  const int old_count = record_count;
  // The file is read whole and compacted where it stands: records only
  // ever move down, to a place already read. What lies past the new end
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
  // The disk of the run before, and whether there was one.
  uint64_t last_name = 0;
  bool have_last = false;
  DiskEntry* disk = nullptr;
  const int last = std::min(old_count + 1, records_in_file);  // no end marker in a short file
  // The place after the last record holds the end marker: it is carried
  // along like a record but is no record of any disk and not counted.
  const char* const marker = bytes + static_cast<size_t>(old_count) * length;
  const char* const records_end = bytes + static_cast<size_t>(std::min(old_count, last)) * length;
  char* to = bytes;
  int kept = 0;
  int dropped = 0;  // deleted records (the marker not counted)
  // The records go by runs of one disk name: a run of deleted records is
  // dropped whole, any other moves down whole.
  for (const char* run = bytes; run != records_end;) {
    // The disk name field, characters 13-20.
    const uint64_t disk_name = eight(run + 12);
    const char* run_end = run + length;
    while (run_end != records_end && eight(run_end + 12) == disk_name) run_end += length;
    const int count = static_cast<int>(static_cast<size_t>(run_end - run) / length);
    if (disk_name == deleted || disk_name == purged) {
      dropped += count;
      run = run_end;
      continue;
    }
    const size_t run_bytes = static_cast<size_t>(run_end - run);
    if (to != run) std::memmove(to, run, run_bytes);
    to += run_bytes;
    // A disk's records mostly follow one another: the search is made again
    // only when the name changes (the same name always finds the same).
    // Records are kept in rising order, so a disk's first record is the
    // first of its first run and its last the one seen last.
    if (!have_last || disk_name != last_name) {
      last_name = disk_name;
      have_last = true;
      const int d = probeForDisk(keys, nameKey(run + 12));
      disk = d == 0 ? nullptr : &disks[static_cast<size_t>(d - 1)];
      if (disk && kept + 1 < disk->first) disk->first = kept + 1;
    }
    kept += count;
    if (disk) disk->last = kept;
    run = run_end;
  }
  if (marker < bytes + static_cast<size_t>(last) * length) {
    const uint64_t marker_name = eight(marker + 12);
    if (marker_name != deleted && marker_name != purged) {
      if (to != marker) std::memmove(to, marker, length);
      ++kept;
    }
  }
  record_count -= dropped;
  writeRecordBytes(kept + 1, purgeEndMarkerBytes());
  writeDiskIndex();
}

}  // namespace vx
