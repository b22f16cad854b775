#include "fat/fat12_image.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <regex>

#include "platform/drives.h"
#include "support/fault_walk.h"
#include "support/test_support.h"

using namespace vx;
using namespace vxtest;

namespace {

std::string fileName(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "F%03d.DAT", i);
  return buf;
}

// An image whose root directory is full of files F001.DAT .. F<n>.DAT, in
// directory order.
std::string imageWithFiles(const std::string& dir, int kb, int n) {
  std::vector<ImageFile> files;
  for (int i = 1; i <= n; ++i) files.push_back({fileName(i), "x", 0, ""});
  return makeImage(dir, "full" + std::to_string(kb) + ".img", kb, "", files);
}

// Names of the live entries in the directory sectors read one after another
// under a DOS version, as the directory reader decodes them.
std::vector<std::string> entriesRead(Fat12Image& disk, int dos, const std::vector<int>& sectors) {
  std::vector<std::string> names;
  for (int s : sectors) {
    uint8_t buf[512];
    EXPECT_EQ(disk.readSector(dos, s, buf), 0) << "sector " << s;
    for (int e = 0; e < 16; ++e) {
      const uint8_t* p = buf + 32 * e;
      if (p[0] == 0 || p[0] == 0xE5) continue;
      std::string base(reinterpret_cast<const char*>(p), 8), ext(reinterpret_cast<const char*>(p + 8), 3);
      names.push_back(base.substr(0, base.find(' ')) + "." + ext);
    }
  }
  return names;
}

std::vector<std::string> expectedNames(std::initializer_list<std::pair<int, int>> ranges) {
  std::vector<std::string> names;
  for (auto [from, to] : ranges)
    for (int i = from; i <= to; ++i) names.push_back(fileName(i));
  return names;
}

std::vector<int> range(int from, int to) {
  std::vector<int> r;
  for (int i = from; i <= to; ++i) r.push_back(i);
  return r;
}

// "361 472 bytes free" from mdir, as a number.
long mdirFreeBytes(const std::string& image) {
  std::smatch m;
  std::string listing = mdirListing(image);
  if (!std::regex_search(listing, m, std::regex("([0-9 ]+) bytes free"))) return -1;
  std::string digits;
  for (char c : m[1].str())
    if (c != ' ') digits += c;
  return std::stol(digits);
}

}  // namespace

TEST(SectorNumbering, OffsetsUnderBothVersions) {
  struct Case {
    int dos, sector, spt, heads;
    long offset;  // -1: no such sector
  } cases[] = {
      {2, 0, 9, 2, 0},
      {2, 11, 9, 2, 11 * 512},
      {2, 719, 9, 2, 719 * 512},
      {1, 7, 9, 2, 7 * 512},            // side 0, track 0
      {1, 8, 9, 2, 18 * 512},           // side 0, track 1 of a 9-sector disk
      {1, 320, 9, 2, 9 * 512},          // first sector of side 1
      {1, 322, 9, 2, 11 * 512},
      {1, 328, 9, 2, 27 * 512},         // cylinder 1, head 1
      {1, 8, 8, 2, 16 * 512},           // 320K: track 1 of side 0
      {1, 321, 8, 2, 9 * 512},
      {1, 8, 9, 1, 9 * 512},            // single-sided 9-sector
      {1, 319, 8, 1, 319 * 512},
      {1, 320, 8, 1, -1},               // no side 1
      {1, 640, 9, 2, -1},
      {2, -1, 9, 2, -1},
  };
  for (const auto& c : cases) {
    auto got = sectorOffset(c.dos, c.sector, {c.spt, c.heads});
    if (c.offset < 0)
      EXPECT_FALSE(got) << c.dos << " " << c.sector;
    else
      EXPECT_EQ(got.value_or(~0ull), static_cast<uint64_t>(c.offset))
          << "dos " << c.dos << " sector " << c.sector << " spt " << c.spt << " heads " << c.heads;
  }
}

