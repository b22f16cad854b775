// The FAT decoded and its chains checked: by hand-written bytes, and on
// images made by mformat and mcopy, whose chains mshowfat names.
#include "fat/fat_table.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vx::fat {
namespace {

using vxtest::commandOutput;
using vxtest::makeTempDir;
using vxtest::readHostFile;
using vxtest::shellQuote;

// The packing of FAT12 written out by hand: entry n at byte n*3/2, the low
// 12 bits of the word there for an even n, the high 12 for an odd one.
void setEntry(std::vector<uint8_t>& fat, int n, int value) {
  const size_t at = static_cast<size_t>(n) * 3 / 2;
  if (n & 1) {
    fat[at] = static_cast<uint8_t>((fat[at] & 0x0F) | ((value & 0x0F) << 4));
    fat[at + 1] = static_cast<uint8_t>(value >> 4);
  } else {
    fat[at] = static_cast<uint8_t>(value);
    fat[at + 1] = static_cast<uint8_t>((fat[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
  }
}

TEST(FatTable, DecodesEntriesFromTheirBytes) {
  // F0 FF FF | 03 40 00 | FF 0F 00: media F0h, filler FFFh, 2 -> 3 -> 4 -> end, 5 free.
  const std::vector<uint8_t> bytes = {0xF0, 0xFF, 0xFF, 0x03, 0x40, 0x00, 0xFF, 0x0F, 0x00};
  auto fat = FatTable::fromBytes(bytes.data(), bytes.size(), 4);
  ASSERT_TRUE(fat);
  EXPECT_EQ(fat->entry(0), 0xFF0);
  EXPECT_EQ(fat->entry(1), 0xFFF);
  EXPECT_EQ(fat->entry(2), 0x003);
  EXPECT_EQ(fat->entry(3), 0x004);
  EXPECT_EQ(fat->entry(4), 0xFFF);
  EXPECT_EQ(fat->entry(5), 0x000);
  const ChainCheck c = fat->checkChain(2, 1500, 512);
  EXPECT_TRUE(c.ok()) << c.describe();
  EXPECT_EQ(c.clusters, (std::vector<int>{2, 3, 4}));
}

TEST(FatTable, RefusesTooFewBytesOrACountThatIsNotFat12) {
  const std::vector<uint8_t> bytes(9, 0);
  EXPECT_FALSE(FatTable::fromBytes(bytes.data(), bytes.size(), 5));  // needs 11 bytes
  EXPECT_TRUE(FatTable::fromBytes(bytes.data(), bytes.size(), 4));
  EXPECT_FALSE(FatTable::fromBytes(bytes.data(), bytes.size(), 0));
  const std::vector<uint8_t> big(6200, 0);
  EXPECT_FALSE(FatTable::fromBytes(big.data(), big.size(), 4085));
  EXPECT_TRUE(FatTable::fromBytes(big.data(), big.size(), 4084));
}

// Each kind of broken chain, on a table of 20 clusters of 512 bytes.
// A chain 2 -> 3 -> 4 is changed at cluster 4 (or its size is changed).
TEST(FatTable, EachBrokenChainIsNamedWithWhereItBreaks) {
  struct Case {
    const char* what;
    int link_of_4;   // FAT entry of cluster 4
    uint64_t size;
    ChainFault fault;
    int at;
    size_t clusters;  // clusters kept before the break
  };
  const Case cases[] = {
      {"sound", 0xFFF, 1536, ChainFault::kNone, 0, 3},
      {"sound, last cluster part full", 0xFF8, 1025, ChainFault::kNone, 0, 3},
      {"loop back to the first", 2, 1536, ChainFault::kLoop, 4, 3},
      {"loop onto itself", 4, 1536, ChainFault::kLoop, 4, 3},
      {"past the data area", 22, 1536, ChainFault::kOutside, 4, 3},
      {"far past it", 0xEEE, 1536, ChainFault::kOutside, 4, 3},
      {"free cluster", 0, 1536, ChainFault::kFree, 4, 3},
      {"reserved value", 0xFF0, 1536, ChainFault::kReserved, 4, 3},
      {"reserved 1", 1, 1536, ChainFault::kReserved, 4, 3},
      {"bad cluster", 0xFF7, 1536, ChainFault::kBad, 4, 3},
      {"longer than the size", 0xFFF, 1024, ChainFault::kTooLong, 4, 3},
      {"shorter than the size", 0xFFF, 1537, ChainFault::kTooShort, 4, 3},
      {"a size of 0 with clusters", 0xFFF, 0, ChainFault::kTooLong, 4, 3},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> bytes(512, 0);
    setEntry(bytes, 0, 0xFF9);
    setEntry(bytes, 1, 0xFFF);
    setEntry(bytes, 2, 3);
    setEntry(bytes, 3, 4);
    setEntry(bytes, 4, k.link_of_4);
    auto fat = FatTable::fromBytes(bytes.data(), bytes.size(), 20);
    ASSERT_TRUE(fat);
    const ChainCheck c = fat->checkChain(2, k.size, 512);
    EXPECT_EQ(c.fault, k.fault) << k.what << ": " << c.describe();
    EXPECT_EQ(c.at, k.at) << k.what;
    EXPECT_EQ(c.clusters.size(), k.clusters) << k.what;
    EXPECT_EQ(c.ok(), c.describe().empty()) << k.what;
  }
}

TEST(FatTable, FirstClusterAndEmptyFiles) {
  std::vector<uint8_t> bytes(512, 0);
  setEntry(bytes, 2, 0xFFF);
  auto fat = FatTable::fromBytes(bytes.data(), bytes.size(), 20);
  ASSERT_TRUE(fat);
  EXPECT_TRUE(fat->checkChain(0, 0, 512).ok());  // an empty file has none
  EXPECT_EQ(fat->checkChain(0, 1, 512).fault, ChainFault::kTooShort);
  for (int first : {1, 22, 0xFFF}) {
    EXPECT_EQ(fat->checkChain(first, 10, 512).fault, ChainFault::kBadFirst) << first;
    EXPECT_EQ(fat->followChain(first).fault, ChainFault::kBadFirst) << first;
  }
  // A first cluster that is free is a chain of one cluster whose end mark is missing.
  EXPECT_EQ(fat->checkChain(3, 10, 512).fault, ChainFault::kFree);
  // A directory's chain has no size to meet.
  const ChainCheck dir = fat->followChain(2);
  EXPECT_TRUE(dir.ok());
  EXPECT_EQ(dir.clusters, std::vector<int>{2});
}

TEST(FatTable, CrossLinksAcrossEveryChainOfTheVolume) {
  // A: 2 -> 3 -> 4; B: 5 -> 3 (joins A); C: 6 -> 7; D: 8 -> 7 (joins C);
  // E starts where A does; F: 9, alone.
  std::vector<uint8_t> bytes(512, 0);
  setEntry(bytes, 2, 3);
  setEntry(bytes, 3, 4);
  setEntry(bytes, 4, 0xFFF);
  setEntry(bytes, 5, 3);
  setEntry(bytes, 6, 7);
  setEntry(bytes, 7, 0xFFF);
  setEntry(bytes, 8, 7);
  setEntry(bytes, 9, 0xFFF);
  auto fat = FatTable::fromBytes(bytes.data(), bytes.size(), 20);
  ASSERT_TRUE(fat);
  const std::vector<int> firsts = {2, 5, 0, 6, 8, 2, 9};
  const std::vector<ChainDamage> d = fat->crossLinks(firsts);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].chain, 1u);
  EXPECT_EQ(d[0].other, 0u);
  EXPECT_EQ(d[0].cluster, 3);
  EXPECT_EQ(d[1].chain, 4u);
  EXPECT_EQ(d[1].other, 3u);
  EXPECT_EQ(d[1].cluster, 7);
  EXPECT_EQ(d[2].chain, 5u);
  EXPECT_EQ(d[2].other, 0u);
  EXPECT_EQ(d[2].cluster, 2);
  EXPECT_TRUE(fat->crossLinks({2, 6, 9}).empty());
  EXPECT_EQ(fat->lostClusters({2, 6}), 3);  // 5, 8 and 9 are in no chain given
}

// A 360K image made by mformat: one reserved sector, two FATs of two
// sectors, 112 root entries (7 sectors), 354 clusters of 1024 bytes.
struct MadeImage {
  std::string path;
  std::string bytes;
  std::vector<uint8_t> fat() const {
    return std::vector<uint8_t>(bytes.begin() + 512, bytes.begin() + 512 + 1024);
  }
};

MadeImage makeWithFiles(const std::vector<std::pair<std::string, size_t>>& files) {
  const std::string dir = makeTempDir();
  MadeImage m;
  m.path = dir + "/fat.img";
  std::string cmd = "mformat -C -f 360 -i " + shellQuote(m.path) + " ::";
  for (const auto& [name, size] : files) {
    const std::string host = dir + "/" + name;
    vxtest::writeHostFile(host, std::string(size, 'x'));
    cmd += " && mcopy -i " + shellQuote(m.path) + " " + shellQuote(host) + " ::";
  }
  EXPECT_EQ(vxtest::runCommand(cmd), 0);
  m.bytes = readHostFile(m.path);
  return m;
}

// mshowfat's "<2-4><9>" as the clusters it names.
std::vector<int> mshowfatChain(const std::string& image, const std::string& name) {
  const std::string out = commandOutput("mshowfat -i " + shellQuote(image) + " ::" + name);
  std::vector<int> chain;
  static const std::regex run("<([0-9]+)(-([0-9]+))?>");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), run); it != std::sregex_iterator();
       ++it) {
    const int a = std::stoi((*it)[1]);
    const int b = (*it)[3].matched ? std::stoi((*it)[3]) : a;
    for (int c = a; c <= b; ++c) chain.push_back(c);
  }
  return chain;
}

