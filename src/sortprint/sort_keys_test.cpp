// The sort keys, the range test, the quicksort (including where it leaves
// equal keys) and the merged order of two lists.
#include "sortprint/sort_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "sortprint/sort_fixture.h"

namespace {

using vx::SortKey;
using vxtest::rec;

std::vector<int> numbers(size_t n) {
  std::vector<int> v(n);
  std::iota(v.begin(), v.end(), 1);
  return v;
}

TEST(ReportKey, FieldsAndKeysOfEveryKind) {
  const std::string r = rec("README  .TXT", "DISK1", "Text", "Read me", "03/05/85", "  1234");
  struct Case {
    SortKey key;
    std::string field, full_key;
  } cases[] = {
      {SortKey::FileName, "README  ", "README  TXT"},
      {SortKey::DiskName, "DISK1   ", "DISK1   README  "},
      {SortKey::Category, "Text      ", "Text      README  "},
      {SortKey::Extension, "TXT", "TXTREADME  "},
      {SortKey::Date, "85/03/05", "85/03/05README  "},
  };
  for (const Case& c : cases) {
    const vx::ReportKey k = vx::build_report_key(r, c.key);
    EXPECT_EQ(k.sort_field, c.field) << static_cast<int>(c.key);
    EXPECT_EQ(k.key, c.full_key) << static_cast<int>(c.key);
  }
  // A blank date becomes "  /  /  ", below every real date.
  EXPECT_EQ(vx::build_report_key(rec("A.COM", "D", "", "", "", ""), SortKey::Date).sort_field,
            "  /  /  ");
}

TEST(ReportKey, BreakAndMergeFields) {
  const std::string r = rec("README  .TXT", "DISK1", "Text", "", "03/05/85");
  EXPECT_EQ(vx::break_field(r, SortKey::FileName), "R");
  EXPECT_EQ(vx::break_field(r, SortKey::DiskName), "DISK1   ");
  EXPECT_EQ(vx::break_field(r, SortKey::Category), "Text      ");
  EXPECT_EQ(vx::break_field(r, SortKey::Extension), "TXT");
  EXPECT_EQ(vx::break_field(r, SortKey::Date), "03");  // the month
  EXPECT_EQ(vx::merge_field(r, SortKey::FileName), "README  TXT");  // as the key, no dot
  EXPECT_EQ(vx::merge_field(r, SortKey::Date), "85/03/05");
}

TEST(RangeTest, BoundsComparedOverTheirOwnLength) {
  struct Case {
    std::string field, start, end;
    bool in;
  } cases[] = {
      {"Games     ", "G", "Ram", true},  {"ROM       ", "G", "Ram", true},
      {"RAM       ", "G", "Ram", true},  {"Ram disk  ", "G", "Ram", true},
      {"Rb        ", "G", "Ram", false}, {"Fun       ", "G", "Ram", false},
      {"          ", "G", "Ram", false}, {"anything  ", "", "", true},
      {"85/01/15", "85", "85/06", true}, {"85/06/30", "85", "85/06", true},
      {"85/07/01", "85", "85/06", false}, {"84/12/31", "85", "85/06", false},
      {"AB", "ABC", "", false},  // a shorter field is compared whole: smaller
      {"M", "Z", "A", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vx::in_range(c.field, c.start, c.end), c.in) << c.field << " " << c.start << "-" << c.end;
}

// Orders worked out by hand, step by step through the method.
TEST(Quicksort, EqualKeysLandWhereTheExchangesLeaveThem) {
  struct Case {
    std::vector<std::string> keys;
    std::vector<int> order;
  } cases[] = {
      {{"A", "A"}, {1, 2}},
      {{"A", "A", "A"}, {2, 1, 3}},
      {{"A", "A", "A", "A"}, {3, 2, 1, 4}},
      {{"B", "A", "B", "A"}, {2, 4, 3, 1}},
      {{"C", "A", "B"}, {2, 3, 1}},
      {{}, {}},
      {{"X"}, {1}},
  };
  for (Case& c : cases) {
    std::vector<int> n = numbers(c.keys.size());
    std::vector<std::string> keys = c.keys;
    vx::sort_list(keys, n);
    EXPECT_EQ(n, c.order);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  }
}

TEST(Quicksort, InOrderReversedAndShuffledListsEndSorted) {
  std::vector<std::string> in_order, reversed, shuffled;
  for (int i = 0; i < 2500; ++i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "K%04d", i);
    in_order.push_back(buf);
  }
  reversed.assign(in_order.rbegin(), in_order.rend());
  shuffled = in_order;
  for (size_t i = 0; i < shuffled.size(); ++i) std::swap(shuffled[i], shuffled[(i * 7919) % shuffled.size()]);
  for (auto* keys : {&in_order, &reversed, &shuffled}) {
    std::vector<std::string> k = *keys;
    std::vector<int> n = numbers(k.size());
    vx::sort_list(k, n);
    EXPECT_TRUE(std::is_sorted(k.begin(), k.end()));
    // Every record number went with its key.
    for (size_t p = 0; p < k.size(); ++p) EXPECT_EQ((*keys)[n[p] - 1], k[p]);
  }
}

TEST(Quicksort, TwoThousandFiveHundredEqualKeysNeedElevenRanges) {
  std::vector<std::string> keys(2500, "SAMEDISKSAMEFILE");
  std::vector<int> n = numbers(keys.size());
  EXPECT_EQ(vx::sort_list(keys, n), 11);
  std::vector<int> sorted = n;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, numbers(2500));  // a permutation, nothing lost
}

