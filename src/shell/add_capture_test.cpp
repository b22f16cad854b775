// volarix add of flux (SCP) and bit-cell (HFE) captures written from raw
// images of every PC size: the catalogue is, byte for byte, the one the raw
// images give. A sector that no revolution read is a read error of that
// sector. The raw images are made by mtools, the captures by the tests'
// writer from the public descriptions of the formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/parameters.h"
#include "media/capture_writer.h"
#include "read/read_fixture.h"
#include "support/test_support.h"

namespace {

using vxtest::runCommand;
using vxtest::shellQuote;

std::string q(const std::string& s) { return shellQuote(s); }

struct Package {
  std::string dir = vxtest::makeTempDir();
  Package() {
    vxtest::writeHostFile(dir + "/VX7-PGM.DTA", vx::formatParameterFile(
                                                    vxtest::ReadFixture::defaultParameters()));
    vxtest::writeHostFile(dir + "/volarix.cfg", "dos = 2\n");
  }
  int add(const std::vector<std::string>& images, std::string* err = nullptr) {
    std::string cmd = "VOLARIX_HOME=" + q(dir) + " " +
                      q(std::string(VX_BINARY_DIR) + "/volarix-cli") + " add";
    for (const std::string& i : images) cmd += " " + q(i);
    const int status = runCommand(cmd + " 2>" + q(dir + "/err.txt"));
    if (err) *err = vxtest::readHostFile(dir + "/err.txt");
    return status;
  }
  std::string file(const std::string& name) const { return vxtest::readHostFile(dir + "/" + name); }
};

const int kSizes[] = {160, 180, 320, 360, 720, 1200, 1440};

TEST(AddCapture, EveryPcSizeGivesTheCatalogueOfItsRawImage) {
  const std::string dir = vxtest::makeTempDir();
  std::vector<std::string> raws, scps, hfe1s, hfe3s;
  for (int kb : kSizes) {
    const std::string k = std::to_string(kb);
    const std::string raw = vxtest::makeImage(
        dir, "K" + k + ".IMG", kb, "",
        {{"README.TXT", "size " + k + "\r\n", 0, "1991-05-04 12:00:00"},
         {"DATA.BIN", vxtest::randomBytes(static_cast<size_t>(kb) * 300, kb), 0,
          "1988-01-02 03:04:00"}});
    ASSERT_FALSE(raw.empty());
    const std::string bytes = vxtest::readHostFile(raw);
    vxtest::CaptureOptions o;
    o.speed = 1.02;
    o.jitter = 0.05;
    // Named as their raw images, in folders of their own: the same disk names.
    for (auto [folder, list] : {std::pair{"scp", &scps}, {"hfe1", &hfe1s}, {"hfe3", &hfe3s}}) {
      ASSERT_EQ(runCommand("mkdir -p " + q(dir + "/" + folder)), 0);
      const std::string path = dir + "/" + folder + "/K" + k + ".IMG";
      const std::string f = folder;
      vxtest::writeHostFile(path, f == "scp" ? vxtest::scpOfImage(bytes, kb, o)
                                             : vxtest::hfeOfImage(bytes, kb, f == "hfe3", o));
      list->push_back(path);
    }
    raws.push_back(raw);
  }
  Package from_raw;
  std::string err;
  ASSERT_EQ(from_raw.add(raws, &err), 0) << err;
  ASSERT_EQ(from_raw.file("VX7-FILE.DT2").substr(0, 3), "7\r\n");
  for (const auto* captures : {&scps, &hfe1s, &hfe3s}) {
    SCOPED_TRACE(captures->front());
    Package p;
    const std::vector<std::string> before = [&] {
      std::vector<std::string> b;
      for (const std::string& c : *captures) b.push_back(vxtest::readHostFile(c));
      return b;
    }();
    EXPECT_EQ(p.add(*captures, &err), 0) << err;
    EXPECT_EQ(p.file("VX7-FILE.DTA"), from_raw.file("VX7-FILE.DTA"));
    EXPECT_EQ(p.file("VX7-FILE.DT2"), from_raw.file("VX7-FILE.DT2"));
    for (size_t i = 0; i < captures->size(); ++i)
      EXPECT_EQ(vxtest::readHostFile((*captures)[i]), before[i]);
  }
}

// The root directory's sector bad in every revolution: the disk cannot be
// read, as a diskette with a bad sector there cannot; bad in one revolution
// only, it is read from another.
TEST(AddCapture, ASectorNoRevolutionReadIsAReadErrorOfThatSector) {
  const std::string dir = vxtest::makeTempDir();
  const std::string raw = vxtest::makeImage(dir, "WEAK.IMG", 360, "WEAK",
                                            {{"README.TXT", "hi\r\n", 0, "1991-05-04 12:00:00"}});
  ASSERT_FALSE(raw.empty());
  const std::string bytes = vxtest::readHostFile(raw);
  Package from_raw;
  ASSERT_EQ(from_raw.add({raw}), 0);
  // 360K: boot sector, two FATs of two sectors, then the root at logical
  // sector 5: cylinder 0, head 0, sector 6.
  for (bool every : {true, false}) {
    SCOPED_TRACE(every ? "bad in every revolution" : "bad in the first");
    vxtest::CaptureOptions o;
    o.change = [every](int c, int h, int revolution, vxtest::TrackImage& t) {
      if (c != 0 || h != 0 || (!every && revolution != 0)) return;
      for (vxtest::SectorImage& s : t.sectors)
        if (s.sector == 6) s.bad_data_crc = true;
    };
    const std::string scp = dir + (every ? "/bad.scp" : "/weak.scp");
    vxtest::writeHostFile(scp, vxtest::scpOfImage(bytes, 360, o));
    Package p;
    std::string err;
    if (every) {
      EXPECT_EQ(p.add({scp}, &err), 2);
      EXPECT_EQ(err, "volarix add: image 1 of 1, " + scp +
                         ": skipped: the disk could not be read: Bad CRC\n");
    } else {
      EXPECT_EQ(p.add({scp}, &err), 0) << err;
      EXPECT_EQ(p.file("VX7-FILE.DTA"), from_raw.file("VX7-FILE.DTA"));
    }
  }
}

}  // namespace
