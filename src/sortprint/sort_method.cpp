// The sort of a report's lists: every key turned into a number of the same
// order, then the method's quicksort over the numbers, in the order the
// method leaves equal keys.
#include "sortprint/sort_keys.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory_resource>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>

#include "common/text_rules.h"

namespace vx {

namespace {

// The keys of a list as whole numbers in the same order: equal keys get the
// same number, a greater key a greater one. The method then compares
// numbers in place of strings.
// keys(p) gives the key at position p as a std::string_view.
template <class Keys>
std::pmr::vector<uint32_t> keyRanks(const Keys& keys, size_t n, std::pmr::memory_resource* mem) {
  std::pmr::vector<uint32_t> ranks(n, mem);
  bool short_keys = true;
  for (size_t p = 0; p < n && short_keys; ++p) short_keys = keys(p).size() <= 24;
  if (!short_keys) {
    std::pmr::vector<uint32_t> order(n, mem);
    for (size_t p = 0; p < n; ++p) order[p] = static_cast<uint32_t>(p);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return compareCodes(keys(a), keys(b)) < 0;
    });
    uint32_t rank = 0;
    for (size_t k = 0; k < n; ++k) {
      if (k > 0 && keys(order[k]) != keys(order[k - 1])) ++rank;
      ranks[order[k]] = rank;
    }
    return ranks;
  }
  // Up to 24 characters as three numbers read from the left, then the
  // length (so that a key that is the beginning of another comes first).
  // The first sixteen characters mostly decide: the keys are sorted by them,
  // and only a stretch of keys that share them by the rest.
  struct Head {
    uint64_t first, second;  // the first sixteen characters
    uint32_t position;
    unsigned __int128 start() const {
      return static_cast<unsigned __int128>(first) << 64 | second;
    }
    bool operator<(const Head& o) const { return start() < o.start(); }
    bool sameStart(const Head& o) const { return first == o.first && second == o.second; }
  };
  struct Rest {
    uint64_t third, length;
    bool operator<(const Rest& o) const {
      return third != o.third ? third < o.third : length < o.length;
    }
    bool operator!=(const Rest& o) const { return third != o.third || length != o.length; }
  };
  auto word = [](const unsigned char* b) {
    uint64_t v;
    std::memcpy(&v, b, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
  };
  // Keys of one length up to sixteen characters are equal when their
  // first sixteen are.
  bool need_rest = false;
  for (size_t p = 0; p < n && !need_rest; ++p)
    need_rest = keys(p).size() > 16 || keys(p).size() != keys(0).size();
  std::pmr::vector<Head> heads(n, mem);
  std::pmr::vector<Rest> rest(need_rest ? n : 0, mem);
  for (size_t p = 0; p < n; ++p) {
    const std::string_view key = keys(p);
    unsigned char bytes[24] = {};
    std::memcpy(bytes, key.data(), key.size());
    heads[p] = {word(bytes), word(bytes + 8), static_cast<uint32_t>(p)};
    if (need_rest) rest[p] = {word(bytes + 16), key.size()};
  }
  std::sort(heads.begin(), heads.end());
  uint32_t rank = 0;
  for (size_t k = 0; k < n;) {
    size_t end = k + 1;
    while (end < n && heads[end].sameStart(heads[k])) ++end;
    if (!need_rest) {
      if (k > 0) ++rank;
      for (size_t m = k; m < end; ++m) ranks[heads[m].position] = rank;
      k = end;
      continue;
    }
    if (end - k > 1)
      std::sort(heads.begin() + k, heads.begin() + end, [&](const Head& a, const Head& b) {
        return rest[a.position] < rest[b.position];
      });
    if (k > 0) ++rank;
    ranks[heads[k].position] = rank;
    for (size_t m = k + 1; m < end; ++m) {
      if (rest[heads[m].position] != rest[heads[m - 1].position]) ++rank;
      ranks[heads[m].position] = rank;
    }
    k = end;
  }
  return ranks;
}

// The smallest and the greatest number of each stretch of the list, as a
// tree of halves. It finds where a scan of the quicksort stops without
// stepping over every number in between: the same stop, found in a number of
// steps that grows with the logarithm of the distance. Exchanges are only
// noted; the tree catches up when it is asked. It is asked only once the
// steps that long scans took since it last caught up outweigh the catching
// up, so that a list whose scans stay short never pays for it.
class ScanTree {
 public:
  ScanTree(const int32_t* ranks, size_t count, std::pmr::memory_resource* mem)
      : ranks_(ranks), count_(count), min_(mem), max_(mem), changed_(mem) {
    while (size_ < count) size_ *= 2;
  }
  void changed(size_t p) {
    if (built_) changed_.push_back(static_cast<uint32_t>(p));
  }
  // A scan has taken `steps` beyond its first few and still goes on: true
  // when the tree should be asked where it stops.
  bool worthAsking(int steps) const { return steps > 0 && rent_ + steps >= catchUpCost(); }
  // A scan ended by itself after `steps` beyond its first few.
  void stepped(int steps) { rent_ += steps; }
  // The first position from `from` to `to` whose number is not below x;
  // -1 when there is none.
  int firstNotBelow(int from, int to, int32_t x) {
    catchUp();
    size_t node = size_ + static_cast<size_t>(from);
    if (max_[node] < x) {
      for (;;) {
        if ((node & 1) == 0 && max_[node + 1] >= x) {
          ++node;
          break;
        }
        node /= 2;
        if (node <= 1) return -1;
      }
      while (node < size_) {
        node *= 2;
        if (max_[node] < x) ++node;
      }
    }
    const int p = static_cast<int>(node - size_);
    return p <= to ? p : -1;
  }
  // The last position from `to` down to `from` whose number is not above x;
  // -1 when there is none.
  int lastNotAbove(int from, int to, int32_t x) {
    catchUp();
    size_t node = size_ + static_cast<size_t>(to);
    if (min_[node] > x) {
      for (;;) {
        if ((node & 1) == 1 && min_[node - 1] <= x) {
          --node;
          break;
        }
        node /= 2;
        if (node <= 1) return -1;
      }
      while (node < size_) {
        node = node * 2 + 1;
        if (min_[node] > x) --node;
      }
    }
    const int p = static_cast<int>(node - size_);
    return p >= from ? p : -1;
  }

