/*
 * Decodes the packed 12-bit entries of a FAT copy and follows the cluster chains they link,
 * reporting the first fault met instead of repairing it. A table comes from fromBytes, whose
 * length check lets entry read without further checks against the buffer. The private follow walks
 * links; checkChain adds the comparison with a file's size, while crossLinks and lostClusters run
 * it over many chains and compare the clusters reached. The table is not changed after it is
 * built, so these calls may come in any order.
 */
#include "fat/fat_table.h"

#include <utility>

namespace vx::fat {
namespace {

std::string hex3(int v) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string s = {kHex[(v >> 8) & 15], kHex[(v >> 4) & 15], kHex[v & 15]};
  return s + "h";
}

}  // namespace

const char* faultName(ChainFault fault) {
  switch (fault) {
    case ChainFault::kNone: return "sound";
    case ChainFault::kBadFirst: return "first cluster outside the data area";
    case ChainFault::kLoop: return "loop";
    case ChainFault::kOutside: return "link outside the data area";
    case ChainFault::kFree: return "link to a free cluster";
    case ChainFault::kReserved: return "link to a reserved value";
    case ChainFault::kBad: return "link to a bad cluster";
    case ChainFault::kTooLong: return "chain longer than the size";
    case ChainFault::kTooShort: return "chain shorter than the size";
    case ChainFault::kCrossLinked: return "cross-linked";
  }
  return "?";
}

// Cluster numbers are printed in decimal; the default branch prints the faulty entry in hex, as in
// "FF7h".
std::string ChainCheck::describe() const {
  switch (fault) {
    case ChainFault::kNone: return "";
    case ChainFault::kBadFirst: return std::string(faultName(fault)) + " (" + std::to_string(value) + ")";
    case ChainFault::kLoop:
      return "loop at cluster " + std::to_string(at) + " (back to " + std::to_string(value) + ")";
    case ChainFault::kTooLong:
    case ChainFault::kTooShort:
      return std::string(faultName(fault)) + " (" + std::to_string(clusters.size()) + " clusters)";
    case ChainFault::kCrossLinked:
      return "cross-linked at cluster " + std::to_string(at);
    default:
      return std::string(faultName(fault)) + " at cluster " + std::to_string(at) + " (" +
             hex3(value) + ")";
  }
}

std::optional<FatTable> FatTable::fromBytes(const uint8_t* bytes, size_t length, int clusters) {
  // 4084 clusters are numbered up to 4085 (FF5h), so every number fits in 12 bits.
  if (clusters < 1 || clusters > 4084) return std::nullopt;
  // The last entry, of cluster clusters + 1, ends in the byte after its first.
  const size_t needed = (static_cast<size_t>(clusters) + 1) * 3 / 2 + 2;
  // With 4 clusters the last entry, 5, starts at byte 7, so 9 bytes are needed; 5 clusters need
  // 11.
  if (!bytes || length < needed) return std::nullopt;
  return FatTable(std::vector<uint8_t>(bytes, bytes + needed), clusters);
}

int FatTable::entry(int cluster) const {
  // A number outside the table reads as the bad-cluster mark, which keeps the two-byte read below
  // inside bytes_.
  if (cluster < 0 || cluster >= clusters_ + 2) return 0xFF7;
  const size_t at = static_cast<size_t>(cluster) * 3 / 2;
  const int v = bytes_[at] | (bytes_[at + 1] << 8);
  return (cluster & 1) ? (v >> 4) : (v & 0xFFF);
}

