/*
 * Checks DOS names, folder drives and the drive table against real files in temporary folders. The
 * name tests call splitDosName directly; the FolderDrive tests work on one drive from
 * makeFolderDrive and then look at the host folder behind its back; the DriveTable tests build a
 * MachineConfig and reach folders and images through letters and drive numbers. Each test makes
 * its own folder, so they share no files. The working directory is common to the whole process,
 * and the test that changes it puts it back.
 */
#include "platform/drives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "fat/fat12_image.h"
#include "support/test_support.h"

using namespace vx;
using namespace vxtest;

// The refused cases cover each way a name can fail: a part too long, an empty base, a character
// outside the DOS set, a second dot, or a drive that is not a letter.
TEST(DosName, SplitsChecksAndCapitalises) {
  struct Case {
    const char* text;
    bool ok;
    char drive;
    const char* name;
  } cases[] = {
      {"VX7-PGM.DTA", true, '\0', "VX7-PGM.DTA"},
      {"b:vx7-file.dta", true, 'B', "VX7-FILE.DTA"},
      {"A:VX7", true, 'A', "VX7"},
      {"READ    .DOC", true, '\0', "READ.DOC"},   // catalogue field, blank-padded
      {"AB      .C  ", true, '\0', "AB.C"},
      {"ABC     .   ", true, '\0', "ABC"},
      {" C: LIST ", true, 'C', "LIST"},
      {"12345678.123", true, '\0', "12345678.123"},
      {"$(!)#@~_.`{}", true, '\0', "$(!)#@~_.`{}"},
      {"123456789.TXT", false, 0, ""},  // base too long
      {"A.TEXT", false, 0, ""},         // extension too long
      {"..", false, 0, ""},
      {"../ETC", false, 0, ""},
      {"A:..\\X", false, 0, ""},
      {"SUB/FILE", false, 0, ""},
      {"MY FILE.TXT", false, 0, ""},
      {"A.B.C", false, 0, ""},
      {"", false, 0, ""},
      {"B:", false, 0, ""},
      {".TXT", false, 0, ""},
      {"1:FILE", false, 0, ""},
      {"A*.TXT", false, 0, ""},
      {"A?", false, 0, ""},
      {"X\"Y", false, 0, ""},
  };
  for (const auto& c : cases) {
    // Starting values that no case expects, so a success that left an output unset would show.
    // After a refusal the outputs are not compared.
    char drive = 'Q';
    std::string name = "junk";
    EXPECT_EQ(splitDosName(c.text, drive, name), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(drive, c.drive) << c.text;
      EXPECT_EQ(name, c.name) << c.text;
    }
  }
}

// The drive is given names already in capitals, as splitDosName would deliver them; matching them
// to "readme.txt" and "Mixed.Doc" is the drive's own work.
TEST(FolderDrive, MatchesHostFilesWithoutCaseAndCreatesInCapitals) {
  std::string dir = makeTempDir();
  writeHostFile(dir + "/readme.txt", "lower");
  writeHostFile(dir + "/Mixed.Doc", "mixed");
  std::filesystem::create_directory(dir + "/subdir");
  auto drive = makeFolderDrive(dir);

  EXPECT_TRUE(drive->exists("README.TXT"));
  EXPECT_EQ(drive->readAll("README.TXT").value_or(""), "lower");
  EXPECT_EQ(drive->hostPath("MIXED.DOC").value_or(""), dir + "/Mixed.Doc");
  EXPECT_FALSE(drive->exists("SUBDIR")) << "a folder is not a file";
  EXPECT_FALSE(drive->hostPath("NONE.TXT"));

  // Replacing keeps the host file's own name; a new file is in capitals.
  ASSERT_TRUE(drive->writeAll("README.TXT", "replaced"));
  EXPECT_EQ(readHostFile(dir + "/readme.txt"), "replaced");
  EXPECT_FALSE(hostFileExists(dir + "/README.TXT"));
  ASSERT_TRUE(drive->writeAll("NEW.DTA", "new"));
  EXPECT_EQ(readHostFile(dir + "/NEW.DTA"), "new");

  // No temporary file is left behind, and the rights are the usual ones.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    ++files;
  }
  // The four are readme.txt, Mixed.Doc, subdir and NEW.DTA; a temporary file left over would make
  // five.
  EXPECT_EQ(files, 4);
  struct stat st;
  ASSERT_EQ(::stat((dir + "/NEW.DTA").c_str(), &st), 0);
  // Passes when the group or others may read the file; one left with rights for its owner alone,
  // such as 0600, would fail.
  EXPECT_NE(st.st_mode & 0044, 0u);

  EXPECT_TRUE(drive->rename("MIXED.DOC", "OTHER.DOC"));
  EXPECT_EQ(readHostFile(dir + "/OTHER.DOC"), "mixed");
  EXPECT_FALSE(drive->rename("OTHER.DOC", "NEW.DTA")) << "name taken";
  EXPECT_FALSE(drive->rename("GONE.DOC", "X.DOC"));
  EXPECT_TRUE(drive->remove("OTHER.DOC"));
  // The first remove took the file, so the second has nothing to remove and must say so.
  EXPECT_FALSE(drive->remove("OTHER.DOC"));
}

