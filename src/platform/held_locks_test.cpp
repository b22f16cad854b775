// Locks that another user, or a planted name, could turn into no lock: a
// lock file made under a strict umask, one another user made for itself
// only, a diskette device, a holder's text that lies.
#include "platform/held_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/drives.h"
#include "support/test_support.h"

using namespace vx;

namespace {

constexpr uid_t kNobody = 65534;

// What take() gives in a child process run as the user nobody.
LockResult takeAsNobody(const std::string& lock_file, std::string* detail = nullptr) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    char result = 'x';
    std::string why;
    if (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) {
      HeldLocks locks;
      result = static_cast<char>('0' + static_cast<int>(locks.take(lock_file, "VX7-READ", why)));
    }
    const std::string out = std::string(1, result) + why;
    (void)!::write(pipe_fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  char buf[512];
  std::string got;
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) got.append(buf, n);
  ::close(pipe_fds[0]);
  ::waitpid(child, nullptr, 0);
  EXPECT_FALSE(got.empty());
  EXPECT_NE(got[0], 'x') << "the child could not become nobody";
  if (detail && !got.empty()) *detail = got.substr(1);
  return got.empty() ? LockResult::Failed : static_cast<LockResult>(got[0] - '0');
}

}  // namespace

// A lock file made under umask 077 in a folder two users share: the other
// user's run still sees it held (and does not count a lock it could not
// open as its own). One the other user made for itself alone is a
// refusal, never a lock taken.
TEST(HeldLocks, AnotherUserSeesTheLockHeldWhateverTheUmask) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a second user";
  const std::string dir = vxtest::makeTempDir();
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  const std::string lock = dir + "/.VX7-FILE.DTA.vx-lock";
  const mode_t old_mask = ::umask(077);
  HeldLocks mine;
  std::string detail;
  EXPECT_EQ(mine.take(lock, "VX7-READ", detail), LockResult::Taken) << detail;
  ::umask(old_mask);
  struct stat st;
  ASSERT_EQ(::stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(takeAsNobody(lock, &detail), LockResult::Busy);
  EXPECT_EQ(detail, "VX7-READ (process " + std::to_string(::getpid()) + ")");
  mine.releaseAll();

  vxtest::writeHostFile(lock, "");
  ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
  EXPECT_EQ(takeAsNobody(lock, &detail), LockResult::Failed);
  EXPECT_EQ(detail, lock + ": Permission denied");
}

// A diskette device is locked through the device itself: nothing is made
// in TMPDIR, a name planted there changes nothing, the device stays, and a
// second run finds it held by this process.
TEST(HeldLocks, ADeviceIsLockedThroughItself) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a device node";
  const std::string dir = vxtest::makeTempDir();
  const std::string tmp = vxtest::makeTempDir();
  const std::string device = dir + "/floppy";
  ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)), 0);  // as /dev/null
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string kept = old_tmpdir ? old_tmpdir : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  // What any user could plant under the name a device's lock once had.
  const std::string planted = tmp + "/vx-lock-device-" + std::to_string(::makedev(1, 3));
  ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
  const std::string lock = imageLockFile(device);
  EXPECT_EQ(lock, device);
  HeldLocks first, second;
  std::string detail;
  EXPECT_EQ(first.take(lock, "VX7-READ", detail), LockResult::Taken) << detail;
  EXPECT_EQ(second.take(lock, "VX7-READ", detail), LockResult::Busy);
  EXPECT_NE(detail.find("process " + std::to_string(::getpid())), std::string::npos)
      << detail;
  first.releaseAll();
  struct stat st;
  ASSERT_EQ(::stat(device.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(second.take(lock, "VX7-READ", detail), LockResult::Taken) << detail;
  second.releaseAll();
  EXPECT_EQ(::stat(device.c_str(), &st), 0);
  EXPECT_EQ(vxtest::commandOutput("ls -A " + vxtest::shellQuote(tmp)),
            "vx-lock-device-" + std::to_string(::makedev(1, 3)) + "\n");
  if (old_tmpdir) ::setenv("TMPDIR", kept.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

// The holder's text is a hint: one that names another program and process
// than the one the kernel says holds the lock is not shown.
TEST(HeldLocks, APlantedHolderTextIsNotBelieved) {
  const std::string dir = vxtest::makeTempDir();
  const std::string lock = dir + "/.VX7-FILE.DTA.vx-lock";
  vxtest::writeHostFile(lock, "VX7-CAT 1\n");
  int held = ::open(lock.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  HeldLocks locks;
  std::string detail;
  EXPECT_EQ(locks.take(lock, "VX7-READ", detail), LockResult::Busy);
  EXPECT_EQ(detail.find("VX7-CAT"), std::string::npos) << detail;
  EXPECT_NE(detail.find("process " + std::to_string(::getpid())), std::string::npos) << detail;
  ::close(held);
  EXPECT_EQ(locks.take(lock, "VX7-READ", detail), LockResult::Taken) << detail;
}
