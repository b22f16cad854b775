// A diskette image inside an archive as a medium: its sectors are those of
// the image it was made from, a change is refused before anything is
// opened for it, and a member that cannot be read says why. Which members
// are diskette images is told by their first bytes.
#include "media/archive_member_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "media/capture_image.h"
#include "media/capture_writer.h"
#include "media/raw_image.h"
#include "support/test_support.h"

namespace vx {
namespace {

using vxtest::readHostFile;
using vxtest::runCommand;
using vxtest::shellQuote;

struct Folder {
  std::string dir = vxtest::makeTempDir();
  std::string make(const std::string& out, const std::string& command) const {
    EXPECT_EQ(runCommand("cd " + shellQuote(dir) + " && { " + command + "; } >/dev/null 2>&1"), 0)
        << command;
    return dir + "/" + out;
  }
};

// Every sector as DOS `version` numbers them, status and bytes.
std::string sectorsOf(Medium& m, int version, int count) {
  std::string out;
  uint8_t buffer[512];
  for (int n = 0; n < count; ++n) {
    const int status = m.readSector(version, n, buffer);
    out += std::to_string(status) + ":";
    if (status == 0) out.append(reinterpret_cast<const char*>(buffer), 512);
  }
  return out;
}

TEST(ArchiveMemberImage, ReadsAsTheRawImageItWasMadeFrom) {
  Folder f;
  const std::string raw =
      vxtest::makeImage(f.dir, "DISK.IMG", 180, "INSIDE", {{"A.TXT", "abc\r\n", 0, ""}});
  const std::string zip = f.make("set.zip", "zip -q set.zip DISK.IMG");
  ArchiveMemberImage member(zip, "DISK.IMG");
  RawImage image(raw);
  EXPECT_EQ(member.notReadyReason(), "");
  // Under DOS 1 a 180K disk is numbered by side: the same sectors as the raw
  // image's, and one past the end not found on either.
  for (int version : {1, 2})
    EXPECT_TRUE(sectorsOf(member, version, 361) == sectorsOf(image, version, 361));
  uint8_t buffer[512];
  EXPECT_EQ(member.readSector(2, 360, buffer), kStatusSectorNotFound);
  // The memory file holds the image whole.
  const int fd = member.open(O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string bytes(200000, '\0');
  bytes.resize(static_cast<size_t>(::pread(fd, bytes.data(), bytes.size(), 0)));
  ::close(fd);
  EXPECT_TRUE(bytes == readHostFile(raw));
  // "" is the first diskette image.
  ArchiveMemberImage first(zip, "");
  EXPECT_TRUE(sectorsOf(first, 2, 4) == sectorsOf(image, 2, 4));
}

TEST(ArchiveMemberImage, AChangeIsRefusedBeforeAnythingIsWritten) {
  Folder f;
  vxtest::makeImage(f.dir, "DISK.IMG", 360, "INSIDE", {{"A.TXT", "abc\r\n", 0, ""}});
  const std::string zip = f.make("set.zip", "zip -q set.zip DISK.IMG");
  const std::string before = readHostFile(zip);
  auto medium = std::make_shared<ArchiveMemberImage>(zip, "DISK.IMG");
  const std::string refusal = "read-only: DISK.IMG is inside the archive set.zip";
  EXPECT_EQ(medium->refusesChanges(), refusal);
  EXPECT_EQ(medium->open(O_RDWR), -1);
  EXPECT_EQ(medium->reason(), refusal);
  EXPECT_EQ(medium->open(O_WRONLY), -1);
  EXPECT_FALSE(medium->afterChange(true));
  EXPECT_EQ(medium->reason(), refusal);
  EXPECT_EQ(readHostFile(zip), before);
  EXPECT_EQ(vxtest::commandOutput("ls -A " + shellQuote(f.dir)), "DISK.IMG\nset.zip\n");
}

TEST(ArchiveMemberImage, AMemberThatCannotBeReadSaysWhy) {
  Folder f;
  vxtest::makeImage(f.dir, "DISK.IMG", 360, "INSIDE", {});
  const std::string zip = f.make("set.zip", "head -c 20971520 /dev/zero > BIG.IMG && "
                                            "zip -q set.zip DISK.IMG BIG.IMG && rm BIG.IMG");
  struct Case {
    std::string member;
    std::string reason;
  } cases[] = {
      {"BIG.IMG", "BIG.IMG: it would unpack to 20971520 bytes, more than any diskette image "
                  "holds (4 MB at most)"},
      {"GONE.IMG", "GONE.IMG: the archive no longer holds it"},
  };
  for (const Case& c : cases) {
    ArchiveMemberImage member(zip, c.member);
    uint8_t buffer[512];
    EXPECT_EQ(member.readSector(2, 0, buffer), kStatusNotReady);
    EXPECT_EQ(member.notReadyReason(), f.dir + "/set.zip: " + c.reason);
  }
  // The archive replaced by one without the member: seen at the next read.
  ArchiveMemberImage member(zip, "DISK.IMG");
  EXPECT_EQ(member.notReadyReason(), "");
  f.make("set.zip", "rm set.zip && echo text > OTHER.TXT && zip -q set.zip OTHER.TXT");
  EXPECT_EQ(member.notReadyReason(), f.dir + "/set.zip: DISK.IMG: the archive no longer holds it");
  ArchiveMemberImage missing(f.dir + "/none.zip", "DISK.IMG");
  EXPECT_EQ(missing.notReadyReason(), f.dir + "/none.zip: No such file or directory");
}

// A capture inside an archive is read as the capture is: larger than any
// diskette image, decoded to the image it was made from.
TEST(ArchiveMemberImage, ACaptureInsideAnArchiveIsDecoded) {
  Folder f;
  const std::string raw = vxtest::makeImage(f.dir, "DISK.IMG", 720, "CAPTURED",
                                            {{"A.TXT", vxtest::randomBytes(30000, 3), 0, ""}});
  vxtest::writeHostFile(f.dir + "/DISK.SCP", vxtest::scpOfImage(readHostFile(raw), 720, {}));
  vxtest::writeHostFile(f.dir + "/DISK.HFE",
                        vxtest::hfeOfImage(readHostFile(raw), 720, false, {}));
  const std::string zip = f.make("caps.zip", "zip -q caps.zip DISK.SCP DISK.HFE");
  RawImage image(raw);
  for (const char* name : {"DISK.SCP", "DISK.HFE"}) {
    SCOPED_TRACE(name);
    ArchiveMemberImage member(zip, name);
    EXPECT_EQ(member.notReadyReason(), "");
    EXPECT_TRUE(sectorsOf(member, 2, 1441) == sectorsOf(image, 2, 1441));
  }
  EXPECT_GT(readHostFile(f.dir + "/DISK.SCP").size(), kArchiveMemberLimit);
}

TEST(ArchiveImages, TheMembersThatAreDiskettesByTheirFirstBytes) {
  Folder f;
  vxtest::makeImage(f.dir, "B.IMG", 160, "", {});
  vxtest::makeImage(f.dir, "A.IMG", 720, "LABEL", {});
  const std::string zip = f.make(
      "set.zip",
      "PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.fat -C C.DSK 1440 >/dev/null && "
      "printf 'SCP\\0\\0' > D.SCP && printf 'HXCPICFE' > E.HFE && printf 'IMD 1.18' > F.IMD && "
      "head -c 368640 /dev/zero > BLANK.IMG && echo hello > README.TXT && "
      "zip -q inner.zip A.IMG && mkdir -p sub && cp B.IMG sub/G.IMG && "
      "zip -q -r set.zip README.TXT inner.zip BLANK.IMG F.IMD E.HFE D.SCP C.DSK B.IMG A.IMG sub");
  const ArchiveImages found = listArchiveImages(zip);
  EXPECT_EQ(found.problem, "");
  EXPECT_FALSE(found.bare);
  std::vector<std::string> names;
  for (const ArchiveMember& m : found.images) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A.IMG", "B.IMG", "C.DSK", "D.SCP", "E.HFE", "F.IMD",
                                             "sub/G.IMG"}));
  EXPECT_EQ(found.others, (std::vector<std::string>{"BLANK.IMG", "README.TXT", "inner.zip"}));