TEST(Quicksort, CharacterCodeOrderOfCategoriesDatesAndExtensions) {
  auto order = [](SortKey key, const std::vector<std::string>& records) {
    std::vector<std::string> keys;
    for (const std::string& r : records) keys.push_back(vx::build_report_key(r, key).key);
    std::vector<int> n = numbers(records.size());
    vx::sort_list(keys, n);
    return n;
  };
  EXPECT_EQ(order(SortKey::Category, {rec("A.COM", "D", "Ram"), rec("A.COM", "D", "ROM"),
                                     rec("A.COM", "D", ""), rec("A.COM", "D", "1st")}),
            (std::vector<int>{3, 4, 2, 1}));
  EXPECT_EQ(order(SortKey::Date, {rec("A.COM", "D", "", "", "01/01/85"),
                                 rec("A.COM", "D", "", "", "12/31/84"),
                                 rec("A.COM", "D", "", "", ""),
                                 rec("A.COM", "D", "", "", "06/01/00")}),
            (std::vector<int>{3, 4, 2, 1}));
  EXPECT_EQ(order(SortKey::Extension, {rec("B       .COM", "D"), rec("A       .COM", "D"),
                                      rec("Z       .   ", "D")}),
            (std::vector<int>{3, 2, 1}));
}

TEST(MergedOrder, SmallerFieldThenFileNameThenListTwo) {
  struct Case {
    SortKey key;
    std::string r1, r2;
    int next;
  } cases[] = {
      {SortKey::DiskName, rec("B.COM", "ALPHA"), rec("A.COM", "ALPHA"), 2},
      {SortKey::DiskName, rec("A.COM", "ALPHA"), rec("B.COM", "ALPHA"), 1},
      {SortKey::DiskName, rec("A.COM", "ALPHA"), rec("A.COM", "ALPHA"), 2},
      {SortKey::DiskName, rec("Z.COM", "ALPHA"), rec("A.COM", "BETA"), 1},
      {SortKey::FileName, rec("A       .COM", "X"), rec("A       .BAT", "X"), 2},
      // A volume label runs on past eight characters with no dot.
      {SortKey::FileName, rec("UTILSDIS.TXT", "X"), rec("UTILSDISK01 ", "X"), 2},
      {SortKey::FileName, rec("UTILSDISK01 ", "X"), rec("UTILSDIS.TXT", "X"), 1},
      {SortKey::Date, rec("A.COM", "X", "", "", "12/31/84"), rec("A.COM", "X", "", "", "01/01/85"), 1},
      {SortKey::Extension, rec("Z       .   ", "X"), rec("A       .COM", "X"), 1},
      {SortKey::Category, rec("A.COM", "X", "ROM"), rec("A.COM", "X", "Ram"), 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vx::merge_choice(c.r1, c.r2, c.key), c.next) << c.r1 << c.r2;
}

// The quicksort as written, step by step with no shortcut: the order that
// equal keys end in is what it leaves, so any faster form must leave the same.
std::vector<int> plainQuicksort(std::vector<std::string> k) {
  const int n = static_cast<int>(k.size());
  std::vector<int> num = numbers(k.size());
  auto exchange = [&](int a, int b) {
    std::swap(k[a - 1], k[b - 1]);
    std::swap(num[a - 1], num[b - 1]);
  };
  std::vector<std::pair<int, int>> st{{1, n}};
  while (!st.empty()) {
    auto [l, r] = st.back();
    if (l >= r) {
      st.pop_back();
      continue;
    }
    int i = l - 1, j = r;
    const std::string pivot = k[r - 1];
    while (j > i) {
      ++i;
      --j;
      while (k[i - 1] < pivot) ++i;
      while (i < j && k[j - 1] > pivot) --j;
      if (j > i) exchange(i, j);
    }
    j = r;
    if (k[i - 1] > k[j - 1]) exchange(i, j);
    if (i - l < r - i) {
      st.back() = {i + 1, r};
      st.emplace_back(l, i - 1);
    } else {
      st.back() = {l, i - 1};
      st.emplace_back(i + 1, r);
    }
  }
  return num;
}

TEST(Quicksort, CataloguesInOrderLeaveEqualKeysWhereThePlainMethodDoes) {
  // Keys of two letters from a small alphabet, so that many are equal: a
  // list in order, in order with a tail appended (a disk updated later),
  // reversed, shuffled, and all equal.
  std::vector<std::vector<std::string>> lists;
  std::vector<std::string> in_order;
  for (int i = 0; i < 600; ++i) in_order.push_back(std::string{char('A' + i / 60), char('a' + i % 7)});
  std::sort(in_order.begin(), in_order.end());
  lists.push_back(in_order);
  std::vector<std::string> tail = in_order;
  for (int i = 0; i < 40; ++i) tail.push_back(in_order[(i * 37) % in_order.size()]);
  lists.push_back(tail);
  lists.emplace_back(in_order.rbegin(), in_order.rend());
  std::vector<std::string> shuffled = in_order;
  for (size_t i = 0; i < shuffled.size(); ++i) std::swap(shuffled[i], shuffled[(i * 7919) % shuffled.size()]);
  lists.push_back(shuffled);
  lists.emplace_back(300, "SAME");
  std::vector<std::string> two_runs = in_order;  // two disks' blocks one after the other
  two_runs.insert(two_runs.end(), in_order.begin(), in_order.begin() + 200);
  lists.push_back(two_runs);
  for (const auto& list : lists) {
    std::vector<std::string> k = list;
    std::vector<int> n = numbers(k.size());
    vx::sort_list(k, n);
    EXPECT_EQ(n, plainQuicksort(list));
  }
}

// A catalogue of the size the program meets: 120 disks of 40 entries, each
// disk's block with its volume entry first and then its files in name order,
// names repeating with other extensions on a disk and across disks, and a
// few later additions at the end. By disk name it is nearly in order (long
// scans that the method answers one entry at a time); by category, extension
// and date it is in no order at all. Whatever the shape, the equal keys end
// where the plain method leaves them.
TEST(Quicksort, ALargeCatalogueLeavesEqualKeysWhereThePlainMethodDoes) {
  // README1 and README2 agree in the first sixteen characters of a key by
  // category and differ after them.
  const char* names[] = {"COMMAND ", "README1 ", "WS      ", "ZORK1   ", "README2 ", "AUTOEXEC"};
  const char* exts[] = {"COM", "EXE", "TXT", "BAS", "   "};
  const char* categories[] = {"Games     ", "Utility   ", "Text      ", "          "};
  std::vector<std::string> records;
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int disk = 0; disk < 120; ++disk) {
    char label[9];
    std::snprintf(label, sizeof label, "DISK%04d", disk);
    records.push_back(rec(std::string(label) + "    ", label, "Vol. Name"));
    std::vector<std::string> files;
    for (int f = 0; f < 39; ++f) {
      const std::string name = std::string(names[next() % 6]) + "." + exts[next() % 5];
      char date[9];
      std::snprintf(date, sizeof date, "%02u/%02u/8%u", next() % 12 + 1, next() % 28 + 1,
                    next() % 6);
      files.push_back(rec(name, label, categories[next() % 4], "", date, "  100"));
    }
    std::sort(files.begin(), files.end());
    records.insert(records.end(), files.begin(), files.end());
  }
  std::vector<std::string> updated = records;
  for (int f = 0; f < 30; ++f) updated.push_back(records[(f * 131) % records.size()]);
  for (SortKey key :
       {SortKey::FileName, SortKey::DiskName, SortKey::Category, SortKey::Extension, SortKey::Date})
    for (const auto* list : {&records, &updated}) {
      std::vector<std::string> keys;
      for (const std::string& r : *list) keys.push_back(vx::build_report_key(r, key).key);
      std::vector<std::string> k = keys;
      std::vector<int> n = numbers(k.size());
      vx::sort_list(k, n);
      EXPECT_EQ(n, plainQuicksort(keys)) << static_cast<int>(key);
      for (size_t p = 0; p < k.size(); ++p) ASSERT_EQ(k[p], keys[n[p] - 1]);
    }
}

}  // namespace

