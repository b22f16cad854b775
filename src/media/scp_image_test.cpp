// SCP captures written by the tests' own writer (tests/media) from real
// FAT12 images made by mtools, decoded back byte for byte.
#include "media/scp_image.h"

#include <gtest/gtest.h>

#include <string>

#include "media/capture_writer.h"
#include "support/test_support.h"

namespace {

using vxtest::CaptureOptions;

// A FAT12 image of `kb` made by mformat, filled by mcopy with files of
// pseudo-random bytes over most of its space.
std::string fatImage(int kb) {
  static std::string dir = vxtest::makeTempDir();
  std::vector<vxtest::ImageFile> files;
  const size_t room = static_cast<size_t>(kb) * 1024 * 7 / 10;
  for (int i = 0; i < 3; ++i)
    files.push_back({"FILE" + std::to_string(i) + ".BIN", vxtest::randomBytes(room / 3, kb + i), 0, ""});
  const std::string path = vxtest::makeImage(dir, "disk" + std::to_string(kb) + ".img", kb, "CAPTURE", files);
  return vxtest::readHostFile(path);
}

vx::DecodedDiskette decode(const std::string& scp, bool expect_ok = true, std::string* reason = nullptr) {
  vx::DecodedDiskette d;
  std::string why;
  const bool ok = vx::decodeScp(reinterpret_cast<const uint8_t*>(scp.data()), scp.size(), d, why);
  EXPECT_EQ(ok, expect_ok) << why;
  if (reason) *reason = why;
  return d;
}

TEST(ScpImage, EveryPcSizeDecodesToTheRawImage) {
  for (int kb : {160, 180, 320, 360, 720, 1200, 1440}) {
    SCOPED_TRACE(kb);
    const std::string raw = fatImage(kb);
    ASSERT_EQ(raw.size(), static_cast<size_t>(kb) * 1024);
    CaptureOptions o;
    o.jitter = 0.15;
    o.speed = kb % 3 ? 1.03 : 0.97;
    o.wobble = 0.01;
    const vx::DecodedDiskette d = decode(vxtest::scpOfImage(raw, kb, o));
    const vxtest::Format& f = vxtest::formatOf(kb);
    EXPECT_EQ(d.cylinders, f.cylinders);
    EXPECT_EQ(d.heads, f.heads);
    EXPECT_EQ(d.sectors_per_track, f.spt);
    EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()) == raw, true);
    EXPECT_EQ(d.status, std::vector<int>(raw.size() / 512, 0));
  }
}

}  // namespace
