// Every entry of a volume to any depth: images made by mformat, mmd and
// mcopy (long names on) read, and checked against what `mcopy -s` takes
// out of them; then the same images damaged by hand, each kind of damage
// found on the entry it concerns.
#include "fat/directory_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vx::fat {
namespace {

namespace fs = std::filesystem;
using vxtest::commandOutput;
using vxtest::makeTempDir;
using vxtest::readHostFile;
using vxtest::runCommand;
using vxtest::shellQuote;
using vxtest::writeHostFile;

// mtools with long names, in UTC so that the times they store are the
// host files' own.
const std::string kTools = "env -u MTOOLS_NO_VFAT TZ=UTC LC_ALL=C.UTF-8 ";

// What makeHostTree makes and makeImage copies from. The folder is made anew for each tree, so a
// test can change its own without touching another's.
struct HostTree {
  std::string dir;                       // the files to copy in, as they are on the host
  std::vector<std::string> files;        // relative paths, '/' between
};

// A tree of host files: nested folders, long and short names, names in
// PC characters beyond ASCII, an empty file, and many files in one folder
// (its directory takes several clusters).
HostTree makeHostTree(int many) {
  HostTree t;
  t.dir = makeTempDir() + "/in";
  // Makes the parent folders before the file, so a path of several levels can be given at once,
  // and notes the path relative to `dir`.
  auto put = [&](const std::string& rel, const std::string& bytes) {
    fs::create_directories(fs::path(t.dir + "/" + rel).parent_path());
    writeHostFile(t.dir + "/" + rel, bytes);
    t.files.push_back(rel);
  };
  put("README.TXT", "Read me first.\r\n");
  // No bytes means no cluster at all, so the reader has to accept a file without a chain and give
  // "" for it.
  put("EMPTY.DAT", "");
  put("A long file name for a test.document", std::string(3000, 'L'));
  put("GAMES/DOOM.WAD", std::string(20000, 'D'));
  put("GAMES/Été café.txt", "accents\r\n");
  put("GAMES/STRATEGY/Chess Master 2000/CHESS.EXE", std::string(5555, 'C'));
  put("GAMES/STRATEGY/Chess Master 2000/Opening book.txt", "e4 e5\r\n");
  for (int i = 0; i < many; ++i) {
    std::string bytes;
    for (int k = 0; k <= i % 7; ++k) bytes += "line " + std::to_string(i * 31 + k) + "\r\n";
    put("UTIL/File number " + std::to_string(i) + ".txt", bytes);
  }
  // Done last, since writing a file would set its time again. The seconds are even because a DOS
  // time counts them in steps of two: 8 is stored as 4 and comes back as 8, where 9 could not.
  runCommand("find " + shellQuote(t.dir) + " -exec touch -d '1991-06-30 13:45:08 UTC' {} +");
  return t;
}

// Formats a new image and copies the whole tree into it. The shell changes into the tree first, so
// that `*` gives names relative to it and the paths on the diskette start at its root. `-m` keeps
// the files' times, which the tests compare. An empty label leaves out `-v`. A failing command is
// reported with EXPECT, as ASSERT cannot be used in a function that returns a value.
std::string makeImage(const HostTree& t, const std::string& format, const std::string& label) {
  const std::string image = makeTempDir() + "/disk.img";
  std::string cmd = kTools + "mformat -C -f " + format + (label.empty() ? "" : " -v " + label) +
                    " -i " + shellQuote(image) + " :: && cd " + shellQuote(t.dir) + " && " +
                    kTools + "mcopy -s -m -i " + shellQuote(image) + " * ::";
  EXPECT_EQ(runCommand(cmd), 0) << cmd;
  return image;
}

// What `mcopy -s` takes out of the image: relative path -> bytes.
std::map<std::string, std::string> extracted(const std::string& image) {
  const std::string out = makeTempDir() + "/out";
  fs::create_directories(out);
  EXPECT_EQ(runCommand(kTools + "mcopy -s -n -i " + shellQuote(image) + " ::* " + shellQuote(out)),
            0);
  std::map<std::string, std::string> files;
  // Only regular files are kept, with '/' between the parts of the path. Folders count only
  // through the files in them, so an empty one would not show up here.
  for (const auto& e : fs::recursive_directory_iterator(out))
    if (e.is_regular_file())
      files[fs::relative(e.path(), out).string()] = readHostFile(e.path().string());
  return files;
}

// The tree joins paths with '\' and the host with '/'; this brings the tree's into the form that
// extracted() uses for its keys.
std::string slashes(std::string p) {
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// Finds an entry by its display names joined with '\', case and all. The pointer leads into
// t.entries, so it lasts only as long as the tree does.
const DirEntry* byLongPath(const DirectoryTree& t, const std::string& long_path) {
  for (const DirEntry& e : t.entries)
    if (e.long_path == long_path) return &e;
  return nullptr;
}

TEST(DirectoryTree, EveryFileOfEverySizeIsWhatMcopyTakesOut) {
  // Each of the 120 files in UTIL has a name of 17 to 19 characters, which takes two long-name
  // pieces and a short entry: 96 bytes. With "." and ".." that is 11584 bytes, or 12 clusters of
  // 1024, so the reader must follow a directory's chain, not just its first cluster.
  const HostTree host = makeHostTree(120);
  for (const char* format : {"160", "180", "320", "360", "720", "1200", "1440", "2880"}) {
    SCOPED_TRACE(format);
    // The smallest diskettes take fewer of the many files.
    const HostTree& t = host;
    const std::string image = makeImage(t, format, std::string(format) == "160" ? "" : "COLLECT");
    const std::string bytes = readHostFile(image);
    // The expected files come from the image itself and not from the host tree, so both readers
    // are held to the same bytes on the same diskette.
    const std::map<std::string, std::string> want = extracted(image);
    const DirectoryTree tree = readDirectoryTree(bytes);
    ASSERT_TRUE(tree.read) << tree.problem;
    EXPECT_FALSE(tree.damaged()) << ::testing::PrintToString(tree.damageLines());
    std::map<std::string, std::string> got;
    for (const DirEntry& e : tree.entries)
      if (e.kind == EntryKind::kFile) {
        got[slashes(e.long_path)] = fileContents(bytes, tree, e);
        EXPECT_EQ(e.size, fileContents(bytes, tree, e).size()) << e.long_path;
        EXPECT_EQ(isoDateTime(e.date, e.time), "1991-06-30T13:45:08") << e.long_path;
      }
    EXPECT_EQ(got.size(), want.size());
    // Compared as a bare condition, because EXPECT_EQ would print the contents of every file on a
    // mismatch. The loop after it names the files that are missing.
    EXPECT_TRUE(got == want);
    for (const auto& [path, content] : want)
      EXPECT_TRUE(got.count(path)) << "missing: " << path;
    EXPECT_EQ(tree.label, std::string(format) == "160" ? "" : "COLLECT");
  }
}

TEST(DirectoryTree, NamesPathsKindsAndTheVolume) {
  const HostTree t = makeHostTree(3);
  const std::string image = makeImage(t, "1440", "MYDISK");
  const std::string bytes = readHostFile(image);
  const DirectoryTree tree = readDirectoryTree(bytes);
  ASSERT_TRUE(tree.read) << tree.problem;
  EXPECT_EQ(tree.label, "MYDISK");
  EXPECT_TRUE(tree.has_serial);
  // The serial number as minfo reports it.
  const std::string info = commandOutput(kTools + "minfo -i " + shellQuote(image) + " ::");
  // The match keeps iterators into `info`, so that string has to be a variable that outlives `m`,
  // not a temporary.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(info, m, std::regex("serial number: ([0-9A-F]{8})")));
  EXPECT_EQ(tree.serial, std::stoul(m[1], nullptr, 16));

  const DirEntry* chess = byLongPath(tree, "GAMES\\STRATEGY\\Chess Master 2000\\CHESS.EXE");
  ASSERT_TRUE(chess);
  // `path` takes the short name at each level and `long_path` the display name, so the two differ
  // only at the folder whose name does not fit 8.3. The file's own name fits in capitals, so it
  // has no long name.
  EXPECT_EQ(chess->path, "GAMES\\STRATEGY\\CHESSM~1\\CHESS.EXE");
  EXPECT_EQ(chess->short_name, "CHESS.EXE");
  EXPECT_EQ(chess->long_name, "");
  // Depth counts the folders above the entry: GAMES is at 0, STRATEGY at 1, Chess Master 2000 at 2
  // and the file at 3.
  EXPECT_EQ(chess->depth, 3);
  EXPECT_EQ(chess->size, 5555u);
  const DirEntry* dir = byLongPath(tree, "GAMES\\STRATEGY\\Chess Master 2000");
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir->kind, EntryKind::kDirectory);
  EXPECT_EQ(dir->long_name, "Chess Master 2000");
  // 0x10 is the directory bit. It is masked out so that other attribute bits do not matter.
  EXPECT_EQ(dir->attributes & 0x10, 0x10);
  // The short name expected below is written as two literals side by side: in one, the C, A and F
  // after \x90 would be read as more hex digits of the escape.
  const DirEntry* cafe = byLongPath(tree, "GAMES\\Été café.txt");
  ASSERT_TRUE(cafe);
  // mdir's short name of it, in PC characters (É is 90h).
  EXPECT_EQ(cafe->short_name, "\x90T\x90""CAF~1.TXT");
  const DirEntry* longest = byLongPath(tree, "A long file name for a test.document");
  ASSERT_TRUE(longest);
  EXPECT_EQ(longest->short_name, "ALONGF~1.DOC");
  ASSERT_FALSE(tree.entries.empty());
  // The label is itself an entry of the root, listed with kind kVolume as well as given in
  // tree.label. mformat writes it before any file is copied, so it comes first.
  EXPECT_EQ(tree.entries[0].kind, EntryKind::kVolume);
  EXPECT_EQ(tree.entries[0].short_name, "MYDISK");
  // No "." or ".." entries are listed.
  for (const DirEntry& e : tree.entries) EXPECT_NE(e.short_name.substr(0, 1), ".");
  EXPECT_EQ(std::string(kindName(EntryKind::kDirectory)), "dir");
}

// A name that fits 8.3 and is all in small letters needs no long-name pieces: the short entry
// holds capitals and its case bits say how to show them. So short_name is in capitals, long_name
// is empty, and only the shown path has the small letters.
TEST(DirectoryTree, AShortNameInSmallLettersShowsAsStored) {
  const std::string dir = makeTempDir();
  writeHostFile(dir + "/readme.txt", "x");
  const std::string image = dir + "/d.img";
  ASSERT_EQ(runCommand("cd " + shellQuote(dir) + " && " + kTools + "mformat -C -f 360 -i d.img :: && " +
                       kTools + "mcopy -i d.img readme.txt ::"),
            0);
  const DirectoryTree tree = readDirectoryTree(readHostFile(image));
  ASSERT_EQ(tree.entries.size(), 1u);
  EXPECT_EQ(tree.entries[0].short_name, "README.TXT");
  EXPECT_EQ(tree.entries[0].long_name, "");
  EXPECT_EQ(tree.entries[0].long_path, "readme.txt");
  EXPECT_EQ(extracted(image).count("readme.txt"), 1u);
}

// The first diskettes, written without a parameter block: the layout from
// the media byte.
TEST(DirectoryTree, DiskettesWithoutAParameterBlockGoByTheirMediaByte) {
  HostTree t;
  t.dir = makeTempDir() + "/in";
  fs::create_directories(t.dir + "/SUB");
  writeHostFile(t.dir + "/ONE.TXT", std::string(700, '1'));
  writeHostFile(t.dir + "/SUB/TWO.TXT", std::string(1500, '2'));
  for (const char* format : {"160", "180", "320", "360"}) {
    SCOPED_TRACE(format);
    const std::string image = makeImage(t, format, "");
    // Taken from the image file, which keeps its parameter block. Only the copy in memory is
    // cleared below, so mtools can still read the diskette.
    const std::map<std::string, std::string> want = extracted(image);
    std::string bytes = readHostFile(image);
    // These 62 bytes also hold the extended fields, with the serial number and label. The FAT
    // starts at byte 512 and is left alone, so its first byte still gives the media byte that the
    // layout is taken from.
    std::fill(bytes.begin(), bytes.begin() + 62, '\0');  // no jump, no parameter block
    const DirectoryTree tree = readDirectoryTree(bytes);
    ASSERT_TRUE(tree.read) << tree.problem;
    EXPECT_TRUE(tree.layout.from_media_byte);
    EXPECT_FALSE(tree.damaged());
    std::map<std::string, std::string> got;
    for (const DirEntry& e : tree.entries)
      if (e.kind == EntryKind::kFile) got[slashes(e.long_path)] = fileContents(bytes, tree, e);
    EXPECT_TRUE(got == want);
  }
}

TEST(DirectoryTree, WhatIsNoDisketteIsNotRead) {
  EXPECT_FALSE(readDirectoryTree("").read);
  // Exactly the size of a 360K diskette (360 * 1024), but with neither a parameter block nor a
  // media byte: the size alone must not be enough.
  EXPECT_FALSE(readDirectoryTree(std::string(368640, '\0')).read);
  std::string text(10000, 'x');
  EXPECT_FALSE(readDirectoryTree(text).read);
  EXPECT_FALSE(readDirectoryTree(text).problem.empty());
}

// --- Damage made by hand in images mtools made ---------------------------

// A 360K image: FATs at sectors 1-2 and 3-4, root at sector 5, 112 entries,
// data from sector 12, clusters of 1024 bytes.
struct Damaged {
  // The file as mtools made it. The damage is done to `bytes` only, so the file and the chains
  // read from it keep describing the sound diskette.
  std::string image;
  std::string bytes;
  std::map<std::string, std::vector<int>> chains;  // mshowfat's, by DOS path