// Every format with a full root directory: what each numbering reaches of
// it. DOS 1 numbers 8 sectors a track, side 1 from 320 on, so on a 9-sector
// diskette the 9th sector of a track (entries 49-64 of the root) is out of
// its reach.
TEST(SectorNumbering, FullRootOfEveryFormatUnderBothVersions) {
  std::string dir = makeTempDir();
  using Ranges = std::vector<std::pair<int, int>>;
  struct Case {
    int kb, entries;
    std::vector<int> dos1;
    Ranges dos1_kept;
    std::vector<int> dos2;
    int media;
  } cases[] = {
      {360, 112, {5, 6, 7, 320, 321, 322}, {{1, 48}, {65, 112}}, range(5, 11), 0xFD},
      {320, 112, {3, 4, 5, 6, 7, 320, 321}, {{1, 112}}, range(3, 9), 0xFF},
      {180, 64, range(5, 7), {{1, 48}}, range(5, 8), 0xFC},
      {160, 64, range(3, 6), {{1, 64}}, range(3, 6), 0xFE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kb);
    Fat12Image disk(imageWithFiles(dir, c.kb, c.entries));
    uint8_t fat[512];
    ASSERT_EQ(disk.readSector(1, 1, fat), 0);
    EXPECT_EQ(fat[0], c.media);
    std::vector<std::string> kept;
    for (auto [from, to] : c.dos1_kept)
      for (int i = from; i <= to; ++i) kept.push_back(fileName(i));
    EXPECT_EQ(entriesRead(disk, 1, c.dos1), kept);
    EXPECT_EQ(entriesRead(disk, 2, c.dos2), expectedNames({{1, c.entries}}));
  }
}

TEST(ImageDrive, FailedReadsGiveStatusBits) {
  std::string dir = makeTempDir();
  std::string img360 = makeImage(dir, "a.img", 360, "", {});
  std::string img180 = makeImage(dir, "b.img", 180, "", {});
  std::string whole = readHostFile(img360);
  writeHostFile(dir + "/short.img", whole.substr(0, 3000));
  writeHostFile(dir + "/empty.img", "");
  struct Case {
    std::string path;
    int dos, sector, status;
  } cases[] = {
      {dir + "/missing.img", 2, 0, kStatusNotReady},
      {dir + "/empty.img", 2, 1, kStatusNotReady},
      {img360, 2, 719, 0},
      {img360, 2, 720, kStatusSectorNotFound},
      {img360, 1, 639, 0},
      {img360, 1, 640, kStatusSectorNotFound},
      {img180, 1, 320, kStatusSectorNotFound},  // single-sided: no side 1
      {dir + "/short.img", 2, 1, 0},
      {dir + "/short.img", 2, 5, kStatusSectorNotFound},
      {dir + "/short.img", 1, 320, kStatusSectorNotFound},
  };
  for (const auto& c : cases) {
    uint8_t buf[512];
    Fat12Image disk(c.path);
    EXPECT_EQ(disk.readSector(c.dos, c.sector, buf), c.status)
        << c.path << " dos " << c.dos << " sector " << c.sector;
  }
}

TEST(ImageDrive, FreeSpaceMatchesMdirForEveryFormat) {
  std::string dir = makeTempDir();
  const std::string big(5000, 'b');
  struct Case {
    int kb, spc, total;
  } cases[] = {{160, 1, 313}, {180, 1, 351}, {320, 2, 315}, {360, 2, 354}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kb);
    std::string img = makeImage(dir, std::to_string(c.kb) + ".img", c.kb, "LBL",
                                {{"A.TXT", "a", 0, ""}, {"BIG.DAT", big, 0, ""}});
    FreeSpace fs;
    ASSERT_TRUE(Fat12Image(img).freeSpace(fs));
    EXPECT_EQ(fs.bytes_per_sector, 512);
    EXPECT_EQ(fs.sectors_per_cluster, c.spc);
    EXPECT_EQ(fs.total_clusters, c.total);
    EXPECT_EQ(static_cast<long>(fs.free_clusters) * fs.sectors_per_cluster * 512,
              mdirFreeBytes(img));
  }
}

