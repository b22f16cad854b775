// "Update the listing": the walk that matches a disk's records in the
// catalogue to the entries just read from its diskette. VX7-READ's option 1
// and `volarix add --update` both take their matches from it, and only then
// write: a record matched keeps its category and description and takes the
// entry's date and size, a record not matched is a file gone from the
// diskette, an entry not matched is a file new on it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/catalogue.h"

namespace vx {

struct UpdateMatch {
  int record;             // 1-based record number
  std::string file_name;  // the record's file name field
  int entry;              // 0-based entry, -1 when the file is gone from the diskette
};

struct UpdateWalk {
  std::vector<UpdateMatch> matches;  // the disk's records, in record order
  std::vector<bool> matched;         // per entry: a record of the disk has it
  // The disk's range recounted from the records matched (kUnknownFirst and 1
  // when none was and the whole file was scanned).
  int first = 0;
  int last = 0;
  int newEntries() const;
};

// Scans the disk's stored range when it holds together (its first and last
// records are the disk's and the records either side of it are not), else
// every record 1 to record_count. Entries are matched in order by their
// 12-character file name field; an entry is matched once.
// `read_record(r)` gives record r (past the end: one of no disk).
UpdateWalk walkDiskUpdate(const DiskEntry& disk, const std::string& disk_name, int record_count,
                          const std::vector<std::string>& entry_names,
                          const std::function<CatalogueRecord(int)>& read_record);

}  // namespace vx