 private:
  // In steps of a scan: a step is a few instructions, bringing one changed
  // position up to date a few dozen, making the tree anew a few per entry.
  bool fresh() const { return built_ && changed_.size() <= count_ / 8; }
  int catchUpCost() const {
    return fresh() ? static_cast<int>(changed_.size()) * 16 : static_cast<int>(count_) * 4;
  }
  void catchUp() {
    if (!fresh()) {
      if (!built_) {
        min_.assign(2 * size_, INT32_MAX);  // positions past the end stop no scan
        max_.assign(2 * size_, INT32_MIN);
      }
      for (size_t p = 0; p < count_; ++p) min_[size_ + p] = max_[size_ + p] = ranks_[p];
      for (size_t node = size_ - 1; node >= 1; --node) pull(node);
      built_ = true;
    } else {
      for (uint32_t p : changed_) {
        size_t node = size_ + p;
        min_[node] = max_[node] = ranks_[p];
        for (node /= 2; node >= 1; node /= 2) pull(node);
      }
    }
    changed_.clear();
    rent_ = 0;
  }
  void pull(size_t node) {
    min_[node] = std::min(min_[2 * node], min_[2 * node + 1]);
    max_[node] = std::max(max_[2 * node], max_[2 * node + 1]);
  }

  const int32_t* ranks_;
  size_t count_;
  size_t size_ = 1;
  bool built_ = false;
  int rent_ = 0;  // steps of long scans since the tree last caught up
  std::pmr::vector<int32_t> min_, max_;
  std::pmr::vector<uint32_t> changed_;
};

// The first position from i on whose number is not below the pivot, taking
// at most about `most` steps; where the scan got to when it found none. The
// numbers past either end of the list are padding that stops every scan.
inline int scanUp(const int32_t* key, int i, int32_t pivot, int most) {
#if defined(__SSE2__)
  const __m128i p = _mm_set1_epi32(pivot);
  for (int k = 0; k < most; k += 4, i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + i));
    const int below = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(v, p)));
    if (below != 0xF) return i + std::countr_one(static_cast<unsigned>(below));
  }
  return i;
