// volarix add clears what a killed run of its own (or of a program) left in
// TMPDIR from libdsk's work on a container, and leaves what a living run
// holds and what is not its own.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "common/parameters.h"
#include "read/read_fixture.h"
#include "support/test_support.h"

namespace {

using vxtest::shellQuote;

TEST(AddScratch, AKilledRunsScratchInTmpdirGoesAndAHeldOneStays) {
  const std::string package = vxtest::makeTempDir(), tmp = vxtest::makeTempDir();
  vxtest::writeHostFile(package + "/VX7-PGM.DTA",
                        vx::formatParameterFile(vxtest::ReadFixture::defaultParameters()));
  const std::string raw =
      vxtest::makeImage(package, "games.img", 360, "GAMES", {{"PLAY.EXE", "play", 0, ""}});
  ASSERT_FALSE(raw.empty());
  const std::string container = package + "/games.imd";
  ASSERT_EQ(vxtest::runCommand("dsktrans -itype raw -otype imd -format ibm360 " +
                               shellQuote(raw) + " " + shellQuote(container) +
                               " >/dev/null 2>&1"),
            0);
  // What a `volarix add` killed while libdsk worked leaves: its scratch
  // folder with the private copy and libdsk's file in it. A living run
  // holds another; a file of another program shares the prefix.
  ASSERT_EQ(vxtest::runCommand("mkdir " + tmp + "/vx-container-Ab12Cd " + tmp +
                               "/vx-container-Held12 && touch " + tmp +
                               "/vx-container-Ab12Cd/container-Xy34Zw " + tmp +
                               "/vx-container-Ab12Cd/libdsk.tmp " + tmp + "/vx-other"),
            0);
  const int held = ::open((tmp + "/vx-container-Held12").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  std::string err;
  const int status = vxtest::runCommand(
      "TMPDIR=" + shellQuote(tmp) + " VOLARIX_HOME=" + shellQuote(package) + " " +
      shellQuote(std::string(VX_BINARY_DIR) + "/volarix-cli") + " add " + shellQuote(container) +
      " 2>" + shellQuote(package + "/err.txt"));
  ::close(held);
  EXPECT_EQ(status, 0) << vxtest::readHostFile(package + "/err.txt");
  EXPECT_NE(vxtest::readHostFile(package + "/err.txt").find("added as GAMES"), std::string::npos)
      << vxtest::readHostFile(package + "/err.txt");
  EXPECT_EQ(vxtest::commandOutput("ls -A " + shellQuote(tmp)), "vx-container-Held12\nvx-other\n");
}

}  // namespace