ChainCheck FatTable::follow(int first) const {
  ChainCheck out;
  if (!isDataCluster(first)) {
    out.fault = ChainFault::kBadFirst;
    out.at = first;
    out.value = first;
    return out;
  }
  // Each round marks a cluster not seen before, so the walk ends after at most clusters_ rounds.
  std::vector<bool> seen(static_cast<size_t>(clusters_) + 2, false);
  int c = first;
  while (true) {
    seen[static_cast<size_t>(c)] = true;
    out.clusters.push_back(c);
    const int next = entry(c);
    if (isEnd(next)) return out;
    ChainFault f = ChainFault::kNone;
    // The order matters: in a volume of nearly 4084 clusters, FF0h to FF5h also pass
    // isDataCluster, and testing them first makes them reserved. The range test must in turn
    // precede the lookup in seen, which has no element for larger values.
    if (next == 0)
      f = ChainFault::kFree;
    else if (next == 0xFF7)
      f = ChainFault::kBad;
    else if (next == 1 || (next >= 0xFF0 && next <= 0xFF6))
      f = ChainFault::kReserved;
    else if (!isDataCluster(next))
      f = ChainFault::kOutside;
    else if (seen[static_cast<size_t>(next)])
      f = ChainFault::kLoop;
    if (f != ChainFault::kNone) {
      out.fault = f;
      out.at = c;
      out.value = next;
      return out;
    }
    c = next;
  }
}

ChainCheck FatTable::checkChain(int first, uint64_t size, int cluster_bytes) const {
  const uint64_t per = cluster_bytes > 0 ? static_cast<uint64_t>(cluster_bytes) : 1;
  // Rounds up: 1025 bytes in clusters of 512 need 3. A size of 0 needs none, so any chain is then
  // too long.
  const uint64_t needed = (size + per - 1) / per;
  // Must come before follow, which would report 0 as a bad first cluster.
  if (first == 0) {
    ChainCheck out;
    if (size > 0) out.fault = ChainFault::kTooShort;
    return out;
  }
  ChainCheck out = follow(first);
  // A broken link takes precedence over a wrong length.
  if (!out.ok()) return out;
  if (out.clusters.size() > needed) {
    out.fault = ChainFault::kTooLong;
  } else if (out.clusters.size() < needed) {
    out.fault = ChainFault::kTooShort;
  }
  if (!out.ok()) {
    out.at = out.clusters.back();
    out.value = entry(out.at);
  }
  return out;
}

ChainCheck FatTable::followChain(int first) const { return follow(first); }

std::vector<ChainDamage> FatTable::crossLinks(const std::vector<int>& firsts) const {
  // Owner of each cluster: the index of the first chain that reached it, + 1.
  std::vector<uint32_t> owner(static_cast<size_t>(clusters_) + 2, 0);
  std::vector<ChainDamage> out;
  for (size_t i = 0; i < firsts.size(); ++i) {
    // Skipped entries still count in i, so reported indexes match positions in firsts.
    if (firsts[i] == 0) continue;
    const ChainCheck chain = follow(firsts[i]);
    std::vector<size_t> reported;
    for (int c : chain.clusters) {
      uint32_t& o = owner[static_cast<size_t>(c)];
      if (o == 0) {
        // The first owner stays, so later chains are reported against it.
        o = static_cast<uint32_t>(i + 1);
        continue;
      }
      const size_t other = o - 1;
      if (other == i) continue;
      bool seen = false;
      // Chains that join share everything after that point: with 2 -> 3 -> 4 and 5 -> 3, cluster 3
      // is reported and 4 is passed over.
      for (size_t r : reported) seen = seen || r == other;
      if (seen) continue;
      reported.push_back(other);
      out.push_back({i, other, c, ChainFault::kCrossLinked});
    }
  }
  return out;
}

int FatTable::lostClusters(const std::vector<int>& firsts) const {
  std::vector<bool> used(static_cast<size_t>(clusters_) + 2, false);
  for (int first : firsts) {
    if (first == 0) continue;
    // A faulty chain still claims the clusters before its break; those beyond it count as lost
    // unless another chain reaches them.
    for (int c : follow(first).clusters) used[static_cast<size_t>(c)] = true;
  }
  int lost = 0;
  for (int c = 2; c < clusters_ + 2; ++c) {
    const int v = entry(c);
    if (v != 0 && v != 0xFF7 && !used[static_cast<size_t>(c)]) ++lost;
  }
  return lost;
}

}  // namespace vx::fat
