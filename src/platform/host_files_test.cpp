// The drives under host faults: every write, sync, rename and close checked,
// the host's reason given with the file's name, nothing half written.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/drives.h"
#include "fat/fat12_image.h"
#include "ground/fault_injection.h"
#include "support/fault_walk.h"
#include "support/test_support.h"

using namespace vx;
using namespace vxtest;

namespace {

// Host names in a folder other than . and ..
std::vector<std::string> folderNames(const std::string& dir) {
  // ls -A lists dot files as well, so a .vx-tmp- file left behind shows up in the result. The
  // names keep the order ls prints them in, and the tests compare them as ordered lists.
  std::string out = commandOutput("ls -A " + shellQuote(dir));
  std::vector<std::string> names;
  size_t at = 0;
  while (at < out.size()) {
    size_t nl = out.find('\n', at);
    // A last name with no newline after it still counts: it ends at the end of the output, and at
    // = nl + 1 then stops the loop.
    if (nl == std::string::npos) nl = out.size();
    if (nl > at) names.push_back(out.substr(at, nl - at));
    at = nl + 1;
  }
  return names;
}

MachineConfig folderMachine(const std::string& dir) {
  MachineConfig config;
  config.current_dir = dir;
  return config;
}

}  // namespace

// The reason stays with the object that failed: the table's own calls leave it in
// files.lastError(), calls on an open file in file->lastError().
TEST(HostFiles, FailuresGiveTheHostsReasonWithTheFileName) {
  std::string dir = makeTempDir();
  writeHostFile(dir + "/VX7-FILE.DT2", "old");
  DriveTable files(folderMachine(dir));
  {
    FaultInjector full;
    // Acts like a disk that fills up. The partial fault lets half of a write through as a short
    // count, so a caller comes back for the rest; sticky keeps the fault on for that retry, which
    // would otherwise succeed and finish the file.
    full.failAt(FaultOp::Write, 1, ENOSPC, {.sticky = true, .partial = true});
    EXPECT_FALSE(files.writeAll("vx7-file.dt2", std::string(5000, 'n')));
  }
  // The name went in as vx7-file.dt2, but the message gives it in upper case.
  EXPECT_EQ(files.lastError(), "VX7-FILE.DT2: No space left on device");
  EXPECT_EQ(readHostFile(dir + "/VX7-FILE.DT2"), "old");

  // No file of this name is in the folder yet, so openRandom has to make it.
  auto file = files.openRandom("VX7-FILE.DTA");
  ASSERT_TRUE(file);
  struct Case {
    FaultOp op;
    int error;
    const char* reason;
  } cases[] = {
      {FaultOp::Write, ENOSPC, "VX7-FILE.DTA: No space left on device"},
      {FaultOp::Write, EIO, "VX7-FILE.DTA: Input/output error"},
      {FaultOp::Sync, EIO, "VX7-FILE.DTA: Input/output error"},
  };
  for (const auto& c : cases) {
    // A new injector for each case starts the count again, so 1 means the first write or sync of
    // this case.
    FaultInjector f;
    f.failAt(c.op, 1, c.error);
    bool ok = c.op == FaultOp::Write ? file->writeAt(0, std::string(82, 'r')) : file->sync();
    EXPECT_FALSE(ok);
    EXPECT_EQ(file->lastError(), c.reason);
  }
  {
    FaultInjector f;
    f.failAt(FaultOp::Close, 1, EIO);
    // The reason has to outlive the descriptor: it is read from the file object after close has
    // failed.
    EXPECT_FALSE(file->close());
  }
  EXPECT_EQ(file->lastError(), "VX7-FILE.DTA: Input/output error");

  // Both names are refused for what they are: Q: has no drive in the config, and a slash is not
  // taken as a way into a subfolder.
  EXPECT_FALSE(files.writeAll("Q:X.DTA", "x"));
  EXPECT_EQ(files.lastError(), "Q:X.DTA: drive Q: is not ready");
  EXPECT_FALSE(files.writeAll("A/B", "x"));
  EXPECT_EQ(files.lastError(), "A/B: not a valid file name");
}

