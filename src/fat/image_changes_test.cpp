// The start of another run during a change of an image: images made by
// mkfs.fat and mcopy, checked by fsck.fat and mtype.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fat/fat12_image.h"
#include "ground/fault_injection.h"
#include "platform/drives.h"
#include "support/fault_walk.h"
#include "support/test_support.h"

using namespace vx;
using namespace vxtest;

namespace {

const std::string kOldA(3000, 'a');
const std::string kNewA(5000, 'n');

// A 360K image made by mkfs.fat with A.TXT and B.TXT copied in by mcopy,
// in a folder of its own; `twin` links a second name to it, so that it
// cannot be replaced by a new copy and is written in place.
struct LinkedImage {
  std::string dir = makeTempDir();
  std::string img = dir + "/f.img";
  std::string pristine;
  explicit LinkedImage(bool twin = true) {
    EXPECT_EQ(runCommand("PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.fat -C " + shellQuote(img) +
                         " 360 >/dev/null"),
              0);
    writeHostFile(dir + "/a", kOldA);
    writeHostFile(dir + "/b", "bb");
    EXPECT_EQ(runCommand("mcopy -i " + shellQuote(img) + " " + shellQuote(dir + "/a") +
                         " ::A.TXT && mcopy -i " + shellQuote(img) + " " +
                         shellQuote(dir + "/b") + " ::B.TXT"),
              0);
    std::remove((dir + "/a").c_str());
    std::remove((dir + "/b").c_str());
    if (twin) {
      EXPECT_EQ(::link(img.c_str(), (dir + "/twin.img").c_str()), 0);
    }
    pristine = readHostFile(img);
  }
  // Back as it was made: the same file (both names keep it).
  void reset() const { writeHostFile(img, pristine); }
  std::string listing() const { return commandOutput("ls -A " + shellQuote(dir)); }
  nlink_t links() const {
    struct stat st;
    return ::stat(img.c_str(), &st) == 0 ? st.st_nlink : 0;
  }
};

}  // namespace

// Another program starting in the middle of a change (its drive made, which
// clears what killed runs left) leaves the change alone: the new copy of an
// image while it is written, synced and renamed in place. The change is
// done.
TEST(ImageChanges, AStartDuringAnotherRunsChangeLeavesItsWorkAlone) {
  struct Case {
    bool linked;  // written in place, else as a new copy
    const char* moment;
  } cases[] = {
      {false, "pwrite .f.img.vx-new-"},
      {false, "fsync .f.img.vx-new-"},
      {false, "rename .f.img.vx-new-"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.moment);
    const LinkedImage f(k.linked);
    bool started = false, done = false;
    {
      FaultInjector at;
      at.atCall(k.moment, [&] {
        makeImageDrive(f.img);
        started = true;
      });
      auto drive = makeImageDrive(f.img);
      done = drive->writeAll("A.TXT", kNewA);
      EXPECT_EQ(drive->lastError(), "");
    }
    EXPECT_TRUE(started);
    EXPECT_TRUE(done);
    EXPECT_EQ(mtypeFile(f.img, "A.TXT"), kNewA);
    std::string report;
    EXPECT_TRUE(fsckClean(f.img, &report)) << report;
    EXPECT_EQ(f.listing(), k.linked ? "f.img\ntwin.img\n" : "f.img\n");
  }
}