// Two failures are provoked: a folder holds the name to be written, and the folder of the drive
// admits no new entries. Afterwards the old file must keep its bytes and the listing must show no
// third name.
TEST(FolderDrive, WriteThatFailsLeavesNoTraceAndTheOldFile) {
  std::string dir = makeTempDir();
  writeHostFile(dir + "/KEEP.DT2", "old index");
  std::filesystem::create_directory(dir + "/BUSY.DTA");  // a folder where the file would go
  auto drive = makeFolderDrive(dir);
  EXPECT_FALSE(drive->writeAll("BUSY.DTA", "new"));
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/BUSY.DTA"));
  // Mode 0555 stops new files from being made beside the old one, though KEEP.DT2 itself stays
  // writable. The rights are put back at once, whatever the write gave, since EXPECT does not
  // leave the test.
  if (::geteuid() != 0) {  // root writes into read-only folders
    ::chmod(dir.c_str(), 0555);
    EXPECT_FALSE(drive->writeAll("KEEP.DT2", "new index"));
    ::chmod(dir.c_str(), 0755);
  }
  EXPECT_EQ(readHostFile(dir + "/KEEP.DT2"), "old index");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  // A directory is listed in no set order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"BUSY.DTA", "KEEP.DT2"}));
}

// A file written in pieces takes its place only when finished; a writer
// dropped before that leaves the old file and nothing beside it.
TEST(FolderDrive, AFileInPiecesIsWholeOrNotThere) {
  // The file gets mode 0640 so that the check of its rights at the end means something: a new file
  // with ordinary rights would hardly come out as exactly that.
  std::string dir = makeTempDir();
  writeHostFile(dir + "/REPORT.TXT", "old");
  ::chmod((dir + "/REPORT.TXT").c_str(), 0640);
  auto drive = makeFolderDrive(dir);
  auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  {
    // The writer lives only in this block and is dropped without finish, which stands for a report
    // given up halfway.
    auto writer = drive->writeInPieces("REPORT.TXT");
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->write("first "));
    EXPECT_TRUE(writer->write("second"));
    // Read from the host while both pieces are already written: until finish, the old text is what
    // everyone else sees.
    EXPECT_EQ(readHostFile(dir + "/REPORT.TXT"), "old");
  }
  EXPECT_EQ(readHostFile(dir + "/REPORT.TXT"), "old");
  EXPECT_EQ(listing(), (std::vector<std::string>{"REPORT.TXT"}));
  auto writer = drive->writeInPieces("REPORT.TXT");
  ASSERT_TRUE(writer);
  EXPECT_TRUE(writer->write("first "));
  EXPECT_TRUE(writer->write("second"));
  EXPECT_TRUE(writer->finish());
  EXPECT_EQ(readHostFile(dir + "/REPORT.TXT"), "first second");
  struct stat st;
  ASSERT_EQ(::stat((dir + "/REPORT.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the old file's rights
  EXPECT_FALSE(writer->write("more"));  // finished: nothing more goes in
  EXPECT_EQ(listing(), (std::vector<std::string>{"REPORT.TXT"}));
  std::filesystem::create_directory(dir + "/BUSY.TXT");  // a folder where the file would go
  // The name is refused when the writer is asked for, before a single piece is written.
  EXPECT_FALSE(drive->writeInPieces("BUSY.TXT"));
}

TEST(FolderDrive, RandomFileReadsNulPastTheEndAndIsCreated) {
  std::string dir = makeTempDir();
  auto drive = makeFolderDrive(dir);
  {
    // openRandom makes the missing file, so the record file starts with length 0 and no records.
    RecordFile records(drive->openRandom("CAT.DTA"), 82);
    EXPECT_EQ(records.recordsInFile(), 0);
    // Record 3 starts at byte 2 * 82 = 164, beyond the end of the empty file, and still comes back
    // at full length.
    EXPECT_EQ(records.read(3), std::string(82, '\0'));
    // Record 2 goes in before record 1: it fills bytes 82 to 163 and makes the file 164 bytes
    // long, leaving a gap at the front that the next write fills.
    EXPECT_TRUE(records.write(2, "SECOND"));
    EXPECT_TRUE(records.write(1, "FIRST"));
    EXPECT_EQ(records.recordsInFile(), 2);
    // The seventh character is the first of the blanks with which RecordFile::write pads a short
    // record.
    EXPECT_EQ(records.read(2).substr(0, 7), "SECOND ");
    EXPECT_TRUE(records.close());
  }
  std::string bytes = readHostFile(dir + "/CAT.DTA");
  ASSERT_EQ(bytes.size(), 164u);
  // Record 2 begins at byte 82 of the host file, which shows that records lie end to end with
  // nothing between them.
  EXPECT_EQ(bytes.substr(0, 5) + "|" + bytes.substr(82, 6), "FIRST|SECOND");
}

// Reads are served from a block read ahead: what they give must always be
// what the file holds, after this handle's writes, another handle's writes
// and a file written whole, wherever the write falls.
TEST(FolderDrive, ReadsAfterWritesGiveWhatTheFileHolds) {
  std::string dir = makeTempDir();
  std::string bytes(200000, '.');
  // Neighbouring bytes differ and the pattern repeats only every 26 bytes (a, h, o, v, c...), so
  // data taken from a wrong place shows up unless it is off by a multiple of 26.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 26);
  writeHostFile(dir + "/CAT.DTA", bytes);
  auto drive = makeFolderDrive(dir);
  auto one = drive->openRandom("CAT.DTA");
  auto two = drive->openRandom("CAT.DTA");
  ASSERT_TRUE(one && two);
  std::string expected = bytes;
  // Makes the same change to `expected` as the write makes to the file, with NULs in a gap left
  // past the end, so that every later check compares against a model kept in memory.
  auto put = [&](size_t at, const std::string& what) {
    if (expected.size() < at + what.size()) expected.resize(at + what.size(), '\0');
    expected.replace(at, what.size(), what);
  };
  auto check = [&](size_t at, size_t length) {
    // substr throws when its start lies beyond the end, so that case is taken as empty first and
    // then filled up with NULs like any other short read.
    std::string want = at < expected.size() ? expected.substr(at, length) : "";
    want.resize(length, '\0');
    EXPECT_EQ(one->readAt(at, length), want) << "handle one at " << at;
    EXPECT_EQ(two->readAt(at, length), want) << "handle two at " << at;
  };
  check(0, 82);
  struct Write {
    size_t at;
    std::string what;
  } writes[] = {
      {82 * 3, std::string(82, 'X')},       // inside the block both hold
      {65530, "ACROSS"},                    // across the block's end
      {100000, std::string(82, 'Y')},       // in another block
      {0, "Z"},                             // before a block read further on
      {200000, "TAIL"},                     // lengthening the file from its end
      {200100, "GAP"},                      // past the end, leaving a gap of NULs
  };
  for (const Write& w : writes) {
    // Both handles read here before the write, so each may hold old bytes of the very place that
    // changes. Without this read the checks below could pass simply because nothing was held.
    check(w.at >= 82 ? w.at - 82 : 0, 82);  // a block is read around the place
    ASSERT_TRUE(one->writeAt(w.at, w.what));
    put(w.at, w.what);
    // Besides the place written, the old end of the file is read each time. After the last write,
    // 82 bytes from 200096 are four NULs of the gap, "GAP" at 200100, then NULs past the end at
    // 200103.
    for (size_t at : {w.at >= 40 ? w.at - 40 : 0, w.at, size_t{200096}, size_t{199990}, size_t{0}})
      check(at, 82);
  }
  // A write through the other handle.
  ASSERT_TRUE(two->writeAt(10, "two"));
  // Now handle one is the reader that must notice a change it did not make; the 82 bytes from 0
  // take in the three written at 10.
  put(10, "two");
  check(0, 82);
}

// A whole file read into a buffer at once (the purge's read) and a long
// read over the end: the file's bytes, then NULs.
TEST(FolderDrive, LongReadsIntoABufferGiveTheFileThenNuls) {
  std::string dir = makeTempDir();
  // 150000 bytes are 1829 records of 82 and 22 bytes over, so a read that went by whole records
  // would lose the tail.
  std::string bytes(150000, '.');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 26);
  writeHostFile(dir + "/CAT.DTA", bytes);
  auto drive = makeFolderDrive(dir);
  RecordFile records(drive->openRandom("CAT.DTA"), 82);
  ByteBuffer whole(10, 'x');  // what the buffer held before goes
  records.allBytes(whole);
  // Compared inside EXPECT_TRUE so that a failure does not print both strings of 150000 bytes.
  EXPECT_TRUE(std::string(whole.begin(), whole.end()) == bytes);

  auto file = drive->openRandom("CAT.DTA");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->writeAt(149990, "0123456789"));  // the last ten bytes
  for (size_t length : {size_t{82}, size_t{60000}}) {
    // Filled with 'x' so that bytes the read left untouched would show. Of 82 bytes asked for, 10
    // come from the file and 72 must be NUL; of 60000, 59990 must be.
    std::vector<char> got(length, 'x');
    file->readInto(150000 - 10, got.data(), length);
    std::string want = "0123456789";
    want.resize(length, '\0');
    EXPECT_TRUE(std::string(got.begin(), got.end()) == want) << length << " bytes";
  }
}