namespace {

using vxtest::pad;

// The keys of a list laid side by side in one table, as a report holds them.
vx::KeyTable tableOf(const std::vector<std::string>& keys) {
  vx::KeyTable t;
  t.width = keys.empty() ? 1 : keys[0].size();
  for (const std::string& k : keys) t.bytes += k;
  return t;
}

// Mostly different keys with a few that are equal, so that the method
// works through some ranges and leaves others that can only end in order.
TEST(Quicksort, AKeyTableLeavesEqualKeysWhereThePlainMethodDoes) {
  std::vector<std::vector<std::string>> lists = {
      {"B", "A", "B", "A"},
      {"D", "B", "C", "A", "C"},  // one pair among different keys
      {"A", "C", "B", "D", "E"},  // all different
      {"E", "C", "E", "A", "B", "D", "A", "F", "G", "H", "A"},
  };
  std::vector<std::string> wide;  // 1000 different keys, every 97th twice
  for (int i = 0; i < 1000; ++i) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "K%04dNAME%08d", (i * 7919) % 1000, i % 3);
    wide.push_back(buf);
    if (i % 97 == 0) wide.push_back(buf);
  }
  lists.push_back(wide);
  std::vector<std::string> in_order = wide;
  std::sort(in_order.begin(), in_order.end());
  lists.push_back(in_order);
  for (const auto& list : lists) {
    vx::KeyTable t = tableOf(list);
    std::vector<int> n = numbers(list.size());
    vx::sort_list(t, n);
    EXPECT_EQ(n, plainQuicksort(list)) << list.size();
    for (size_t p = 0; p < list.size(); ++p) ASSERT_EQ(t.key(p), list[p]);  // as it was
  }
}