TEST(ImageDrive, ReadsRootFilesMadeByMtoolsOnly) {
  std::string dir = makeTempDir();
  std::string six(123456, '\0');
  for (size_t i = 0; i < six.size(); ++i) six[i] = static_cast<char>(i * 7 + 3);
  ImageSpec layout;
  layout.kb = 360;
  layout.label = "GAMES";
  layout.dirs = {"SUB"};
  layout.files = {{"EMPTY.TXT", "", 0, "1980-01-01 00:00:00"},
                {"SIX.BIN", six, 0, "1999-12-31 23:59:00"},
                {"HIDDEN.SYS", "hid", kHidden | kSystem, ""},
                {"RO.TXT", "read only", kReadOnly, ""},
                {"GONE.TXT", "deleted", 0, ""},
                {"SUB/INNER.TXT", "inner", 0, ""}};
  layout.deleted = {"GONE.TXT"};
  std::string img = makeImage(dir, "a.img", layout);
  const std::string before = readHostFile(img);

  Fat12Image disk(img);
  EXPECT_EQ(disk.readAll("EMPTY.TXT").value_or("?"), "");
  EXPECT_EQ(disk.readAll("SIX.BIN").value_or(""), six);
  EXPECT_EQ(disk.readAll("HIDDEN.SYS").value_or(""), "hid");
  EXPECT_EQ(disk.readAll("RO.TXT").value_or(""), "read only");
  for (const char* absent : {"GONE.TXT", "INNER.TXT", "SUB", "GAMES", "NONE.TXT"}) {
    EXPECT_FALSE(disk.exists(absent)) << absent;
    EXPECT_FALSE(disk.readAll(absent)) << absent;
  }
  EXPECT_TRUE(disk.exists("SIX.BIN"));
  FreeSpace fs;
  EXPECT_TRUE(disk.freeSpace(fs));
  uint8_t buf[512];
  EXPECT_EQ(disk.readSector(2, 5, buf), 0);
  EXPECT_EQ(readHostFile(img), before) << "reading changed the image";
}

// A file written by the drive is found by mdir and mtype, and fsck.fat finds
// the image sound, on every format and for sizes around the cluster size.
TEST(ImageDrive, WrittenFilesAreSoundForTheRealTools) {
  std::string dir = makeTempDir();
  for (int kb : {160, 180, 320, 360}) {
    const int cluster = (kb == 160 || kb == 180) ? 512 : 1024;
    for (size_t size : {size_t{0}, size_t{1}, size_t(cluster), size_t(cluster + 1), size_t{20000}}) {
      SCOPED_TRACE(std::to_string(kb) + "K, " + std::to_string(size) + " bytes");
      std::string img = makeImage(dir, "w.img", kb, "", {{"OLD.TXT", "old file", 0, ""}});
      std::string bytes(size, '\0');
      for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('A' + i % 26);
      Fat12Image disk(img);
      ASSERT_TRUE(disk.writeAll("NEW.TXT", bytes));
      std::string report;
      EXPECT_TRUE(fsckClean(img, &report)) << report;
      EXPECT_EQ(mtypeFile(img, "NEW.TXT"), bytes);
      EXPECT_EQ(mtypeFile(img, "OLD.TXT"), "old file");
      EXPECT_NE(mdirListing(img).find("NEW      TXT"), std::string::npos);
      EXPECT_EQ(disk.readAll("NEW.TXT").value_or("?"), bytes);
    }
  }
}

TEST(ImageDrive, WrittenFileCarriesTodaysDate) {
  std::string dir = makeTempDir();
  std::string img = makeImage(dir, "d.img", 360, "", {});
  ASSERT_TRUE(Fat12Image(img).writeAll("LIST", "x\r\n"));
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char today[16];
  std::strftime(today, sizeof today, "%Y-%m-%d", &tm);
  std::string listing = mdirListing(img);
  EXPECT_TRUE(std::regex_search(listing, std::regex("LIST +3 " + std::string(today))))
      << listing;
}