// writeAll on a host folder at every fault point: the file is the old one or
// the new one, and no temporary outlives the next start.
TEST(HostFiles, FolderWriteAllIsWholeOrNotAtAllAtEveryFaultPoint) {
  std::string dir = makeTempDir();
  // The two contents differ in both length and letter, so a cut-off or mixed file equals neither
  // of them.
  const std::string old_bytes(3000, 'o'), new_bytes(9000, 'n');
  auto reset = [&] {
    // A run that was broken off may leave temporaries, which would spoil the next run. The pattern
    // stands outside the quoted folder name so that the shell expands it.
    runCommand("rm -f " + shellQuote(dir) + "/.vx-tmp-*");
    writeHostFile(dir + "/VX7-FILE.DT2", old_bytes);
  };
  // These carry the result out of the action, whose DriveTable is gone by the time the check runs.
  bool ok = false;
  std::string reason;
  auto action = [&] {
    DriveTable files(folderMachine(dir));
    ok = files.writeAll("VX7-FILE.DT2", new_bytes);
    reason = files.lastError();
  };
  FaultWalk walk = walkFaultPoints(reset, action, [&](const FaultPoint& p) {
    SCOPED_TRACE(p.what);
    std::string now = readHostFile(dir + "/VX7-FILE.DT2");
    EXPECT_TRUE(now == old_bytes || now == new_bytes);
    // At a cut only the old-or-new rule above is checked; ok and reason are looked at just for
    // runs that came to their end.
    if (!p.cut) {
      // A failure is reported, with the reason, and changes nothing; a fault
      // after the new file stood (the folder's own fsync) changes nothing.
      if (!ok) {
        EXPECT_EQ(now, old_bytes);
        EXPECT_NE(reason.find("VX7-FILE.DT2: "), std::string::npos) << reason;
      } else {
        EXPECT_EQ(now, new_bytes);
      }
    }
    // Making a DriveTable is what clears stale temporaries, so the folder is listed only after
    // this one exists, at cuts as well.
    DriveTable next_start(folderMachine(dir));
    EXPECT_EQ(folderNames(dir), std::vector<std::string>{"VX7-FILE.DT2"});
  });
  // The lower bounds keep the test from passing on a walk that met hardly any fault points.
  EXPECT_GE(walk.clean.changes, 3);  // made, written, renamed
  EXPECT_GE(walk.points, 8);
}

