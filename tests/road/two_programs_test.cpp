// Two programs on one catalogue: the one that may change it holds its lock,
// across hand-overs; another that starts meanwhile says who holds it, never
// runs the recovery of a change cut off, and writes nothing.
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "describe/describe_program.h"
#include "platform/drives.h"
#include "ground/fault_injection.h"
#include "platform/program.h"
#include "platform/scripted_machine.h"
#include "read/catalogue_builder.h"
#include "read/disk_read_program.h"
#include "read/read_fixture.h"
#include "sortprint/sort_program.h"
#include "support/test_support.h"

using vxtest::CatalogueBuilder;
using vxtest::ReadFixture;

namespace {

const std::string kDta = "VX7-FILE.DTA";
const std::string kDt2 = "VX7-FILE.DT2";
const std::string kAdd = ReadFixture::kStart + " \"1\" \"A\" Enter \"Y\"";
const std::string kPid = std::to_string(::getpid());

CatalogueBuilder twoDisks() {
  CatalogueBuilder cat;
  cat.addDisk("WORK", {{"A1.TXT      "}, {"A2.TXT      "}});
  cat.addDisk("GAMES", {{"G1.EXE      "}, {"G2.EXE      "}});
  return cat;
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string centred(const std::string& text) {
  const size_t left = (80 - text.size()) / 2;
  return std::string(left, ' ') + text + std::string(80 - left - text.size(), ' ');
}

std::string rowOf(vx::ScriptedMachine& m, int r) {
  return m.screen().rowText(m.screen().visiblePage(), r, 1, 80);
}

// A second program started on the same package folder, run until its keys
// run out; gives its machine for the test to look at.
template <typename P>
std::unique_ptr<vx::ScriptedMachine> runSecond(const vx::MachineConfig& config,
                                               const std::string& keys) {
  auto m = std::make_unique<vx::ScriptedMachine>(config);
  m->type(keys);
  try {
    P program(*m);
    program.run();
  } catch (const vx::ScriptEnd&) {
  }
  return m;
}

vx::ProgramTable readAndCat() {
  using P = std::unique_ptr<vx::Program>;
  return {
      {"VX7-READ", [](vx::Machine& m) -> P { return std::make_unique<vx::DiskReadProgram>(m); }},
      {"VX7-CAT", [](vx::Machine& m) -> P { return std::make_unique<vx::DescribeProgram>(m); }},
  };
}

}  // namespace

// The race: a second VX7-READ starts at the very moment the first has
// written the new copies of the catalogue and is about to put them in
// place. It finds the catalogue held, leaves the copies alone, and the add
// is made whole.
TEST(TwoPrograms, AProgramStartingWhileASaveIsUnderWayLeavesItWhole) {
  ReadFixture f;
  CatalogueBuilder before = twoDisks();
  before.writeTo(f.dir);
  f.mapDrive('A', vxtest::makeImage(f.dir, "demo.img", 360, "DEMO",
                                    {{"A.TXT", "aaa", 0, "1985-03-05 10:30:00"}}));
  std::unique_ptr<vx::ScriptedMachine> second;
  bool copies_there = false;
  {
    vx::FaultInjector at;
    at.atCall("rename VX7-FILE.DT$ -> VX7-FILE.DTA", [&] {
      second = runSecond<vx::DiskReadProgram>(f.config, "");
      copies_there = fileExists(f.dir + "/VX7-FILE.DT$") &&
                     fileExists(f.dir + "/VX7-FILE.D2$");
    });
    f.run(kAdd);
  }
  ASSERT_TRUE(second);
  EXPECT_TRUE(copies_there);
  EXPECT_EQ(rowOf(*second, 6), centred("VX7-FILE.DTA is in use by VX7-READ (process " + kPid + ")."));
  EXPECT_EQ(rowOf(*second, 10).substr(19, 42), "L  Look at the catalog without changing it");
  EXPECT_EQ(rowOf(*second, 11).substr(19, 24), "W  Wait until it is free");
  EXPECT_EQ(rowOf(*second, 12).substr(19, 24), "Q  Quit - return to DOS.");
  // The index counts three disks and eight records; the record file holds
  // the new disk's volume entry and its file after the old six.
  const std::string dt2 = f.file(kDt2);
  EXPECT_EQ(dt2.substr(0, 6), "3\r\n8\r\n");
  const std::string dta = f.file(kDta);
  ASSERT_GE(dta.size(), 8u * 82);
  EXPECT_EQ(dta.substr(0, 6 * 82), before.dta().substr(0, 6 * 82));
  EXPECT_EQ(dta.substr(6 * 82, 12), "DEMO        ");
  EXPECT_EQ(dta.substr(7 * 82, 12), "A       .TXT");
  EXPECT_FALSE(fileExists(f.dir + "/VX7-FILE.DT$"));
  EXPECT_FALSE(fileExists(f.dir + "/VX7-FILE.D2$"));
}

// Held by another program, VX7-READ can look: the disk names are listed,
// an option that would change the catalogue is refused with the holder's
// name, and goes ahead once that program has let go.
TEST(TwoPrograms, ReadLooksWhileAnotherHoldsTheCatalogue) {
  ReadFixture f;
  CatalogueBuilder cat = twoDisks();
  cat.writeTo(f.dir);
  f.mapDrive('A', vxtest::makeImage(f.dir, "demo.img", 360, "DEMO",
                                    {{"A.TXT", "aaa", 0, "1985-03-05 10:30:00"}}));
  // Copies of a change under way in the other program.
  vxtest::writeHostFile(f.dir + "/VX7-FILE.DT$", "new records");
  vx::DriveTable other(f.config);
  std::string detail;
  ASSERT_EQ(other.lock(kDta, "VX7-CAT", detail), vx::LockResult::Taken);

  f.run("\"L\" Enter \"6\"");
  EXPECT_EQ(f.row(4, 1, 8), "GAMES   ");
  EXPECT_EQ(f.row(5, 1, 8), "WORK    ");
  EXPECT_EQ(f.file("VX7-FILE.DT$"), "new records");

  f.run("\"L\" Enter \"1\"");
  const std::string refused = "VX7-FILE.DTA is in use by VX7-CAT (process " + kPid + "):";
  EXPECT_EQ(f.row(11, 10, 9 + static_cast<int>(refused.size())), refused);
  EXPECT_EQ(f.row(12, 10, 58), "it can only be looked at until that program ends.");
  EXPECT_EQ(f.file("VX7-FILE.DT$"), "new records");
  EXPECT_EQ(f.file(kDta), cat.dta());
  EXPECT_EQ(f.file(kDt2), cat.dt2());
}

// VX7-CAT, which can only write, offers to wait (Esc ends the wait) or to
// go back to VX7-READ; it touches nothing.
TEST(TwoPrograms, CatWaitsOrLeavesWhileAnotherHoldsTheCatalogue) {
  ReadFixture f;
  CatalogueBuilder cat = twoDisks();
  cat.writeTo(f.dir);
  f.writeParameters();
  vx::DriveTable other(f.config);
  std::string detail;
  ASSERT_EQ(other.lock(kDta, "VX7-SORT", detail), vx::LockResult::Taken);
  vxtest::writeHostFile(f.dir + "/VX7-READ.EXE", "");

  auto waiting = runSecond<vx::DescribeProgram>(f.config, "\"W\"");
  EXPECT_EQ(rowOf(*waiting, 11),
            centred("Waiting for VX7-SORT (process " + kPid + ") to close VX7-FILE.DTA..."));
  EXPECT_EQ(rowOf(*waiting, 13).substr(25, 26), "Press Esc to stop waiting.");

  auto asked = runSecond<vx::DescribeProgram>(f.config, "");
  EXPECT_EQ(rowOf(*asked, 6), centred("VX7-FILE.DTA is in use by VX7-SORT (process " + kPid + ")."));
  EXPECT_EQ(rowOf(*asked, 10).substr(19, 24), "W  Wait until it is free");
  EXPECT_EQ(rowOf(*asked, 11).substr(19, 47), "R  Return to VX7-READ (it can show the catalog)");
  EXPECT_EQ(rowOf(*asked, 12).substr(19, 24), "Q  Quit - return to DOS.");

  auto back = runSecond<vx::DescribeProgram>(f.config, "\"W\" Esc \"R\"");
  ASSERT_TRUE(back->pendingProgram());
  EXPECT_EQ(*back->pendingProgram(), f.dir + "/VX7-READ.EXE");
  EXPECT_EQ(f.file(kDta), cat.dta());
}

// A machine on which the other program lets go of the catalogue while the
// first question is on the screen.
class LetGoWhileAsked : public vx::ScriptedMachine {
 public:
  LetGoWhileAsked(const vx::MachineConfig& config, vx::DriveTable& other)
      : vx::ScriptedMachine(config), other_(other) {}
  std::optional<vx::Key> waitKey(int timeout_ms) override {
    if (!let_go_) other_.unlockAll();
    let_go_ = true;
    return vx::ScriptedMachine::waitKey(timeout_ms);
  }