TEST(ImageDrive, ReplaceRemoveAndRenameKeepTheImageSound) {
  std::string dir = makeTempDir();
  std::string img = makeImage(dir, "r.img", 360, "DISK1",
                              {{"A.TXT", std::string(3000, 'a'), 0, ""},
                               {"B.TXT", "bee", 0, ""},
                               {"RO.TXT", "locked", kReadOnly, ""}});
  Fat12Image disk(img);
  FreeSpace start;
  ASSERT_TRUE(disk.freeSpace(start));

  ASSERT_TRUE(disk.writeAll("A.TXT", "short now"));  // replace, smaller
  EXPECT_EQ(mtypeFile(img, "A.TXT"), "short now");
  ASSERT_TRUE(disk.writeAll("B.TXT", std::string(5000, 'B')));  // replace, larger
  EXPECT_EQ(mtypeFile(img, "B.TXT"), std::string(5000, 'B'));
  FreeSpace after;
  ASSERT_TRUE(disk.freeSpace(after));
  EXPECT_EQ(after.free_clusters, start.free_clusters - 4 + 2);  // A 3->1, B 1->5

  ASSERT_TRUE(disk.rename("B.TXT", "C.DOC"));
  EXPECT_FALSE(disk.exists("B.TXT"));
  EXPECT_EQ(mtypeFile(img, "C.DOC"), std::string(5000, 'B'));
  EXPECT_FALSE(disk.rename("C.DOC", "A.TXT")) << "target name taken";
  EXPECT_FALSE(disk.rename("NONE.TXT", "X.TXT"));

  ASSERT_TRUE(disk.remove("A.TXT"));
  EXPECT_FALSE(disk.exists("A.TXT"));
  EXPECT_FALSE(disk.remove("A.TXT"));
  EXPECT_FALSE(disk.remove("RO.TXT")) << "read-only files stay";
  EXPECT_FALSE(disk.writeAll("RO.TXT", "x")) << "read-only files stay";
  EXPECT_EQ(mtypeFile(img, "RO.TXT"), "locked");

  std::string listing = mdirListing(img);
  EXPECT_EQ(listing.find("A        TXT"), std::string::npos) << listing;
  EXPECT_NE(listing.find("C        DOC"), std::string::npos) << listing;
  EXPECT_NE(listing.find("DISK1"), std::string::npos) << "label kept";
  std::string report;
  EXPECT_TRUE(fsckClean(img, &report)) << report;
}

TEST(ImageDrive, ReplacingOnANearlyFullDiskKeepsTheOnlyCopy) {
  std::string dir = makeTempDir();
  // 160K: 313 clusters of 512 bytes. A file of 300 clusters leaves 13 free,
  // too few for a second copy beside it. Written in place on the image (a
  // hard-linked image cannot be replaced by a copy), the write is refused
  // and the old file stays as it was.
  const std::string old_bytes(300 * 512, 'o');
  std::string img = makeImage(dir, "n.img", 160, "", {{"BIG.DAT", old_bytes, 0, ""}});
  ASSERT_EQ(::link(img.c_str(), (dir + "/other-name.img").c_str()), 0);
  const std::string before = readHostFile(img);
  Fat12Image disk(img);
  EXPECT_FALSE(disk.writeAll("BIG.DAT", std::string(305 * 512, 'n')));
  EXPECT_EQ(disk.lastError(), "disk full");
  EXPECT_EQ(readHostFile(img), before);
  EXPECT_EQ(mtypeFile(img, "BIG.DAT"), old_bytes);
  // A copy that fits beside the old one is written.
  const std::string small(12 * 512, 's');
  ASSERT_TRUE(disk.writeAll("BIG.DAT", small));
  EXPECT_EQ(mtypeFile(img, "BIG.DAT"), small);
  std::string report;
  EXPECT_TRUE(fsckClean(img, &report)) << report;
}

