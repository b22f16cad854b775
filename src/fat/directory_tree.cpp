/*
 * Reads the directories of a FAT12 image into one flat list of entries and hands out file contents
 * from it. readDirectoryTree settles the layout, loads the first FAT and lets a Walker go from the
 * root through the subdirectories; afterwards it looks for chains that share clusters. Trouble
 * that leaves the volume readable is recorded as damage on the tree or the entry, while trouble
 * that stops the reading sets the problem text and leaves the tree unread. forEachPiece and
 * fileContents need the same image the tree was read from, because entries keep cluster numbers
 * and not data.
 */
#include "fat/directory_tree.h"

#include <cstdio>
#include <map>
#include <optional>

// The parameter block is read by the platform's boot sector reader until it
// comes to stand in this layer.
#include "fat/boot_sector.h"

namespace vx::fat {
namespace {

constexpr size_t kSector = 512;
constexpr size_t kEntry = 32;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrLongName = 0x0F;
constexpr uint8_t kDeleted = 0xE5;
constexpr int kDeepest = 256;

uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The upper half is widened to unsigned before the shift, since a value of 8000h or more shifted
// by 16 would not fit a signed int.
uint32_t dword(const uint8_t* p) { return word(p) | (static_cast<uint32_t>(word(p + 2)) << 16); }

std::optional<VolumeLayout> layoutOf(std::string_view image) {
  // Two sectors cover the boot sector and the start of a FAT at sector 1, so the fixed offsets
  // read below and in volumeLayout lie inside the image.
  if (image.size() < 2 * kSector) return std::nullopt;
  std::optional<VolumeLayout> v =
      volumeLayout(reinterpret_cast<const uint8_t*>(image.data()), [&image](uint64_t at) {
        // The cast to an unsigned byte comes first: a plain char of FFh could turn into -1 and
        // look like the end of the image.
        return at < image.size() ? static_cast<uint8_t>(image[static_cast<size_t>(at)]) : -1;
      });
  // Without a parameter block the FAT itself must begin as DOS wrote it:
  // the media byte, then FFh FFh.
  if (v && v->from_media_byte &&
      (static_cast<uint8_t>(image[kSector + 1]) != 0xFF ||
       static_cast<uint8_t>(image[kSector + 2]) != 0xFF))
    return std::nullopt;
  return v;
}

std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Rotates the sum right by one bit within 8 bits, then adds the next byte of the 11-byte name as
// stored, padding included. For a name starting with "AB" the sum goes from 41h to 80h + 20h + 42h
// = E2h.
uint8_t shortNameChecksum(const uint8_t* name11) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i)
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
  return sum;
}

// Writes one code point in one to four bytes; E9h, for example, becomes C3h A9h. It does not look
// for surrogates, so finish() joins or refuses them before calling.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The long-name pieces gathered before a short entry.
struct LongName {
  // True from the first piece seen until finish() or a reset, also for a broken set, so that the
  // short entry that follows can report the reason.
  bool active = false;
  bool broken = false;
  std::string why;
  int count = 0;     // pieces the first one announced
  int expected = 0;  // sequence number of the next piece
  uint8_t checksum = 0;
  std::vector<uint16_t> units;  // 13 per piece, piece 1 first

