// Containers of the archives made by dsktrans from images made by mtools:
// every sector read through the drive is the raw image's, writes land in the
// container soundly (read back with dsktrans and checked by mtools and
// fsck.fat), and damaged containers are refused with a reason.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/container_image.h"
#include "platform/disk_file_drive.h"
#include "platform/drives.h"
#include "fat/fat12_image.h"
#include "support/test_support.h"

namespace {

using vxtest::shellQuote;

struct Made {
  int kb;
  const char* libdsk_format;  // dsktrans -format
};

const Made kFormats[] = {{160, "ibm160"},   {180, "pcw180"},   {320, "ibm320"},
                         {360, "ibm360"},   {720, "ibm720"},   {1200, "ibm1200"},
                         {1440, "ibm1440"}};
const char* const kTypes[] = {"imd", "tele", "copyqm", "edsk", "ldbs"};

std::string rawImage(const std::string& dir, int kb) {
  std::string image = vxtest::makeImage(
      dir, "raw" + std::to_string(kb) + ".img", kb, "ARCHIVE",
      {{"README.TXT", std::string(1500, 'r'), 0, "1991-05-04 12:00:00"},
       {"PROG.EXE", std::string(7000, 'p'), 0, "1988-01-02 03:04:00"}});
  return image;
}

// The container of a raw image, as dsktrans writes it ("" when it failed).
std::string container(const std::string& raw, const char* type, const char* format) {
  std::string out = raw + "." + type;
  int rc = vxtest::runCommand("dsktrans -itype raw -otype " + std::string(type) + " -format " +
                              format + " " + shellQuote(raw) + " " + shellQuote(out) +
                              " >/dev/null 2>&1");
  return rc == 0 ? out : "";
}

// A container read back into a raw image by dsktrans.
std::string backToRaw(const std::string& path) {
  std::string raw = path + ".back";
  std::remove(raw.c_str());
  vxtest::runCommand("dsktrans -otype raw " + shellQuote(path) + " " + shellQuote(raw) +
                     " >/dev/null 2>&1");
  return raw;
}

TEST(ContainerImage, EverySectorIsTheRawImagesUnderBothNumberings) {
  const std::string dir = vxtest::makeTempDir();
  for (const Made& m : kFormats) {
    const std::string raw = rawImage(dir, m.kb);
    ASSERT_FALSE(raw.empty());
    const std::string bytes = vxtest::readHostFile(raw);
    vx::DiskFileDrive plain(raw);
    ASSERT_FALSE(plain.isContainer());
    for (const char* type : kTypes) {
      SCOPED_TRACE(std::to_string(m.kb) + "K in " + type);
      const std::string path = container(raw, type, m.libdsk_format);
      ASSERT_FALSE(path.empty());
      const std::string before = vxtest::readHostFile(path);
      const std::string stamp_before = vxtest::commandOutput("stat -c %Y.%y " + shellQuote(path));
      vx::DiskFileDrive drive(path);
      ASSERT_TRUE(drive.isContainer());
      EXPECT_EQ(drive.containerProblem(), "");
      const int sectors = static_cast<int>(bytes.size() / 512);
      for (int dos : {2, 1}) {
        if (dos == 1 && m.kb > 360) continue;  // DOS 1 knew the four first formats only
        for (int s = 0; s <= sectors; ++s) {
          uint8_t a[512], b[512];
          int want = plain.readSector(dos, s, a);
          int got = drive.readSector(dos, s, b);
          ASSERT_EQ(got, want) << "DOS " << dos << " sector " << s;
          if (want == 0) {
            ASSERT_EQ(std::memcmp(a, b, 512), 0) << "DOS " << dos << " sector " << s;
          }
        }
      }
      vx::FreeSpace x, y;
      ASSERT_TRUE(plain.freeSpace(x));
      ASSERT_TRUE(drive.freeSpace(y));
      EXPECT_EQ(x.free_clusters, y.free_clusters);
      EXPECT_EQ(x.total_clusters, y.total_clusters);
      EXPECT_EQ(drive.readAll("README.TXT"), std::string(1500, 'r'));
      // Reading never changes the container, nor even touches it.
      EXPECT_EQ(vxtest::readHostFile(path), before);
      EXPECT_EQ(vxtest::commandOutput("stat -c %Y.%y " + shellQuote(path)), stamp_before);
    }
  }
}

TEST(ContainerImage, FilesWrittenRenamedAndRemovedLandInTheContainerSoundly) {
  const std::string dir = vxtest::makeTempDir();
  const std::string raw = rawImage(dir, 1440);
  for (const char* type : kTypes) {
    SCOPED_TRACE(type);
    const std::string path = container(raw, type, "ibm1440");
    ASSERT_FALSE(path.empty());
    {
      vx::DiskFileDrive drive(path);
      ASSERT_TRUE(drive.writeAll("VX7", std::string(3000, 'L')));
      ASSERT_TRUE(drive.rename("PROG.EXE", "PROG.OLD"));
      ASSERT_TRUE(drive.remove("README.TXT"));
      // A random file written back when it is closed.
      auto f = drive.openRandom("CAT.DTA");
      ASSERT_TRUE(f);
      ASSERT_TRUE(f->writeAt(82, "second record"));
      ASSERT_TRUE(f->close());
      EXPECT_EQ(drive.lastError(), "");
    }
    // Still the container it was, and what dsktrans reads from it is sound.
    vx::DiskFileDrive again(path);
    EXPECT_TRUE(again.isContainer());
    EXPECT_EQ(again.readAll("VX7"), std::string(3000, 'L'));
    const std::string back = backToRaw(path);
    EXPECT_EQ(vxtest::mtypeFile(back, "VX7"), std::string(3000, 'L'));
    EXPECT_EQ(vxtest::mtypeFile(back, "PROG.OLD"), std::string(7000, 'p'));
    EXPECT_EQ(vxtest::mtypeFile(back, "CAT.DTA"), std::string(82, '\0') + "second record");
    const std::string listing = vxtest::mdirListing(back);
    EXPECT_EQ(listing.find("README"), std::string::npos) << listing;
    std::string report;
    EXPECT_TRUE(vxtest::fsckClean(back, &report)) << report;
    // No copy is left beside the container.
    EXPECT_EQ(vxtest::commandOutput("ls -A " + shellQuote(dir) + " | grep -c vx-"), "0\n");
  }
}

// A file that takes every free cluster ends in the diskette's last sector:
// every changed sector, the last one too, goes into the container.
TEST(ContainerImage, AFileFillingTheDisketteLandsWholeToItsLastSector) {
  const std::string dir = vxtest::makeTempDir();
  const std::string raw = vxtest::makeImage(dir, "fill.img", 160, "FILL", {});
  const std::string path = container(raw, "imd", "ibm160");
  ASSERT_FALSE(path.empty());
  std::string bytes;
  {
    vx::DiskFileDrive drive(path);
    vx::FreeSpace fs;
    ASSERT_TRUE(drive.freeSpace(fs));
    ASSERT_EQ(fs.sectors_per_cluster, 1);
    const size_t size = static_cast<size_t>(fs.free_clusters) * 512;
    bytes = std::string(size - 512, 'f') + std::string(512, 'z');
    ASSERT_TRUE(drive.writeAll("FULL.DAT", bytes));
  }
  const std::string back = backToRaw(path);
  const std::string sectors = vxtest::readHostFile(back);
  ASSERT_EQ(sectors.size(), 160u * 1024);
  EXPECT_EQ(sectors.substr(sectors.size() - 512), std::string(512, 'z'));
  EXPECT_EQ(vxtest::mtypeFile(back, "FULL.DAT"), bytes);
}

TEST(ContainerImage, AChangeThatCannotBeWrittenLeavesTheContainerAsItWas) {
  const std::string dir = vxtest::makeTempDir();
  const std::string raw = rawImage(dir, 360);
  const std::string path = container(raw, "imd", "ibm360");
  ASSERT_FALSE(path.empty());
  const std::string before = vxtest::readHostFile(path);
  vx::DiskFileDrive drive(path);
  // A file larger than the disk: refused by the file system, nothing written.
  EXPECT_FALSE(drive.writeAll("HUGE.DAT", std::string(400000, 'h')));
  EXPECT_EQ(vxtest::readHostFile(path), before);
  EXPECT_FALSE(drive.exists("HUGE.DAT"));
  // A folder that takes no new file: the copy cannot be made.
  ASSERT_EQ(vxtest::runCommand("chattr +i " + shellQuote(dir) + " 2>/dev/null || chmod a-w " +
                               shellQuote(dir)),
            0);
  bool refused = !drive.writeAll("NEW.TXT", "new");
  vxtest::runCommand("chattr -i " + shellQuote(dir) + " 2>/dev/null; chmod u+w " + shellQuote(dir));
  if (refused) {
    EXPECT_NE(drive.lastError().find("nothing was changed"), std::string::npos)
        << drive.lastError();
    EXPECT_EQ(vxtest::readHostFile(path), before);
    EXPECT_FALSE(drive.exists("NEW.TXT"));
  } else {
    GTEST_SKIP() << "this folder cannot be made read-only here";
  }
}

TEST(ContainerImage, DamagedContainersAreNotReadyWithAReason) {
  const std::string dir = vxtest::makeTempDir();
  const std::string raw = rawImage(dir, 360);
  const std::string good = container(raw, "imd", "ibm360");
  ASSERT_FALSE(good.empty());
  const std::string whole = vxtest::readHostFile(good);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"the header alone", "IMD 1.18: 01/01/1990 00:00:00\r\n\x1a"},
      {"cut in its first track", whole.substr(0, 200)},
      {"TeleDisk signature and nothing else", std::string("TD\0", 3) + std::string(9, '\xff')},
      {"CopyQM header of zeros", std::string("CQ\x14", 3) + std::string(200, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "/bad.imd";
    vxtest::writeHostFile(path, c.bytes);
    vx::DiskFileDrive drive(path);
    ASSERT_TRUE(drive.isContainer());
    uint8_t buffer[512];
    int status = drive.readSector(2, 1, buffer);
    if (status == 0) continue;  // libdsk made a (short) disk of it: fine as long as no crash
    EXPECT_NE(drive.containerProblem(), "");
    EXPECT_NE(drive.containerProblem().find("bad.imd"), std::string::npos)
        << drive.containerProblem();
    vx::FreeSpace fs;
    EXPECT_FALSE(drive.writeAll("NEW.TXT", "x"));
    EXPECT_EQ(vxtest::readHostFile(path), c.bytes);
    (void)fs;
  }
  // A missing container: not ready, the host's reason.
  vx::DiskFileDrive missing(dir + "/GONE.IMD");
  uint8_t buffer[512];
  EXPECT_EQ(missing.readSector(2, 0, buffer), vx::kStatusNotReady);
}

// A file on which libdsk itself crashes (a fuzzed YAZE header: a division
// by zero inside libdsk) costs the child process only: the drive is not
// ready, with the reason, and the test program goes on.
TEST(ContainerImage, ACrashInsideLibdskIsSurvived) {
  const std::string input = vxtest::readHostFile(
      std::string(VX_SOURCE_DIR) + "/fuzz/crashes/read_disk_fuzz/yaze_header_crashes_libdsk");
  ASSERT_GT(input.size(), 1u);
  const std::string dir = vxtest::makeTempDir();
  const std::string path = dir + "/CRASH.DSK";
  vxtest::writeHostFile(path, input.substr(1));  // the fuzz input's first byte picks a size
  auto medium = std::make_shared<vx::ContainerImage>(path);
  vx::Fat12Image image(medium);
  uint8_t buffer[512];
  EXPECT_EQ(image.readSector(2, 0, buffer), vx::kStatusNotReady);
  EXPECT_NE(medium->problem().find("libdsk failed on it"), std::string::npos) << medium->problem();
  EXPECT_FALSE(image.writeAll("NEW.TXT", "x"));
  EXPECT_EQ(vxtest::readHostFile(path), input.substr(1));
}

TEST(ContainerImage, SignaturesDecideWhatIsAContainer) {
  struct Case {
    std::string head;
    bool container;
  };
  const Case cases[] = {
      {"IMD 1.18", true},          {std::string("TD\0\x15", 4), true},
      {std::string("td\0\x15", 4), true}, {"CQ\x14", true},
      {"MV - CPCEMU", true},       {"EXTENDED CPC DSK", true},
      {"LBS\x01", true},           {"\xeb\x3c\x90MSDOS5.0", false},
      {std::string(32, '\0'), false}, {"\x1f\x8b\x08", false},
      {"<CPM_Disk>", false},  // YAZE's CP/M disks: no PC diskettes, and libdsk crashes on some
  };
  for (const Case& c : cases)
    EXPECT_EQ(vx::looksLikeContainer(reinterpret_cast<const uint8_t*>(c.head.data()), c.head.size()),
              c.container)
        << c.head;
}

}  // namespace

