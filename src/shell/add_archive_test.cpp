// volarix add of archives of diskette images: the images an archive holds
// are added in the order of their names, giving the catalogue, byte for
// byte, that adding the same images unpacked gives; a member that is no
// diskette is passed over; a bomb, or an archive cut short, costs only the
// images it spoils. The archives are made by zip, 7z, tar and bsdtar, the
// images by mtools and mkfs.fat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/parameters.h"
#include "read/read_fixture.h"
#include "support/test_support.h"

namespace {

using vxtest::runCommand;
using vxtest::shellQuote;

std::string q(const std::string& s) { return shellQuote(s); }

// A package folder with its parameter file; volarix add run in it.
struct Package {
  std::string dir = vxtest::makeTempDir();
  Package() {
    vxtest::writeHostFile(dir + "/VX7-PGM.DTA", vx::formatParameterFile(
                                                    vxtest::ReadFixture::defaultParameters()));
    vxtest::writeHostFile(dir + "/volarix.cfg", "dos = 2\n");
  }
  int add(const std::string& arguments, std::string* err = nullptr) {
    const std::string cmd = "VOLARIX_HOME=" + q(dir) + " " +
                            q(std::string(VX_BINARY_DIR) + "/volarix-cli") + " add " +
                            arguments + " 2>" + q(dir + "/err.txt");
    const int status = runCommand(cmd);
    if (err) *err = vxtest::readHostFile(dir + "/err.txt");
    return status;
  }
  std::string file(const std::string& name) const { return vxtest::readHostFile(dir + "/" + name); }
};

// Four diskettes and a text file in a folder: ALPHA (1.44M, mtools), BETA
// (720K, two files), GAMMA (360K, no label), sub/DELTA.IMG (1.44M by
// mkfs.fat, no label), README.TXT. The two without a label are named after
// their members.
struct Set {
  std::string dir = vxtest::makeTempDir();
  std::string src = dir + "/src";
  Set() {
    const vxtest::ImageFile readme{"README.TXT", "read me\r\n", 0, "1991-05-04 12:00:00"};
    runCommand("mkdir -p " + q(src + "/sub"));
    vxtest::makeImage(src, "GAMMA.IMG", 360, "", {readme});
    vxtest::makeImage(src, "ALPHA.IMG", 1440, "ALPHA", {readme});
    vxtest::makeImage(src, "BETA.IMG", 720, "BETA",
                      {readme, {"SECOND.TXT", "2", 0, "1991-05-04 12:00:00"}});
    EXPECT_EQ(runCommand("cd " + q(src) + " && PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.fat -C "
                         "sub/DELTA.IMG 1440 >/dev/null && printf 'notes\\r\\n' > README.TXT"
                         " && mcopy -m -i sub/DELTA.IMG README.TXT ::NOTES.TXT"),
              0);
  }
  std::string path(const std::string& name) const { return src + "/" + name; }
  // Runs `command` in the images' folder.
  std::string make(const std::string& out, const std::string& command) const {
    EXPECT_EQ(runCommand("cd " + q(src) + " && { " + command + "; } >/dev/null 2>&1"), 0)
        << command;
    return dir + "/" + out;
  }
};

const Set& set() {
  static const Set* made = new Set;
  return *made;
}

// The catalogue of the images unpacked, added in the order of their names.
const Package& unpacked() {
  static const Package* made = [] {
    auto* p = new Package;
    const Set& s = set();
    EXPECT_EQ(p->add(q(s.path("ALPHA.IMG")) + " " + q(s.path("BETA.IMG")) + " " +
                     q(s.path("GAMMA.IMG")) + " " + q(s.path("sub/DELTA.IMG"))),
              0);
    EXPECT_EQ(p->file("VX7-FILE.DT2").substr(0, 3), "4\r\n");
    return p;
  }();
  return *made;
}

struct Tool {
  const char* file;
  const char* command;  // members stored out of the order of their names
};

class AddArchive : public ::testing::TestWithParam<Tool> {};

TEST_P(AddArchive, AddsItsImagesByNameAsTheImagesUnpacked) {
  const Set& s = set();
  const std::string archive =
      s.make(GetParam().file, std::string(GetParam().command) + " ../" + GetParam().file +
                                  " sub/DELTA.IMG GAMMA.IMG README.TXT BETA.IMG ALPHA.IMG");
  const std::string before = vxtest::readHostFile(archive);
  Package p;
  std::string err;
  EXPECT_EQ(p.add(q(archive), &err), 0) << err;
  EXPECT_EQ(p.file("VX7-FILE.DTA"), unpacked().file("VX7-FILE.DTA"));
  EXPECT_EQ(p.file("VX7-FILE.DT2"), unpacked().file("VX7-FILE.DT2"));
  EXPECT_EQ(vxtest::readHostFile(archive), before);
  const std::string a = archive + ":";
  EXPECT_EQ(err, "volarix add: " + a + "README.TXT: passed over: not a diskette image\n"
                 "volarix add: image 1 of 4, " + a + "ALPHA.IMG: added as ALPHA, 2 records; 2 in the catalogue\n"
                 "volarix add: image 2 of 4, " + a + "BETA.IMG: added as BETA, 3 records; 5 in the catalogue\n"
                 "volarix add: image 3 of 4, " + a + "GAMMA.IMG: added as GAMMA, 2 records; 7 in the catalogue\n"
                 "volarix add: image 4 of 4, " + a + "sub/DELTA.IMG: added as DELTA, 2 records; 9 in the catalogue\n"
                 "volarix add: 4 added, 0 updated, 0 not added\n");
}

INSTANTIATE_TEST_SUITE_P(Tools, AddArchive,
                         ::testing::Values(Tool{"set.zip", "zip -q"},
                                           Tool{"set.7z", "7z a -bd"},
                                           Tool{"set.tar", "tar -cf"},
                                           Tool{"set.tgz", "tar -czf"},
                                           Tool{"set.tbz", "tar -cjf"},
                                           Tool{"set.txz", "tar -cJf"},
                                           Tool{"bsd.zip", "bsdtar --format zip -cf"}),
                         [](const ::testing::TestParamInfo<Tool>& info) {
                           std::string name;
                           for (const char* c = info.param.file; *c; ++c)
                             if (*c != '.') name += *c;
                           return name;
                         });

// A bare gzip or xz of one image is that image, named after it.
TEST(AddArchiveBare, ACompressedImageIsAddedAsTheImage) {
  const Set& s = set();
  Package raw;
  ASSERT_EQ(raw.add(q(s.path("sub/DELTA.IMG"))), 0);
  for (const char* tool : {"gzip -n -c", "xz -c"}) {
    SCOPED_TRACE(tool);
    const std::string packed = s.make("DELTA.IMG.x", std::string(tool) + " sub/DELTA.IMG > ../DELTA.IMG.x");
    const std::string named = s.dir + "/DELTA.IMG." + (tool[0] == 'g' ? "gz" : "xz");
    ASSERT_EQ(runCommand("mv " + q(packed) + " " + q(named)), 0);
    Package p;
    std::string err;
    EXPECT_EQ(p.add(q(named), &err), 0) << err;
    EXPECT_EQ(p.file("VX7-FILE.DTA"), raw.file("VX7-FILE.DTA"));
    EXPECT_EQ(p.file("VX7-FILE.DT2"), raw.file("VX7-FILE.DT2"));
  }
}

// A member declared larger than any diskette is refused with its reason, an
// archive cut short gives the images before the cut; the others are added
// and the status says that not all were.
TEST(AddArchiveFaults, ABombAndACutAreReportedAndTheRestAdded) {
  const Set& s = set();
  const std::string bomb = s.make("bomb.zip", "PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.fat -C BIG.IMG "
                                              "20480 >/dev/null && zip -q ../bomb.zip ALPHA.IMG "
                                              "BIG.IMG && rm BIG.IMG");
  Package p;
  std::string err;
  EXPECT_EQ(p.add(q(bomb), &err), 2);
  EXPECT_NE(err.find("image 1 of 2, " + bomb + ":ALPHA.IMG: added as ALPHA"), std::string::npos)
      << err;
  EXPECT_NE(err.find("image 2 of 2, " + bomb + ":BIG.IMG: skipped: the disk could not be read: "
                     "Drive did not respond (" ),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("BIG.IMG: it would unpack to 20971520 bytes, more than any diskette image "
                     "holds (4 MB at most))"),
            std::string::npos)
      << err;

  // Stored: ALPHA (1474560 bytes after a 512-byte header), BETA, GAMMA; cut
  // inside BETA's data.
  const std::string cut = s.make("cut.tar", "tar -cf ../cut.tar ALPHA.IMG BETA.IMG GAMMA.IMG");
  ASSERT_EQ(runCommand("truncate -s " + std::to_string(512 + 1474560 + 512 + 200000) + " " + q(cut)), 0);
  Package c;
  EXPECT_EQ(c.add(q(cut), &err), 2);
  EXPECT_NE(err.find(cut + ": Truncated"), std::string::npos) << err;
  EXPECT_NE(err.find("image 1 of 2, " + cut + ":ALPHA.IMG: added as ALPHA"), std::string::npos)
      << err;
  // Cut short, BETA is taken as the raw image cut at the same place is.
  EXPECT_NE(err.find("image 2 of 2, " + cut + ":BETA.IMG: skipped: disk format not known (media "
                     "byte F9h)"),
            std::string::npos)
      << err;
  EXPECT_EQ(c.file("VX7-FILE.DT2").substr(0, 3), "1\r\n");
}

}  // namespace
