// VX7-START by keys: the title and its tones, the questions, the pages of
// the documentation and its printout, the hand-over to VX7-READ.
#include "starter/starter_program.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/scripted_machine.h"
#include "support/test_support.h"

namespace vx {
namespace {

const std::string kGlyph = " \x11\xC4\xC4\xD9 ";

// A documentation file of n numbered lines, the end mark, and a line after
// the mark that must never show.
std::string docFile(int n) {
  std::string doc;
  for (int i = 1; i <= n; ++i) doc += "Line " + std::to_string(i) + " of the guide\r\n";
  return doc + "\x1a\r\nBEHIND THE MARK\r\n";
}

struct StartRun {
  std::string dir = vxtest::makeTempDir();
  MachineConfig config;
  std::unique_ptr<ScriptedMachine> pc;
  std::string failure;
  bool script_ended = false;

  StartRun() {
    config.current_dir = dir;
    vxtest::writeHostFile(dir + "/VX7-READ.EXE", "");
  }
  void run(const std::string& keys) {
    pc = std::make_unique<ScriptedMachine>(config);
    pc->recordScreens(true);
    pc->type(keys);
    StarterProgram program(*pc, &failure);
    try {
      program.run();
    } catch (const ScriptEnd&) {
      script_ended = true;
    }
  }
  std::string row(int r, int from = 1, int to = 80) const {
    return pc->screen().rowText(pc->screen().visiblePage(), r, from, to);
  }
  // Row r (1-based) of the screen at the n-th wait (0-based).
  std::string shown(size_t wait, int r) const {
    std::istringstream in(pc->screens().at(wait));
    std::string line;
    for (int i = 0; i < r; ++i) std::getline(in, line);
    return line;
  }
  // The hand-over went to VX7-READ.EXE in the folder.
  void expectHandOver(const std::string& folder) const {
    ASSERT_TRUE(pc->pendingProgram().has_value());
    EXPECT_EQ(*pc->pendingProgram(), folder + "/VX7-READ.EXE");
    EXPECT_FALSE(pc->screen().fortyColumns());
    EXPECT_EQ(row(12, 35, 47), "V O L A R I X");
    EXPECT_EQ(pc->keysLeft(), 0u);
    EXPECT_FALSE(script_ended);
  }
};

TEST(Starter, TitleLettersAndTones) {
  StartRun f;
  f.run("");  // stop at the first wait
  EXPECT_TRUE(f.script_ended);
  const std::vector<std::string> expected = {
      "tone 311 1", "pause 600", "tone 392 1", "pause 600", "tone 467 1",
      "tone 467 1", "pause 300", "tone 424 1", "pause 300", "tone 392 1", "pause 300",
      "tone 349 1", "pause 300", "tone 311 2", "pause 1000", "tone 37 20"};
  EXPECT_EQ(f.pc->speakerLog(), expected);
  const Screen& s = f.pc->screen();
  EXPECT_TRUE(s.fortyColumns());
  EXPECT_FALSE(s.cursorVisible());
  EXPECT_EQ(f.row(10, 1, 40), std::string(15, ' ') + "VOLA" + std::string(21, ' '));
  EXPECT_EQ(f.row(12, 1, 40), std::string(15, ' ') + "RIXFILE" + std::string(18, ' '));
  EXPECT_EQ(f.row(14, 1, 40), std::string(15, ' ') + "PROGRAM" + std::string(18, ' '));
  EXPECT_EQ(f.row(24, 1, 40), std::string(8, ' ') + "press" + kGlyph + "to continue" +
                                  std::string(10, ' '));
  for (int r : {1, 9, 11, 13, 15, 23, 25}) EXPECT_EQ(f.row(r), std::string(80, ' ')) << r;
}

TEST(Starter, EscAtEveryWaitHandsOverToRead) {
  const std::vector<std::pair<std::string, std::string>> roads = {
      {"title", "Esc"},
      {"documentation question", "Enter Esc"},
      {"no documentation", "Enter \"n\""},
      {"No documentation", "Enter \"N\""},
      {"printout question", "Enter \"y\" Esc"},
      {"prepare printer", "Enter \"y\" \"y\" Esc"},
      {"page prompt", "Enter \"y\" \"n\" Esc"},
      {"continue or end", "Enter \"y\" \"n\" ~\"k\" Esc"},
      {"continue or end: 2", "Enter \"y\" \"n\" ~\"k\" \"x\" \"2\""},
  };
  for (const auto& [what, keys] : roads) {
    SCOPED_TRACE(what);
    StartRun f;
    vxtest::writeHostFile(f.dir + "/VX7.DOC", docFile(60));
    f.run(keys);
    f.expectHandOver(f.dir);
    EXPECT_EQ(f.pc->printed(), "");
  }
}

// Enter as an answer is echoed as the PC printed character 13: the cursor
// goes to the first column of the next row, and no character is left on the
// screen. The drive question then stands two rows lower than after a letter.
TEST(Starter, EnterIsEchoedAsACarriageReturn) {
  struct Case {
    std::string answer;
    std::string echoed;  // row 8, columns 40 and 41
    int drive_row;       // where the drive question stands
  };
  const Case cases[] = {{"Enter", "  ", 10}, {"\"a\"", "a ", 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    StartRun f;  // no VX7.DOC anywhere: the drive question comes
    f.run("Enter " + c.answer + " Enter");
    EXPECT_EQ(f.shown(2, 8).substr(39, 2), c.echoed);
    EXPECT_EQ(f.shown(2, c.drive_row).substr(0, 30), "    What drive is VX7.DOC on? ");
    // Enter at the drive question is echoed the same way: the question
    // comes again two rows further down.
    const int next = c.drive_row + 2;
    EXPECT_EQ(f.row(next, 1, 30), "    What drive is VX7.DOC on? ");
    EXPECT_EQ(f.row(c.drive_row, 31, 31), " ");
  }
}

TEST(Starter, QuestionsInFortyColumns) {
  StartRun f;
  vxtest::writeHostFile(f.dir + "/VX7.DOC", docFile(3));
  f.run("Enter \"a\" \"y\" Enter");
  // The screens at the documentation question, the printout question and
  // the printer prompt.
  ASSERT_EQ(f.pc->screens().size(), 4u);
  EXPECT_EQ(f.shown(1, 8).substr(0, 40), "Do you wish to read the documentation?  ");
  EXPECT_EQ(f.shown(2, 8).substr(0, 41), "Do you wish to read the documentation? a ");
  EXPECT_EQ(f.shown(2, 10).substr(0, 33), "    Would you like a printout?   ");
  EXPECT_EQ(f.shown(3, 10).substr(0, 33), "    Would you like a printout?  y");
  EXPECT_EQ(f.shown(3, 12).substr(0, 34), " Prepare printer and press enter  ");
  f.expectHandOver(f.dir);
  EXPECT_EQ(f.pc->printed(), "Line 1 of the guide\r\nLine 2 of the guide\r\nLine 3 of the guide\r\n");
}

TEST(Starter, PagesOfTwentyThreeLines) {
  StartRun f;
  vxtest::writeHostFile(f.dir + "/VX7.DOC", docFile(50));
  // Enter at the first page; a key as the second begins, answered 1; Enter
  // at the second page; the third, of four lines, waits for its Enter too.
  f.run("Enter \"y\" \"n\" Enter ~\"k\" \"1\" Enter Enter");
  f.expectHandOver(f.dir);
  EXPECT_EQ(f.pc->printed(), "");
  auto line = [](int n) {
    std::string t = "Line " + std::to_string(n) + " of the guide";
    return t + std::string(80 - t.size(), ' ');
  };
  const std::string blank(80, ' ');
  // Waits 0-2: the title and the two questions; 3: the first page.
  ASSERT_EQ(f.pc->screens().size(), 7u);
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(f.shown(3, r), line(r)) << r;
  EXPECT_EQ(f.shown(3, 24), blank);
  EXPECT_EQ(f.shown(3, 25), std::string(28, ' ') + "Press " + kGlyph + " to Continue " +
                                std::string(27, ' '));
  // 4: the continue-or-end question on the fresh page, over the hint.
  EXPECT_EQ(f.shown(4, 1), blank);
  EXPECT_EQ(f.shown(4, 25), std::string(28, ' ') + "<1>Continue  <2>End ? .  " +
                                std::string(27, ' '));
  // 5: the second page, from line 24, where the question left it.
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(f.shown(5, r), line(23 + r)) << r;
  EXPECT_EQ(f.shown(5, 24), blank);
  // 6: the last page, lines 47 to 50, with the page prompt under them.
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(f.shown(6, r), line(46 + r)) << r;
  for (int r = 5; r <= 24; ++r) EXPECT_EQ(f.shown(6, r), blank) << r;
  EXPECT_EQ(f.shown(6, 25), std::string(28, ' ') + "Press " + kGlyph + " to Continue " +
                                std::string(27, ' '));
}

// A guide of exactly two pages: the second page's Enter ends it, with no
// empty page after it to wait on.
TEST(Starter, AGuideEndingWithAFullPageWaitsNoMore) {
  StartRun f;
  vxtest::writeHostFile(f.dir + "/VX7.DOC", docFile(46));
  f.run("Enter \"y\" \"n\" Enter Enter");
  f.expectHandOver(f.dir);
  ASSERT_EQ(f.pc->screens().size(), 5u);  // title, two questions, two pages
  EXPECT_EQ(f.shown(4, 23), "Line 46 of the guide" + std::string(60, ' '));
}

TEST(Starter, PrintoutScrollsWithoutPagesAndAKeyAsksToContinue) {
  StartRun f;
  vxtest::writeHostFile(f.dir + "/VX7.DOC", docFile(40));
  // A key during the printout: "1" goes on where it was (after the wrong
  // answer "x" asked again); the printout goes on to its end.
  f.run("Enter \"d\" \"Y\" \"p\" ~\"k\" \"x\" \"1\"");
  f.expectHandOver(f.dir);
  std::string expected;
  for (int i = 1; i <= 40; ++i) expected += "Line " + std::to_string(i) + " of the guide\r\n";
  EXPECT_EQ(f.pc->printed(), expected);
  // Waits: title, two questions, prepare, then the question twice.
  ASSERT_EQ(f.pc->screens().size(), 6u);
  EXPECT_EQ(f.shown(4, 1).substr(0, 20), "Line 1 of the guide ");
  EXPECT_EQ(f.shown(4, 2).substr(0, 20), std::string(20, ' '));
  EXPECT_EQ(f.shown(4, 25).substr(28, 24), "<1>Continue  <2>End ? . ");
}

TEST(Starter, DocumentationOnDriveBOrAnotherDrive) {
  // Not on the current drive: B: is tried, and VX7-READ comes from B:.
  {
    StartRun f;
    const std::string b = vxtest::makeTempDir();
    vxtest::writeHostFile(b + "/vx7.doc", docFile(2));
    vxtest::writeHostFile(b + "/VX7-READ.EXE", "");
    f.config.drives['B'] = b;
    f.run("Enter \"y\" \"n\" Enter");
    f.expectHandOver(b);
  }
  // Nowhere: the drive is asked for until the file opens.
  {
    StartRun f;
    const std::string d = vxtest::makeTempDir();
    vxtest::writeHostFile(d + "/VX7.DOC", docFile(2));
    vxtest::writeHostFile(d + "/VX7-READ.EXE", "");
    f.config.drives['D'] = d;
    f.run("Enter \"y\" \"q\" \"d\" \"n\" Enter");
    f.expectHandOver(d);
    EXPECT_EQ(f.shown(2, 8).substr(0, 41), "Do you wish to read the documentation? y ");
    EXPECT_EQ(f.shown(2, 9).substr(0, 31), "    What drive is VX7.DOC on?  ");
    EXPECT_EQ(f.shown(3, 9).substr(0, 31), "    What drive is VX7.DOC on? q");
    EXPECT_EQ(f.shown(3, 10).substr(0, 31), "    What drive is VX7.DOC on?  ");
  }
  // Esc at the drive question: no documentation, VX7-READ from the current
  // drive.
  {
    StartRun f;
    f.run("Enter \"y\" Esc");
    f.expectHandOver(f.dir);
  }
}

TEST(Starter, WithoutTheEndMarkTheFileEndsTheText) {
  StartRun f;
  vxtest::writeHostFile(f.dir + "/VX7.DOC", "one\r\ntwo\r\nthree");
  f.run("Enter \"y\" \"y\" Enter");
  f.expectHandOver(f.dir);
  EXPECT_EQ(f.pc->printed(), "one\r\ntwo\r\nthree\r\n");
}

TEST(Starter, APrinterThatTakesNothingFallsBackToPages) {
  StartRun f;
  vxtest::writeHostFile(f.dir + "/VX7.DOC", docFile(30));
  f.pc = nullptr;
  auto pc = std::make_unique<ScriptedMachine>(f.config);
  pc->setPrinterFails(true);
  pc->recordScreens(true);
  pc->type("Enter \"y\" \"y\" Enter Enter Enter");
  StarterProgram program(*pc);
  program.run();
  EXPECT_EQ(pc->keysLeft(), 0u);
  ASSERT_EQ(pc->screens().size(), 6u);  // the fifth: a page prompt; the sixth: the last page
  std::istringstream in(pc->screens()[4]);
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  EXPECT_EQ(rows[24].substr(0, 17), "Printer not ready");
  EXPECT_EQ(rows[24].substr(28, 12), "Press " + kGlyph);
  EXPECT_EQ(rows[0].substr(0, 20), "Line 1 of the guide ");
}

// A printer command that takes the printout and then fails: its reason is
// shown before the hand-over, until a key is pressed.
TEST(Starter, APrinterCommandThatFailsIsReportedAfterThePrintout) {
  StartRun f;
  vxtest::writeHostFile(f.dir + "/VX7.DOC", docFile(3));
  f.pc = std::make_unique<ScriptedMachine>(f.config);
  auto& pc = *f.pc;
  pc.setPrinterJobProblem("printer command \"lpr\" ended with status 1");
  pc.recordScreens(true);
  pc.type("Enter \"y\" \"y\" Enter Enter");
  StarterProgram program(pc);
  program.run();
  EXPECT_EQ(pc.keysLeft(), 0u);
  const std::string last = pc.screens().back();
  std::istringstream in(last);
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  ASSERT_GE(rows.size(), 25u);
  const std::string said = "printer command \"lpr\" ended with status 1";
  EXPECT_EQ(rows[23].substr(0, said.size() + 1), said + " ");
  EXPECT_EQ(rows[24].substr(28, 12), "Press " + kGlyph);
  EXPECT_EQ(pc.printed(), "Line 1 of the guide\r\nLine 2 of the guide\r\nLine 3 of the guide\r\n");
  ASSERT_TRUE(pc.pendingProgram().has_value());
}

TEST(Starter, NoReadProgramIsReported) {
  StartRun f;
  std::remove((f.dir + "/VX7-READ.EXE").c_str());
  f.run("Esc");
  EXPECT_FALSE(f.pc->pendingProgram().has_value());
  EXPECT_EQ(f.failure, "Could not start VX7-read.EXE: no such program file.");
  EXPECT_EQ(f.row(14, 1, 51), "Could not start VX7-read.EXE: no such program file.");
}

}  // namespace
}  // namespace vx