TEST(ImageDrive, AFileLargerThanTheFreeSpaceIsChangedInsideTheImagesNewCopy) {
  // A catalogue on a diskette image: a record file of 300 clusters with 13
  // free. The image is replaced as one new copy, so inside it the file is
  // written over its own clusters: it may grow by what is free, shrink, or
  // change a record, and the real tools find the image sound each time.
  std::string dir = makeTempDir();
  std::string img = makeImage(dir, "c.img", 160, "", {{"VX7-FILE.DTA", std::string(300 * 512, 'o'), 0, ""},
                                                       {"AFTER.TXT", "after\r\n", 0, ""}});
  struct Step {
    const char* what;
    std::string bytes;
  } steps[] = {
      {"one record changed", std::string(150 * 512, 'o') + std::string(82, 'n') + std::string(150 * 512 - 82, 'o')},
      {"grown by 10 clusters", std::string(310 * 512, 'g')},
      {"grown past the free space", std::string(320 * 512, 'x')},
      {"shrunk", std::string(20 * 512 + 7, 's')},
      {"emptied", ""},
      {"filled again", std::string(310 * 512, 'f')},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const std::string before = readHostFile(img);
    const bool fits = step.bytes.size() <= (310 + 3) * 512;  // its clusters and the free ones
    EXPECT_EQ(Fat12Image(img).writeAll("VX7-FILE.DTA", step.bytes), fits);
    if (!fits) {
      EXPECT_EQ(readHostFile(img), before);
      continue;
    }
    EXPECT_EQ(mtypeFile(img, "VX7-FILE.DTA"), step.bytes);
    EXPECT_EQ(mtypeFile(img, "AFTER.TXT"), "after\r\n");
    std::string report;
    EXPECT_TRUE(fsckClean(img, &report)) << report;
  }
}

TEST(ImageDrive, WritesThatCannotFitChangeNothing) {
  std::string dir = makeTempDir();
  // Full root directory of a 160K image: 64 entries.
  std::string full = imageWithFiles(dir, 160, 64);
  std::string small = makeImage(dir, "s.img", 160, "", {{"A.TXT", "a", 0, ""}});
  struct Case {
    std::string img, name;
    size_t size;
  } cases[] = {
      {full, "NEW.TXT", 10},              // no directory slot
      {small, "HUGE.DAT", 200 * 1024},    // no room on the disk
      {small, "A.TXT", 200 * 1024},       // replacing does not help either
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = readHostFile(c.img);
    EXPECT_FALSE(Fat12Image(c.img).writeAll(c.name, std::string(c.size, 'z')));
    EXPECT_EQ(readHostFile(c.img), before);
  }
}

// A full root directory with one entry deleted (by mdel): a new file takes
// the deleted entry's slot.
TEST(ImageDrive, ANewFileTakesTheSlotOfADeletedEntry) {
  std::string dir = makeTempDir();
  std::string img = imageWithFiles(dir, 160, 64);
  ASSERT_EQ(vxtest::runCommand("mdel -i " + vxtest::shellQuote(img) + " ::" + fileName(30)), 0);
  Fat12Image disk(img);
  ASSERT_TRUE(disk.writeAll("NEW.TXT", "new")) << disk.lastError();
  EXPECT_EQ(mtypeFile(img, "NEW.TXT"), "new");
  EXPECT_EQ(mtypeFile(img, fileName(31)), "x");
  std::string report;
  EXPECT_TRUE(fsckClean(img, &report)) << report;
  // Now every slot is taken.
  EXPECT_FALSE(disk.writeAll("MORE.TXT", "more"));
}

// A chain ends at any of the end marks FF8h-FFFh that DOS writes, not only
// at FFFh: a file's one cluster (cluster 2, the FAT's bytes 3 and 4 in both
// copies of a 160K diskette's one-sector FAT) marked FF8h reads whole.
TEST(ImageDrive, AChainEndsAtEveryEndMark) {
  std::string dir = makeTempDir();
  for (int mark : {0xFF8, 0xFFB}) {
    SCOPED_TRACE(mark);
    std::string img = makeImage(dir, "e.img", 160, "", {{"ONE.TXT", "one cluster", 0, ""}});
    std::string bytes = readHostFile(img);
    for (size_t fat : {size_t{512}, size_t{1024}}) {
      ASSERT_EQ(static_cast<uint8_t>(bytes[fat + 3]), 0xFF);
      bytes[fat + 3] = static_cast<char>(mark & 0xFF);
      bytes[fat + 4] = static_cast<char>((bytes[fat + 4] & 0xF0) | (mark >> 8));
    }
    vxtest::writeHostFile(img, bytes);
    EXPECT_EQ(mtypeFile(img, "ONE.TXT"), "one cluster");
    Fat12Image disk(img);
    EXPECT_EQ(disk.readAll("ONE.TXT").value_or("?"), "one cluster");
  }
}

