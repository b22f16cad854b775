// Changes written in place (a hard-linked image, a block device, an image in
// a folder that cannot be written) behind their undo note, and the start of
// another run during a change: images made by mkfs.fat and mcopy, checked by
// fsck.fat, mdir and mtype after every fault point, after real kills of a
// child process, and against notes planted by someone else.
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
#include "fat/undo_note.h"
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
  std::string note = dir + "/.f.img.vx-undo";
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
  // Back as it was made: the same file (both names keep it), no note.
  void reset() const {
    writeHostFile(img, pristine);
    std::remove(note.c_str());
  }
  std::string listing() const { return commandOutput("ls -A " + shellQuote(dir)); }
  nlink_t links() const {
    struct stat st;
    return ::stat(img.c_str(), &st) == 0 ? st.st_nlink : 0;
  }
};

struct Change {
  const char* what;
  std::function<bool(Drive&)> act;
  std::function<bool(const std::string& img)> is_new;
};

const std::vector<Change>& changes() {
  static const std::vector<Change> table = {
      {"write over A.TXT", [](Drive& d) { return d.writeAll("A.TXT", kNewA); },
       [](const std::string& img) { return mtypeFile(img, "A.TXT") == kNewA; }},
      {"write a new C.TXT", [](Drive& d) { return d.writeAll("C.TXT", "cc"); },
       [](const std::string& img) { return mtypeFile(img, "C.TXT") == "cc"; }},
      {"rename A.TXT", [](Drive& d) { return d.rename("A.TXT", "C.TXT"); },
       [](const std::string& img) { return mtypeFile(img, "C.TXT") == kOldA; }},
      {"remove A.TXT", [](Drive& d) { return d.remove("A.TXT"); },
       [](const std::string& img) {
         return mdirListing(img).find("A        TXT") == std::string::npos;
       }},
  };
  return table;
}

// What every check finds after the next start: a sound image holding the
// old files or the new, both names still one file, nothing left beside it.
void expectSound(const LinkedImage& f, const Change& c, const std::string& expect_listing) {
  EXPECT_EQ(f.listing(), expect_listing);
  std::string report;
  EXPECT_TRUE(fsckClean(f.img, &report)) << report;
  EXPECT_TRUE(readHostFile(f.img) == f.pristine || c.is_new(f.img));
  EXPECT_EQ(mtypeFile(f.img, "B.TXT"), "bb");
}

// A child process that makes the change and is killed (SIGKILL) at the
// first host call whose log text holds `moment` ("" for none). Gives true
// when it ended as asked.
bool changeInChild(const std::string& img, const Change& c, const std::string& moment,
                   const std::function<void()>& become = {}) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (become) become();
    bool ok;
    {
      FaultInjector f;
      if (!moment.empty()) f.atCall(moment, [] { ::kill(::getpid(), SIGKILL); });
      auto drive = makeImageDrive(img);
      ok = c.act(*drive);
    }
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
  if (moment.empty()) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The next start of a program, in a child process when `become` is given.
void startInChild(const std::string& img, const std::function<void()>& become) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    become();
    makeImageDrive(img);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The environment variable set for the life of the object.