  void fail(const std::string& reason) {
    // The first reason is kept, as later failures are mostly its consequences.
    if (!broken) why = reason;
    broken = true;
  }
  // Takes the pieces in disk order, which is the highest number first and marked with 40h. A name
  // of 20 characters arrives as 42h and then 01h: the first sets expected to 1, the second brings
  // it to 0, which finish() takes as complete.
  void piece(const uint8_t* e) {
    const int ord = e[0] & 0x3F;
    if (e[0] & 0x40) {
      *this = LongName{};  // pieces before this belonged to no entry
      active = true;
      // Twenty pieces hold 260 units, enough for the longest long name of 255.
      if (ord < 1 || ord > 20) {
        fail("long name piece numbered " + std::to_string(ord));
        return;
      }
      count = ord;
      checksum = e[13];
      units.assign(static_cast<size_t>(ord) * 13, 0xFFFF);
    } else if (!active) {
      *this = LongName{};
      active = true;
      fail("long name piece without its first");
      return;
    } else if (!broken && (ord != expected || e[13] != checksum)) {
      fail("long name pieces out of order");
      return;
    }
    if (broken) return;
    if (e[12] != 0 || word(e + 26) != 0) {
      fail("long name piece with a cluster or type");
      return;
    }
    // The 13 units lie in three runs of 5, 6 and 2, around the attribute, type and checksum bytes
    // (11 to 13) and the cluster word at 26.
    static constexpr int kAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (int i = 0; i < 13; ++i)
      units[static_cast<size_t>(ord - 1) * 13 + static_cast<size_t>(i)] = word(e + kAt[i]);
    expected = ord - 1;
  }

  // The name in UTF-8 for the short entry `e`, or "" with the reason in `why`.
  std::string finish(const uint8_t* e) {
    // Two proofs are needed that the pieces belong to this entry: the count has run down to 0, and
    // the checksum they carry matches the short name. A tool that knows only short names can leave
    // old pieces in front of a new entry.
    if (!broken && expected != 0) fail("long name pieces missing");
    if (!broken && shortNameChecksum(e) != checksum) fail("long name checksum does not match");
    std::string out;
    if (!broken) {
      // The name ends at the first zero unit, or at the end of the units when it fills its pieces
      // exactly. The FFFFh filler after the zero is therefore not looked at, while an FFFFh before
      // it is an error.
      size_t n = 0;
      while (n < units.size() && units[n] != 0) ++n;
      for (size_t i = 0; i < n && !broken; ++i) {
        char32_t c = units[i];
        if (c == 0xFFFF) {
          fail("long name holds no character FFFFh");
        } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && units[i + 1] >= 0xDC00 &&
                   units[i + 1] < 0xE000) {
          // A surrogate pair becomes one code point: D83Dh DE00h gives 10000h + F400h + 200h =
          // 1F600h. The extra step of i skips the second half.
          c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
          ++i;
          appendUtf8(out, c);
        } else if (c >= 0xD800 && c < 0xE000) {
          fail("long name with an unpaired surrogate");
        } else {
          appendUtf8(out, c);
        }
      }
      if (!broken && out.empty()) fail("long name empty");
    }
    if (broken) out.clear();
    // The reason in `why` stays for the caller to read; piece() starts from a fresh LongName
    // whichever piece comes next.
    active = false;
    return out;
  }
};

// An empty text adds nothing, so callers can pass a check's description without first asking
// whether it found anything.
void addDamage(std::string& to, const std::string& what) {
  if (what.empty()) return;
  if (!to.empty()) to += "; ";
  to += what;
}

// Walks the tree by mutual recursion: readDirectory lists one directory and calls enter for each
// subdirectory, and enter gathers that one's clusters and calls readDirectory again. The image,
// layout, FAT and tree are borrowed and must outlive it.
struct Walker {
  std::string_view image;
  const VolumeLayout& v;
  const FatTable& fat;
  DirectoryTree& tree;
  // Every cluster read as a directory, and the directory it was read for
  // (-1: the root, which has none).
  std::map<int, long> directory_of;

  const uint8_t* at(uint64_t offset) const {
    return reinterpret_cast<const uint8_t*>(image.data()) + offset;
  }
  // Data clusters are numbered from 2. With data starting at sector 33 and one sector per cluster,
  // cluster 5 lies at (33 + 3) * 512 = 18432.
  uint64_t clusterOffset(int c) const {
    return (static_cast<uint64_t>(v.dataStart()) +
            static_cast<uint64_t>(c - 2) * static_cast<uint64_t>(v.sectors_per_cluster)) *
           kSector;
  }
  // The whole cluster must be present, even where a file uses only part of it.
  bool clusterInImage(int c) const {
    return clusterOffset(c) + static_cast<uint64_t>(v.clusterBytes()) <= image.size();
  }
  // Also true when both are the same directory. The climb ends because a parent is listed before
  // its children, so each step goes to a smaller index until -1, the root.
  bool isAncestor(long dir, long of) const {
    for (long p = of; p >= 0;) {
      if (p == dir) return true;
      p = parent_[static_cast<size_t>(p)];
    }
    return false;
  }
  // Grows in step with tree.entries, one parent index for each entry; isAncestor relies on the two
  // having the same numbering.
  std::vector<long> parent_;  // by entry index

