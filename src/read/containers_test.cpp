// The container files of the archives through the add road and the one-disk
// list: a container made by dsktrans from a raw image gives the catalogue,
// byte for byte, that the raw image gives.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "read/read_fixture.h"
#include "support/test_support.h"

namespace {

using vxtest::ReadFixture;
using vxtest::shellQuote;

// Has no Enter for the nine-sector warning, so it suits only disks that do not bring that warning
// up; the parameterised test builds its own keys for that reason.
const std::string kAdd = ReadFixture::kNewCatalogue + " \"1\" \"A\" Enter Enter \"Y\" Esc";

// One conversion and the DOS it is read under. libdsk_format must describe the same disk as kb,
// because a raw image has no header from which dsktrans could take the geometry.
struct Case {
  int kb;
  const char* libdsk_format;
  // Used three times: as the -otype of dsktrans, as the extension of the container ("DISK.imd")
  // and in the name of the test.
  const char* type;
  int dos;
};

class ContainerRoad : public ::testing::TestWithParam<Case> {
 protected:
  // Both settings take the host's clock and time zone out of the result: SOURCE_DATE_EPOCH is the
  // usual way to give tools a fixed "now".
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    setenv("SOURCE_DATE_EPOCH", "479000000", 1);
  }
  // Only the fixed clock is taken back; TZ stays UTC in the process after the case.
  void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }
};

TEST_P(ContainerRoad, GivesTheCatalogueOfTheRawImage) {
  const Case c = GetParam();
  vxtest::ImageSpec layout;
  layout.kb = c.kb;
  layout.label = "ARCHIVE";
  layout.dirs = {"SUB"};
  layout.files = {{"README.TXT", std::string(1500, 'r'), 0, "1991-05-04 12:00:00"},
                  {"PROG.EXE", std::string(7000, 'p'), 0, "1988-01-02 03:04:00"},
                  {"EMPTY", "", 0, "1985-03-05 10:30:00"}};
  const std::string dir = vxtest::makeTempDir();
  // The image is made once and the container is converted from it, so a difference between the two
  // catalogues can only come from the container road.
  const std::string raw = vxtest::makeImage(dir, "disk.img", layout);
  ASSERT_FALSE(raw.empty());
  const std::string box = dir + "/DISK." + c.type;
  ASSERT_EQ(vxtest::runCommand("dsktrans -itype raw -otype " + std::string(c.type) + " -format " +
                               c.libdsk_format + " " + shellQuote(raw) + " " + shellQuote(box) +
                               " >/dev/null 2>&1"),
            0);
  // Under DOS 1 a 180K or 360K disk stops at the nine-sector warning and waits for one more Enter.
  // Without it the keys after it would each answer the wrong question. Of the cases below only
  // 360K imd under DOS 1 needs it.
  const std::string warning = c.dos == 1 && (c.kb == 180 || c.kb == 360) ? " Enter" : "";
  const std::string keys = ReadFixture::kNewCatalogue + " \"1\" \"A\"" + warning +
                           " Enter Enter \"Y\" Esc";

  ReadFixture from_raw;
  from_raw.config.dos = c.dos;
  from_raw.mapDrive('A', raw);
  from_raw.run(keys);
  EXPECT_EQ(from_raw.machine->keysLeft(), 0u);
  // Two empty results would compare equal further down, so the reference run must be shown to have
  // written a catalogue.
  ASSERT_NE(from_raw.file("VX7-FILE.DTA"), "");

  ReadFixture from_box;
  from_box.config.dos = c.dos;
  from_box.mapDrive('A', box);
  // Taken before the run, so that the last check can show that reading leaves the container as it
  // was, byte for byte.
  const std::string box_before = vxtest::readHostFile(box);
  from_box.run(keys);
  EXPECT_EQ(from_box.machine->keysLeft(), 0u);
  EXPECT_EQ(from_box.file("VX7-FILE.DTA"), from_raw.file("VX7-FILE.DTA"));
  EXPECT_EQ(from_box.file("VX7-FILE.DT2"), from_raw.file("VX7-FILE.DT2"));
  EXPECT_EQ(vxtest::readHostFile(box), box_before);
}

// 720K, 1200K and 1440K stand with DOS 2 only: the reader finds their format through the boot
// sector, which it does not consult under DOS 1.
INSTANTIATE_TEST_SUITE_P(Containers, ContainerRoad,
                         ::testing::Values(Case{360, "ibm360", "imd", 2},
                                           Case{360, "ibm360", "imd", 1},
                                           Case{160, "ibm160", "tele", 1},
                                           Case{720, "ibm720", "tele", 2},
                                           Case{1200, "ibm1200", "copyqm", 2},
                                           Case{1440, "ibm1440", "imd", 2},
                                           Case{1440, "ibm1440", "edsk", 2}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // Gives names such as "imd360dos2". All three parts are needed: imd 360
                           // occurs under both DOS versions, and 1440 in two container types.
                           return std::string(info.param.type) + std::to_string(info.param.kb) +
                                  "dos" + std::to_string(info.param.dos);
                         });

// Option 3 writes the disk's list into an ImageDisk file; what dsktrans
// reads back from it is a sound diskette holding the list.
TEST(ContainerWrite, TheOneDiskListGoesIntoAnImageDiskFile) {
  setenv("TZ", "UTC", 1);
  ReadFixture f;
  const std::string raw = vxtest::makeImage(f.dir, "src.img", 1440, "LISTME",
                                            {{"README.TXT", "keep me\r\n", 0, "1991-05-04 12:00:00"}});
  ASSERT_FALSE(raw.empty());
  const std::string imd = f.dir + "/LISTME.IMD";
  ASSERT_EQ(vxtest::runCommand("dsktrans -itype raw -otype imd -format ibm1440 " + shellQuote(raw) +
                               " " + shellQuote(imd) + " >/dev/null 2>&1"),
            0);
  f.mapDrive('A', imd);
  // The disk is first added to the catalogue, because the list of option 3 is made for a disk
  // named there; the menu prompt checked below shows that the program came back from it.
  f.run(kAdd + " \"3\" \"LISTME\" Enter \"1\" \"A\"");
  EXPECT_EQ(f.machine->keysLeft(), 0u);
  EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
  const std::string back = f.dir + "/back.img";
  // No -itype is given, so dsktrans has to recognise the file itself: the write must have left a
  // valid ImageDisk file.
  ASSERT_EQ(vxtest::runCommand("dsktrans -otype raw " + shellQuote(imd) + " " + shellQuote(back) +
                               " >/dev/null 2>&1"),
            0);
  const std::string list = vxtest::mtypeFile(back, "VX7");
  // Eight records of 81 bytes make 648, and the DISK: line is the second of them, hence the offset
  // 81 below.
  ASSERT_EQ(list.size(), 8u * 81);  // rules, DISK:, description, header, dashes, 2 entries
  EXPECT_EQ(list.substr(81, 35), "DISK:  LISTME   Double-Sided 1.44M ");
  // The file that was there before must survive the writing of the list beside it.
  EXPECT_EQ(vxtest::mtypeFile(back, "README.TXT"), "keep me\r\n");
  std::string report;
  EXPECT_TRUE(vxtest::fsckClean(back, &report)) << report;
}

}  // namespace