// A report's keys straight from the records, as the table above lays them:
// the sort field followed by the name part (by file name, the extension).
std::string keyByHand(const std::string& r, SortKey key) {
  switch (key) {
    case SortKey::FileName: return r.substr(0, 8) + r.substr(9, 3);
    case SortKey::DiskName: return r.substr(12, 8) + r.substr(0, 8);
    case SortKey::Category: return r.substr(20, 10) + r.substr(0, 8);
    case SortKey::Extension: return r.substr(9, 3) + r.substr(0, 8);
    case SortKey::Date:
      return r.substr(72, 2) + "/" + r.substr(66, 2) + "/" + r.substr(69, 2) + r.substr(0, 8);
  }
  return {};
}

TEST(ReportKey, TheTableTakesTheSameKeysAsEachRecordsOwn) {
  const std::string r = rec("README  .TXT", "DISK1", "Text", "Read me", "03/05/85", "  1234");
  for (SortKey key :
       {SortKey::FileName, SortKey::DiskName, SortKey::Category, SortKey::Extension, SortKey::Date}) {
    char out[24];
    vx::put_report_key(r, key, out);
    EXPECT_EQ(std::string(out, vx::report_key_width(key)), keyByHand(r, key));
    EXPECT_EQ(std::string(out, vx::sort_field_width(key)), vx::build_report_key(r, key).sort_field);
  }
}