struct ScopedEnv {
  std::string name, before;
  bool had = false;
  ScopedEnv(const std::string& n, const std::string& value) : name(n) {
    if (const char* v = std::getenv(n.c_str())) {
      had = true;
      before = v;
    }
    ::setenv(n.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had)
      ::setenv(name.c_str(), before.c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
};

}  // namespace

// Every change of a hard-linked image, cut off after each of its changes
// of the disk and failing at each of its calls: before the next start the
// image is sound or a complete undo note stands beside it; after it
// fsck.fat finds the image sound, mtype finds the old file or the new (the
// new one whenever the change was reported done, the old one whenever it
// was reported failed), the two names still share one file, and no note
// is left.
TEST(InPlaceChange, EveryFaultPointLeavesAHardLinkedImageSoundOldOrNew) {
  const LinkedImage f;
  ASSERT_EQ(f.links(), 2u);
  int points = 0, damaged_before_start = 0;
  for (const Change& c : changes()) {
    SCOPED_TRACE(c.what);
    bool done = false;
    const FaultWalk walk = walkFaultPoints(
        [&] { f.reset(); },
        [&] {
          auto drive = makeImageDrive(f.img);
          done = c.act(*drive);
        },
        [&](const FaultPoint& p) {
          SCOPED_TRACE(p.what);
          // Before the next start: the image is sound, or a complete note
          // holds the bytes that make it so.
          if (!fsckClean(f.img)) {
            fat12_detail::NotedImage image;
            std::vector<fat12_detail::NotedPiece> pieces;
            EXPECT_TRUE(fat12_detail::decodeUndoNote(readHostFile(f.note), image, pieces));
            ++damaged_before_start;
          }
          makeImageDrive(f.img);  // the next start
          expectSound(f, c, "f.img\ntwin.img\n");
          EXPECT_EQ(f.links(), 2u);
          if (done) {
            EXPECT_TRUE(c.is_new(f.img));
          } else if (!p.cut) {
            EXPECT_EQ(readHostFile(f.img), f.pristine);
          }
        });
    points += walk.points;
  }
  std::printf("in-place changes of a hard-linked image: %d fault points, %d of them left the "
              "image to be mended by its note\n",
              points, damaged_before_start);
}

// The next start's undo, cut off in its turn at each of its own changes
// and failing at each call, from a change cut off after its first write
// into the image and after its last: the start after that still puts the
// old image back, whole.
TEST(InPlaceChange, AnUndoCutOffItselfIsFinishedByTheStartAfter) {
  const LinkedImage f;
  const Change& c = changes()[0];
  std::vector<int> image_writes;  // the change numbers of the writes into the image
  {
    f.reset();
    FaultInjector count;
    auto drive = makeImageDrive(f.img);
    ASSERT_TRUE(c.act(*drive));
    int change = 0;
    for (const std::string& line : count.log()) {
      if (line.rfind("fsync", 0) == 0 || line.rfind("close", 0) == 0) continue;
      ++change;
      if (line == "pwrite f.img") image_writes.push_back(change);
    }
  }
  ASSERT_GE(image_writes.size(), 2u);
  int runs = 0;
  for (int cut : {image_writes.front(), image_writes.back()}) {
    SCOPED_TRACE("the change cut after its change " + std::to_string(cut));
    f.reset();
    {
      FaultInjector kill;
      kill.cutAfterChange(cut);
      auto drive = makeImageDrive(f.img);
      EXPECT_FALSE(c.act(*drive));
    }
    ASSERT_TRUE(hostFileExists(f.note));
    ASSERT_NE(readHostFile(f.img), f.pristine);  // the image was written into
    runs += walkRecovery(
        {f.dir}, [&] { makeImageDrive(f.img); }, {},
        [&](const FaultPoint& p, int) {
          SCOPED_TRACE(p.what);
          EXPECT_EQ(readHostFile(f.img), f.pristine);
          EXPECT_EQ(f.listing(), "f.img\ntwin.img\n");
        });
  }
  std::printf("undo of an in-place change, cut off: %d runs\n", runs);
}

// A child process making the change, killed at a chosen moment: while it
// wrote its note (the image not yet touched), before its first write into
// the image, before the image was synced, before the note went. The note
// is there; the next start puts the old image back and removes it. A child
// left to finish leaves the new image and no note.
TEST(InPlaceChange, AProcessKilledDuringTheChangeIsUndoneAtTheNextStart) {
  const LinkedImage f;
  const Change& c = changes()[0];
  const char* const moments[] = {"pwrite .f.img.vx-undo", "pwrite f.img", "fsync f.img",
                                 "unlink .f.img.vx-undo"};
  for (const char* moment : moments) {
    SCOPED_TRACE(moment);
    f.reset();
    ASSERT_TRUE(changeInChild(f.img, c, moment));
    EXPECT_TRUE(hostFileExists(f.note));
    if (std::string(moment) != "pwrite .f.img.vx-undo" && std::string(moment) != "pwrite f.img") {
      EXPECT_TRUE(c.is_new(f.img));  // the killed change had reached the image
    }
    makeImageDrive(f.img);
    EXPECT_EQ(readHostFile(f.img), f.pristine);
    expectSound(f, c, "f.img\ntwin.img\n");
  }
  f.reset();
  ASSERT_TRUE(changeInChild(f.img, c, ""));
  EXPECT_TRUE(c.is_new(f.img));
  expectSound(f, c, "f.img\ntwin.img\n");
}

// Another program starting in the middle of a change (its drive made, which
// clears what killed runs left) leaves the change alone: the new copy of an
// image while it is written, synced and renamed in place, and the undo
// note of an image written in place while it stands. The change is done.
TEST(ImageChanges, AStartDuringAnotherRunsChangeLeavesItsWorkAlone) {
  struct Case {
    bool linked;  // written in place, else as a new copy
    const char* moment;
  } cases[] = {
      {false, "pwrite .f.img.vx-new-"},
      {false, "fsync .f.img.vx-new-"},
      {false, "rename .f.img.vx-new-"},
      {true, "pwrite f.img"},
      {true, "fsync f.img"},
      {true, "unlink .f.img.vx-undo"},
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

// What lies at the note's name and is not this user's own note is never
// acted on: a link (to a file of someone else), a FIFO, a folder, a note
// of another user naming the image, a note of another image. The start
// leaves the image as it is, and a change refuses without touching it. The
// user's own notes are acted on: a complete one is undone; one whose image
// another program has changed since, and a cut-short one, are removed
// without a write.
TEST(UndoNote, NotesThatAreNotTheUsersOwnAreNeverActedOn) {
  struct stat st;
  enum class Then { Left, Undone, Removed };
  struct Case {
    const char* what;
    std::function<void(const LinkedImage&, const std::string& note_bytes)> plant;
    Then then;
    bool needs_root;
  } cases[] = {
      {"a link to another file",
       [](const LinkedImage& f, const std::string&) {
         writeHostFile(f.dir + "/victim", "victim");
         ASSERT_EQ(::symlink("victim", f.note.c_str()), 0);
       },
       Then::Left, false},
      {"a FIFO", [](const LinkedImage& f, const std::string&) { ASSERT_EQ(::mkfifo(f.note.c_str(), 0666), 0); },
       Then::Left, false},
      {"a folder", [](const LinkedImage& f, const std::string&) { ASSERT_EQ(::mkdir(f.note.c_str(), 0777), 0); },
       Then::Left, false},
      {"another user's note",
       [](const LinkedImage& f, const std::string& bytes) {
         writeHostFile(f.note, bytes);
         ASSERT_EQ(::chown(f.note.c_str(), 65534, 65534), 0);
       },
       Then::Left, true},
      {"a note of another image",
       [](const LinkedImage& f, const std::string& bytes) {
         fat12_detail::NotedImage image;
         std::vector<fat12_detail::NotedPiece> pieces;
         ASSERT_TRUE(fat12_detail::decodeUndoNote(bytes, image, pieces));
         image.ino ^= 1;
         writeHostFile(f.note, fat12_detail::encodeUndoNote(image, pieces));
       },
       Then::Left, false},
      {"the user's own note",
       [](const LinkedImage& f, const std::string& bytes) { writeHostFile(f.note, bytes); },
       Then::Undone, false},
      {"the user's own note, the image changed by another program since",
       [](const LinkedImage& f, const std::string& bytes) {
         fat12_detail::NotedImage image;
         std::vector<fat12_detail::NotedPiece> pieces;
         ASSERT_TRUE(fat12_detail::decodeUndoNote(bytes, image, pieces));
         pieces[0].versions[1].assign(512, 'Y');  // what the change had left there
         writeHostFile(f.note, fat12_detail::encodeUndoNote(image, pieces));
       },
       Then::Removed, false},
      {"the user's own note, cut short",
       [](const LinkedImage& f, const std::string& bytes) {
         writeHostFile(f.note, bytes.substr(0, bytes.size() - 1));
       },
       Then::Removed, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.needs_root && ::geteuid() != 0) continue;
    const LinkedImage f;
    ASSERT_EQ(::stat(f.img.c_str(), &st), 0);
    // A complete note that would write 'X' over the first sector of the
    // root directory, where the change had left what is there now.
    const std::string root = f.pristine.substr(19 * 512, 512);
    fat12_detail::NotedPiece piece{
        19 * 512, {std::vector<uint8_t>(512, 'X'), std::vector<uint8_t>(root.begin(), root.end())}};
    const std::string note_bytes = fat12_detail::encodeUndoNote(
        fat12_detail::NotedImage::of(st, static_cast<uint64_t>(st.st_size)), {piece});
    k.plant(f, note_bytes);
    struct stat planted;
    ASSERT_EQ(::lstat(f.note.c_str(), &planted), 0);
    const std::string listing = f.listing();

    makeImageDrive(f.img);  // a start
    const std::string now = readHostFile(f.img);
    if (k.then == Then::Undone) {
      EXPECT_EQ(now.substr(19 * 512, 512), std::string(512, 'X'));
      EXPECT_FALSE(hostFileExists(f.note));
      continue;
    }
    EXPECT_EQ(now, f.pristine);
    if (k.then == Then::Removed) {
      EXPECT_FALSE(hostFileExists(f.note));
      continue;
    }
    EXPECT_EQ(f.listing(), listing);
    struct stat after;
    ASSERT_EQ(::lstat(f.note.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, planted.st_ino);
    EXPECT_EQ(after.st_mode, planted.st_mode);
    // A change refuses, with a reason, and touches nothing.
    auto drive = makeImageDrive(f.img);
    EXPECT_FALSE(drive->writeAll("A.TXT", kNewA));
    EXPECT_NE(drive->lastError(), "");
    EXPECT_EQ(readHostFile(f.img), f.pristine);
    EXPECT_EQ(f.listing(), listing);
    if (hostFileExists(f.dir + "/victim")) {
      EXPECT_EQ(readHostFile(f.dir + "/victim"), "victim");
    }
  }
}

// The notes that cannot lie beside their image go into the user's own
// folder, 0700, under $XDG_STATE_HOME (else ~/.local/state): a device's by
// its device number, an image's by its device and inode. A folder there
// that is a link, or another user's, is not taken.
TEST(UndoNote, ADevicesNoteLiesInTheUsersOwnFolder) {
  const std::string home = makeTempDir(), state = makeTempDir();
  ScopedEnv h("HOME", home), x("XDG_STATE_HOME", state);
  struct stat device {};
  device.st_mode = S_IFBLK | 0660;
  device.st_rdev = makedev(7, 3);
  EXPECT_EQ(fat12_detail::undoNotePath(device, "/tmp", "loop3", true),
            state + "/volarix/device-7-3.vx-undo");
  struct stat st;
  ASSERT_EQ(::stat((state + "/volarix").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  struct stat image {};
  image.st_mode = S_IFREG | 0644;
  image.st_dev = 2049;
  image.st_ino = 77;
  EXPECT_EQ(fat12_detail::undoNotePath(image, "/nonexistent", "f.img", true),
            state + "/volarix/image-2049-77.vx-undo");
  // Loosened rights are taken back.
  ASSERT_EQ(::chmod((state + "/volarix").c_str(), 0777), 0);
  EXPECT_EQ(fat12_detail::undoNoteFolder(false), state + "/volarix");
  ASSERT_EQ(::stat((state + "/volarix").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  // A link planted in place of the folder: HOME's folder is taken instead.
  const std::string planted = makeTempDir();
  ScopedEnv x2("XDG_STATE_HOME", planted);
  ASSERT_EQ(::symlink(state.c_str(), (planted + "/volarix").c_str()), 0);
  EXPECT_EQ(fat12_detail::undoNoteFolder(true), home + "/.local/state/volarix");
  if (::geteuid() == 0) {
    // Another user's folder is not taken either.
    const std::string theirs = makeTempDir();
    ScopedEnv x3("XDG_STATE_HOME", theirs);
    ASSERT_EQ(::mkdir((theirs + "/volarix").c_str(), 0700), 0);
    ASSERT_EQ(::chown((theirs + "/volarix").c_str(), 65534, 65534), 0);
    EXPECT_EQ(fat12_detail::undoNoteFolder(true), home + "/.local/state/volarix");
  }
}

// An image the user may write in a folder the user may not: its note goes
// into the user's own folder of notes; a change killed before the image was
// synced is undone from there by the next start.
TEST(UndoNote, AnImageInAFolderThatCannotBeWrittenKeepsItsNoteInTheUsersFolder) {
  const LinkedImage f(false);
  const std::string state = makeTempDir();
  std::function<void()> become;
  if (::geteuid() == 0) {
    // As root every folder can be written: the change is made by another user.
    ASSERT_EQ(::chown(f.img.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(state.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(f.dir.c_str(), 0755), 0);
    become = [] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(3);
    };
  } else {
    ASSERT_EQ(::chmod(f.dir.c_str(), 0555), 0);
    become = [] {};
  }
  ScopedEnv x("XDG_STATE_HOME", state);
  struct stat st;
  ASSERT_EQ(::stat(f.img.c_str(), &st), 0);
  const std::string note = state + "/volarix/image-" + std::to_string(st.st_dev) + "-" +
                           std::to_string(st.st_ino) + ".vx-undo";
  const Change& c = changes()[0];
  ASSERT_TRUE(changeInChild(f.img, c, "fsync f.img", become));
  EXPECT_TRUE(hostFileExists(note));
  EXPECT_TRUE(c.is_new(f.img));
  EXPECT_EQ(f.listing(), "f.img\n");
  startInChild(f.img, become);
  EXPECT_EQ(readHostFile(f.img), f.pristine);
  EXPECT_FALSE(hostFileExists(note));
  ASSERT_TRUE(changeInChild(f.img, c, "", become));
  EXPECT_TRUE(c.is_new(f.img));
  EXPECT_EQ(commandOutput("ls -A " + shellQuote(state + "/volarix")), "");
  std::string report;
  EXPECT_TRUE(fsckClean(f.img, &report)) << report;
  ::chmod(f.dir.c_str(), 0755);
}

// A block device (a loop device over an image made by mkfs.fat; root only):
// a change killed before the device was synced leaves its note in the
// user's own folder, never in a shared one. Another diskette put in the
// drive is left as it is; with its own diskette back the next start puts
// the old bytes back; a change left to finish is read by mtools.
TEST(UndoNote, AKilledChangeOfABlockDeviceIsUndoneAtTheNextStart) {
  if (::geteuid() != 0) GTEST_SKIP() << "a loop device needs root";
  const LinkedImage f(false);
  int status = 0;
  std::string device = commandOutput("losetup -f --show " + shellQuote(f.img) + " 2>/dev/null", &status);
  if (status != 0 || device.empty()) GTEST_SKIP() << "no loop device to be had";
  device.pop_back();
  struct Detach {
    std::string device;
    ~Detach() { runCommand("losetup -d " + shellQuote(device)); }
  } detach{device};
  const std::string state = makeTempDir();
  ScopedEnv x("XDG_STATE_HOME", state);
  struct stat st;
  ASSERT_EQ(::stat(device.c_str(), &st), 0);
  ASSERT_TRUE(S_ISBLK(st.st_mode));
  const std::string note = state + "/volarix/device-" + std::to_string(major(st.st_rdev)) + "-" +
                           std::to_string(minor(st.st_rdev)) + ".vx-undo";
  const std::string base = device.substr(device.rfind('/') + 1);
  const Change& c = changes()[0];
  ASSERT_TRUE(changeInChild(device, c, "fsync " + base));
  EXPECT_TRUE(hostFileExists(note));
  EXPECT_TRUE(c.is_new(device));

  // Another diskette in the drive before the next start: it is never written
  // over with the old bytes of the first, and the note waits for its own.
  const std::string killed = readHostFile(device);
  const LinkedImage other(false);
  writeHostFile(other.dir + "/o", "another diskette");
  ASSERT_EQ(runCommand("mcopy -o -i " + shellQuote(other.img) + " " +
                       shellQuote(other.dir + "/o") + " ::A.TXT"),
            0);
  const std::string other_bytes = readHostFile(other.img);
  writeHostFile(device, other_bytes);
  makeImageDrive(device);
  EXPECT_TRUE(hostFileExists(note));
  EXPECT_EQ(readHostFile(device), other_bytes);
  EXPECT_FALSE(makeImageDrive(device)->writeAll("C.TXT", "cc"));
  EXPECT_EQ(readHostFile(device), other_bytes);

  // Its own diskette back: the next start puts its old bytes back.
  writeHostFile(device, killed);
  makeImageDrive(device);
  EXPECT_FALSE(hostFileExists(note));
  EXPECT_EQ(readHostFile(device), f.pristine);
  EXPECT_EQ(mtypeFile(device, "A.TXT"), kOldA);
  ASSERT_TRUE(changeInChild(device, c, ""));
  EXPECT_TRUE(c.is_new(device));
  EXPECT_EQ(mtypeFile(device, "B.TXT"), "bb");
  EXPECT_EQ(commandOutput("ls -A " + shellQuote(state + "/volarix")), "");
  std::string report;
  EXPECT_TRUE(fsckClean(device, &report)) << report;
}