  // The entries of one directory, from its slots (32 bytes each).
  void readDirectory(const std::vector<const uint8_t*>& blocks, size_t block_bytes, long self,
                     const std::string& path, const std::string& long_path, int depth) {
    // Subdirectories wait until the whole directory is listed, so its entries stand together in
    // disk order, ahead of everything found deeper.
    std::vector<long> subdirs;
    LongName ln;
    bool ended = false;
    for (const uint8_t* block : blocks) {
      for (size_t off = 0; off + kEntry <= block_bytes && !ended; off += kEntry) {
        const uint8_t* e = block + off;
        // A zero first byte ends the directory for good: later slots and later blocks may hold
        // leftovers and are not read.
        if (e[0] == 0) {
          ended = true;
          break;
        }
        // A deleted slot also cuts off the long name pieces before it, which would otherwise be
        // tried on the next live entry.
        if (e[0] == kDeleted) {
          ln = LongName{};
          continue;
        }
        // This has to come before the volume test, because 0Fh contains the volume bit 08h and a
        // name piece would pass for a label.
        if (e[11] == kAttrLongName) {
          ln.piece(e);
          continue;
        }
        // The links to the directory itself and its parent are skipped, or the walk would try to
        // enter them. All 11 bytes are compared, so other names that begin with a dot are still
        // listed.
        if (self >= 0 && e[0] == '.' &&
            (std::string_view(reinterpret_cast<const char*>(e), 11) == ".          " ||
             std::string_view(reinterpret_cast<const char*>(e), 11) == "..         ")) {
          ln = LongName{};
          continue;
        }
        DirEntry d;
        std::string base(reinterpret_cast<const char*>(e), 8);
        // E5h marks a deleted slot, so a name that really begins with that byte is stored with 05h
        // and turned back here.
        if (static_cast<uint8_t>(base[0]) == 0x05) base[0] = static_cast<char>(kDeleted);
        const std::string ext = trimRight(std::string(reinterpret_cast<const char*>(e) + 8, 3));
        base = trimRight(base);
        d.attributes = e[11];
        d.time = word(e + 22);
        d.date = word(e + 24);
        d.first_cluster = word(e + 26);
        d.size = dword(e + 28);
        d.depth = depth;
        if (d.attributes & kAttrVolume) {
          d.kind = EntryKind::kVolume;
          // A label uses all 11 bytes as one text, with no dot after the eighth.
          d.short_name = trimRight(std::string(reinterpret_cast<const char*>(e), 11));
          if (!d.short_name.empty() && static_cast<uint8_t>(d.short_name[0]) == 0x05)
            d.short_name[0] = static_cast<char>(kDeleted);
        } else {
          d.kind = (d.attributes & kAttrDirectory) ? EntryKind::kDirectory : EntryKind::kFile;
          d.short_name = ext.empty() ? base : base + "." + ext;
        }
        if (ln.active) {
          if (d.kind == EntryKind::kVolume) {
            ln = LongName{};
          } else {
            d.long_name = ln.finish(e);
            // When the long name is refused the entry is still listed under its short name, with
            // the reason as damage.
            if (d.long_name.empty()) addDamage(d.damage, ln.why);
          }
        }
        if (!d.long_name.empty()) {
          d.display_name = d.long_name;
        } else {
          std::string b = base, x = ext;
          auto lower = [](std::string& s) {
            for (char& c : s)
              if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
          };
          // Two bits of byte 12 ask for a lower-case base and extension, so README.TXT with only
          // 10h set is shown as README.txt. The short name itself stays as stored.
          if (e[12] & 0x08) lower(b);
          if (e[12] & 0x10) lower(x);
          d.display_name = d.kind == EntryKind::kVolume ? d.short_name
                                                        : (x.empty() ? b : b + "." + x);
        }
        // `path` is built from short names throughout and `long_path` from display names; damage
        // messages quote the former.
        d.path = path.empty() ? d.short_name : path + "\\" + d.short_name;
        d.long_path = long_path.empty() ? d.display_name : long_path + "\\" + d.display_name;
        if (d.kind == EntryKind::kFile) checkFile(d);
        // The index is taken before the push and stays valid as the list grows, which a pointer or
        // reference to the entry would not.
        const long index = static_cast<long>(tree.entries.size());
        tree.entries.push_back(std::move(d));
        parent_.push_back(self);
        if (tree.entries.back().kind == EntryKind::kDirectory) subdirs.push_back(index);
      }
      if (ended) break;
    }
    for (long s : subdirs) enter(s);
  }

