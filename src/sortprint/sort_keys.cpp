#include "sortprint/sort_keys.h"

#include <algorithm>
#include <utility>

#include "common/text_rules.h"

namespace vx {

namespace {

std::string field(const std::string& record, size_t start, size_t width) {
  return padRight(midOf(record, start, width), width);
}

std::string namePart(const std::string& r) { return field(r, 1, 8); }
std::string extensionPart(const std::string& r) { return field(r, 10, 3); }
std::string fileName(const std::string& r) { return field(r, 1, 12); }
std::string diskName(const std::string& r) { return field(r, 13, 8); }
std::string category(const std::string& r) { return field(r, 21, 10); }

// MM/DD/YY as YY/MM/DD, so that dates sort by year first.
std::string yearFirstDate(const std::string& r) {
  const std::string date = field(r, 67, 8);
  return date.substr(6, 2) + "/" + date.substr(0, 2) + "/" + date.substr(3, 2);
}

}  // namespace

ReportKey build_report_key(const std::string& record, SortKey sort_key) {
  ReportKey k;
  switch (sort_key) {
    case SortKey::FileName:
      k.sort_field = namePart(record);
      k.key = k.sort_field + extensionPart(record);
      return k;
    case SortKey::DiskName: k.sort_field = diskName(record); break;
    case SortKey::Category: k.sort_field = category(record); break;
    case SortKey::Extension: k.sort_field = extensionPart(record); break;
    case SortKey::Date: k.sort_field = yearFirstDate(record); break;
  }
  k.key = k.sort_field + namePart(record);
  return k;
}

std::string merge_field(const std::string& record, SortKey sort_key) {
  switch (sort_key) {
    case SortKey::FileName: return fileName(record);
    case SortKey::DiskName: return diskName(record);
    case SortKey::Category: return category(record);
    case SortKey::Extension: return extensionPart(record);
    case SortKey::Date: return yearFirstDate(record);
  }
  return {};
}

std::string break_field(const std::string& record, SortKey sort_key) {
  switch (sort_key) {
    case SortKey::FileName: return field(record, 1, 1);
    case SortKey::DiskName: return diskName(record);
    case SortKey::Category: return category(record);
    case SortKey::Extension: return extensionPart(record);
    case SortKey::Date: return field(record, 67, 2);
  }
  return {};
}

bool in_range(const std::string& sort_field, const std::string& range_start,
              const std::string& range_end) {
  if (!range_start.empty() &&
      compareCodes(leftOf(sort_field, range_start.size()), range_start) < 0)
    return false;
  if (!range_end.empty() && compareCodes(leftOf(sort_field, range_end.size()), range_end) > 0)
    return false;
  return true;
}

int sort_list(std::vector<std::string>& keys, std::vector<int>& record_numbers) {
  const int n = static_cast<int>(std::min(keys.size(), record_numbers.size()));
  // Positions are counted from 1 as the method is written; key(p) is keys[p-1].
  auto key = [&](int p) -> const std::string& { return keys[p - 1]; };
  auto exchange = [&](int a, int b) {
    std::swap(keys[a - 1], keys[b - 1]);
    std::swap(record_numbers[a - 1], record_numbers[b - 1]);
  };
  std::vector<std::pair<int, int>> stack;
  stack.emplace_back(1, n);
  int depth = 1;
  while (!stack.empty()) {
    auto [l, r] = stack.back();
    if (l >= r) {
      stack.pop_back();
      continue;
    }
    int i = l - 1;
    int j = r;
    const std::string pivot = key(r);
    while (j > i) {
      ++i;
      --j;
      while (compareCodes(key(i), pivot) < 0) ++i;
      while (i < j && compareCodes(key(j), pivot) > 0) --j;
      if (j > i) exchange(i, j);
    }
    j = r;
    if (compareCodes(key(i), key(j)) > 0) exchange(i, j);
    // The smaller part goes on top and is sorted next; the larger waits.
    if (i - l < r - i) {
      stack.back() = {i + 1, r};
      stack.emplace_back(l, i - 1);
    } else {
      stack.back() = {l, i - 1};
      stack.emplace_back(i + 1, r);
    }
    depth = std::max(depth, static_cast<int>(stack.size()));
  }
  return depth;
}

int merge_choice(const std::string& record1, const std::string& record2, SortKey sort_key) {
  const int by_field = compareCodes(merge_field(record1, sort_key), merge_field(record2, sort_key));
  if (by_field != 0) return by_field < 0 ? 1 : 2;
  return compareCodes(fileName(record1), fileName(record2)) < 0 ? 1 : 2;
}

}  // namespace vx