  // Writes one 12-bit entry, of a value from 0 to 0xFFF, to both copies of the FAT; in one copy
  // alone it would also bring up the damage of differing copies. Two entries share three bytes, so
  // the neighbour's half byte is kept. With 0xABC, entry 4 puts BC in byte 6 and A in the low half
  // of byte 7; entry 5 puts C in the high half of byte 7 and AB in byte 8.
  void setEntry(int n, int value) {
    for (size_t fat : {512u, 1536u}) {
      const size_t at = fat + static_cast<size_t>(n) * 3 / 2;
      auto* p = reinterpret_cast<uint8_t*>(&bytes[at]);
      if (n & 1) {
        p[0] = static_cast<uint8_t>((p[0] & 0x0F) | ((value & 0x0F) << 4));
        p[1] = static_cast<uint8_t>(value >> 4);
      } else {
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>((p[1] & 0xF0) | ((value >> 8) & 0x0F));
      }
    }
  }
  // The 32 bytes of a short entry named `name11` in the directory at byte `dir`.
  uint8_t* entry(const std::string& name11, size_t dir = 5 * 512, size_t slots = 112) {
    // The name is the 11 stored bytes, padded with spaces and without a dot. Attribute 0x0F marks
    // a long-name piece, whose bytes are not a short name. For a subdirectory the caller passes
    // the byte of its cluster and 32 slots, which is 1024 / 32. The pointer leads into `bytes` and
    // is lost when that is resized.
    for (size_t i = 0; i < slots; ++i) {
      char* e = &bytes[dir + 32 * i];
      if (std::string(e, 11) == name11 && e[11] != 0x0F) return reinterpret_cast<uint8_t*>(e);
    }
    ADD_FAILURE() << "no entry " << name11;
    // The test has failed by now, but the callers write through the pointer without a check, so
    // they get spare bytes instead of null.
    static uint8_t none[32];
    return none;
  }
  // Data clusters are numbered from 2, and each takes two sectors: cluster 2 is at sector 12, byte
  // 6144, and cluster 5 at sector 18, byte 9216.
  size_t clusterAt(int c) const { return static_cast<size_t>(12 + (c - 2) * 2) * 512; }
};

Damaged makeDamageable() {
  // The sizes matter to the cases that index the chains: with clusters of 1024 bytes A takes 3, B
  // takes 5 and C takes 3. A smaller B, for one, could leave no fourth cluster to bend into a
  // loop.
  const std::string dir = makeTempDir();
  writeHostFile(dir + "/A.BIN", std::string(3000, 'a'));
  writeHostFile(dir + "/B.BIN", std::string(5000, 'b'));
  writeHostFile(dir + "/C.BIN", std::string(2500, 'c'));
  Damaged d;
  d.image = dir + "/d.img";
  const std::string cmd = "cd " + shellQuote(dir) + " && " + kTools +
                          "mformat -C -f 360 -i d.img :: && " + kTools + "mmd -i d.img ::SUB && " +
                          kTools + "mmd -i d.img ::SUB/INNER && " + kTools +
                          "mcopy -i d.img A.BIN B.BIN :: && " + kTools +
                          "mcopy -i d.img C.BIN ::SUB/C.BIN";
  EXPECT_EQ(runCommand(cmd), 0);
  for (const char* name : {"A.BIN", "B.BIN", "SUB", "SUB/C.BIN", "SUB/INNER"}) {
    const std::string out =
        commandOutput(kTools + "mshowfat -i " + shellQuote(d.image) + " ::" + name);
    // mshowfat prints runs of clusters: "<5-7>" adds 5, 6 and 7, while "<9>" leaves the third
    // group unmatched and adds 9 alone. Asking it where the files lie saves the tests from
    // assuming how mtools hands out clusters.
    static const std::regex run("<([0-9]+)(-([0-9]+))?>");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), run); it != std::sregex_iterator();
         ++it) {
      const int a = std::stoi((*it)[1]);
      const int b = (*it)[3].matched ? std::stoi((*it)[3]) : a;
      for (int c = a; c <= b; ++c) d.chains[name].push_back(c);
    }
  }
  d.bytes = readHostFile(d.image);
  return d;
}

