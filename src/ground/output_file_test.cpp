// The one rule for outputs, on the file calls themselves: the new text is
// safe on the disk before it takes the old file's place, and a write cut off
// or refused at any point leaves the old file whole and no temporary.
#include "ground/output_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ground/fault_injection.h"
#include "support/fault_walk.h"
#include "support/test_support.h"

namespace {

bool writeOutput(const std::string& path, const std::string& text) {
  std::string error;
  auto out = vx::OutputFile::open(path, error);
  return out && out->write(text) && out->finish();
}

}  // namespace

TEST(OutputFile, TheNewTextIsSafeOnTheDiskBeforeItTakesTheOldPlace) {
  const std::string dir = vxtest::makeTempDir();
  vxtest::writeHostFile(dir + "/out.pdf", "old");
  std::vector<std::string> log;
  {
    vx::FaultInjector count;
    ASSERT_TRUE(writeOutput(dir + "/out.pdf", "new"));
    log = count.log();
  }
  auto at = [&](const std::string& what) {
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i].rfind(what, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  ASSERT_GE(at("write .vx-tmp-"), 0) << testing::PrintToString(log);
  EXPECT_LT(at("write .vx-tmp-"), at("fsync .vx-tmp-"));
  EXPECT_LT(at("fsync .vx-tmp-"), at("rename .vx-tmp-"));
  EXPECT_NE(log[at("rename .vx-tmp-")].find("-> out.pdf"), std::string::npos);
  EXPECT_EQ(vxtest::readHostFile(dir + "/out.pdf"), "new");
}

TEST(OutputFile, AWriteCutOffOrRefusedLeavesTheOldFileWhole) {
  const std::string dir = vxtest::makeTempDir();
  const std::string old_text = "old text";
  const std::string new_text(100000, 'n');
  int old_seen = 0;
  vxtest::walkFaultPoints(
      [&] {
        vxtest::runCommand("rm -rf " + vxtest::shellQuote(dir) + "/.[!.]* " +
                           vxtest::shellQuote(dir) + "/*");
        vxtest::writeHostFile(dir + "/out.txt", old_text);
        ::chmod((dir + "/out.txt").c_str(), 0640);
      },
      [&] { writeOutput(dir + "/out.txt", new_text); },
      [&](const vxtest::FaultPoint& p) {
        SCOPED_TRACE(p.what);
        // A kill may leave its temporary: the next output clears it.
        if (p.cut) {
          std::string error;
          vx::OutputFile::open(dir + "/other.txt", error);
        }
        const std::string now = vxtest::readHostFile(dir + "/out.txt");
        EXPECT_TRUE(now == old_text || now == new_text) << now.size();
        old_seen += now == old_text;
        struct stat st;
        ASSERT_EQ(::stat((dir + "/out.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(vxtest::commandOutput("ls -A " + vxtest::shellQuote(dir)), "out.txt\n");
      });
  EXPECT_GT(old_seen, 3);
}