 private:
  vx::DriveTable& other_;
  bool let_go_ = false;
};

// Freed while the question was read, the catalogue is taken whatever the
// answer: VX7-CAT goes on to its entry screen rather than back to VX7-READ.
TEST(TwoPrograms, CatTakesTheCatalogueFreedWhileItsQuestionWasRead) {
  ReadFixture f;
  twoDisks().writeTo(f.dir);
  f.writeParameters();
  vx::DriveTable other(f.config);
  std::string detail;
  ASSERT_EQ(other.lock(kDta, "VX7-SORT", detail), vx::LockResult::Taken);
  vxtest::writeHostFile(f.dir + "/VX7-READ.EXE", "");

  LetGoWhileAsked pc(f.config, other);
  pc.type("\"R\"");
  try {
    vx::DescribeProgram program(pc);
    program.run();
  } catch (const vx::ScriptEnd&) {
  }
  EXPECT_FALSE(pc.pendingProgram());
  EXPECT_EQ(rowOf(pc, 12).substr(0, 15), " File Name     ");
  EXPECT_EQ(rowOf(pc, 14).substr(0, 12), "WORK        ");  // its first record
}

// The lock goes with the hand-over: VX7-READ hands over to VX7-CAT, and a
// program started while VX7-CAT writes a description finds it held by
// VX7-CAT. When the road ends, the lock is gone with it.
TEST(TwoPrograms, TheLockIsHeldAcrossAHandOver) {
  ReadFixture f;
  twoDisks().writeTo(f.dir);
  f.writeParameters();
  vxtest::writeHostFile(f.dir + "/VX7-CAT.EXE", "");
  std::unique_ptr<vx::ScriptedMachine> second;
  vx::ScriptedMachine pc(f.config);
  pc.type(ReadFixture::kStart + " \"2\" \"1\" Enter \"first file\" Enter");
  {
    vx::FaultInjector at;
    at.atCall("pwrite VX7-FILE.DTA",
              [&] { second = runSecond<vx::DiskReadProgram>(f.config, ""); });
    try {
      vx::runInProcess(pc, readAndCat(), "VX7-READ");
    } catch (const vx::ScriptEnd&) {
    }
  }
  ASSERT_TRUE(second);
  EXPECT_EQ(rowOf(*second, 6), centred("VX7-FILE.DTA is in use by VX7-CAT (process " + kPid + ")."));
  std::string detail;
  vx::DriveTable after(f.config);
  EXPECT_EQ(after.lock(kDta, "VX7-FIND", detail), vx::LockResult::Taken);
}

// The hand-over of a real run: the descriptor of a lock stays open through
// execv and the program started takes it over from the environment.
TEST(TwoPrograms, LocksKeptForAnExecAreTakenOverByTheNextProgram) {
  ReadFixture f;
  std::string detail;
  auto first = std::make_unique<vx::DriveTable>(f.config);
  ASSERT_EQ(first->lock(kDta, "VX7-READ", detail), vx::LockResult::Taken);
  ASSERT_EQ(first->lock("OTHER.DTA", "VX7-READ", detail), vx::LockResult::Taken);
  first->keepLocksForHandOver("VX7-CAT");
  first.reset();  // as the process image is replaced: nothing is let go
  ASSERT_NE(std::getenv("VOLARIX_HELD_LOCKS"), nullptr);
  vx::DriveTable next(f.config);
  EXPECT_EQ(std::getenv("VOLARIX_HELD_LOCKS"), nullptr);
  vx::DriveTable third(f.config);
  // The program started is named from the hand-over on, before it takes
  // the lock itself (VX7-SORT does so only for a task).
  EXPECT_EQ(third.lock(kDta, "VX7-SORT", detail), vx::LockResult::Busy);
  EXPECT_EQ(detail, "VX7-CAT (process " + kPid + ")");
  EXPECT_EQ(third.lock("OTHER.DTA", "VX7-SORT", detail), vx::LockResult::Busy);
  EXPECT_EQ(detail, "VX7-CAT (process " + kPid + ")");
  next.unlockAll();
  EXPECT_EQ(third.lock(kDta, "VX7-SORT", detail), vx::LockResult::Taken);
  EXPECT_EQ(f.file(".VX7-FILE.DTA.vx-lock"), "VX7-SORT " + kPid + "\n");
}

// VX7-SORT reports a catalogue another program holds as it was last saved,
// says so, and leaves that program's change under way alone.
TEST(TwoPrograms, SortReportsACatalogueAnotherHoldsWithoutRecovering) {
  ReadFixture f;
  CatalogueBuilder cat = twoDisks();
  cat.writeTo(f.dir);
  f.writeParameters();
  vxtest::writeHostFile(f.dir + "/VX7-FILE.DT$", "new records");
  vxtest::writeHostFile(f.dir + "/VX7-FILE.D2$", "new index");
  vx::DriveTable other(f.config);
  std::string detail;
  ASSERT_EQ(other.lock(kDta, "VX7-READ", detail), vx::LockResult::Taken);
  auto sort = runSecond<vx::SortPrintProgram>(f.config, "\"2\" Enter Enter Enter Enter");
  const std::string held = "VX7-FILE.DTA is in use by VX7-READ (process " + kPid + ").";
  EXPECT_EQ(rowOf(*sort, 11).substr(0, held.size()), held);
  EXPECT_EQ(rowOf(*sort, 12).substr(0, 73),
            "It is read as that program last saved it, and nothing is written into it.");
  EXPECT_EQ(f.file("VX7-FILE.DT$"), "new records");
  EXPECT_EQ(f.file("VX7-FILE.D2$"), "new index");
}

// A lock file that is no lock file (a folder, a link to a file, a link to
// nothing, a FIFO) cannot be taken: VX7-READ says so, offers only to look,
// and neither the catalogue nor what stands at the lock's name changes.
TEST(TwoPrograms, ALockThatCannotBeTakenIsARefusal) {
  struct Case {
    const char* what;
    std::string make;  // shell command, run in the package folder
    std::string reason;
  };
  const std::string lock = ".VX7-FILE.DTA.vx-lock";
  const std::vector<Case> cases = {
      {"a folder", "mkdir " + lock, "Is a directory"},
      {"a link to a file", "echo x > other && ln -s other " + lock, "is a link"},
      {"a link to nothing", "ln -s nowhere " + lock, "is a link"},
      {"a FIFO", "mkfifo " + lock, "is not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadFixture f;
    twoDisks().writeTo(f.dir);
    f.writeParameters();
    const std::string before = f.file(kDta) + f.file(kDt2);
    ASSERT_EQ(vxtest::runCommand("cd " + vxtest::shellQuote(f.dir) + " && " + c.make), 0);
    const std::string planted = vxtest::commandOutput("cd " + vxtest::shellQuote(f.dir) +
                                                      " && ls -la " + lock + " | cut -c1-10");
    auto second = runSecond<vx::DiskReadProgram>(f.config, ReadFixture::kStart);
    EXPECT_EQ(rowOf(*second, 6),
              centred("VX7-FILE.DTA cannot be locked (" + lock + ": " + c.reason + ")."))
        << second->visibleText();
    EXPECT_EQ(rowOf(*second, 10).substr(19, 42), "L  Look at the catalog without changing it");
    EXPECT_EQ(f.file(kDta) + f.file(kDt2), before);
    EXPECT_EQ(vxtest::commandOutput("cd " + vxtest::shellQuote(f.dir) + " && ls -la " + lock +
                                    " | cut -c1-10"),
              planted);
  }
}