TEST(DriveTable, RoutesNamesToDrivesAndConfinesThem) {
  std::string root = makeTempDir();
  std::string here = root + "/here", folder = root + "/d";
  std::filesystem::create_directories(here);
  std::filesystem::create_directories(folder);
  // The file lies one level above both mounted folders, just where "../SECRET.TXT" would lead from
  // either of them.
  writeHostFile(root + "/SECRET.TXT", "outside");
  writeHostFile(here + "/CUR.TXT", "current");
  writeHostFile(folder + "/ON-D.TXT", "folder");
  std::string img = makeImage(root, "a.img", 360, "", {{"ON-A.TXT", "image", 0, ""}});

  MachineConfig config;
  config.current_dir = here;
  // B: is mapped to an image that does not exist and E: is not mapped at all; the two take
  // different paths through the table but must fail alike.
  config.drives = {{'A', img}, {'D', folder}, {'B', root + "/no-such.img"}};
  DriveTable table(config);

  EXPECT_EQ(table.readAll("CUR.TXT").value_or(""), "current");
  EXPECT_EQ(table.readAll("a:on-a.txt").value_or(""), "image");
  EXPECT_EQ(table.readAll("D:ON-D.TXT").value_or(""), "folder");
  EXPECT_EQ(table.readAll("c:cur.txt").value_or(""), "current") << "the start folder is C:";
  EXPECT_FALSE(table.readAll("E:CUR.TXT")) << "unmapped letter";
  EXPECT_FALSE(table.readAll("B:ANY.TXT")) << "no diskette";
  EXPECT_FALSE(table.writeAll("B:ANY.TXT", "x"));
  EXPECT_EQ(table.openRandom("B:ANY.TXT"), nullptr);
  EXPECT_EQ(table.openRandom("E:ANY.TXT"), nullptr);
  for (const char* escape : {"../SECRET.TXT", "D:../SECRET.TXT", "..", "/etc/passwd"}) {
    EXPECT_FALSE(table.readAll(escape)) << escape;
    EXPECT_FALSE(table.writeAll(escape, "x")) << escape;
  }
  // The refusals above are only return values; this shows that no write reached the file outside.
  EXPECT_EQ(readHostFile(root + "/SECRET.TXT"), "outside");

  EXPECT_EQ(table.hostPath("D:on-d.txt").value_or(""), folder + "/ON-D.TXT");
  EXPECT_FALSE(table.hostPath("A:ON-A.TXT")) << "an image file has no host path";
  EXPECT_TRUE(table.rename("D:ON-D.TXT", "D:MOVED.TXT"));
  EXPECT_FALSE(table.rename("D:MOVED.TXT", "A:MOVED.TXT")) << "a rename never moves a file";
  // The refused rename must leave the file where it was, under the name from the first one.
  EXPECT_TRUE(table.exists("D:MOVED.TXT"));

  uint8_t buf[512];
  // In turn: A: with its diskette, B: with none, the folders C: and D:, the unmapped E: and M:,
  // and two numbers outside A to Z.
  struct Case {
    int drive, status;
  } reads[] = {{0, 0}, {1, kStatusNotReady}, {2, kStatusNotReady}, {3, kStatusNotReady},
               {4, kStatusNotReady}, {12, kStatusNotReady}, {-1, kStatusNotReady},
               {40, kStatusNotReady}};
  for (const auto& r : reads) EXPECT_EQ(table.readSector(r.drive, 2, 1, buf), r.status) << r.drive;

  FreeSpace fs;
  EXPECT_TRUE(table.freeSpace(1, fs));
  // A 360K diskette has 720 sectors; the boot sector, two FATs of two sectors and a root directory
  // of seven take 12, and the other 708 make 354 clusters of two.
  EXPECT_EQ(fs.total_clusters, 354);
  EXPECT_FALSE(table.freeSpace(2, fs)) << "no diskette in B:";
  EXPECT_TRUE(table.freeSpace(3, fs)) << "C: is the start folder";
  EXPECT_FALSE(table.freeSpace(5, fs)) << "E: unmapped";
}