TEST(ImageDrive, DamagedImagesFailCleanly) {
  std::string dir = makeTempDir();
  std::string img = makeImage(dir, "g.img", 360, "", {{"A.TXT", "aaa", 0, ""}});
  std::string bytes = readHostFile(img);
  std::string garbage = bytes;
  for (int i = 0; i < 512; ++i) garbage[i] = static_cast<char>(0x55 + i);  // no parameter block
  garbage[512] = static_cast<char>(0x37);                                 // and no known media
  writeHostFile(dir + "/garbage.img", garbage);
  writeHostFile(dir + "/short.img", bytes.substr(0, 2000));
  std::string truncated = bytes.substr(0, 100 * 1024);  // FAT and root there, disk cut short
  writeHostFile(dir + "/cut.img", truncated);

  for (const std::string name : {"garbage.img", "short.img"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name;
    const std::string before = readHostFile(path);
    Fat12Image disk(path);
    FreeSpace fs;
    EXPECT_FALSE(disk.freeSpace(fs));
    EXPECT_FALSE(disk.exists("A.TXT"));
    EXPECT_FALSE(disk.readAll("A.TXT"));
    EXPECT_FALSE(disk.writeAll("B.TXT", "b"));
    EXPECT_FALSE(disk.remove("A.TXT"));
    EXPECT_FALSE(disk.rename("A.TXT", "C.TXT"));
    EXPECT_EQ(disk.openRandom("A.TXT"), nullptr);
    uint8_t buf[512];
    disk.readSector(1, 1, buf);
    disk.readSector(2, 5, buf);
    EXPECT_EQ(readHostFile(path), before);
  }
  // A disk cut short still gives its files but takes no writes.
  Fat12Image cut(dir + "/cut.img");
  EXPECT_EQ(cut.readAll("A.TXT").value_or(""), "aaa");
  EXPECT_FALSE(cut.writeAll("B.TXT", "b"));
  EXPECT_FALSE(cut.remove("A.TXT"));
  EXPECT_EQ(readHostFile(dir + "/cut.img"), truncated);
}

TEST(ImageDrive, BrokenClusterChainIsNotFollowed) {
  std::string dir = makeTempDir();
  std::string img = makeImage(dir, "c.img", 360, "", {{"A.TXT", std::string(3000, 'a'), 0, ""}});
  std::string bytes = readHostFile(img);
  // FAT entry of cluster 2 pointing at itself: a loop.
  bytes[512 + 3] = 0x02;
  bytes[512 + 4] = static_cast<char>((bytes[512 + 4] & 0xF0) | 0x00);
  writeHostFile(img, bytes);
  EXPECT_FALSE(Fat12Image(img).readAll("A.TXT"));
}

TEST(ImageDrive, RandomFileIsWrittenBackOnClose) {
  std::string dir = makeTempDir();
  std::string img = makeImage(dir, "f.img", 360, "", {{"CAT.DTA", "0123456789", 0, ""}});
  Fat12Image disk(img);
  {
    auto f = disk.openRandom("CAT.DTA");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size(), 10u);
    EXPECT_EQ(f->readAt(8, 4), std::string("89\0\0", 4));
    EXPECT_TRUE(f->writeAt(12, "XY"));
    EXPECT_EQ(mtypeFile(img, "CAT.DTA"), "0123456789") << "written only when closed";
    EXPECT_TRUE(f->close());
  }
  EXPECT_EQ(mtypeFile(img, "CAT.DTA"), std::string("0123456789\0\0XY", 14));
  {
    RecordFile records(disk.openRandom("NEW.DTA"), 4);
    EXPECT_TRUE(disk.exists("NEW.DTA")) << "opening creates the file";
    records.write(2, "BB");
    records.write(1, "AAAA");
  }  // closed by the destructor
  EXPECT_EQ(mtypeFile(img, "NEW.DTA"), "AAAABB  ");
  std::string report;
  EXPECT_TRUE(fsckClean(img, &report)) << report;
}