  const std::string gz = f.make("A.IMG.gz", "gzip -c A.IMG > A.IMG.gz");
  const ArchiveImages bare = listArchiveImages(gz);
  EXPECT_TRUE(bare.bare);
  ASSERT_EQ(bare.images.size(), 1u);
  EXPECT_EQ(bare.images[0].name, "A.IMG");

  // A container inside an archive is one, but read only as a file of its own.
  ArchiveMemberImage imd(zip, "F.IMD");
  EXPECT_EQ(imd.notReadyReason(),
            zip + ": F.IMD: a container of the archives is read only as a file of its own "
                  "(unpack it)");
}

// Captures are told by their first bytes, whatever their names, and are
// never changed.
TEST(CaptureImage, IsToldByItsFirstBytesAndRefusesChanges) {
  auto kind = [](const std::string& b) {
    return captureKindOf(reinterpret_cast<const uint8_t*>(b.data()), b.size());
  };
  EXPECT_EQ(kind("SCP\x00\x18"), CaptureKind::kScp);
  EXPECT_EQ(kind("HXCPICFE\x00"), CaptureKind::kHfe);
  EXPECT_EQ(kind("HXCHFEV3\x00"), CaptureKind::kHfe);
  EXPECT_EQ(kind("SC"), CaptureKind::kNone);
  EXPECT_EQ(kind("HXCHFE"), CaptureKind::kNone);
  EXPECT_EQ(kind(std::string("\xEB\x3C\x90", 3)), CaptureKind::kNone);

  Folder f;
  const std::string scp = f.dir + "/flux.img";
  const std::string hfe = f.dir + "/cells.dat";
  vxtest::writeHostFile(scp, std::string("SCP\x00\x00\x00", 6));
  vxtest::writeHostFile(hfe, "HXCHFEV3");
  EXPECT_EQ(CaptureImage(scp).refusesChanges(), "read-only: flux.img is a flux capture (SCP)");
  EXPECT_EQ(CaptureImage(hfe).refusesChanges(),
            "read-only: cells.dat is a bit-cell capture (HFE)");
  CaptureImage capture(scp);
  EXPECT_EQ(capture.open(O_RDWR), -1);
  EXPECT_EQ(capture.reason(), "read-only: flux.img is a flux capture (SCP)");
  EXPECT_EQ(readHostFile(scp), std::string("SCP\x00\x00\x00", 6));
}

}  // namespace
}  // namespace vx