// The start folder is C: and the current drive; "current = X:" names the
// current drive's letter, which is the start folder unless X: is mapped.
TEST(DriveTable, TheCurrentDriveHasALetter) {
  std::string root = makeTempDir();
  std::string here = root + "/here", other = root + "/other";
  std::filesystem::create_directories(here);
  std::filesystem::create_directories(other);
  writeHostFile(here + "/HERE.TXT", "start folder");
  writeHostFile(other + "/HERE.TXT", "mapped folder");
  struct Case {
    const char* name;
    std::map<char, std::string> drives;
    char current;
    char letter;          // the letter that reaches the same file as ""
    const char* content;  // of "HERE.TXT" through both
  } cases[] = {
      {"default", {}, 'C', 'C', "start folder"},
      {"another letter", {}, 'H', 'H', "start folder"},
      {"C: mapped, no current", {{'C', other}}, 'C', 'C', "mapped folder"},
      {"C: mapped, start folder as D:", {{'C', other}}, 'D', 'D', "start folder"},
      {"current names a mapped drive", {{'E', other}}, 'E', 'E', "mapped folder"},
  };
  // Each case builds its own table over the same two folders, so NEW.TXT has to be removed again
  // before the next one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MachineConfig config;
    config.current_dir = here;
    config.drives = c.drives;
    config.current_drive = c.current;
    DriveTable table(config);
    EXPECT_EQ(table.currentDrive(), c.letter);
    const std::string lettered = std::string(1, c.letter) + ":here.txt";
    EXPECT_EQ(table.readAll("HERE.TXT").value_or(""), c.content);
    EXPECT_EQ(table.readAll(lettered).value_or(""), c.content);
    // A file made through one name is the file of the other.
    ASSERT_TRUE(table.writeAll(lettered.substr(0, 2) + "NEW.TXT", "made"));
    EXPECT_EQ(table.readAll("new.txt").value_or(""), "made");
    ASSERT_TRUE(table.remove("NEW.TXT"));
    EXPECT_FALSE(table.exists(lettered.substr(0, 2) + "NEW.TXT"));
    FreeSpace by_number, by_letter;
    EXPECT_TRUE(table.freeSpace(0, by_number));
    // freeSpace counts from 1, so 'C' becomes 3 and 'H' becomes 8; both calls must arrive at the
    // drive that 0 stands for.
    EXPECT_TRUE(table.freeSpace(c.letter - 'A' + 1, by_letter));
    EXPECT_EQ(by_number.total_clusters, by_letter.total_clusters);
  }
}