  // Checks the chain against the file's size and keeps the clusters for forEachPiece. Only the
  // first cluster past the image's end is reported, to keep one cut from filling the text.
  void checkFile(DirEntry& d) {
    const ChainCheck c = fat.checkChain(d.first_cluster, d.size, v.clusterBytes());
    d.clusters = c.clusters;
    addDamage(d.damage, c.describe());
    for (int cl : d.clusters)
      if (!clusterInImage(cl)) {
        addDamage(d.damage, "cut off: cluster " + std::to_string(cl) + " lies past the image's end");
        break;
      }
  }

  // Reads one subdirectory, or records on its entry why it was not entered.
  void enter(long index) {
    DirEntry& d = tree.entries[static_cast<size_t>(index)];
    // Far deeper than any path DOS or a host can name: not entered, so that
    // a made-up tree cannot take the reader's stack.
    if (d.depth >= kDeepest) {
      addDamage(d.damage, "subdirectories nested deeper than " + std::to_string(kDeepest) +
                              ": not entered");
      return;
    }
    if (d.first_cluster == 0) {
      addDamage(d.damage, "subdirectory without clusters");
      return;
    }
    const ChainCheck c = fat.followChain(d.first_cluster);
    d.clusters = c.clusters;
    addDamage(d.damage, c.describe());
    std::vector<const uint8_t*> blocks;
    // The chain is compared with the directories already read before any cluster is claimed, so a
    // refused directory leaves no mark in directory_of. This is what stops a loop: a directory
    // whose chain leads to its own parent's cluster is found here and not read again.
    for (int cl : c.clusters) {
      auto seen = directory_of.find(cl);
      if (seen != directory_of.end()) {
        const long other = seen->second;
        if (other == -1 || isAncestor(other, index))
          addDamage(d.damage, "leads back into " +
                                  (other == -1 ? std::string("the root directory")
                                               : tree.entries[static_cast<size_t>(other)].path) +
                                  ": not entered");
        else
          addDamage(d.damage, "shares cluster " + std::to_string(cl) + " with directory " +
                                  tree.entries[static_cast<size_t>(other)].path + ": not entered");
        return;
      }
      if (!clusterInImage(cl)) {
        addDamage(d.damage, "cut off: cluster " + std::to_string(cl) + " lies past the image's end");
        break;
      }
    }
    // Stops at the same cluster as the loop above, so a directory that is cut off still yields the
    // entries in front of the cut.
    for (int cl : c.clusters) {
      if (!clusterInImage(cl)) break;
      directory_of[cl] = index;
      blocks.push_back(at(clusterOffset(cl)));
    }
    // These must be copies: readDirectory adds to tree.entries, which can move the entries and
    // leave `d` and its strings dangling.
    const std::string path = d.path, long_path = d.long_path;
    readDirectory(blocks, static_cast<size_t>(v.clusterBytes()), index, path, long_path,
                  d.depth + 1);
  }
};

}  // namespace