// Files given long names by a newer system carry extra directory pieces;
// they go with the short name they belong to, so none is left orphaned.
TEST(ImageDrive, LongNamePiecesGoWithTheirFile) {
  std::string dir = makeTempDir();
  std::string img = makeImage(dir, "l.img", 360, "", {});
  writeHostFile(dir + "/src", "long");
  for (const char* name : {"First Long Name.text", "Second Long Name.text", "Third Long Name.text"})
    ASSERT_EQ(runCommand("env -u MTOOLS_NO_VFAT mcopy -i " + shellQuote(img) + " " +
                         shellQuote(dir + "/src") + " " + shellQuote(std::string("::") + name)),
              0);
  Fat12Image disk(img);
  ASSERT_TRUE(disk.exists("FIRSTL~1.TEX")) << mdirListing(img);
  EXPECT_TRUE(disk.rename("FIRSTL~1.TEX", "FIRST.TXT"));
  EXPECT_TRUE(disk.writeAll("SECOND~1.TEX", "replaced"));
  EXPECT_TRUE(disk.remove("THIRDL~1.TEX"));
  std::string report;
  EXPECT_TRUE(fsckClean(img, &report)) << report;
  std::string listing = mdirListing(img);
  EXPECT_EQ(listing.find("Long Name"), std::string::npos) << listing;
  EXPECT_EQ(mtypeFile(img, "FIRST.TXT"), "long");
  EXPECT_EQ(mtypeFile(img, "SECOND~1.TEX"), "replaced");
}

namespace {

// An image changed as a whole new copy keeps what the user set up around
// it: a link to it stays a link, its rights stay, a hard link still shares
// the changed image, and no copy is left beside it.
TEST(ImageDrive, ANewCopyTakesTheImagesPlaceAndKeepsItsLinksAndRights) {
  const std::string dir = makeTempDir();
  const std::string img = makeImage(dir, "real.img", 360, "", {{"OLD.TXT", "old", 0, ""}});
  ASSERT_EQ(::chmod(img.c_str(), 0640), 0);
  const std::string link = dir + "/link.img";
  ASSERT_EQ(::symlink(img.c_str(), link.c_str()), 0);
  {
    auto drive = makeImageDrive(link);
    ASSERT_TRUE(drive->writeAll("NEW.TXT", "new"));
    ASSERT_TRUE(drive->rename("OLD.TXT", "KEPT.TXT"));
  }
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(img.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(mtypeFile(img, "NEW.TXT"), "new");
  EXPECT_EQ(mtypeFile(img, "KEPT.TXT"), "old");
  EXPECT_EQ(commandOutput("ls -A " + shellQuote(dir)), "link.img\nreal.img\n");

  const std::string twin = dir + "/twin.img";
  ASSERT_EQ(::link(img.c_str(), twin.c_str()), 0);
  ASSERT_TRUE(makeImageDrive(img)->remove("NEW.TXT"));
  EXPECT_EQ(readHostFile(twin), readHostFile(img));
  std::string report;
  EXPECT_TRUE(fsckClean(img, &report)) << report;
}

// A file written, renamed or removed on an image, cut off after every
// change and failing at every call: fsck.fat finds the image sound each
// time, the file old or new; a copy left beside it goes at the next start.
TEST(ImageDrive, EveryFaultPointOfAFileChangeLeavesASoundImage) {
  const std::string dir = makeTempDir();
  const std::string img =
      makeImage(dir, "f.img", 360, "", {{"A.TXT", std::string(3000, 'a'), 0, ""},
                                        {"B.TXT", "bb", 0, ""}});
  const std::string pristine = readHostFile(img);
  struct Change {
    const char* what;
    std::function<bool(Drive&)> act;
    std::function<bool()> is_new;
  };
  const std::vector<Change> changes = {
      {"write", [](Drive& d) { return d.writeAll("A.TXT", std::string(5000, 'n')); },
       [&] { return mtypeFile(img, "A.TXT") == std::string(5000, 'n'); }},
      {"rename", [](Drive& d) { return d.rename("A.TXT", "C.TXT"); },
       [&] { return mtypeFile(img, "C.TXT") == std::string(3000, 'a'); }},
      {"remove", [](Drive& d) { return d.remove("A.TXT"); },
       [&] { return mdirListing(img).find("A        TXT") == std::string::npos; }},
  };
  int points = 0;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const FaultWalk walk = walkFaultPoints(
        [&] { writeHostFile(img, pristine); },
        [&] {
          auto drive = makeImageDrive(img);
          c.act(*drive);
        },
        [&](const FaultPoint& p) {
          SCOPED_TRACE(p.what);
          makeImageDrive(img);  // the next start
          EXPECT_EQ(commandOutput("ls -A " + shellQuote(dir)), "f.img\n");
          std::string report;
          EXPECT_TRUE(fsckClean(img, &report)) << report;
          EXPECT_TRUE(readHostFile(img) == pristine || c.is_new());
          EXPECT_EQ(mtypeFile(img, "B.TXT"), "bb");
        });
    points += walk.points;
  }
  std::printf("file changes on an image: %d fault points\n", points);
}

}  // namespace

