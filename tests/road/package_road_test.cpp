// The package as a user starts it: VX7-START with the package's own
// VX7.DOC and VX7-PGM.DTA, handing over to VX7-READ, all in one run of the
// in-process hand-over loop.
#include <gtest/gtest.h>

#include "describe/describe_program.h"
#include "find/find_program.h"
#include "platform/program.h"
#include "platform/scripted_machine.h"
#include "platform/text_file.h"
#include "read/disk_read_program.h"
#include "sortprint/sort_program.h"
#include "starter/starter_program.h"
#include "support/test_support.h"

namespace {

const std::string kPackage = std::string(VX_SOURCE_DIR) + "/package";

// The five programs of the package, by the names of their files.
vx::ProgramTable packagePrograms() {
  using P = std::unique_ptr<vx::Program>;
  return {
      {"VX7-START", [](vx::Machine& m) -> P { return std::make_unique<vx::StarterProgram>(m); }},
      {"VX7-READ", [](vx::Machine& m) -> P { return std::make_unique<vx::DiskReadProgram>(m); }},
      {"VX7-CAT", [](vx::Machine& m) -> P { return std::make_unique<vx::DescribeProgram>(m); }},
      {"VX7-SORT", [](vx::Machine& m) -> P { return vx::makeSortPrintProgram(m); }},
      {"VX7-FIND", [](vx::Machine& m) -> P { return std::make_unique<vx::FindOnMachine>(m); }},
  };
}

// A package folder: the programs (empty files stand for them), the
// parameter file and the guide of the source tree.
std::string packageFolder() {
  const std::string dir = vxtest::makeTempDir();
  for (const char* exe : {"VX7-START.EXE", "VX7-READ.EXE", "VX7-CAT.EXE", "VX7-SORT.EXE",
                          "VX7-FIND.EXE"})
    vxtest::writeHostFile(dir + "/" + exe, "");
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
  // A page prompt after every 23rd line, and one under the last lines.
  const size_t pages = (lines.size() + 22) / 23;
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
  // The guide's last line was on the screen of a page prompt, and the
  // hand-over title stayed for the whole pace before VX7-READ drew.
  const std::string& last_page = pc.screens().at(3 + pages - 1);
  EXPECT_NE(last_page.find(lines.back()), std::string::npos);
  EXPECT_NE(last_page.find("Press  \x11\xC4\xC4\xD9  to Continue"), std::string::npos);
  bool title_stayed = false;
  for (const auto& paced : pc.pacedScreens())
    if (paced.text.find("V O L A R I X") != std::string::npos &&
        paced.text.find("Line ") == std::string::npos)
      title_stayed = paced.ms == vx::MachineConfig::kDefaultPaceMs;
  EXPECT_TRUE(title_stayed);
  // Nothing else was kept: every other screen was replaced only after a
  // wait for a key, and an answer's echo is no unseen text.
  EXPECT_EQ(pc.pacedScreens().size(), 1u);
}

// One 82-byte record, laid out by hand from its fields.
std::string rec(const std::string& name, const std::string& disk, const std::string& cat,
                const std::string& desc, const std::string& date, const std::string& size) {
  auto pad = [](std::string t, size_t n) {
    t.resize(n, ' ');
    return t;
  };
  return pad(name, 12) + pad(disk, 8) + pad(cat, 10) + pad(desc, 36) + pad(date, 8) +
         pad(size, 6) + "\r\n";
}

// The categories of the package's parameter file stand in four columns of
// 18 characters on the entry screen of VX7-CAT (texts at columns 9, 27, 45
// and 63), so Alt-C edits each entry where it is shown; after a new name
// over entry 25 and Esc the list is sorted, saved and drawn in the same
// columns.
TEST(PackageRoad, CatShowsThePackageCategoriesInFourColumns) {
  const std::string dir = packageFolder();
  vxtest::writeHostFile(dir + "/VX7-FILE.DTA",
                        rec("WORK", "WORK", "Vol. Name", "", "03/05/85", "     0") + "\\\x1a" +
                            std::string(78, ' ') + "\r\n");
  vxtest::writeHostFile(dir + "/VX7-FILE.DT2",
                        "1\r\n1\r\n\"WORK     Double-Sided 9-sect 350K free    1    1\"\r\n");
  vx::MachineConfig config;
  config.current_dir = dir;
  vx::ScriptedMachine pc(config);
  pc.recordScreens(true);
  std::string keys = "Alt-C";
  for (int k = 1; k <= 24; ++k) keys += " Enter";  // down the columns to entry 25
  keys += " \"Archive\" Enter Esc Alt-Q \"3\"";  // then the leave menu, to DOS
  pc.type(keys);
  vx::runInProcess(pc, packagePrograms(), "VX7-CAT");
  EXPECT_EQ(pc.keysLeft(), 0u);

  // Rows 1 to 8 as the entries 1 to 32 give them, four to a row.
  auto rows = [](const std::vector<std::string>& names) {
    std::string text;
    for (int r = 1; r <= 8; ++r) {
      std::string line;
      for (int k = r; k <= 32; k += 8) {
        std::string name = names[k - 1];
        name.resize(10, ' ');
        line += (k < 10 ? "     " : "    ") + std::to_string(k) + "  " + name;
      }
      line.resize(80, ' ');
      text += line + "\n";
    }
    return text;
  };
  const std::vector<std::string> shipped = {
      "Games",    "Utility", "Word Proc", "Spreadsht", "Database", "Graphics", "Comms",
      "Language", "Source",  "Text",      "Batch",     "System",   "Business", "Finance",
      "Education", "Music",  "Data",      "Backup",    "Printer",  "Desktop",  "Help",
      "Library",  "Demo",    "Misc",      "",          "",         "",         "",
      "",         "",        "",          ""};
  std::vector<std::string> sorted(7, "");
  for (const char* name :
       {"Archive", "Backup", "Batch", "Business", "Comms", "Data", "Database", "Demo", "Desktop",
        "Education", "Finance", "Games", "Graphics", "Help", "Language", "Library", "Misc",
        "Music", "Printer", "Source", "Spreadsht", "System", "Text", "Utility", "Word Proc"})
    sorted.push_back(name);
  // The entry screen at the first key, and again at Alt-Q (the leave menu
  // then waits for its answer).
  const std::vector<std::string>& screens = pc.screens();
  ASSERT_GE(screens.size(), 2u);
  EXPECT_EQ(screens.front().substr(0, 8 * 81), rows(shipped));
  EXPECT_EQ(screens[screens.size() - 2].substr(0, 8 * 81), rows(sorted));

  // The saved list: items 17 to 48 of the parameter file, each a quoted
  // text of 10 characters.
  const std::vector<std::string> saved = vx::textLines(vxtest::readHostFile(dir + "/VX7-PGM.DTA"));
  ASSERT_EQ(saved.size(), 48u);
  for (int k = 1; k <= 32; ++k) {
    std::string name = sorted[k - 1];
    name.resize(10, ' ');
    EXPECT_EQ(saved[16 + k - 1], "\"" + name + "\"") << "category " << k;
  }
}

// The whole road on the demo diskette the package makes: START skips the
// guide, READ adds UTILS1 from A:, CAT describes AUTOEXEC.BAT and goes on
// to SORT, which lists the catalogue on the screen by file name and returns
// to READ, which quits. Then VX7-FIND finds the described file.
TEST(PackageRoad, StartReadCatSortReadThenFind) {
  const std::string dir = packageFolder();
  ASSERT_EQ(vxtest::runCommand("bash " + vxtest::shellQuote(kPackage + "/make_demo_disks.sh") +
                               " " + vxtest::shellQuote(dir + "/disks")),
            0);
  vx::MachineConfig config;
  config.current_dir = dir;
  config.drives['A'] = dir + "/disks/UTILS1.IMG";
  config.printer_file = dir + "/PRINTER.PRN";
  vx::ScriptedMachine pc(config);
  pc.recordScreens(true);
  pc.type(
      // VX7-START: Esc at the title.
      "Esc "
      // VX7-READ: a new catalogue, the help page, option 1 on A:, the name
      // proposed, the data-disk prompt, add; Esc back to the menu; option 2.
      "Esc Enter \"1\" \"A\" Enter Enter \"Y\" Esc \"2\" "
      // VX7-CAT: from the volume entry to AUTOEXEC.BAT, category 11, a
      // description of its own; Alt-Q and on to VX7-SORT.
      "PgDn \"11\" Enter Ctrl-End \"Start-up commands\" Enter Alt-Q \"2\" "
      // VX7-SORT: by file name, all of it, default file and drive, to the
      // screen without pauses, no break spacing; Enter at the end, then 7.
      "\"2\" Enter Enter Enter Enter \"2\" \"N\" \"1\" Enter \"7\" "
      // VX7-READ again: the help page, quit.
      "Enter \"Q\"");
  std::vector<std::string> ran;
  vx::runInProcess(pc, packagePrograms(), "VX7-START", &ran);
  EXPECT_EQ(ran, (std::vector<std::string>{"VX7-START", "VX7-READ", "VX7-CAT", "VX7-SORT",
                                           "VX7-READ"}));
  EXPECT_EQ(pc.keysLeft(), 0u);
  EXPECT_FALSE(pc.pendingProgram().has_value());

  // AUTOEXEC.BAT (58 bytes, 2 April 1985) is record 2, after the volume
  // entry, with what VX7-CAT was given.
  const std::string dta = vxtest::readHostFile(dir + "/VX7-FILE.DTA");
  ASSERT_GE(dta.size(), 3u * 82);
  EXPECT_EQ(dta.substr(82, 82),
            rec("AUTOEXEC.BAT", "UTILS1", "Batch", "Start-up commands", "04/02/85", "    58"));
  // The report on the screen, as it stood at its last key (Enter at DONE).
  const std::string* report = nullptr;
  for (const std::string& screen : pc.screens())
    if (screen.find("Sorted by FILE NAME") != std::string::npos) report = &screen;
  ASSERT_NE(report, nullptr);
  EXPECT_NE(report->find("AUTOEXEC.BAT  04/02/85      58  UTILS1    Batch       Start-up commands"),
            std::string::npos);

  // VX7-FIND on the catalogue the road made.
  vx::ScriptedMachine find(config);
  find.type("\"VX7-FILE.DTA\" Enter \"autoexec.bat\" Enter");
  vx::runInProcess(find, packagePrograms(), "VX7-FIND");
  EXPECT_EQ(find.keysLeft(), 0u);
  EXPECT_EQ(find.screen().rowText(0, 3),
            "UTILS1   AUTOEXEC.BAT      58  04/02/85  Batch      Start-up commands" +
                std::string(11, ' '));
  EXPECT_EQ(find.screen().rowText(0, 4), std::string(80, ' '));
}

}  // namespace
