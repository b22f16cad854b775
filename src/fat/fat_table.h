// The file allocation table of a FAT12 volume, decoded from its bytes, and
// the chains of clusters it links, followed with every check: a chain that
// loops, leaves the data area, runs onto a free, reserved or bad cluster,
// shares a cluster with another chain, or holds more or fewer clusters than
// its file's size needs is reported with what is wrong, never mended or
// guessed at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx::fat {

// What is wrong with a chain.
enum class ChainFault {
  kNone,
  kBadFirst,    // the first cluster is not a data cluster (1, or past the data area)
  kLoop,        // the chain comes back to one of its own clusters
  kOutside,     // a link points past the data area
  kFree,        // a link points at a free cluster (0)
  kReserved,    // a link is one of the reserved values (1, FF0h-FF6h)
  kBad,         // a link is the bad-cluster mark (FF7h)
  kTooLong,     // more clusters than the size needs
  kTooShort,    // fewer clusters than the size needs (or none for a size)
  kCrossLinked, // a cluster is also in another chain
};

// A short English name of the fault ("loop", "cross-linked", ...).
const char* faultName(ChainFault fault);

struct ChainCheck {
  // The clusters followed, in order, up to (not including) the link found
  // wrong; all of them for a sound chain and for a chain too long or too
  // short.
  std::vector<int> clusters;
  ChainFault fault = ChainFault::kNone;
  int at = 0;     // the cluster whose FAT entry is wrong (the first, for kBadFirst)
  int value = 0;  // that entry's value (the first cluster itself, for kBadFirst)
  bool ok() const { return fault == ChainFault::kNone; }
  // One line: "loop at cluster 5 (back to 3)", "" when sound.
  std::string describe() const;
};

// Two chains that share a cluster: chain `chain` (an index into the list of
// first clusters given) reaches `cluster`, which chain `other` (a lower
// index) reached first.
struct ChainDamage {
  size_t chain = 0;
  size_t other = 0;
  int cluster = 0;
  ChainFault fault = ChainFault::kCrossLinked;
};

class FatTable {
 public:
  // The table from the bytes of one FAT copy of a volume with `clusters`
  // data clusters (numbered 2 to clusters + 1). Nothing when the bytes are
  // too few to hold an entry for each cluster, or the count is not FAT12's
  // (1 to 4084).
  static std::optional<FatTable> fromBytes(const uint8_t* bytes, size_t length, int clusters);

  int clusters() const { return clusters_; }
  // The 12-bit entry of a cluster 0 to clusters + 1.
  int entry(int cluster) const;
  bool isDataCluster(int cluster) const { return cluster >= 2 && cluster < clusters_ + 2; }
  static bool isEnd(int value) { return value >= 0xFF8; }

  // The chain of a file of `size` bytes starting at `first` (0: no
  // clusters), checked link by link and against the size.
  ChainCheck checkChain(int first, uint64_t size, int cluster_bytes) const;
  // The chain of a subdirectory (which has no size): checked link by link;
  // it must hold at least one cluster.
  ChainCheck followChain(int first) const;

  // The shared clusters among the chains starting at `firsts` (0 entries
  // and unsound links are passed over: each chain is taken as far as it is
  // sound). One report per pair of chains, at their first shared cluster,
  // in the order of `firsts`.
  std::vector<ChainDamage> crossLinks(const std::vector<int>& firsts) const;

  // The data clusters that are marked used (not free, not bad) and are in
  // none of the given chains: lost clusters.
  int lostClusters(const std::vector<int>& firsts) const;

 private:
  FatTable(std::vector<uint8_t> bytes, int clusters) : bytes_(std::move(bytes)), clusters_(clusters) {}
  ChainCheck follow(int first) const;
  std::vector<uint8_t> bytes_;
  int clusters_ = 0;
};

}  // namespace vx::fat
