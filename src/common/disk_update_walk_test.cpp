/*
 * Runs the update walk over small made-up catalogues and checks which entry each record of disk B
 * takes, which entries stay new and what range comes back. Each case gives the stored range, the
 * records and the entries; a lambda serves the records, so no catalogue file is needed. The cases
 * differ mainly in whether the stored range can be believed, which decides between scanning it and
 * scanning the whole file.
 */
#include "common/disk_update_walk.h"

#include <gtest/gtest.h>

#include <utility>

#include "common/text_rules.h"

namespace vx {
namespace {

// A catalogue as (disk, file) pairs, record 1 first; past its end a record
// of no disk, as the end marker is.
struct WalkCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> records;
  // What the disk's entry claims; unknown or at odds with the records in the cases that must scan
  // the whole file.
  int stored_first, stored_last;
  std::vector<std::string> entries;
  // Expected: (record, entry) of every record of disk B, the entries matched,
  // the range recounted.
  std::vector<std::pair<int, int>> matches;
  std::vector<bool> matched;
  int first, last;
};

class DiskUpdateWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(DiskUpdateWalk, MatchesTheDisksRecordsToTheEntriesRead) {
  const WalkCase& c = GetParam();
  DiskEntry disk;
  disk.text = padRight("B", 38);
  disk.first = c.stored_first;
  disk.last = c.stored_last;
  // Pads both names to their field widths, since the walk compares whole fields. A number outside
  // the list gets a default record, which the walk needs when it looks one past the last record.
  auto read = [&](int r) {
    CatalogueRecord record;
    if (r >= 1 && r <= static_cast<int>(c.records.size())) {
      record.disk_name = padRight(c.records[r - 1].first, 8);
      record.file_name = padRight(c.records[r - 1].second, 12);
    }
    return record;
  };
  const UpdateWalk walk = walkDiskUpdate(disk, padRight("B", 8), static_cast<int>(c.records.size()),
                                         c.entries, read);
  std::vector<std::pair<int, int>> got;
  for (const UpdateMatch& m : walk.matches) {
    got.emplace_back(m.record, m.entry);
    EXPECT_EQ(m.file_name, padRight(c.records[m.record - 1].second, 12)) << c.what;
  }
  EXPECT_EQ(got, c.matches) << c.what;
  EXPECT_EQ(walk.matched, c.matched) << c.what;
  EXPECT_EQ(walk.first, c.first) << c.what;
  EXPECT_EQ(walk.last, c.last) << c.what;
  // Counted from the expected flags, not from the walk's own, so that newEntries() is tested
  // against the table.
  int expected_new = 0;
  for (bool m : c.matched) expected_new += !m;
  EXPECT_EQ(walk.newEntries(), expected_new) << c.what;
}

// In the second case record 1 is A's, so the stored range 1 to 2 fails and records 1 to 5 are
// scanned; the hits at 3 and 5 become the range. In the last case 7 is past the 2 records counted;
// record 1 is B's but matches no entry, so the recounted range starts at 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiskUpdateWalk,
    testing::Values(
        WalkCase{"a stored range that holds together is the only one scanned",
                 {{"A", "X"}, {"B", "B"}, {"B", "F1      .COM"}, {"B", "F2      .COM"}, {"C", "Y"}},
                 2, 4,
                 {"B", "F2      .COM", "F3      .COM"},
                 {{2, 0}, {3, -1}, {4, 1}},
                 {true, true, false},
                 2, 4},
        WalkCase{"a range whose first record is another disk's: the whole file, recounted",
                 {{"A", "X"}, {"A", "Z"}, {"B", "B"}, {"C", "Y"}, {"B", "F1"}},
                 1, 2,
                 {"B", "F1"},
                 {{3, 0}, {5, 1}},
                 {true, true},
                 3, 5},
        WalkCase{"a range followed by a record of the same disk: the whole file",
                 {{"B", "B"}, {"B", "F1"}, {"B", "F2"}},
                 1, 2,
                 {"B", "F2"},
                 {{1, 0}, {2, -1}, {3, 1}},
                 {true, true},
                 1, 3},
        WalkCase{"no record matched: the range is unknown, as after a full scan",
                 {{"A", "X"}, {"B", "OLD"}},
                 kUnknownFirst, 1,
                 {"NEW"},
                 {{2, -1}},
                 {false},
                 kUnknownFirst, 1},
        WalkCase{"a name twice in the catalogue matches the entry once",
                 {{"B", "B"}, {"B", "F1"}, {"B", "F1"}},
                 1, 3,
                 {"B", "F1"},
                 {{1, 0}, {2, 1}, {3, -1}},
                 {true, true},
                 1, 3},
        WalkCase{"the stored range past the records counted: the whole file",
                 {{"B", "B"}, {"B", "F1"}},
                 1, 7,
                 {"F1"},
                 {{1, -1}, {2, 0}},
                 {true},
                 2, 2}));

}  // namespace
}  // namespace vx