const char* kindName(EntryKind kind) {
  switch (kind) {
    case EntryKind::kFile: return "file";
    case EntryKind::kDirectory: return "dir";
    case EntryKind::kVolume: return "volume";
  }
  return "file";
}

bool DirectoryTree::damaged() const {
  if (!damage.empty()) return true;
  for (const DirEntry& e : entries)
    if (!e.sound()) return true;
  return false;
}

// Damage of the volume as a whole comes first, then that of the entries in tree order, each led by
// its path.
std::vector<std::string> DirectoryTree::damageLines() const {
  std::vector<std::string> out = damage;
  for (const DirEntry& e : entries)
    if (!e.sound()) out.push_back(e.path + ": " + e.damage);
  return out;
}

// A first look that needs only the start of an image: 1024 bytes do with one reserved sector,
// while more reserved sectors need a head that reaches the FAT. readDirectoryTree can still refuse
// the volume.
bool mayBeFat12Volume(std::string_view head) { return layoutOf(head).has_value(); }

DirectoryTree readDirectoryTree(std::string_view image) {
  DirectoryTree tree;
  std::optional<VolumeLayout> layout = layoutOf(image);
  if (!layout) {
    tree.problem = "no FAT12 volume (no boot sector or media byte of a diskette)";
    return tree;
  }
  const VolumeLayout& v = *layout;
  tree.layout = v;
  const int clusters = v.clusters();
  // A layout found by its media byte has not been through readBootGeometry, so the cluster range
  // is tested here for both kinds.
  if (v.total_sectors <= v.dataStart() || clusters < 1 || clusters >= 4085) {
    tree.problem = "no FAT12 volume (layout of " + std::to_string(clusters) + " clusters)";
    return tree;
  }
  // All FAT copies and the root directory lie before this offset, so one comparison covers the raw
  // pointers taken into them below.
  const uint64_t root_end = static_cast<uint64_t>(v.dataStart()) * kSector;
  if (image.size() < root_end) {
    tree.problem = "the image ends before the root directory does";
    return tree;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
  const size_t fat_bytes = static_cast<size_t>(v.fat_sectors) * kSector;
  const uint8_t* fat0 = bytes + static_cast<size_t>(v.reserved_sectors) * kSector;
  std::optional<FatTable> fat = FatTable::fromBytes(fat0, fat_bytes, clusters);
  if (!fat) {
    tree.problem = "the FAT has no room for every cluster";
    return tree;
  }
  // A short image is damage and no reason to stop, since files in the part that is there can still
  // be read.
  if (image.size() < static_cast<uint64_t>(v.total_sectors) * kSector)
    tree.damage.push_back("the image holds " + std::to_string(image.size() / kSector) +
                          " of the volume's " + std::to_string(v.total_sectors) + " sectors");
  for (int i = 1; i < v.fat_count; ++i)
    if (std::string_view(reinterpret_cast<const char*>(fat0), fat_bytes) !=
        std::string_view(reinterpret_cast<const char*>(fat0 + i * fat_bytes), fat_bytes))
      tree.damage.push_back("FAT copy " + std::to_string(i + 1) + " differs from the first");
  // 29h announces a serial number and a label, 28h the serial number alone. A volume without a
  // parameter block has neither, and these bytes would be something else.
  if (!v.from_media_byte && (bytes[38] == 0x29 || bytes[38] == 0x28)) {
    tree.serial = dword(bytes + 39);
    tree.has_serial = true;
    if (bytes[38] == 0x29) {
      std::string label = trimRight(std::string(reinterpret_cast<const char*>(bytes) + 43, 11));
      if (label != "NO NAME") tree.label = label;
    }
  }

  // The braces fill the members in the order of their declaration; the last two, the directory map
  // and the parent list, start empty.
  Walker w{image, v, *fat, tree, {}, {}};
  const uint8_t* root = bytes + static_cast<size_t>(v.rootStart()) * kSector;
  // The root is a fixed area and not a cluster chain, so it goes in as a single block with -1 for
  // its own index.
  w.readDirectory({root}, static_cast<size_t>(v.root_entries) * kEntry, -1, "", "", 0);

  // The root's own volume entry names the disk.
  for (const DirEntry& e : tree.entries)
    if (e.depth == 0 && e.kind == EntryKind::kVolume) {
      // Replaces a label from the boot sector; the first volume entry in the root wins.
      tree.label = e.short_name;
      break;
    }

  // Chains that share clusters, across every file and directory.
  std::vector<int> firsts;
  // crossLinks answers with positions in `firsts`; this list turns them back into entry indexes,
  // which differ wherever an entry was skipped.
  std::vector<size_t> owner;
  for (size_t i = 0; i < tree.entries.size(); ++i) {
    const DirEntry& e = tree.entries[i];
    if (e.kind == EntryKind::kVolume || e.first_cluster == 0 ||
        !fat->isDataCluster(e.first_cluster))
      continue;
    firsts.push_back(e.first_cluster);
    owner.push_back(i);
  }
  for (const ChainDamage& d : fat->crossLinks(firsts)) {
    DirEntry& a = tree.entries[owner[d.chain]];
    DirEntry& b = tree.entries[owner[d.other]];
    const std::string at = " at cluster " + std::to_string(d.cluster);
    addDamage(a.damage, "cross-linked with " + b.path + at);
    addDamage(b.damage, "cross-linked with " + a.path + at);
  }
  // Set only at the end, so every early return above leaves a tree that forEachPiece refuses.
  tree.read = true;
  return tree;
}

// Passes the file's bytes in order, one call per cluster, as pointers into the image. A file of
// 1200 bytes in clusters of 1024 comes as 1024 and 176; an empty one makes no call and succeeds.
// On false some pieces may already have been passed on.
bool forEachPiece(std::string_view image, const DirectoryTree& tree, const DirEntry& entry,
                  const std::function<void(const uint8_t*, size_t)>& piece) {
  if (!tree.read || entry.kind != EntryKind::kFile || !entry.sound()) return false;
  const VolumeLayout& v = tree.layout;
  const uint64_t cb = static_cast<uint64_t>(v.clusterBytes());
  uint64_t left = entry.size;
  for (int c : entry.clusters) {
    if (left == 0) break;
    const uint64_t off =
        (static_cast<uint64_t>(v.dataStart()) + static_cast<uint64_t>(c - 2) * v.sectors_per_cluster) *
        kSector;
    const uint64_t n = left < cb ? left : cb;
    if (off + n > image.size()) return false;
    piece(reinterpret_cast<const uint8_t*>(image.data()) + off, static_cast<size_t>(n));
    left -= n;
  }
  return left == 0;
}

// An entry that forEachPiece refuses gives the same empty string as an empty file; its return
// value tells the two apart.
std::string fileContents(std::string_view image, const DirectoryTree& tree, const DirEntry& entry) {
  std::string out;
  forEachPiece(image, tree, entry, [&](const uint8_t* p, size_t n) {
    out.append(reinterpret_cast<const char*>(p), n);
  });
  return out;
}

// Seconds are stored halved: 7BC5h unpacks to 15, 30 and 5, giving 15:30:10. An impossible date
// gives an empty string, an impossible time the date alone.
std::string isoDateTime(uint16_t date, uint16_t time) {
  const int year = 1980 + (date >> 9), month = (date >> 5) & 15, day = date & 31;
  if (date == 0 || month < 1 || month > 12 || day < 1 || day > 31) return "";
  const int hour = time >> 11, minute = (time >> 5) & 63, second = (time & 31) * 2;
  char buf[32];
  if (hour > 23 || minute > 59 || second > 59)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour,
                  minute, second);
  return buf;
}

}  // namespace vx::fat