namespace {

// Sets a FAT12 entry in both FAT copies of a 160K image (FATs at sectors 1
// and 2), as a damaged diskette has it.
void setFatEntry(const std::string& img, int cluster, int value) {
  std::string bytes = readHostFile(img);
  for (size_t fat : {512u, 1024u}) {
    const size_t at = fat + static_cast<size_t>(cluster) * 3 / 2;
    int v = static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8);
    v = (cluster & 1) ? ((v & 0x000F) | (value << 4)) : ((v & 0xF000) | (value & 0xFFF));
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>(v >> 8);
  }
  writeHostFile(img, bytes);
}

}  // namespace

// A.TXT's chain (clusters 2, 3) runs on into B.TXT's (4, 5). Freeing it would
// free B's clusters, and the next file written would take them: a change
// that frees or writes over a chain checks it against the whole volume
// first. Rename touches no chain and is made.
TEST(ImageDrive, AChainRunningIntoAnotherFilesIsNeverFreedOrWrittenOver) {
  const std::string a(1024, 'a'), b(1024, 'b');
  struct Case {
    const char* what;
    std::function<bool(Fat12Image&)> change;
    bool done;
  } cases[] = {
      {"kill", [](Fat12Image& d) { return d.remove("A.TXT"); }, false},
      {"rewrite", [](Fat12Image& d) { return d.writeAll("A.TXT", std::string(100, 'n')); }, true},
      {"replace", [](Fat12Image& d) {
         return d.writeAll("NEW.TXT", "new") && d.replace("NEW.TXT", "A.TXT");
       }, true},
      {"rename", [](Fat12Image& d) { return d.rename("A.TXT", "C.TXT"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = makeTempDir();
    const std::string img = makeImage(dir, "x.img", 160, "", {{"A.TXT", a, 0, ""}, {"B.TXT", b, 0, ""}});
    setFatEntry(img, 3, 4);  // 2 -> 3 -> 4 -> 5: B's chain
    const std::string before = readHostFile(img);
    Fat12Image disk(img);
    EXPECT_EQ(c.change(disk), c.done) << disk.lastError();
    if (!c.done) {
      EXPECT_EQ(disk.lastError(),
                "A.TXT is damaged on the diskette (chain longer than the size (4 clusters); "
                "cross-linked with B.TXT at cluster 4): nothing was changed");
      EXPECT_EQ(readHostFile(img), before);
    }
    // Whatever was done, B's clusters are still B's: a file written now
    // does not take them.
    ASSERT_TRUE(disk.writeAll("FILL.DAT", std::string(20 * 512, 'f')));
    EXPECT_EQ(mtypeFile(img, "B.TXT"), b);
    EXPECT_EQ(mtypeFile(img, "FILL.DAT"), std::string(20 * 512, 'f'));
  }
}