TEST(HostFiles, TheNewBytesAreSafeOnTheDiskBeforeTheyTakeTheOldFilesPlace) {
  std::string dir = makeTempDir();
  DriveTable files(folderMachine(dir));
  // With no failAt the injector fails nothing and serves as a record of the host calls, in the
  // order they were made.
  FaultInjector log;
  ASSERT_TRUE(files.writeAll("VX7-FILE.DT2", "new"));
  const auto& l = log.log();
  // Index of the first log entry that begins with prefix, or -1 if there is none.
  auto at = [&](const std::string& prefix) {
    for (size_t i = 0; i < l.size(); ++i)
      if (l[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  int write = at("write .vx-tmp-"), sync = at("fsync .vx-tmp-"), rename = at("rename .vx-tmp-");
  // A missing entry gives -1, so this check and the two comparisons after it also prove that the
  // sync and the rename were logged at all.
  ASSERT_GE(write, 0);
  EXPECT_LT(write, sync);
  EXPECT_LT(sync, rename);
  EXPECT_NE(l[static_cast<size_t>(rename)].find("-> VX7-FILE.DT2"), std::string::npos);
}

TEST(HostFiles, ReadOnlyFilesAreReadButNeverReplaced) {
  std::string dir = makeTempDir();
  writeHostFile(dir + "/VX7-FILE.DT2", "index");
  writeHostFile(dir + "/VX7-FILE.DTA", std::string(82, 'r'));
  writeHostFile(dir + "/NEW.DTA", "n");
  ::chmod((dir + "/VX7-FILE.DT2").c_str(), 0444);
  ::chmod((dir + "/VX7-FILE.DTA").c_str(), 0444);
  DriveTable files(folderMachine(dir));
  // On a POSIX host the folder's mode, not the file's, decides whether a file can be renamed over
  // or removed. The refusals here must therefore come from DriveTable, as the host would allow the
  // change.
  EXPECT_FALSE(files.writeAll("VX7-FILE.DT2", "other"));
  EXPECT_EQ(files.lastError(), "VX7-FILE.DT2: access denied");
  EXPECT_FALSE(files.replace("NEW.DTA", "VX7-FILE.DT2"));
  // The message carries the first name given, although it is the target that may not be written.
  EXPECT_EQ(files.lastError(), "NEW.DTA: access denied");
  EXPECT_FALSE(files.remove("VX7-FILE.DT2"));
  EXPECT_EQ(readHostFile(dir + "/VX7-FILE.DT2"), "index");

  // A file that may not be written still opens, for reading only; each write is then refused, and
  // the refusal does not make close fail.
  auto file = files.openRandom("VX7-FILE.DTA");
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->writable());
  EXPECT_EQ(file->readAt(0, 82), std::string(82, 'r'));
  EXPECT_FALSE(file->writeAt(0, "x"));
  EXPECT_EQ(file->lastError(), "VX7-FILE.DTA: access denied");
  EXPECT_TRUE(file->close());
  EXPECT_EQ(readHostFile(dir + "/VX7-FILE.DTA"), std::string(82, 'r'));
}

TEST(HostFiles, FifosAndFoldersAreNeverOpenedAsFilesOrDrives) {
  std::string dir = makeTempDir();
  // A plain open of a FIFO for reading waits until a writer comes, and none ever does here, so
  // such an open would hang the test.
  ASSERT_EQ(::mkfifo((dir + "/VX7-FILE.DTA").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo((dir + "/pipe.img").c_str(), 0666), 0);
  ASSERT_EQ(::mkdir((dir + "/VX7-FILE.DT2").c_str(), 0777), 0);
  MachineConfig config = folderMachine(dir);
  config.drives['B'] = dir + "/pipe.img";
  config.drives['D'] = "/dev/null";  // a character device
  DriveTable files(config);
  // None of these may block.
  EXPECT_FALSE(files.exists("VX7-FILE.DTA"));
  EXPECT_FALSE(files.openRandom("VX7-FILE.DTA"));
  EXPECT_EQ(files.lastError(), "VX7-FILE.DTA: is not a file");
  EXPECT_FALSE(files.writeAll("VX7-FILE.DTA", "x"));
  EXPECT_FALSE(files.writeAll("VX7-FILE.DT2", "x"));
  EXPECT_EQ(files.lastError(), "VX7-FILE.DT2: is not a file");
  uint8_t sector[512];
  // Drive numbers count from A as 0: 1 is B, the FIFO, and 3 is D, the device.
  for (int drive : {1, 3}) {
    EXPECT_EQ(files.readSector(drive, 2, 1, sector), kStatusNotReady);
    EXPECT_FALSE(files.writeAll(std::string(1, static_cast<char>('A' + drive)) + ":X.DTA", "x"));
    EXPECT_NE(files.lastError().find("not a diskette image or drive"), std::string::npos)
        << files.lastError();
  }
  // A new file renamed over the FIFO would also have avoided blocking, so the name is checked to
  // lead to a FIFO still.
  struct stat st;
  EXPECT_EQ(::stat((dir + "/VX7-FILE.DTA").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(HostFiles, StaleTemporariesGoAtStartButNotOnesBeingWritten) {
  std::string dir = makeTempDir();
  // A temporary's name has exactly six characters after .vx-tmp-, as mkstemp makes them. AbC123
  // and InUse1 fit; toolong7 has eight and must be left alone.
  writeHostFile(dir + "/.vx-tmp-AbC123", "left by a kill");
  writeHostFile(dir + "/.vx-tmp-InUse1", "being written");
  writeHostFile(dir + "/.vx-tmp-toolong7", "not ours");
  writeHostFile(dir + "/KEEP.DTA", "k");
  int busy = ::open((dir + "/.vx-tmp-InUse1").c_str(), O_RDONLY);
  ASSERT_GE(busy, 0);
  // An flock belongs to the open file, not to the process, so this lock also stands against a
  // descriptor that DriveTable opens in the same process.
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);
  { DriveTable start(folderMachine(dir)); }
  ::close(busy);
  EXPECT_EQ(folderNames(dir),
            (std::vector<std::string>{".vx-tmp-InUse1", ".vx-tmp-toolong7", "KEEP.DTA"}));
}

// A program that starts while another saves clears the temporaries a kill
// left: started at each step of the save, from the temporary's making to
// the moment of its rename, it leaves the one being saved alone.
TEST(HostFiles, AProgramStartingDuringASaveLeavesItsTemporaryAlone) {
  for (const char* moment : {"write .vx-tmp-", "fsync .vx-tmp-", "close .vx-tmp-", "rename .vx-tmp-"}) {
    SCOPED_TRACE(moment);
    std::string dir = makeTempDir();
    writeHostFile(dir + "/LIST.DTA", "old");
    DriveTable files(folderMachine(dir));
    FaultInjector fault;
    bool started = false;
    fault.atCall(moment, [&] {
      DriveTable other(folderMachine(dir));  // its start clears what no run holds
      started = true;
    });
    EXPECT_TRUE(files.writeAll("LIST.DTA", "new")) << files.lastError();
    EXPECT_TRUE(started);
    EXPECT_EQ(readHostFile(dir + "/LIST.DTA"), "new");
    EXPECT_EQ(folderNames(dir), std::vector<std::string>{"LIST.DTA"});
  }
}

// A file of the drive that is a link to a file: the file it leads to is
// written, with its mode, and the link stays; nothing is left beside either.
TEST(HostFiles, ALinkToAFileIsWrittenThroughAndStays) {
  std::string dir = makeTempDir();
  std::string elsewhere = makeTempDir();
  writeHostFile(elsewhere + "/real.lst", "old");
  ::chmod((elsewhere + "/real.lst").c_str(), 0640);
  ASSERT_EQ(::symlink((elsewhere + "/real.lst").c_str(), (dir + "/LIST.DTA").c_str()), 0);
  DriveTable files(folderMachine(dir));
  ASSERT_TRUE(files.writeAll("LIST.DTA", "new")) << files.lastError();
  struct stat st;
  ASSERT_EQ(::lstat((dir + "/LIST.DTA").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat((elsewhere + "/real.lst").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(readHostFile(elsewhere + "/real.lst"), "new");
  EXPECT_EQ(folderNames(elsewhere), std::vector<std::string>{"real.lst"});
  EXPECT_EQ(folderNames(dir), std::vector<std::string>{"LIST.DTA"});
}

// In a sticky folder every user may write into, a link another user put
// under a file's name is not written through: the file it leads to stays.
TEST(HostFiles, ALinkOfAnotherUserInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another user";
  std::string dir = makeTempDir();
  std::string elsewhere = makeTempDir();
  ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
  writeHostFile(elsewhere + "/victim", "mine");
  ASSERT_EQ(::symlink((elsewhere + "/victim").c_str(), (dir + "/LIST.DTA").c_str()), 0);
  ASSERT_EQ(::lchown((dir + "/LIST.DTA").c_str(), 65534, 65534), 0);
  DriveTable files(folderMachine(dir));
  EXPECT_FALSE(files.writeAll("LIST.DTA", "new"));
  EXPECT_EQ(readHostFile(elsewhere + "/victim"), "mine");
  EXPECT_EQ(folderNames(dir), std::vector<std::string>{"LIST.DTA"});
}

TEST(HostFiles, ReplaceOnAFolderPutsOneFileInTheOthersPlace) {
  std::string dir = makeTempDir();
  writeHostFile(dir + "/vx7-file.dta", "old");
  writeHostFile(dir + "/VX7-FILE.DT$", "new");
  DriveTable files(folderMachine(dir));
  ASSERT_TRUE(files.replace("VX7-FILE.DT$", "VX7-FILE.DTA"));
  // The target is found whatever its case, and the host's own spelling, vx7-file.dta, is kept. A
  // second file in upper case would fail here.
  EXPECT_EQ(folderNames(dir), std::vector<std::string>{"vx7-file.dta"});
  EXPECT_EQ(readHostFile(dir + "/vx7-file.dta"), "new");
  EXPECT_FALSE(files.replace("MISSING.DTA", "VX7-FILE.DTA"));
  ASSERT_TRUE(files.writeAll("A.DTA", "a"));
  ASSERT_TRUE(files.replace("A.DTA", "FRESH.DTA"));  // no file to replace
  EXPECT_EQ(readHostFile(dir + "/FRESH.DTA"), "a");
}

// Writing into a diskette image at every fault point: mtools read the old
// file or the new one, and fsck.fat finds at most lost clusters.
TEST(ImageFaults, WriteAllAndReplaceAreWholeOrNotAtAllAtEveryFaultPoint) {
  std::string dir = makeTempDir();
  const std::string old_bytes(2000, 'o'), new_bytes(7000, 'n');
  std::string img = makeImage(dir, "c.img", 360, "CAT", {{"VX7-FILE.DTA", old_bytes, 0, ""}});
  // Writing these bytes back gives each run the same image to start from.
  const std::string pristine = readHostFile(img);
  struct Step {
    const char* what;
    std::function<bool(Fat12Image&)> run;
  } steps[] = {
      {"writeAll", [&](Fat12Image& d) { return d.writeAll("VX7-FILE.DTA", new_bytes); }},
      {"replace",
       [&](Fat12Image& d) {
         // Faults fall in both calls. The && stops at the first failure, so reason comes from the
         // call that failed.
         return d.writeAll("VX7-FILE.DT$", new_bytes) && d.replace("VX7-FILE.DT$", "VX7-FILE.DTA");
       }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    bool ok = false;
    std::string reason;
    FaultWalk walk = walkFaultPoints(
        [&] { writeHostFile(img, pristine); },
        [&] {
          Fat12Image disk(img);
          ok = step.run(disk);
          reason = disk.lastError();
        },
        [&](const FaultPoint& p) {
          SCOPED_TRACE(p.what);
          // A fresh Fat12Image reads what really reached the image file, and "(none)" makes a lost
          // file fail the comparison.
          std::string now = Fat12Image(img).readAll("VX7-FILE.DTA").value_or("(none)");
          // Unlike the folder test, a failed call may leave the new file here, as long as it is
          // whole.
          EXPECT_TRUE(now == old_bytes || now == new_bytes) << now.substr(0, 20);
          // mtools reads the image with code of its own, so a mistake shared by this project's
          // reader and writer would show.
          EXPECT_EQ(mtypeFile(img, "VX7-FILE.DTA"), now);
          if (!p.cut && !ok) { EXPECT_FALSE(reason.empty()); }
          std::string report;
          // A complaint from fsck is not yet a failure: lost clusters only waste space, while
          // crossed or cut chains damage files.
          if (!fsckClean(img, &report)) {
            // Only clusters no file owns may be left over by a break.
            EXPECT_EQ(report.find("cross-linked"), std::string::npos) << report;
            EXPECT_EQ(report.find("truncat"), std::string::npos) << report;
          }
        });
    EXPECT_GE(walk.points, 10);
  }
}