TEST(FatTable, ChainsOfFilesMcopyWroteAreThoseMshowfatNames) {
  const std::vector<std::pair<std::string, size_t>> files = {
      {"ONE.TXT", 1}, {"EXACT.BIN", 2048}, {"BIG.BIN", 70000}, {"EMPTY.TXT", 0}, {"ODD.BIN", 3001}};
  MadeImage m = makeWithFiles(files);
  const std::vector<uint8_t> bytes = m.fat();
  auto fat = FatTable::fromBytes(bytes.data(), bytes.size(), 354);
  ASSERT_TRUE(fat);
  std::vector<int> firsts;
  for (const auto& [name, size] : files) {
    const std::vector<int> expected = mshowfatChain(m.path, name);
    const int first = expected.empty() ? 0 : expected.front();
    firsts.push_back(first);
    const ChainCheck c = fat->checkChain(first, size, 1024);
    EXPECT_TRUE(c.ok()) << name << ": " << c.describe();
    EXPECT_EQ(c.clusters, expected) << name;
  }
  EXPECT_TRUE(fat->crossLinks(firsts).empty());
  EXPECT_EQ(fat->lostClusters(firsts), 0);
}

TEST(FatTable, DamageMadeInARealTableIsFound) {
  MadeImage m = makeWithFiles({{"A.BIN", 3000}, {"B.BIN", 5000}});
  const std::vector<int> a = mshowfatChain(m.path, "A.BIN");  // 3 clusters
  const std::vector<int> b = mshowfatChain(m.path, "B.BIN");  // 5 clusters
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 5u);
  std::vector<uint8_t> bytes = m.fat();
  // A's end now leads into B's third cluster: A too long and cross-linked.
  setEntry(bytes, a.back(), b[2]);
  auto fat = FatTable::fromBytes(bytes.data(), bytes.size(), 354);
  ASSERT_TRUE(fat);
  EXPECT_EQ(fat->checkChain(a.front(), 3000, 1024).fault, ChainFault::kTooLong);
  EXPECT_TRUE(fat->checkChain(b.front(), 5000, 1024).ok());
  const auto d = fat->crossLinks({b.front(), a.front()});
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].chain, 1u);
  EXPECT_EQ(d[0].cluster, b[2]);
  // B's fourth cluster back to its second: a loop.
  setEntry(bytes, b[3], b[1]);
  fat = FatTable::fromBytes(bytes.data(), bytes.size(), 354);
  const ChainCheck loop = fat->checkChain(b.front(), 5000, 1024);
  EXPECT_EQ(loop.fault, ChainFault::kLoop);
  EXPECT_EQ(loop.at, b[3]);
  EXPECT_EQ(loop.value, b[1]);
  EXPECT_EQ(loop.describe(), "loop at cluster " + std::to_string(b[3]) + " (back to " +
                                 std::to_string(b[1]) + ")");
}

}  // namespace
}  // namespace vx::fat
