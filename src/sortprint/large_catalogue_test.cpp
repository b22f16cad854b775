// A generated catalogue of 9999 records reported to disk in every format by
// every key: every selected entry reaches the file, in order, each line
// built from its record as the layouts say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "sortprint/sort_fixture.h"

namespace {

using vxtest::pad;
using vxtest::rec;
using vxtest::SortFixture;

// records holds the whole catalogue in file order; selected keeps, in that same order, the ones a
// report must show, so the test can compare the two without repeating the selection rule.
struct Generated {
  std::vector<std::string> records;
  std::vector<std::string> selected;  // neither deleted nor marked "z"
};

// Builds the same catalogue on each run because the seed is fixed. Of the 9999 records, 103 (each
// multiple of 97) are deleted and 47 (each multiple of 211) start with "z". No number up to 9999
// is a multiple of both, so 9849 remain selected.
Generated generate() {
  Generated g;
  const char* const categories[] = {"", "Games", "Utility", "ROM", "Ram", "Text", "Vol. Name "};
  const char* const exts[] = {"COM", "EXE", "BAS", "   ", "TXT"};
  unsigned seed = 12345;
  auto next = [&seed]() {
    // The unsigned multiplication wraps by definition, so overflow is harmless. The result takes
    // bits 8 to 23, which gives values from 0 to 65535.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFF;
  };
  for (int n = 1; n <= 9999; ++n) {
    const unsigned r = next();
    std::string record;
    if (n % 97 == 0) {
      // A deleted record is 80 slashes plus the line end, 82 bytes like the others, so the records
      // after it keep their offsets.
      record = std::string(80, '/') + "\r\n";
    } else {
      char name[16], disk[16], date[16], size[16];
      std::snprintf(name, sizeof name, "%c%c%03u", 'A' + r % 26, 'A' + (r / 26) % 5, r % 400);
      std::snprintf(disk, sizeof disk, "DISK%03u", (r / 7) % 200);
      // Each 53rd record has eight blanks for its date, so sorting by date also meets entries
      // without one.
      if (n % 53 == 0)
        std::snprintf(date, sizeof date, "        ");
      else
        std::snprintf(date, sizeof date, "%02u/%02u/%02u", 1 + r % 12, 1 + r % 28,
                      (r % 9 == 0) ? 0u : 80 + r % 7);
      std::snprintf(size, sizeof size, "%6u", r * 3 % 999999);
      std::string file = pad(name, 8) + "." + exts[r % 5];
      // The mark goes in after the name is padded, so it replaces a letter and the field stays 12
      // characters wide.
      if (n % 211 == 0) file[0] = 'z';
      record = rec(file, disk, categories[r % 7], "entry " + std::to_string(n), date, size);
    }
    g.records.push_back(record);
    if (record[0] != '/' && record[0] != 'z') g.selected.push_back(record);
  }
  return g;
}

// The field that orders the report, by key (menu choices 2 to 6).
std::string orderField(const std::string& r, int key) {
  // Keys 0 to 4 cut fixed columns from the record. The date is stored month first, so the default
  // case turns "07/15/84" into "84/07/15", which plain string comparison puts in time order.
  switch (key) {
    case 0: return r.substr(0, 12);
    case 1: return r.substr(12, 8);
    case 2: return r.substr(20, 10);
    case 3: return r.substr(9, 3);
    default: return r.substr(72, 2) + "/" + r.substr(66, 2) + "/" + r.substr(69, 2);
  }
}

std::vector<std::string> splitLines(const std::string& bytes) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p < bytes.size()) {
    const size_t e = bytes.find("\r\n", p);
    // A tail without a line end is dropped, while an empty line between two line ends is kept as
    // an empty string.
    if (e == std::string::npos) break;
    out.push_back(bytes.substr(p, e - p));
    p = e + 2;
  }
  return out;
}