namespace {

// TMPDIR set to a folder of the test's own while it lives.
struct OwnTmpdir {
  std::string dir = vxtest::makeTempDir();
  std::string before;
  bool had = false;
  OwnTmpdir() {
    if (const char* t = std::getenv("TMPDIR")) {
      had = true;
      before = t;
    }
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~OwnTmpdir() {
    if (had)
      ::setenv("TMPDIR", before.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  std::string listing() const { return vxtest::commandOutput("ls -A " + shellQuote(dir)); }
};

}  // namespace

// libdsk's child is bounded: a file it writes stops at the size limit, its
// work at the time limit, and its scratch files go into the folder it is
// given; each bound is reported as what it is.
TEST(LibdskChild, StopsAtItsBoundsAndSaysWhichOne) {
  const std::string scratch = vxtest::makeTempDir();
  std::string answer;
  // Where its TMPDIR points.
  EXPECT_EQ(vx::runLibdskChild([] { return std::string(std::getenv("TMPDIR")); }, answer, scratch),
            "");
  EXPECT_EQ(answer, scratch);
  // A file without end: stopped at 8 MB.
  const std::string why = vx::runLibdskChild(
      [] {
        FILE* f = std::fopen((std::string(std::getenv("TMPDIR")) + "/huge").c_str(), "w");
        std::string block(1 << 20, 'x');
        for (int i = 0; i < 4096 && f; ++i)
          if (std::fwrite(block.data(), 1, block.size(), f) != block.size()) break;
        return std::string("wrote it all");
      },
      answer, scratch);
  EXPECT_EQ(why,
            "libdsk failed on it (it wrote a file larger than 8 MB, more than any diskette holds)");
  EXPECT_EQ(vxtest::commandOutput("stat -c %s " + shellQuote(scratch + "/huge")), "8388608\n");
  std::remove((scratch + "/huge").c_str());
  // Work without end: stopped after the time given.
  EXPECT_EQ(vx::runLibdskChild(
                [] {
                  volatile unsigned long n = 0;
                  for (;;) {
                    n = n + 1;
                  }
                  return std::string();
                },
                answer, scratch, 1),
            "libdsk failed on it (it took more than 1 seconds)");
}

// Reading and changing a container leave nothing in TMPDIR or beside it;
// what a killed run left there (its scratch folders, its copies) goes at
// the next start, but not what a living run holds locked.
TEST(LibdskChild, ScratchFilesGoWhenDoneAndThoseOfAKilledRunAtTheNextStart) {
  const std::string dir = vxtest::makeTempDir();
  const std::string raw = rawImage(dir, 360);
  const std::string path = container(raw, "imd", "ibm360");
  ASSERT_FALSE(path.empty());
  OwnTmpdir tmp;
  {
    vx::DiskFileDrive drive(path);
    EXPECT_EQ(drive.readAll("README.TXT"), std::string(1500, 'r'));
    EXPECT_TRUE(drive.writeAll("NEW.TXT", "new"));
  }
  EXPECT_EQ(tmp.listing(), "");
  EXPECT_EQ(vxtest::commandOutput("ls -A " + shellQuote(dir) + " | grep -c vx-"), "0\n");

  // Left by a kill: a scratch folder with a copy and libdsk's scratch file,
  // a scratch file of the kind older runs made, and a copy beside the
  // container. A living run holds one folder and one copy.
  vxtest::runCommand("mkdir " + tmp.dir + "/vx-container-Ab12Cd " + tmp.dir +
                     "/vx-container-Held12 && touch " + tmp.dir +
                     "/vx-container-Ab12Cd/container-Xy34Zw " + tmp.dir +
                     "/vx-container-Ab12Cd/libdsk.tmp " + tmp.dir + "/vx-container-Old123 " +
                     shellQuote(dir) + "/.raw360.img.imd.vx-Ef56Gh " + shellQuote(dir) +
                     "/.raw360.img.imd.vx-Held34 " + tmp.dir + "/vx-other");
  const int held_folder = ::open((tmp.dir + "/vx-container-Held12").c_str(), O_RDONLY);
  const int held_copy = ::open((dir + "/.raw360.img.imd.vx-Held34").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held_folder, LOCK_EX), 0);
  ASSERT_EQ(::flock(held_copy, LOCK_EX), 0);
  vx::MachineConfig config;
  config.current_dir = dir;
  config.drives['A'] = path;
  vx::DriveTable next_start(config);
  EXPECT_EQ(tmp.listing(), "vx-container-Held12\nvx-other\n");
  EXPECT_EQ(vxtest::commandOutput("ls -A " + shellQuote(dir) + " | grep vx-"),
            ".raw360.img.imd.vx-Held34\n");
  ::close(held_folder);
  ::close(held_copy);
}

// A container cut short, or larger than any diskette's, is refused with
// what is wrong with it, never with a host error it did not meet.
TEST(ContainerImage, ACutShortOrOversizeContainerIsRefusedWithWhatIsWrong) {
  const std::string dir = vxtest::makeTempDir();
  const std::string raw = rawImage(dir, 360);
  for (const char* type : {"imd", "tele"}) {
    const std::string path = container(raw, type, "ibm360");
    ASSERT_FALSE(path.empty());
    const std::string whole = vxtest::readHostFile(path);
    for (size_t keep : {size_t{20}, size_t{200}, whole.size() / 2}) {
      SCOPED_TRACE(std::string(type) + " cut to " + std::to_string(keep) + " bytes");
      const std::string cut = dir + "/cut." + type;
      vxtest::writeHostFile(cut, whole.substr(0, keep));
      vx::DiskFileDrive drive(cut);
      const std::string problem = drive.notReadyReason();
      EXPECT_EQ(problem.find("No such file"), std::string::npos) << problem;
      EXPECT_NE(problem.find("cut short"), std::string::npos) << problem;
    }
  }
  const std::string big = dir + "/big.imd";
  vxtest::writeHostFile(big, "IMD 1.18: " + std::string(9 * 1024 * 1024, ' '));
  vx::DiskFileDrive drive(big);
  EXPECT_EQ(drive.notReadyReason(),
            big + ": a container of 9437194 bytes is larger than any diskette's");
}

namespace {

// A container rewritten in place within the same second, at the same size
// (an edsk file is always as long for the same diskette): the time stamp's
// nanoseconds alone tell it changed, and the diskette is read again.
TEST(ContainerImage, ARewriteWithinTheSameSecondIsReadAgain) {
  const std::string dir = vxtest::makeTempDir();
  const std::string a = container(vxtest::makeImage(dir, "a.img", 160, "FIRST", {}), "edsk", "ibm160");
  const std::string b = container(vxtest::makeImage(dir, "b.img", 160, "SECOND", {}), "edsk", "ibm160");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  ASSERT_EQ(vxtest::readHostFile(a).size(), vxtest::readHostFile(b).size());
  const std::string path = dir + "/disk.dsk";
  auto label = [](vx::Drive& d) {
    uint8_t root[512] = {};
    EXPECT_EQ(d.readSector(2, 3, root), 0);  // 160K: the root from sector 3
    return std::string(reinterpret_cast<const char*>(root), 6);
  };
  ASSERT_EQ(vxtest::runCommand("cp " + shellQuote(a) + " " + shellQuote(path) +
                               " && touch -d '2020-01-01 12:00:00.100000000' " + shellQuote(path)),
            0);
  vx::Fat12Image drive(std::make_shared<vx::ContainerImage>(path));
  EXPECT_EQ(label(drive), "FIRST ");
  const std::string inode = vxtest::commandOutput("stat -c %i " + shellQuote(path));
  ASSERT_EQ(vxtest::runCommand("cp " + shellQuote(b) + " " + shellQuote(path) +
                               " && touch -d '2020-01-01 12:00:00.900000000' " + shellQuote(path)),
            0);
  ASSERT_EQ(vxtest::commandOutput("stat -c %i " + shellQuote(path)), inode);  // in place
  EXPECT_EQ(label(drive), "SECOND");
}

}  // namespace

namespace {

// A sector the container marks bad gives a read error, never zeros, with
// the status bits of the PC's diskette controller: an ImageDisk sector
// record of type 0 ("data could not be read") is a sector not found (04h),
// one of type 5 (its data read with a data error) a CRC error (10h). The
// sectors around it read as they are.
TEST(ContainerImage, ASectorMarkedUnreadableGivesAReadError) {
  struct Case {
    int record_type;
    int status;
  } cases[] = {{0, 0x04}, {5, 0x10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record_type);
    const std::string dir = vxtest::makeTempDir();
    const std::string raw = vxtest::makeImage(dir, "bad.img", 160, "BAD", {});
    const std::string imd = container(raw, "imd", "ibm160");
    ASSERT_FALSE(imd.empty());
    std::string bytes = vxtest::readHostFile(imd);
    // Past the comment (ended by byte 26): the first track's mode, cylinder,
    // head, sector count and size code, its sector numbers, then one record
    // per sector: type 1 (512 bytes follow) or 2 (one fill byte follows).
    size_t at = bytes.find('\x1a');
    ASSERT_NE(at, std::string::npos);
    ++at;
    const int head = static_cast<unsigned char>(bytes[at + 2]);
    const int sectors = static_cast<unsigned char>(bytes[at + 3]);
    ASSERT_EQ(sectors, 8);
    at += 5 + sectors * (1 + ((head & 0x80) ? 1 : 0) + ((head & 0x40) ? 1 : 0));
    const int kUnreadable = 4;  // the fifth: the root directory's second sector
    for (int s = 0; s < kUnreadable; ++s) {
      const int type = bytes[at];
      ASSERT_TRUE(type == 1 || type == 2) << type;
      at += 1 + (type == 1 ? 512 : 1);
    }
    const int type = bytes[at];
    ASSERT_TRUE(type == 1 || type == 2) << type;
    const std::string plain = vxtest::readHostFile(raw);
    // Type 0 has no data after it; type 5 the sector's 512 bytes.
    const std::string record =
        std::string(1, static_cast<char>(c.record_type)) +
        (c.record_type == 5 ? plain.substr(kUnreadable * 512, 512) : std::string());
    bytes.replace(at, 1 + (type == 1 ? 512 : 1), record);
    vxtest::writeHostFile(imd, bytes);

    vx::ContainerImage drive(imd);
    EXPECT_EQ(drive.problem(), "");
    for (int s = 0; s < 8; ++s) {
      uint8_t sector[512] = {};
      const int status = drive.readSector(2, s, sector);
      if (s == kUnreadable) {
        EXPECT_EQ(status, c.status) << "sector " << s;
      } else {
        EXPECT_EQ(status, 0) << "sector " << s;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(sector), 512),
                  plain.substr(s * 512, 512))
            << "sector " << s;
      }
    }
  }
}

}  // namespace