// Why a drive does not answer, as the host says it.
TEST(DriveTable, NotReadyReasonsNameTheHostPath) {
  std::string root = makeTempDir();
  std::string here = root + "/here";
  std::filesystem::create_directories(here);
  writeHostFile(root + "/empty.img", "");
  std::string img = makeImage(root, "a.img", 360, "", {});
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(root.c_str()), 0);  // paths inside it are shown relative to it

  MachineConfig config;
  config.current_dir = here;
  // B: lacks the file and its folder, D: has a file of no bytes, and E: lies outside the working
  // directory, so its path is expected in full.
  config.drives = {{'A', img},
                   {'B', root + "/disks/GAMES.IMG"},
                   {'D', root + "/empty.img"},
                   {'E', "/no-such-folder-here/x.img"}};
  DriveTable table(config);
  struct Case {
    int drive;
    std::string reason;
  } cases[] = {
      {0, ""},
      {1, "disks/GAMES.IMG: No such file or directory"},
      {2, "here is a folder, not a diskette"},
      {3, "empty.img: the image file is empty"},
      {4, "/no-such-folder-here/x.img: No such file or directory"},
      {5, "volarix.cfg maps nothing to F:"},
      {-1, ""},
      {26, ""},
  };
  // EXPECT, not ASSERT, so that a wrong reason does not skip the return to the old directory
  // below.
  for (const auto& c : cases) EXPECT_EQ(table.notReadyReason(c.drive), c.reason) << c.drive;
  ASSERT_EQ(chdir(old_cwd), 0);
}