#else
  for (int k = 0; k < most; ++k, ++i)
    if (key[i] >= pivot) return i;
  return i;
#endif
}

// The last position from j down whose number is not above the pivot, taking
// at most about `most` steps; where the scan got to when it found none.
inline int scanDown(const int32_t* key, int j, int32_t pivot, int most) {
#if defined(__SSE2__)
  const __m128i p = _mm_set1_epi32(pivot);
  for (int k = 0; k < most; k += 4, j -= 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + j - 3));
    const int above = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(v, p)));
    if (above != 0xF) return j - std::countl_one(static_cast<unsigned>(above << 28));
  }
  return j;
#else
  for (int k = 0; k < most; ++k, --j)
    if (key[j] <= pivot) return j;
  return j;
#endif
}

// The method's order for keys given as ranks: fills from[p] with the
// position (from 0) where the entry that ends at p started, and gives the
// greatest number of ranges pending at once.
int methodOrder(const std::pmr::vector<uint32_t>& ranks, std::pmr::vector<uint32_t>& from,
                std::pmr::memory_resource* mem) {
  const int n = static_cast<int>(ranks.size());
  from.resize(ranks.size());
  // Ranks run from 0 without a gap: n different ranks are n different
  // keys, and then there is but the one order.
  const uint32_t greatest = n > 0 ? *std::max_element(ranks.begin(), ranks.end()) : 0;
  if (greatest + 1 == ranks.size()) {
    for (int p = 0; p < n; ++p) from[ranks[p]] = static_cast<uint32_t>(p);
    return 1;
  }
  for (int p = 0; p < n; ++p) from[p] = static_cast<uint32_t>(p);
  if (n < 2) return 1;
  // Where each rank's entries begin in the sorted list. A pending range
  // holds the very entries that end in its positions, so it holds two with
  // the same key exactly when two neighbouring positions of the sorted list
  // within it have the same rank; equal_before[p] counts such neighbours
  // before position p. A range without any can only end in order, whatever
  // the method's steps would be: only ranges with equal keys are worked
  // through.
  std::pmr::vector<uint32_t> start(ranks.size() + 1, 0, mem);
  for (uint32_t rank : ranks) ++start[rank + 1];
  std::pmr::vector<uint32_t> equal_before(ranks.size(), 0, mem);
  {
    uint32_t equal = 0;
    size_t p = 0;
    for (size_t rank = 0; rank < ranks.size(); ++rank)
      for (uint32_t k = 0; k < start[rank + 1]; ++k, ++p) {
        equal_before[p] = equal;
        if (k + 1 < start[rank + 1]) ++equal;
      }
  }
  for (size_t rank = 1; rank < start.size(); ++rank) start[rank] += start[rank - 1];
  // Neighbours of the same rank among positions l..r.
  auto equalWithin = [&](int l, int r) { return equal_before[r] - equal_before[l]; };

  // The method compares keys only, so it runs as well on their ranks; each
  // position also carries where its entry started. Four numbers of padding
  // lie on either side of the list for the scans that look at four at a
  // time.
  std::pmr::vector<int32_t> padded(static_cast<size_t>(n) + 8, 0, mem);
  int32_t* const key = padded.data() + 4;
  for (int p = 0; p < n; ++p) key[p] = static_cast<int32_t>(ranks[p]);
  int depth = 1;
  if (equalWithin(0, n - 1) > 0) {
    // Positions are counted from 0 here; the method counts from 1.
    // A catalogue is mostly in order already (disks one after the other,
    // each in name order but for its volume entry), and there this pivot
    // (the last key) splits off one entry at a time while its scans step
    // over nearly the whole range. The method stays exactly as it is,
    // exchanges and splits and all; a scan that has gone a few keys without
    // stopping may find its stop through the tree instead.
    ScanTree tree(key, static_cast<size_t>(n), mem);
    auto exchange = [&](int a, int b) {
      std::swap(key[a], key[b]);
      std::swap(from[a], from[b]);
      tree.changed(a);
      tree.changed(b);
    };
    constexpr int kSteps = 8;  // keys stepped over between askings of the tree
    std::pmr::vector<std::pair<int, int>> stack(mem);
    stack.emplace_back(0, n - 1);
    while (!stack.empty()) {
      const auto [l, r] = stack.back();
      if (l >= r || equalWithin(l, r) == 0) {
        stack.pop_back();
        continue;
      }
      int i = l - 1;
      int j = r;
      const int32_t pivot = key[r];
      while (j > i) {
        ++i;
        --j;
        // While the key at i is smaller than the pivot: i + 1 (the pivot at
        // r stops it). A few keys at a time; after each few, the tree may be
        // asked instead.
        for (int steps = 0;; steps += kSteps) {
          i = scanUp(key, i, pivot, kSteps);
          if (key[i] >= pivot) {
            tree.stepped(steps);
            break;
          }
          if (tree.worthAsking(steps)) {
            i = tree.firstNotBelow(i, r, pivot);
            break;
          }
        }
        // While i < j and the key at j is greater than the pivot: j - 1.
        for (int steps = 0; i < j; steps += kSteps) {
          j = scanDown(key, j, pivot, kSteps);
          if (j <= i || key[j] <= pivot) {
            j = std::max(j, i);
            tree.stepped(steps);
            break;
          }
          if (tree.worthAsking(steps)) {
            const int found = tree.lastNotAbove(i + 1, j, pivot);
            j = found >= 0 ? found : i;
            break;
          }
        }
        if (j > i) exchange(i, j);
      }
      j = r;
      if (key[i] > key[j]) exchange(i, j);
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
  }
  // The ranges left out stand in no order yet. Taking the entries by rank,
  // those of one rank in the order in which they now stand, puts them in
  // order and keeps the order that the method gave to equal keys.
  std::pmr::vector<uint32_t> order(ranks.size(), mem);
  for (int p = 0; p < n; ++p) order[start[key[p]]++] = from[p];
  from.swap(order);
  return depth;
}

}  // namespace

