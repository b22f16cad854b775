// Archives made by the real tools (zip, 7z, bsdtar, tar, gzip, bzip2, xz)
// of diskette images made by mtools and mkfs.fat, read back member by
// member and compared byte for byte with the images; bombs, archives cut
// short and damaged members refused with their reasons.
#include "media/archive_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace vx {
namespace {

using vxtest::commandOutput;
using vxtest::makeImage;
using vxtest::readHostFile;
using vxtest::runCommand;
using vxtest::shellQuote;
using vxtest::writeHostFile;

std::string bytesOf(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Three images of different sizes and contents, in a folder of their own:
// c.img stored first, so that the order of the names is not the order of
// the archive.
struct Images {
  std::string dir = vxtest::makeTempDir();
  std::string src = dir + "/src";
  Images() {
    runCommand("mkdir -p " + shellQuote(src + "/sub"));
    makeImage(src, "c.img", 360, "THIRD", {{"C.TXT", "third disk\r\n", 0, ""}});
    makeImage(src, "a.img", 180, "FIRST", {{"A.TXT", std::string(5000, 'a'), 0, ""}});
    EXPECT_EQ(runCommand("PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.fat -C -n SECOND " +
                         shellQuote(src + "/sub/b.img") + " 720 >/dev/null"),
              0);
  }
  std::string image(const std::string& name) const { return readHostFile(src + "/" + name); }
  // Runs `command` in the source folder; the archive it writes is `out`.
  std::string make(const std::string& out, const std::string& command) const {
    const std::string path = dir + "/" + out;
    EXPECT_EQ(runCommand("cd " + shellQuote(src) + " && { " + command + "; } >/dev/null 2>&1"), 0)
        << command;
    return path;
  }
};

const Images& images() {
  static const Images* made = new Images;
  return *made;
}

std::vector<std::string> namesOf(const ArchiveListing& l) {
  std::vector<std::string> names;
  for (const ArchiveMember& m : l.members) names.push_back(m.name);
  return names;
}

struct ToolCase {
  const char* file;     // named .dat whatever it is: the first bytes tell
  const char* command;  // run in the images' folder, writing ../<file>
  ArchiveKind kind;
};

const ToolCase kTools[] = {
    {"zip.dat", "zip -q -r ../zip.dat c.img a.img sub", ArchiveKind::kZip},
    {"zip0.dat", "zip -q -0 -r ../zip0.dat c.img a.img sub", ArchiveKind::kZip},
    {"7z.dat", "7z a -bd ../7z.dat c.img a.img sub", ArchiveKind::kSevenZip},
    {"tar.dat", "tar -cf ../tar.dat c.img a.img sub", ArchiveKind::kTar},
    {"pax.dat", "bsdtar --format pax -cf ../pax.dat c.img a.img sub", ArchiveKind::kTar},
    {"tgz.dat", "tar -czf ../tgz.dat c.img a.img sub", ArchiveKind::kGzip},
    {"tbz.dat", "tar -cjf ../tbz.dat c.img a.img sub", ArchiveKind::kBzip2},
    {"txz.dat", "tar -cJf ../txz.dat c.img a.img sub", ArchiveKind::kXz},
    {"bsdzip.dat", "bsdtar --format zip -cf ../bsdzip.dat c.img a.img sub", ArchiveKind::kZip},
};

TEST(ArchiveFile, EveryToolsArchiveListsItsImagesByNameAndReadsThemByteForByte) {
  const Images& im = images();
  for (const ToolCase& t : kTools) {
    SCOPED_TRACE(t.command);
    const std::string path = im.make(t.file, t.command);
    const std::string head = readHostFile(path).substr(0, kArchiveHeadLength);
    EXPECT_EQ(archiveKindOf(reinterpret_cast<const uint8_t*>(head.data()), head.size()), t.kind);

    ArchiveFile archive(path);
    const ArchiveListing listing = archive.list();
    EXPECT_EQ(listing.problem, "");
    EXPECT_EQ(listing.kind, t.kind);
    // Regular files only (not the folder "sub"), in the order of their names.
    ASSERT_EQ(namesOf(listing), (std::vector<std::string>{"a.img", "c.img", "sub/b.img"}));
    const long long sizes[] = {180 * 1024, 360 * 1024, 720 * 1024};
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(listing.members[i].size, sizes[i]);
    // In the order of the names, then backwards: each read as it was made.
    for (int pass = 0; pass < 2; ++pass) {
      for (int k = 0; k < 3; ++k) {
        const ArchiveMember& m = listing.members[pass == 0 ? k : 2 - k];
        std::vector<uint8_t> bytes;
        EXPECT_EQ(archive.read(m, bytes), "") << m.name;
        EXPECT_TRUE(bytesOf(bytes) == im.image(m.name)) << m.name << " differs";
      }
    }
  }
}

TEST(ArchiveFile, InMemoryTheSameArchiveReadsTheSame) {
  const Images& im = images();
  const std::string bytes = readHostFile(im.make("mem.zip", "zip -q ../mem.zip c.img a.img"));
  ArchiveFile archive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const ArchiveListing listing = archive.list();
  ASSERT_EQ(namesOf(listing), (std::vector<std::string>{"a.img", "c.img"}));
  std::vector<uint8_t> out;
  EXPECT_EQ(archive.read(listing.members[1], out), "");
  EXPECT_TRUE(bytesOf(out) == im.image("c.img"));
}

// A member read in parts, as far as it is needed, then on to its end, reads
// as the whole member does; heads kept by the listing are its first bytes.
TEST(ArchiveFile, AMemberReadInPartsIsTheWholeMember) {
  const Images& im = images();
  for (const char* file : {"zip.dat", "txz.dat"}) {
    SCOPED_TRACE(file);
    const ToolCase& t = *std::find_if(std::begin(kTools), std::end(kTools),
                                      [&](const ToolCase& c) { return std::string(c.file) == file; });
    ArchiveFile archive(im.make(t.file, t.command));
    const ArchiveListing listing = archive.list(1000);
    ASSERT_EQ(listing.members.size(), 3u);
    const ArchiveMember& c = listing.members[1];
    EXPECT_TRUE(bytesOf(c.head) == im.image("c.img").substr(0, 1000));
    EXPECT_FALSE(c.head_whole);
    std::vector<uint8_t> parts;
    ASSERT_EQ(archive.beginMember(c), "");
    EXPECT_TRUE(archive.readingMember(c.entry));
    bool ended = false;
    EXPECT_EQ(archive.readSome(parts, 700, ended), "");
    EXPECT_EQ(parts.size(), 700u);
    EXPECT_FALSE(ended);
    while (!ended) ASSERT_EQ(archive.readSome(parts, 100000, ended), "");
    EXPECT_TRUE(bytesOf(parts) == im.image("c.img"));
  }
  // Past the limit in parts too, where no size was declared.
  ArchiveFile gz(im.make("part.gz", "gzip -c c.img > ../part.gz"));
  const ArchiveListing listing = gz.list();
  ASSERT_EQ(listing.members.size(), 1u);
  ASSERT_EQ(gz.beginMember(listing.members[0], 300 * 1024), "");
  std::vector<uint8_t> parts;
  bool ended = false;
  EXPECT_EQ(gz.readSome(parts, 2 * 1024 * 1024, ended),
            "it unpacks to more than 300K, more than any diskette image holds; it was not read "
            "further");
  EXPECT_FALSE(gz.readingMember(listing.members[0].entry));
}

// A bare gzip, bzip2 or xz holds one image as it is: named as gzip kept the
// name, else after the file without its compression's extension.
TEST(ArchiveFile, ABareCompressedImageIsOneMember) {
  const Images& im = images();
  struct Case {
    const char* file;
    const char* command;
    const char* name;
    ArchiveKind kind;
  } cases[] = {
      {"named.gz", "gzip -c c.img > ../named.gz", "c.img", ArchiveKind::kGzip},
      {"GAMES.IMG.GZ", "gzip -n -c c.img > ../GAMES.IMG.GZ", "GAMES.IMG", ArchiveKind::kGzip},
      {"disk.img.xz", "xz -c c.img > ../disk.img.xz", "disk.img", ArchiveKind::kXz},
      {"disk.img.bz2", "bzip2 -c c.img > ../disk.img.bz2", "disk.img", ArchiveKind::kBzip2},
      {"odd.name", "xz -c c.img > ../odd.name", "odd.name", ArchiveKind::kXz},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ArchiveFile archive(im.make(c.file, c.command));
    const ArchiveListing listing = archive.list();
    EXPECT_EQ(listing.problem, "");
    EXPECT_EQ(listing.kind, c.kind);
    ASSERT_EQ(namesOf(listing), std::vector<std::string>{c.name});
    std::vector<uint8_t> out;
    EXPECT_EQ(archive.read(listing.members[0], out), "");
    EXPECT_TRUE(bytesOf(out) == im.image("c.img"));
  }
}

TEST(ArchiveFile, FirstBytesTellTheKindAndNothingElseDoes) {
  const Images& im = images();
  auto kind = [](const std::string& b) {
    return archiveKindOf(reinterpret_cast<const uint8_t*>(b.data()), b.size());
  };
  // Diskette images are no archives, whatever their names.
  EXPECT_EQ(kind(im.image("a.img")), ArchiveKind::kNone);
  EXPECT_EQ(kind(im.image("sub/b.img")), ArchiveKind::kNone);
  EXPECT_EQ(kind(""), ArchiveKind::kNone);
  EXPECT_EQ(kind("PK"), ArchiveKind::kNone);
  EXPECT_EQ(kind(std::string(257, '\0') + "usta"), ArchiveKind::kNone);
  // An empty zip is its end record alone.
  EXPECT_EQ(runCommand("cd " + shellQuote(im.dir) + " && rm -f e.zip && echo x > x && zip -q e.zip x"
                       " && zip -q -d e.zip x >/dev/null"),
            0);
  EXPECT_EQ(kind(readHostFile(im.dir + "/e.zip")), ArchiveKind::kZip);
  ArchiveFile empty(im.dir + "/e.zip");
  const ArchiveListing listing = empty.list();
  EXPECT_EQ(listing.problem, "");
  EXPECT_TRUE(listing.members.empty());

  // A raw image given as an archive is refused, never read as one.
  ArchiveFile raw(im.src + "/a.img");
  EXPECT_EQ(raw.list().problem, "not an archive libarchive is asked to read");
  ArchiveFile missing(im.dir + "/missing.zip");
  EXPECT_EQ(missing.list().problem, "No such file or directory");
  ArchiveFile folder(im.src);
  EXPECT_EQ(folder.list().problem, "not a regular file");
}

TEST(ArchiveFile, TarLinksAndFoldersAreNoMembers) {
  const Images& im = images();
  const std::string path =
      im.make("links.tar", "ln -sf a.img link.img && ln -f a.img hard.img && "
                           "tar -cf ../links.tar a.img hard.img link.img sub && "
                           "rm -f link.img hard.img");
  ArchiveFile archive(path);
  const ArchiveListing listing = archive.list();
  EXPECT_EQ(listing.problem, "");
  EXPECT_EQ(namesOf(listing), (std::vector<std::string>{"a.img", "sub/b.img"}));
}

// A member larger than any diskette: refused by its declared size before a
// byte is unpacked, or, where nothing is declared, when reading passes the
// limit; nothing of it is kept.
TEST(ArchiveFile, BombsAreRefusedWithTheirReason) {
  const Images& im = images();
  const std::string zeros = "head -c 20971520 /dev/zero > zeros.img && ";
  const std::string declared = "it would unpack to 20971520 bytes, more than any diskette image "
                               "holds (4 MB at most)";
  const std::string passed =
      "it unpacks to more than 4 MB, more than any diskette image holds; it was not read further";
  struct Case {
    const char* file;
    const char* command;
    std::string reason;
  } cases[] = {
      {"bomb.zip", "zip -q -9 ../bomb.zip zeros.img a.img", declared},
      {"bomb.7z", "7z a -bd ../bomb.7z zeros.img a.img", declared},
      {"bomb.tar.gz", "tar -czf ../bomb.tar.gz zeros.img a.img", declared},
      {"bomb.img.gz", "gzip -n -c zeros.img > ../bomb.img.gz", passed},
      {"bomb.img.xz", "xz -c zeros.img > ../bomb.img.xz", passed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ArchiveFile archive(im.make(c.file, zeros + c.command + " && rm zeros.img"));
    const ArchiveListing listing = archive.list();
    ASSERT_FALSE(listing.members.empty());
    const ArchiveMember& bomb = listing.members.back();
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_EQ(archive.read(bomb, out), c.reason);
    EXPECT_TRUE(out.empty());
    // The image beside the bomb reads all the same.
    if (listing.members.size() == 2) {
      EXPECT_EQ(archive.read(listing.members[0], out), "");
      EXPECT_TRUE(bytesOf(out) == im.image("a.img"));
    }
  }
  // The limit is the caller's: a 360K image passes 4 MB, not 300K.
  ArchiveFile zip(im.make("limit.zip", "zip -q ../limit.zip c.img a.img"));
  const ArchiveListing listing = zip.list();
  ASSERT_EQ(listing.members.size(), 2u) << listing.problem;
  std::vector<uint8_t> out;
  EXPECT_EQ(zip.read(listing.members[1], out, 300 * 1024),
            "it would unpack to 368640 bytes, more than any diskette image holds (300K at most)");
}

// An archive cut short: the members before the cut are listed and read, the
// listing says why it stopped, and a member past the cut gives libarchive's
// reason.
TEST(ArchiveFile, ACutOffArchiveKeepsWhatComesBeforeTheCut) {
  const Images& im = images();
  struct Case {
    const char* file;
    const char* command;
    size_t keep;  // bytes left of the archive
  } cases[] = {
      // Stored, in this order: c.img (368640), a.img (184320), b.img.
      {"cut.tar", "tar -cf ../cut.tar c.img a.img sub/b.img", 512 + 368640 + 512 + 100000},
      {"cut.zip", "zip -q -0 ../cut.zip c.img a.img sub/b.img", 368640 + 100 + 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string path = im.make(c.file, c.command);
    ASSERT_EQ(runCommand("truncate -s " + std::to_string(c.keep) + " " + shellQuote(path)), 0);
    ArchiveFile archive(path);
    const ArchiveListing listing = archive.list();
    ASSERT_EQ(namesOf(listing), (std::vector<std::string>{"a.img", "c.img"}));
    std::vector<uint8_t> out;
    EXPECT_EQ(archive.read(listing.members[1], out), "");
    EXPECT_TRUE(bytesOf(out) == im.image("c.img"));
    EXPECT_NE(listing.problem.find("Truncated"), std::string::npos) << listing.problem;
    const std::string why = archive.read(listing.members[0], out);
    EXPECT_NE(why.find("Truncated"), std::string::npos) << why;
    EXPECT_TRUE(out.empty());
  }
}

// A damaged member in the middle of a zip: its own reason; the others read.
TEST(ArchiveFile, ADamagedMemberGivesItsReasonAndTheOthersRead) {
  const Images& im = images();
  const std::string path = im.make("bad.zip", "zip -q -9 ../bad.zip c.img a.img");
  std::string bytes = readHostFile(path);
  // a.img's data begins after its local header (30 bytes and the name) that
  // follows c.img's data; a byte in the middle of its deflate stream flipped.
  const size_t second = bytes.find(std::string("PK\x03\x04", 4), 4);
  ASSERT_NE(second, std::string::npos);
  bytes[second + 30 + 5 + 40] = static_cast<char>(bytes[second + 30 + 5 + 40] ^ 0x55);
  writeHostFile(path, bytes);
  ArchiveFile archive(path);
  const ArchiveListing listing = archive.list();
  ASSERT_EQ(namesOf(listing), (std::vector<std::string>{"a.img", "c.img"}));
  std::vector<uint8_t> out;
  const std::string why = archive.read(listing.members[0], out);
  EXPECT_NE(why, "");
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(archive.read(listing.members[1], out), "");
  EXPECT_TRUE(bytesOf(out) == im.image("c.img"));
}

// A listing outlives the file: read after the archive was replaced by
// another, a place that holds another member says so.
TEST(ArchiveFile, AnArchiveReplacedSinceItsListingIsNotMisread) {
  const Images& im = images();
  const std::string path = im.make("swap.zip", "zip -q ../swap.zip c.img a.img");
  ArchiveFile archive(path);
  const ArchiveListing listing = archive.list();
  im.make("swap.zip", "rm ../swap.zip && zip -q ../swap.zip a.img c.img");
  std::vector<uint8_t> out;
  EXPECT_EQ(archive.read(listing.members[0], out), "the archive no longer holds it");
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace vx