// A catalogue of 80 disks as VX7-READ adds them (the volume entry, then the
// files in name order), names repeating with other extensions on a disk and
// across disks, every record told apart by its description, reported to
// disk as a data file by every key: the file holds the records in the order
// of the plain method on each of the two lists (1500 and the rest) merged
// by the rule of the merge field, then the file name, then list 2.
TEST(ReportOrder, EveryKeyGivesThePlainMethodsOrderOfEqualKeys) {
  const char* names[] = {"COMMAND", "README", "WS", "ZORK1", "AUTOEXEC", "DBASE"};
  const char* exts[] = {"COM", "EXE", "TXT", "BAS", "   "};
  const char* categories[] = {"Games", "Utility", "Text", ""};
  std::vector<std::string> records;
  unsigned seed = 1985;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int disk = 0; disk < 80; ++disk) {
    char label[9];
    std::snprintf(label, sizeof label, "DISK%04d", 80 - disk);  // disks not in name order
    records.push_back(rec(std::string(label) + "    ", label, "Vol. Name"));
    std::vector<std::string> files;
    for (int f = 0; f < 39; ++f) {
      const std::string name = pad(names[next() % 6], 8) + "." + exts[next() % 5];
      char date[9];
      std::snprintf(date, sizeof date, "%02u/%02u/8%u", next() % 3 + 1, next() % 2 + 1, next() % 2);
      files.push_back(rec(name, label, categories[next() % 4],
                          "entry " + std::to_string(disk * 40 + f), date, "   100"));
    }
    std::sort(files.begin(), files.end());
    records.insert(records.end(), files.begin(), files.end());
  }
  records[7] = std::string(80, '/') + "\r\n";  // a deleted record keeps its number
  ASSERT_GT(records.size(), 3000u);

  vxtest::SortFixture f;
  const std::string out = vxtest::makeTempDir();
  f.config.drives['D'] = out;
  f.writeCatalogue(records);
  for (SortKey key :
       {SortKey::FileName, SortKey::DiskName, SortKey::Category, SortKey::Extension, SortKey::Date}) {
    std::vector<std::string> lists[2], keys[2];
    for (const std::string& r : records) {
      if (r[0] == '/' || r[0] == 'z') continue;
      const int l = lists[0].size() < 1500 ? 0 : 1;
      lists[l].push_back(r);
      keys[l].push_back(keyByHand(r, key));
    }
    std::vector<int> order[2] = {plainQuicksort(keys[0]), plainQuicksort(keys[1])};
    // The merge field: by file name the name part and the extension.
    auto mergeField = [key](const std::string& r) {
      return key == SortKey::FileName ? r.substr(0, 8) + r.substr(9, 3)
                                      : keyByHand(r, key).substr(0, vx::sort_field_width(key));
    };
    std::string want;
    size_t p[2] = {0, 0};
    while (p[0] < order[0].size() || p[1] < order[1].size()) {
      int l = p[0] < order[0].size() ? 0 : 1;
      if (p[0] < order[0].size() && p[1] < order[1].size()) {
        const std::string& a = lists[0][order[0][p[0]] - 1];
        const std::string& b = lists[1][order[1][p[1]] - 1];
        const std::string fa = mergeField(a), fb = mergeField(b);
        l = fa != fb ? (fa < fb ? 0 : 1) : (a.substr(0, 12) < b.substr(0, 12) ? 0 : 1);
      }
      want += lists[l][order[l][p[l]++] - 1];
    }
    want += "\\" + std::string(81, ' ');

    const std::string task = std::to_string(static_cast<int>(key) + 2);
    f.run("\"" + task + "\" Enter Enter Enter Enter \"3\" \"1\" \"d\" \"DATA\" Enter \"1\" Enter");
    const std::string got = vxtest::readHostFile(out + "/DATA.DTA");
    ASSERT_EQ(got.size(), want.size()) << static_cast<int>(key);
    size_t at = 0;
    while (at < got.size() && got[at] == want[at]) ++at;
    EXPECT_EQ(at, got.size()) << "key " << static_cast<int>(key) << ", record " << at / 82 + 1
                              << ":\n" << got.substr(at / 82 * 82, 82) << want.substr(at / 82 * 82, 82);
  }
}