TEST(LargeCatalogue, EveryFormatByEveryKeyHoldsEverySelectedEntry) {
  const Generated g = generate();
  SortFixture f;
  const std::string out = vxtest::makeTempDir();
  f.config.drives['D'] = out;
  f.writeCatalogue(g.records, "VX7-FILE", "1\r\n9999\r\n\"DISK000  Double-Sided 9-sect  10K free    1 9999\"\r\n");
  // Both sides are sorted as whole records before comparison, so a lost, doubled or altered entry
  // shows up whatever order the report used.
  std::vector<std::string> sorted_selected = g.selected;
  std::sort(sorted_selected.begin(), sorted_selected.end());
  const size_t count = g.selected.size();
  ASSERT_GT(count, 4000u);  // beyond what the two lists of old held

  for (int key = 0; key < 5; ++key) {
    const std::string task = std::to_string(key + 2);
    // After the range questions the keys answer destination 3 (disk), break rule 1 (no space) and
    // drive D; each format then adds its own name and choices.
    const std::string start = "\"" + task + "\" Enter Enter Enter Enter \"3\" \"1\" \"d\" ";

    // Format 1: the records themselves, in order, then the end record.
    f.run(start + "\"DATA\" Enter \"1\" Enter");
    EXPECT_EQ(f.keysLeft(), 0u);
    const std::string data = vxtest::readHostFile(out + "/DATA.DTA");
    // The order checks below cut this string at fixed offsets, so the test stops here if the
    // length is wrong.
    ASSERT_EQ(data.size(), (count + 1) * 82) << key;
    EXPECT_EQ(data.substr(count * 82), "\\" + std::string(81, ' '));
    std::vector<std::string> order;
    for (size_t i = 0; i < count; ++i) order.push_back(data.substr(i * 82, 82));
    std::vector<std::string> as_set = order;
    std::sort(as_set.begin(), as_set.end());
    EXPECT_EQ(as_set, sorted_selected) << key;
    // Equal fields are allowed next to each other, so the order among ties is not checked here.
    // The later formats must still repeat the order found in this file.
    for (size_t i = 1; i < count; ++i)
      ASSERT_LE(orderField(order[i - 1], key), orderField(order[i], key)) << key << " at " << i;
    // The second line of the index holds the number of entries written, with a blank on each side.
    EXPECT_EQ(splitLines(vxtest::readHostFile(out + "/DATA.DT2"))[1], " " + std::to_string(count) + " ");

    // Format 2, full width: pages of 55 entries, the same order.
    f.run(start + "\"LIST\" Enter \"2\" \"1\" Enter");
    const std::vector<std::string> lines = splitLines(vxtest::readHostFile(out + "/LIST.DTA"));
    size_t entry = 0, pages = 0, on_page = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      // A page starts at the first line or at a lone form feed. The form feed is stepped over,
      // then i += 3 passes the title, blank and column heading to the underline, and the loop's
      // own step reaches the first entry.
      if (lines[i] == "\f" || i == 0) {
        if (i > 0) {
          EXPECT_EQ(on_page, 55u) << key;
          ++i;
        }
        ++pages;
        on_page = 0;
        ASSERT_LT(i + 3, lines.size());
        EXPECT_EQ(lines[i].substr(0, 32), " Disk File Catalog >> Sorted by ");
        EXPECT_EQ(lines[i + 1], "");
        i += 3;
        continue;
      }
      ASSERT_LT(entry, count);
      const std::string& r = order[entry++];
      EXPECT_EQ(lines[i], r.substr(0, 12) + "  " + r.substr(66, 8) + "  " + r.substr(74, 6) + "  " +
                              r.substr(12, 8) + "  " + r.substr(20, 10) + "  " + r.substr(30, 36));
      ++on_page;
    }
    EXPECT_EQ(entry, count) << key;
    // A page is turned as soon as it fills, even after the last entry, so the formula also holds
    // for exact multiples of 55. Here 9849 entries give 179 full pages and one of 4.
    EXPECT_EQ(pages, count / 55 + 1) << key;

    // Format 3: one quoted line of 97 characters per entry.
    f.run(start + "\"SHEET\" Enter \"3\" \"2\" Enter");
    size_t sheet_entries = 0;
    for (const std::string& l : splitLines(vxtest::readHostFile(out + "/SHEET.PRN"))) {
      // The length and the closing quote and comma after 12 characters pick out the entries,
      // leaving out title and heading lines. The six quoted fields take 14 + 10 + 8 + 10 + 12 + 38
      // characters, and five commas make 97.
      if (l.size() == 97 && l.substr(13, 2) == "\",") {
        const std::string& r = order[sheet_entries++];
        EXPECT_EQ(l.substr(0, 14), "\"" + r.substr(0, 12) + "\"");
        EXPECT_EQ(l.substr(59), "\"" + r.substr(30, 36) + "\"");
      }
    }
    EXPECT_EQ(sheet_entries, count) << key;
  }
}

}  // namespace
