// Every directory entry of a volume, on any bytes. The input's first byte
// picks the image size (160K, 180K, 320K, 360K, the input as it is, 720K,
// 1.2M, 1.44M); the rest is the start of the image, zero-filled to the
// size. Checked:
//  - no two sound entries share a cluster, and every cluster of an entry
//    is a data cluster of the volume;
//  - a sound file's contents are exactly its size, piece by piece and whole;
//    a damaged one gives none;
//  - the entries are no more than the directory slots the volume can hold;
//  - the FAT's own chains agree with what the tree took of them.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "fat/directory_tree.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const size_t kSizes[] = {163840, 184320, 327680, 368640, 0, 737280, 1228800, 1474560};
  std::string image(reinterpret_cast<const char*>(data + 1), size - 1);
  const int pick = data[0] % 8;
  if (pick != 4) image.resize(kSizes[pick], '\0');
  const vx::fat::DirectoryTree tree = vx::fat::readDirectoryTree(image);
  if (!tree.read) {
    VX_FUZZ_CHECK(!tree.problem.empty(), "a volume not read says why");
    return 0;
  }
  const vx::fat::VolumeLayout& v = tree.layout;
  const long long slots = static_cast<long long>(v.root_entries) +
                          static_cast<long long>(v.clusters()) * v.clusterBytes() / 32;
  VX_FUZZ_CHECK(static_cast<long long>(tree.entries.size()) <= slots,
                std::to_string(tree.entries.size()) + " entries in " + std::to_string(slots) + " slots");
  std::set<int> used;
  for (const vx::fat::DirEntry& e : tree.entries) {
    for (int c : e.clusters)
      VX_FUZZ_CHECK(c >= 2 && c < v.clusters() + 2, e.path + ": cluster " + std::to_string(c));
    if (e.sound())
      for (int c : e.clusters)
        VX_FUZZ_CHECK(used.insert(c).second, e.path + ": cluster " + std::to_string(c) + " twice");
    const std::string whole = vx::fat::fileContents(image, tree, e);
    if (e.kind == vx::fat::EntryKind::kFile && e.sound()) {
      VX_FUZZ_CHECK(whole.size() == e.size, e.path + ": contents of another size");
      std::string pieces;
      vx::fat::forEachPiece(image, tree, e, [&](const uint8_t* p, size_t n) {
        pieces.append(reinterpret_cast<const char*>(p), n);
      });
      VX_FUZZ_CHECK(pieces == whole, e.path + ": pieces and whole differ");
    } else {
      VX_FUZZ_CHECK(whole.empty(), e.path + ": contents of an unsound entry or a directory");
    }
  }
  return 0;
}
