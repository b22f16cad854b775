/*
 * Pairs a disk's catalogue records with the entries read from its diskette and writes nothing
 * itself. The stored range is tested at its ends and neighbours first; a failed test widens the
 * scan to the whole file. Each record of the disk then takes the first free entry of its name, and
 * the range is recounted from the hits.
 */
#include "common/disk_update_walk.h"

#include <algorithm>

#include "common/text_rules.h"

namespace vx {

int UpdateWalk::newEntries() const {
  return static_cast<int>(std::count(matched.begin(), matched.end(), false));
}

UpdateWalk walkDiskUpdate(const DiskEntry& disk, const std::string& disk_name, int record_count,
                          const std::vector<std::string>& entry_names,
                          const std::function<CatalogueRecord(int)>& read_record) {
  UpdateWalk walk;
  int first = disk.first;
  int last = disk.last;
  // The range to scan: the stored one when it holds together, else the
  // whole file with the numbers recounted from what is found.
  bool full_scan = last < first || first == kUnknownFirst || first == 0;
  if (!full_scan) {
    // The order of the tests matters: the bounds come before any read, and first == 1 keeps record
    // 0 from being asked for.
    bool sound = first >= 1 && last <= record_count &&
                 read_record(first).disk_name == disk_name &&
                 read_record(last).disk_name == disk_name &&
                 (first == 1 || read_record(first - 1).disk_name != disk_name) &&
                 read_record(last + 1).disk_name != disk_name;
    full_scan = !sound;
  }
  int scan_from = first;
  int scan_to = last;
  if (full_scan) {
    scan_from = 1;
    scan_to = record_count;
    // Start values for min and max below: hits at records 3 and 5 turn them into 3 and 5.
    first = kUnknownFirst;
    last = 1;
  }
  std::vector<std::string> names;
  names.reserve(entry_names.size());
  for (const std::string& n : entry_names) names.push_back(padRight(n, 12));
  walk.matched.assign(names.size(), false);
  size_t start = 0;  // first entry not yet matched
  for (int r = scan_from; r <= scan_to; ++r) {
    CatalogueRecord record = read_record(r);
    if (record.disk_name != disk_name) continue;
    int hit = -1;
    for (size_t j = start; j < names.size(); ++j) {
      if (!walk.matched[j] && names[j] == record.file_name) {
        hit = static_cast<int>(j);
        break;
      }
    }
    if (hit >= 0) {
      walk.matched[hit] = true;
      // start moves one step at most, so entries after it may be matched already; the matched test
      // above passes over those.
      if (static_cast<size_t>(hit) == start) ++start;
      first = std::min(first, r);
      last = std::max(last, r);
    }
    walk.matches.push_back({r, record.file_name, hit});
  }
  walk.first = first;
  walk.last = last;
  return walk;
}

}  // namespace vx
