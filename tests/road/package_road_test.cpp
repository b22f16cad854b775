// The package as a user starts it: VX7-START with the package's own
// VX7.DOC and VX7-PGM.DTA, handing over to VX7-READ, all in one run of the
// in-process hand-over loop.
#include <gtest/gtest.h>

#include "platform/program.h"
#include "platform/scripted_machine.h"
#include "platform/text_file.h"
#include "read/disk_read_program.h"
#include "starter/starter_program.h"
#include "support/test_support.h"

namespace {

const std::string kPackage = std::string(VX_SOURCE_DIR) + "/package";

vx::ProgramTable packagePrograms() {
  return {
      {"VX7-START", [](vx::Machine& m) { return std::make_unique<vx::StarterProgram>(m); }},
      {"VX7-READ", [](vx::Machine& m) { return std::make_unique<vx::DiskReadProgram>(m); }},
  };
}

// A package folder: the programs (empty files stand for them), the
// parameter file and the guide of the source tree.
std::string packageFolder() {
  const std::string dir = vxtest::makeTempDir();
  for (const char* exe : {"VX7-START.EXE", "VX7-READ.EXE"}) vxtest::writeHostFile(dir + "/" + exe, "");
  for (const char* file : {"VX7-PGM.DTA", "VX7.DOC"})
    vxtest::writeHostFile(dir + "/" + file, vxtest::readHostFile(kPackage + "/" + file));
  return dir;
}

// The lines of the guide before its end mark.
std::vector<std::string> guideLines() {
  const std::string doc = vxtest::readHostFile(kPackage + "/VX7.DOC");
  const size_t mark = doc.find("\r\n\x1a\r\n");
  return vx::textLines(doc.substr(0, mark + 2));
}

TEST(PackageGuide, IsInTheFormTheStarterReads) {
  const std::string doc = vxtest::readHostFile(kPackage + "/VX7.DOC");
  ASSERT_GE(doc.size(), 3u);
  EXPECT_EQ(doc.substr(doc.size() - 3), "\x1a\r\n");  // the end mark is the last line
  size_t start = 0;
  int number = 1;
  while (start < doc.size()) {
    const size_t end = doc.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "line " << number << " does not end in CR LF";
    const std::string line = doc.substr(start, end - start);
    EXPECT_LE(line.size(), 79u) << "line " << number;
    EXPECT_EQ(line.find('\n'), std::string::npos) << "line " << number;
    for (unsigned char c : line) EXPECT_TRUE(c >= 32 || c == 26) << "line " << number;
    start = end + 2;
    ++number;
  }
  EXPECT_GT(guideLines().size(), 46u);  // more than two pages
}

TEST(PackageRoad, StartReadsTheGuideThenHandsOverToRead) {
  const std::string dir = packageFolder();
  vx::MachineConfig config;
  config.current_dir = dir;
  vx::ScriptedMachine pc(config);
  pc.recordScreens(true);
  const std::vector<std::string> lines = guideLines();
  const size_t pages = lines.size() / 23;  // a page prompt after every 23rd line
  std::string keys = "Enter \"y\" \"n\"";
  for (size_t i = 0; i < pages; ++i) keys += " Enter";
  keys += " Esc Enter \"Q\"";  // VX7-READ: a new catalogue, the help page, quit
  pc.type(keys);
  std::vector<std::string> ran;
  vx::runInProcess(pc, packagePrograms(), "VX7-START", &ran);
  EXPECT_EQ(ran, (std::vector<std::string>{"VX7-START", "VX7-READ"}));
  EXPECT_EQ(pc.keysLeft(), 0u);
  EXPECT_FALSE(pc.pendingProgram().has_value());
  // The first page of the guide as it was shown, and the menu of VX7-READ
  // at the end.
  const std::string& first_page = pc.screens().at(3);
  for (size_t r = 0; r < 23; ++r) {
    std::string expected = lines[r];
    expected.resize(80, ' ');
    EXPECT_EQ(first_page.substr(r * 81, 80), expected) << "row " << r + 1;
  }
  EXPECT_NE(pc.screens().back().find("Select an option."), std::string::npos);
}

}  // namespace