// Full ties across the two lists: past 1500 entries, every record has the
// same file name, and the merge field ties too (one disk; or two disks
// taking turns, so that the merge switches at each change). Each list keeps
// the order the plain method leaves its equal keys in, and at each full tie
// the entry of list 2 is next: by the Part's rule list 2 goes first while
// its current entry ties with list 1's.
TEST(ReportOrder, AFullTieAcrossTheTwoListsTakesListTwoFirst) {
  struct Case {
    const char* what;
    int records;
    int disks;  // disk names taking turns record by record
  };
  const Case cases[] = {{"one disk", 1600, 1}, {"two disks in turn", 1730, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> records;
    for (int i = 0; i < c.records; ++i)
      records.push_back(rec("SAME    .DAT", "DISK" + std::to_string(i % c.disks + 1), "Games",
                            "entry " + std::to_string(i + 1), "03/05/85", "   100"));
    vxtest::SortFixture f;
    const std::string out = vxtest::makeTempDir();
    f.config.drives['D'] = out;
    f.writeCatalogue(records);
    for (SortKey key : {SortKey::FileName, SortKey::DiskName, SortKey::Category}) {
      SCOPED_TRACE(static_cast<int>(key));
      std::vector<std::string> lists[2], keys[2];
      for (const std::string& r : records) {
        const int l = lists[0].size() < 1500 ? 0 : 1;
        lists[l].push_back(r);
        keys[l].push_back(keyByHand(r, key));
      }
      const std::vector<int> order[2] = {plainQuicksort(keys[0]), plainQuicksort(keys[1])};
      auto mergeField = [key](const std::string& r) {
        return keyByHand(r, key).substr(0, key == SortKey::FileName ? 11 : vx::sort_field_width(key));
      };
      std::string want;
      size_t p[2] = {0, 0};
      int list2_first = 0;  // full ties that went to list 2
      while (p[0] < order[0].size() || p[1] < order[1].size()) {
        int l = p[0] < order[0].size() ? 0 : 1;
        if (p[0] < order[0].size() && p[1] < order[1].size()) {
          const std::string& a = lists[0][order[0][p[0]] - 1];
          const std::string& b = lists[1][order[1][p[1]] - 1];
          if (mergeField(a) != mergeField(b)) {
            l = mergeField(a) < mergeField(b) ? 0 : 1;
          } else {
            ASSERT_EQ(a.substr(0, 12), b.substr(0, 12));
            l = 1;  // the full tie
            ++list2_first;
          }
        }
        want += lists[l][order[l][p[l]++] - 1];
      }
      want += "\\" + std::string(81, ' ');
      EXPECT_GT(list2_first, 0);

      const std::string task = std::to_string(static_cast<int>(key) + 2);
      f.run("\"" + task + "\" Enter Enter Enter Enter \"3\" \"1\" \"d\" \"DATA\" Enter \"1\" Enter");
      const std::string got = vxtest::readHostFile(out + "/DATA.DTA");
      ASSERT_EQ(got.size(), want.size());
      size_t at = 0;
      while (at < got.size() && got[at] == want[at]) ++at;
      EXPECT_EQ(at, got.size()) << "record " << at / 82 + 1 << ":\n"
                                << got.substr(at / 82 * 82, 82) << want.substr(at / 82 * 82, 82);
    }
  }
}

}  // namespace