// Goes by the short names, where byLongPath goes by the names shown.
const DirEntry* byPath(const DirectoryTree& t, const std::string& path) {
  for (const DirEntry& e : t.entries)
    if (e.path == path) return &e;
  return nullptr;
}

TEST(DirectoryTree, EachKindOfDamageIsKeptOnItsEntry) {
  struct Case {
    const char* what;
    std::function<void(Damaged&)> damage;
    std::map<std::string, std::string> expected;  // path -> part of its damage ("" sound)
  };
  // Chains are looked up with '/', as mtools was asked for them, and expected entries with '\', as
  // the tree joins them. The 720 sectors less the 12 before the data make 354 clusters, numbered 2
  // to 355: so 400 lies outside the data area, while 300 lies inside it and is free, the files and
  // folders taking only 13.
  const std::vector<Case> cases = {
      {"none", [](Damaged&) {}, {{"A.BIN", ""}, {"B.BIN", ""}, {"SUB\\C.BIN", ""}}},
      {"cross-link: A's end leads into B",
       [](Damaged& d) { d.setEntry(d.chains["A.BIN"].back(), d.chains["B.BIN"][2]); },
       {{"A.BIN", "cross-linked with B.BIN at cluster"}, {"B.BIN", "cross-linked with A.BIN"},
        {"SUB\\C.BIN", ""}}},
      {"cross-link: C starts where B does",
       [](Damaged& d) {
         // C's entry lies in SUB's first cluster, not in the root. Bytes 26 and 27 of an entry
         // hold the first cluster, low byte first.
         uint8_t* c = d.entry("C       BIN", d.clusterAt(d.chains["SUB"][0]), 32);
         c[26] = static_cast<uint8_t>(d.chains["B.BIN"][0]);
         c[27] = static_cast<uint8_t>(d.chains["B.BIN"][0] >> 8);
       },
       {{"SUB\\C.BIN", "cross-linked with B.BIN"}, {"A.BIN", ""}}},
      {"loop in B",
       [](Damaged& d) { d.setEntry(d.chains["B.BIN"][3], d.chains["B.BIN"][1]); },
       {{"B.BIN", "loop at cluster"}, {"A.BIN", ""}}},
      {"chain past the end of the data area",
       [](Damaged& d) { d.setEntry(d.chains["A.BIN"][1], 400); },
       {{"A.BIN", "link outside the data area"}, {"B.BIN", ""}}},
      {"chain onto a free cluster",
       [](Damaged& d) { d.setEntry(d.chains["A.BIN"][1], 300); },
       {{"A.BIN", "link to a free cluster"}}},
      {"chain ends early: shorter than the size",
       [](Damaged& d) { d.setEntry(d.chains["B.BIN"][2], 0xFFF); },
       {{"B.BIN", "chain shorter than the size"}}},
      {"size cut: longer than the size",
       [](Damaged& d) { d.entry("A       BIN")[29] = 0; },  // 3000 -> 184 bytes
       {{"A.BIN", "chain longer than the size"}}},
      {"subdirectory leading back to the root's SUB",
       [](Damaged& d) {
         // INNER now starts at the cluster that holds its own entry, so a reader that entered it
         // would find SUB's contents again, and INNER within them, without end.
         uint8_t* inner = d.entry("INNER      ", d.clusterAt(d.chains["SUB"][0]), 32);
         inner[26] = static_cast<uint8_t>(d.chains["SUB"][0]);
         inner[27] = static_cast<uint8_t>(d.chains["SUB"][0] >> 8);
       },
       {{"SUB\\INNER", "leads back into SUB"}, {"SUB\\C.BIN", ""}, {"A.BIN", ""}}},
      {"subdirectory chain looping",
       [](Damaged& d) { d.setEntry(d.chains["SUB"][0], d.chains["SUB"][0]); },
       {{"SUB", "loop at cluster"}, {"SUB\\C.BIN", ""}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Made anew for each case, so that one case's damage cannot show up in the next.
    Damaged d = makeDamageable();
    k.damage(d);
    const DirectoryTree tree = readDirectoryTree(d.bytes);
    ASSERT_TRUE(tree.read) << tree.problem;
    EXPECT_EQ(tree.damaged(), std::string(k.what) != "none");
    for (const auto& [path, part] : k.expected) {
      const DirEntry* e = byPath(tree, path);
      ASSERT_TRUE(e) << path;
      // An empty part asks for an entry with no damage at all. Otherwise a piece of the message is
      // enough, since the full text may name a cluster that depends on where mtools put the file.
      if (part.empty())
        EXPECT_TRUE(e->sound()) << path << ": " << e->damage;
      else
        EXPECT_NE(e->damage.find(part), std::string::npos) << path << ": " << e->damage;
    }
    // A damaged file's contents are never put together.
    for (const DirEntry& e : tree.entries)
      if (!e.sound()) {
        EXPECT_EQ(fileContents(d.bytes, tree, e), "");
      }
  }
}

TEST(DirectoryTree, AnImageCutOffKeepsWhatItHolds) {
  Damaged d = makeDamageable();
  const std::vector<int>& b = d.chains["B.BIN"];
  // The image ends inside B's last cluster.
  d.bytes.resize(d.clusterAt(b.back()) + 100);
  const DirectoryTree tree = readDirectoryTree(d.bytes);
  ASSERT_TRUE(tree.read);
  // Only the short image is a matter of the volume; what it does to B is kept on B's entry.
  ASSERT_EQ(tree.damage.size(), 1u);
  EXPECT_NE(tree.damage[0].find("holds"), std::string::npos) << tree.damage[0];
  const DirEntry* be = byPath(tree, "B.BIN");
  ASSERT_TRUE(be);
  EXPECT_NE(be->damage.find("cut off"), std::string::npos) << be->damage;
  // A was copied before B and lies wholly before the cut, so it must still be read in full.
  const DirEntry* a = byPath(tree, "A.BIN");
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->sound());
  EXPECT_EQ(fileContents(d.bytes, tree, *a), std::string(3000, 'a'));
  // Cut before the root ends: nothing is read.
  d.bytes.resize(6 * 512);
  EXPECT_FALSE(readDirectoryTree(d.bytes).read);
}

TEST(DirectoryTree, FatCopiesThatDifferAreSaid) {
  Damaged d = makeDamageable();
  // Byte 100 of the second copy, which starts at sector 3, belongs to entries 66 and 67, both
  // free. The first copy is untouched, so the difference is the only thing to report.
  d.bytes[1536 + 100] = '\x55';
  const DirectoryTree tree = readDirectoryTree(d.bytes);
  ASSERT_EQ(tree.damage.size(), 1u);
  EXPECT_EQ(tree.damage[0], "FAT copy 2 differs from the first");
}

TEST(DirectoryTree, LongNamePiecesThatAreUnsoundAreNotUsed) {
  const std::string dir = makeTempDir();
  writeHostFile(dir + "/A long name that takes two pieces.txt", "x");
  const std::string image = dir + "/d.img";
  ASSERT_EQ(runCommand("cd " + shellQuote(dir) + " && " + kTools + "mformat -C -f 360 -i d.img :: && " +
                       kTools + "mcopy -i d.img 'A long name that takes two pieces.txt' ::"),
            0);
  const std::string good = readHostFile(image);
  // Root slots: 0-2 the pieces (3, 2, then 1), 3 the short entry.
  const size_t root = 5 * 512;
  // The piece that ends the name is stored first and marked with 0x40; the low bits are its
  // number, here 3. The offsets in the cases rest on this layout, so the test stops if it is not
  // so.
  ASSERT_EQ(static_cast<uint8_t>(good[root]), 0x43);  // three pieces: 13 + 13 + 10 characters
  struct Case {
    const char* what;
    // The byte of the image to overwrite with `value`; 0 stands for the case that changes the
    // checksum in all three pieces.
    size_t at;
    uint8_t value;
    const char* damage;
  };
  // Byte 0 of a piece is its number and byte 13 the checksum of the short name it belongs to. 0xE5
  // in byte 0 marks a deleted slot, which breaks the run of pieces. The third slot should be
  // number 1, so a 2 there repeats the one before it.
  const Case cases[] = {
      {"checksum of a piece", root + 32 + 13, 0x00, "out of order"},
      {"checksum of all", 0, 0, "checksum does not match"},
      {"a piece deleted", root + 32, 0xE5, "without its first"},
      {"a piece numbered twice", root + 64, 0x02, "out of order"},
      {"first piece numbered 0", root, 0x40, "numbered 0"},
  };
  {
    const DirectoryTree tree = readDirectoryTree(good);
    ASSERT_EQ(tree.entries.size(), 1u);
    EXPECT_EQ(tree.entries[0].long_name, "A long name that takes two pieces.txt");
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::string bytes = good;
    if (k.at == 0) {
      // The same change to each piece keeps them in agreement with one another, so only the
      // comparison with the short entry can find the fault.
      for (size_t p = 0; p < 3; ++p) bytes[root + 32 * p + 13] ^= 0x5A;
    } else {
      bytes[k.at] = static_cast<char>(k.value);
    }
    const DirectoryTree tree = readDirectoryTree(bytes);
    // Bad pieces cost the file its long name, not its place in the tree: it is still listed, and
    // shown by its short name.
    ASSERT_EQ(tree.entries.size(), 1u);
    EXPECT_EQ(tree.entries[0].long_name, "");
    EXPECT_EQ(tree.entries[0].long_path, "ALONGN~1.TXT");
    EXPECT_NE(tree.entries[0].damage.find(k.damage), std::string::npos) << tree.entries[0].damage;
  }
}

TEST(DirectoryTree, DatesAsIso) {
  EXPECT_EQ(isoDateTime(0, 0), "");
  // 1991-06-30: (11 << 9) | (6 << 5) | 30; 13:45:08: (13 << 11) | (45 << 5) | 4.
  EXPECT_EQ(isoDateTime((11 << 9) | (6 << 5) | 30, (13 << 11) | (45 << 5) | 4),
            "1991-06-30T13:45:08");
  // Month 13 makes the whole result empty, although the year and the day could stand.
  EXPECT_EQ(isoDateTime((0 << 9) | (13 << 5) | 1, 0), "");
  // The latest date that DOS can store: 1980 + 127 is 2107. Hour 24 is not a time, so the date is
  // given without one.
  EXPECT_EQ(isoDateTime((127 << 9) | (12 << 5) | 31, (24 << 11)), "2107-12-31");
}

}  // namespace
}  // namespace vx::fat