int sort_list(std::vector<std::string>& keys, std::vector<int>& record_numbers) {
  const size_t n = std::min(keys.size(), record_numbers.size());
  if (n < 2) return 1;
  std::pmr::memory_resource* mem = std::pmr::new_delete_resource();
  std::pmr::vector<uint32_t> from(mem);
  const int depth = methodOrder(
      keyRanks([&](size_t p) { return std::string_view(keys[p]); }, n, mem), from, mem);
  std::vector<std::string> sorted_keys(n);
  std::vector<int> sorted_numbers(n);
  for (size_t p = 0; p < n; ++p) {
    sorted_keys[p] = std::move(keys[from[p]]);
    sorted_numbers[p] = record_numbers[from[p]];
  }
  std::move(sorted_keys.begin(), sorted_keys.end(), keys.begin());
  std::copy(sorted_numbers.begin(), sorted_numbers.end(), record_numbers.begin());
  return depth;
}

int sort_list(const KeyTable& keys, std::vector<int>& record_numbers, WorkMemory* work) {
  const size_t n = std::min(keys.count(), record_numbers.size());
  if (n < 2) return 1;
  // The tables of the sort are given back as it ends.
  const size_t mark = work ? work->mark() : 0;
  std::pmr::memory_resource* mem = work ? static_cast<std::pmr::memory_resource*>(work)
                                        : std::pmr::new_delete_resource();
  int depth;
  {
    std::pmr::vector<uint32_t> from(mem);
    depth = methodOrder(keyRanks([&](size_t p) { return keys.key(p); }, n, mem), from, mem);
    std::pmr::vector<int> sorted_numbers(n, mem);
    for (size_t p = 0; p < n; ++p) sorted_numbers[p] = record_numbers[from[p]];
    std::copy(sorted_numbers.begin(), sorted_numbers.end(), record_numbers.begin());
  }
  if (work) work->rewind(mark);
  return depth;
}

}  // namespace vx
