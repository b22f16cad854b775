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

// For the file-name key the name part and extension, as the lists were
// sorted: the whole field with its dot would put a name of more than eight
// characters (a volume label, a subdirectory) elsewhere.
std::string merge_field(const std::string& record, SortKey sort_key) {
  switch (sort_key) {
    case SortKey::FileName: return namePart(record) + extensionPart(record);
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

namespace {

// The positions of the smallest and of the greatest key of each stretch of
// the list, as a tree of halves, kept up to date through the exchanges. It
// finds where a scan of the quicksort stops without stepping over every key
// in between: the same stop, found in a number of steps that grows with the
// logarithm of the distance.
class ScanTree {
 public:
  explicit ScanTree(const std::vector<std::string>& keys) : keys_(keys) {}
  // After the key at p (from 0) changed. The tree catches up when it is
  // next asked, so that a list whose scans stay short never pays for it.
  void changed(size_t p) {
    if (built_ && p >= base_ && p < base_ + count_) changed_.push_back(p - base_);
  }
  // Within the range from..to (positions from 0) that the quicksort works
  // on: the first position from `from` on whose key is not smaller than the
  // pivot, and the last position from `to` down whose key is not greater;
  // -1 when there is none. `range_from` and `range_to` are the whole range
  // being split, which the tree is made to cover.
  int firstNotBelow(int range_from, int range_to, int from, const std::string& pivot) {
    catchUp(range_from, range_to);
    const int p = findFirst(1, 0, static_cast<int>(size_) - 1, from - static_cast<int>(base_),
                            range_to - static_cast<int>(base_), pivot);
    return p < 0 ? -1 : p + static_cast<int>(base_);
  }
  int lastNotAbove(int range_from, int range_to, int from, int to, const std::string& pivot) {
    catchUp(range_from, range_to);
    const int p = findLast(1, 0, static_cast<int>(size_) - 1, from - static_cast<int>(base_),
                           to - static_cast<int>(base_), pivot);
    return p < 0 ? -1 : p + static_cast<int>(base_);
  }

 private:
  // Made anew over the range when it does not cover it or when catching up
  // would cost more than that; otherwise brought up to date.
  void catchUp(int from, int to) {
    const size_t f = static_cast<size_t>(from), t = static_cast<size_t>(to);
    if (!built_ || f < base_ || t >= base_ + count_ || changed_.size() > (t - f + 1) / 8) {
      base_ = f;
      count_ = t - f + 1;
      size_ = 1;
      while (size_ < count_) size_ *= 2;
      min_.assign(2 * size_, -1);
      max_.assign(2 * size_, -1);
      for (size_t p = 0; p < count_; ++p) min_[size_ + p] = max_[size_ + p] = static_cast<int>(p);
      for (size_t node = size_ - 1; node >= 1; --node) pull(node);
      built_ = true;
    } else {
      for (size_t p : changed_)
        for (size_t node = (size_ + p) / 2; node >= 1; node /= 2) pull(node);
    }
    changed_.clear();
  }
  const std::string& key(int p) const { return keys_[base_ + static_cast<size_t>(p)]; }
  int pick(int a, int b, bool greatest) const {
    if (a < 0) return b;
    if (b < 0) return a;
    const int c = compareCodes(key(a), key(b));
    return (greatest ? c >= 0 : c <= 0) ? a : b;
  }
  void pull(size_t node) {
    min_[node] = pick(min_[2 * node], min_[2 * node + 1], false);
    max_[node] = pick(max_[2 * node], max_[2 * node + 1], true);
  }
  int findFirst(size_t node, int lo, int hi, int from, int to, const std::string& pivot) const {
    if (hi < from || lo > to || max_[node] < 0) return -1;
    if (compareCodes(key(max_[node]), pivot) < 0) return -1;
    if (lo == hi) return lo;
    const int mid = (lo + hi) / 2;
    const int left = findFirst(2 * node, lo, mid, from, to, pivot);
    return left >= 0 ? left : findFirst(2 * node + 1, mid + 1, hi, from, to, pivot);
  }
  int findLast(size_t node, int lo, int hi, int from, int to, const std::string& pivot) const {
    if (hi < from || lo > to || min_[node] < 0) return -1;
    if (compareCodes(key(min_[node]), pivot) > 0) return -1;
    if (lo == hi) return lo;
    const int mid = (lo + hi) / 2;
    const int right = findLast(2 * node + 1, mid + 1, hi, from, to, pivot);
    return right >= 0 ? right : findLast(2 * node, lo, mid, from, to, pivot);
  }

  const std::vector<std::string>& keys_;
  bool built_ = false;
  size_t base_ = 0, count_ = 0;  // the positions the tree covers
  size_t size_ = 1;
  std::vector<int> min_, max_;
  std::vector<size_t> changed_;
};

}  // namespace

int sort_list(std::vector<std::string>& keys, std::vector<int>& record_numbers) {
  const int n = static_cast<int>(std::min(keys.size(), record_numbers.size()));
  if (n < 2) return 1;
  // Positions are counted from 1 as the method is written; key(p) is keys[p-1].
  auto key = [&](int p) -> const std::string& { return keys[p - 1]; };
  // A catalogue is mostly in order already (disks one after the other, each
  // in name order but for its volume entry), and there this pivot (the last
  // key) splits off one entry at a time while its scans step over nearly the
  // whole range. The method stays exactly as it is, exchanges and splits and
  // all; a scan that has gone a few keys without stopping finds its stop
  // through the tree instead.
  ScanTree tree(keys);
  auto exchange = [&](int a, int b) {
    std::swap(keys[a - 1], keys[b - 1]);
    std::swap(record_numbers[a - 1], record_numbers[b - 1]);
    tree.changed(a - 1);
    tree.changed(b - 1);
  };
  constexpr int kSteps = 64;  // keys stepped over before the tree is asked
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
      // While the key at i is smaller than the pivot: i + 1 (the pivot at r
      // stops it).
      for (int step = 0; compareCodes(key(i), pivot) < 0; ++step) {
        if (step == kSteps) {
          i = tree.firstNotBelow(l - 1, r - 1, i - 1, pivot) + 1;
          break;
        }
        ++i;
      }
      // While i < j and the key at j is greater than the pivot: j - 1.
      for (int step = 0; i < j && compareCodes(key(j), pivot) > 0; ++step) {
        if (step == kSteps) {
          const int stop = tree.lastNotAbove(l - 1, r - 1, i, j - 1, pivot);
          j = stop >= 0 ? stop + 1 : i;
          break;
        }
        --j;
      }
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
