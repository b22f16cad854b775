// The collection as a user meets it: images made by mtools scanned with
// `volarix scan`, the export read back with a JSON parser and checked
// against what `mcopy -s` takes out of the same images (paths, sizes and
// sha1sum of the files); damaged images kept as damaged; re-scans, moves
// and removals; a scan killed with SIGKILL; two scans at once; a VX7
// catalogue made by VX7-READ imported, and one written by the export
// compared with VX7-READ's byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "describe/cat_fixture.h"
#include "read/read_fixture.h"
#include "shell/collection_hash.h"
#include "shell/collection_text.h"
#include "support/test_support.h"

namespace vx::shell {
namespace {

namespace fs = std::filesystem;
using vxtest::commandOutput;
using vxtest::makeTempDir;
using vxtest::readHostFile;
using vxtest::runCommand;
using vxtest::shellQuote;
using vxtest::writeHostFile;

// Put before each mtools command: long names are written whatever the caller's environment says,
// times are taken as UTC, and names beyond ASCII are read as UTF-8. The blank at the end lets a
// command follow directly.
const std::string kTools = "env -u MTOOLS_NO_VFAT TZ=UTC LC_ALL=C.UTF-8 ";
const std::string kCli = std::string(VX_BINARY_DIR) + "/volarix-cli";

std::string q(const std::string& s) { return shellQuote(s); }

// --- Checksums ----------------------------------------------------------

TEST(CollectionHash, KnownValuesAndTheToolsAgree) {
  struct Case {
    std::string input, sha1, crc32;
  };
  // The 56-byte input leaves no room in its 64-byte block for the padding byte and the 8-byte
  // length (56 + 1 + 8 = 65), so SHA-1 has to add a second block. The million bytes run through
  // many blocks, and the empty input through padding alone.
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709", "00000000"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d", "352441c2"},
      {"123456789", "f7c3bc1d808e04732adf679965ccc34ca7ae3441", "cbf43926"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1", "171a3f5f"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f", "dc25bfbc"},
  };
  // Both the plain code and the processor's SHA instructions, where it has them.
  for (bool portable : {true, false}) {
    // The switch is static and so holds for every Sha1 in the process, not for one object.
    Sha1::portable_only = portable;
    for (const Case& k : cases) {
      EXPECT_EQ(sha1Hex(k.input), k.sha1) << k.input.size() << (portable ? " portable" : "");
      EXPECT_EQ(crc32Hex(k.input), k.crc32) << k.input.size();
    }
  }
  // Left at true, the switch would keep the rest of the process on the plain code.
  Sha1::portable_only = false;
  // Random bytes fed in pieces of every length, against sha1sum and zlib.
  const std::string dir = makeTempDir();
  // 300007 is 4687 blocks of 64 bytes and 39 bytes more, so the end is a partial block.
  ASSERT_EQ(runCommand("head -c 300007 /dev/urandom > " + q(dir + "/r.bin")), 0);
  const std::string bytes = readHostFile(dir + "/r.bin");
  Sha1 sha;
  Crc32 crc;
  size_t at = 0;
  // The lengths run 1, 4, 13, 40, 121, 164, 93 and on to 200, then start again at 1. They stay
  // within 1 to 200, so pieces shorter than a 64-byte block, longer than one and lying across
  // block borders all occur.
  for (size_t n = 1; at < bytes.size(); n = n * 3 % 200 + 1) {
    // The last piece is cut to what is left, so that at ends exactly on the size and the loop
    // stops.
    const size_t take = std::min(n, bytes.size() - at);
    sha.update(reinterpret_cast<const uint8_t*>(bytes.data() + at), take);
    crc.update(reinterpret_cast<const uint8_t*>(bytes.data() + at), take);
    at += take;
  }
  // The digest has no line end but cut prints one, hence the added newline.
  EXPECT_EQ(sha.hex() + "\n", commandOutput("sha1sum < " + q(dir + "/r.bin") + " | cut -c1-40"));
  EXPECT_EQ(crc.hex() + "\n",
            commandOutput("python3 -c 'import sys,zlib; print(\"%08x\" % zlib.crc32(open(sys.argv[1],"
                          "\"rb\").read()))' " + q(dir + "/r.bin")));
}

TEST(CollectionText, CaseFoldedOverThePcCharacterSetAndGlobs) {
  EXPECT_EQ(foldCase("ÉTÉ Café"), "été café");
  EXPECT_EQ(foldCase("ÇÜÄÅÆÖÑ ΣΦΘΩΓ"), "çüäåæöñ σφθωγ");
  // None of these may change. A fold that added 0x20 over the whole Latin-1 capital range would
  // turn × (U+00D7) into ÷ (U+00F7) and ß (U+00DF) into ÿ (U+00FF).
  EXPECT_EQ(foldCase("ß×÷ÿ"), "ß×÷ÿ");
  // Byte 0x90 is É in code page 437. The T after it is no hex digit, so the escape ends where it
  // should.
  EXPECT_EQ(pcToUtf8("\x90T\x90"), "ÉTÉ");
  // An empty answer means that every character can be shown; otherwise the first one that cannot
  // is named with its code point.
  EXPECT_EQ(firstNonPcCharacter("Échecs ½ ☺ ⌂"), "");
  EXPECT_EQ(firstNonPcCharacter("Échecs ☃ ½"), "☃ (U+2603) is not in the PC character set");
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // A single * stops at a backslash and ** goes across it, which is why games\* misses the file in
  // games\sub. A [ that is never closed stands for itself, and ! after [ turns the set round. The
  // a*b*c pair needs the matcher to go on past the first star, and to fail when the last c is
  // absent.
  const Case cases[] = {
      {"*.txt", "readme.txt", true},      {"*.txt", "readme.txt.bak", false},
      {"read?e.*", "readme.txt", true},   {"[rs]*", "setup.exe", true},
      {"[!rs]*", "setup.exe", false},     {"[a-c]x", "bx", true},
      {"games\\*", "games\\doom.wad", true},
      {"games\\*", "games\\sub\\doom.wad", false},
      {"games\\**", "games\\sub\\doom.wad", true},
      {"**\\doom.wad", "games\\sub\\doom.wad", true},
      {"*", "", true},                    {"été*", "été café.txt", true},
      {"[", "[", true},                   {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
  };
  for (const Case& k : cases)
    EXPECT_EQ(globMatch(toCodePoints(k.pattern), toCodePoints(k.text)), k.match)
        << k.pattern << " " << k.text;
}

// Declared here because the container test calls it before its definition, which stands with the
// scan tests.
std::string sql(const std::string& db, const std::string& query);

// --- Running the command -------------------------------------------------

struct CliRun {
  int status = -1;
  std::string out, err;
};

// The arguments are shell text, so the caller quotes paths and patterns; env goes in front as
// variable assignments. Each call has its own folder for the two outputs, so runs cannot mix their
// files.
CliRun cli(const std::string& args, const std::string& env = "") {
  const std::string dir = makeTempDir();
  CliRun r;
  r.status = runCommand(env + " " + q(kCli) + " " + args + " >" + q(dir + "/out") + " 2>" +
                        q(dir + "/err"));
  r.out = readHostFile(dir + "/out");
  r.err = readHostFile(dir + "/err");
  return r;
}

// A line that is no JSON makes parse throw, which fails the calling test. Empty lines are passed
// over.
std::vector<nlohmann::json> jsonLines(const std::string& text) {
  std::vector<nlohmann::json> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  return out;
}

// Host files to copy into an image: nested folders, long names, names
// beyond ASCII, an empty file and many files in one folder.
std::string makeFiles(int many, const std::string& tag) {
  // An image of these files holds many + 10 directory entries: six fixed files, the folders GAMES,
  // STRATEGY, Chess Master 2000 and UTIL, and the numbered files. A volume label adds one more.
  // The scan tests below count on these sums.
  const std::string dir = makeTempDir() + "/files";
  auto put = [&](const std::string& rel, const std::string& bytes) {
    fs::create_directories(fs::path(dir + "/" + rel).parent_path());
    writeHostFile(dir + "/" + rel, bytes);
  };
  // The tag goes into every file but the empty one, so that sets made with different tags share no
  // contents. It also adds to the sizes: with a tag of one letter DOOM.WAD has 9001 bytes and
  // CHESS.EXE 5556.
  put("README.TXT", "Read me " + tag + "\r\n");
  put("EMPTY.DAT", "");
  put("A long file name for a test.document", std::string(3000, 'L') + tag);
  put("GAMES/DOOM.WAD", std::string(9000, 'D') + tag);
  put("GAMES/Été café.txt", "accents " + tag);
  put("GAMES/STRATEGY/Chess Master 2000/CHESS.EXE", std::string(5555, 'C') + tag);
  for (int i = 0; i < many; ++i)
    put("UTIL/File number " + std::to_string(i) + ".txt", "line " + std::to_string(i) + tag);
  return dir;
}

std::string makeImage(const std::string& image, const std::string& format,
                      const std::string& label, const std::string& files) {
  fs::create_directories(fs::path(image).parent_path());
  // The shell expands the * after the cd, so the files land in the root of the image under their
  // own names. The image path is used on both sides of that cd and therefore has to be absolute.
  // An empty label leaves out -v, and the disk then has no label entry.
  const std::string cmd = kTools + "mformat -C -f " + format +
                          (label.empty() ? "" : " -v " + label) + " -i " + q(image) +
                          " :: && cd " + q(files) + " && " + kTools + "mcopy -s -m -i " + q(image) +
                          " * ::";
  // A failure is recorded but the path is still returned, so the caller goes on and may report
  // more errors that follow from this one.
  EXPECT_EQ(runCommand(cmd), 0) << cmd;
  return image;
}

// What `mcopy -s` takes out: path with "\" -> size and sha1sum's digest.
std::map<std::string, std::pair<long long, std::string>> extractedFiles(const std::string& image) {
  const std::string out = makeTempDir() + "/out";
  fs::create_directories(out);
  // With -n mcopy does not stop to ask before it overwrites, which would hang a test without a
  // terminal.
  EXPECT_EQ(runCommand(kTools + "mcopy -s -n -m -i " + q(image) + " ::* " + q(out)), 0);
  std::map<std::string, std::pair<long long, std::string>> files;
  // Names are passed with zero bytes between them, since the test files have blanks in theirs; -r
  // keeps sha1sum from running on its standard input when there is no file.
  const std::string sums =
      commandOutput("cd " + q(out) + " && find . -type f -print0 | xargs -0 -r sha1sum");
  std::istringstream in(sums);
  std::string line;
  while (std::getline(in, line)) {
    // Forty hex digits, two blanks and "./" come before the name, so it starts at 44.
    const std::string sha1 = line.substr(0, 40);
    std::string rel = line.substr(44);  // "<sha1>  ./path"
    const long long size = static_cast<long long>(fs::file_size(out + "/" + rel));
    // The keys take the form of long_path in the export, so that the two maps can be compared
    // directly.
    for (char& c : rel)
      if (c == '/') c = '\\';
    files[rel] = {size, sha1};
  }
  return files;
}

TEST(Collection, ScannedImagesHoldWhatMcopyTakesOut) {
  const std::string top = makeTempDir();
  const std::string tree = top + "/tree";
  // The three sets have different tags, so no file but the empty one is the same on two disks; the
  // dupes check at the end needs that. The second image has no label and goes by its file name,
  // SMALL.
  const std::string one = makeImage(tree + "/games/big.img", "1440", "BIGDISK", makeFiles(150, "1"));
  const std::string two = makeImage(tree + "/games/old/small.img", "360", "", makeFiles(10, "2"));
  const std::string three = makeImage(tree + "/720.ima", "720", "LATER", makeFiles(40, "3"));
  writeHostFile(tree + "/notes.txt", "not a diskette\n");
  // A link to a folder outside the tree, and one back into it.
  const std::string outside = makeImage(top + "/outside/x.img", "360", "OUTSIDE", makeFiles(1, "x"));
  fs::create_directory_symlink(top + "/outside", tree + "/link-out");
  // Following this link would lead round through games/old for ever, and following the other would
  // add a fourth image.
  fs::create_directory_symlink(tree + "/games", tree + "/games/old/loop");
  const std::string db = top + "/c.db";
  const CliRun scan = cli("scan --collection " + q(db) + " " + q(tree));
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_NE(scan.err.find("3 images read"), std::string::npos) << scan.err;
  EXPECT_NE(scan.err.find("1 files passed over"), std::string::npos) << scan.err;
  EXPECT_NE(scan.err.find("0 damaged"), std::string::npos) << scan.err;
  EXPECT_EQ(std::count(scan.err.begin(), scan.err.end(), '\n'), 1) << "a summary only: " << scan.err;

  const CliRun exported = cli("export --collection " + q(db) + " --format jsonl");
  ASSERT_EQ(exported.status, 0) << exported.err;
  // Image path, then long path, then size and digest: the inner map has the type that
  // extractedFiles returns.
  std::map<std::string, std::map<std::string, std::pair<long long, std::string>>> got;
  std::set<std::string> keys;
  for (const nlohmann::json& row : jsonLines(exported.out)) {
    // The keys are taken from the first row only.
    if (keys.empty())
      for (auto it = row.begin(); it != row.end(); ++it) keys.insert(it.key());
    if (row["kind"] == "file")
      got[row["image"]][row["long_path"]] = {row["size"].get<long long>(),
                                             row["sha1"].get<std::string>()};
  }
  // A set has no order, so this checks just which fields there are; the header line of the CSV
  // below checks their order.
  EXPECT_EQ(keys, (std::set<std::string>{"image", "member", "disk", "kind", "path", "long_path",
                                         "size", "date", "attributes", "crc32", "sha1",
                                         "category", "description", "state"}));
  ASSERT_EQ(got.size(), 3u);  // the image outside the tree was not reached
  for (const std::string& image : {one, two, three}) {
    SCOPED_TRACE(image);
    // What mtools takes out is the yardstick, read from the image without any help from the
    // collection.
    const auto want = extractedFiles(image);
    EXPECT_EQ(got[image].size(), want.size());
    EXPECT_TRUE(got[image] == want);
    // The comparison above only says that the maps differ; this loop names the paths that are
    // missing.
    for (const auto& [path, facts] : want) {
      EXPECT_TRUE(got[image].count(path)) << path;
    }
  }
  // The 8.3 path beside the long one, the disk named by its label or its
  // file name, the date as ISO 8601.
  bool seen = false;
  for (const nlohmann::json& row : jsonLines(exported.out))
    if (row["long_path"] == "GAMES\\STRATEGY\\Chess Master 2000\\CHESS.EXE" &&
        row["image"] == one) {
      seen = true;
      // The short name drops the blanks of "Chess Master 2000", keeps six letters and adds ~1.
      // CHESS.EXE fits 8.3 and stays as it is.
      EXPECT_EQ(row["path"], "GAMES\\STRATEGY\\CHESSM~1\\CHESS.EXE");
      EXPECT_EQ(row["disk"], "BIGDISK");
      EXPECT_EQ(row["state"], "sound");
      EXPECT_EQ(row["crc32"].get<std::string>().size(), 8u);
      EXPECT_TRUE(std::regex_match(row["date"].get<std::string>(),
                                   std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}")));
    }
  EXPECT_TRUE(seen);

  // find: a glob on long or short names, É finds é, paths, filters, formats.
  auto count = [&](const std::string& args) {
    const CliRun r = cli("find --collection " + q(db) + " " + args);
    return std::make_pair(r.status, std::count(r.out.begin(), r.out.end(), '\n'));
  };
  EXPECT_EQ(count("'*.exe'"), std::make_pair(0, 3L));
  EXPECT_EQ(count("'ÉTÉ*'"), std::make_pair(0, 3L));
  EXPECT_EQ(count("'ÉTÉCAF~1.TXT'"), std::make_pair(0, 3L));
  // Of the numbers 0 to 149 those beginning with 1 are 1, 10 to 19 and 100 to 149, so 1 + 10 + 50
  // = 61. The disk with ten files has just number 1, and the one with forty has 1 and 10 to 19,
  // which is 11.
  EXPECT_EQ(count("'file number 1*.txt'"), std::make_pair(0, 61L + 1 + 11));
  EXPECT_EQ(count("'games\\*'"), std::make_pair(0, 9L));  // DOOM.WAD, Été, STRATEGY on each
  // Slashes work as backslashes, and ** takes in the folder between.
  EXPECT_EQ(count("'games/strategy/**/*.exe'"), std::make_pair(0, 3L));
  EXPECT_EQ(count("'*.exe' --disk BIGDISK"), std::make_pair(0, 1L));
  // This disk has no label, so it is found by the name of its file, small.img.
  EXPECT_EQ(count("'*.exe' --disk SMALL"), std::make_pair(0, 1L));
  // DOOM.WAD with its tag has 9001 bytes and is the one file above the limit on each disk. Two of
  // the three images lie under games, hence 2.
  EXPECT_EQ(count("'*' --size +9000 --image games"), std::make_pair(0, 2L));
  // 5555 bytes and the tag letter.
  EXPECT_EQ(count("'*' --size 5556 "), std::make_pair(0, 3L));
  EXPECT_EQ(count("--regex 'CHESS\\.EXE$'"), std::make_pair(0, 3L));
  // The files were written moments ago and mcopy -m kept their times, so none falls in these
  // years.
  EXPECT_EQ(count("'*.exe' --date 1980..1985"), std::make_pair(1, 0L));
  EXPECT_EQ(count("'nothing.here'"), std::make_pair(1, 0L));
  const CliRun csv = cli("find --collection " + q(db) + " '*.exe' --format csv");
  // The CSV lines end in CR LF, so the header is the text before the first such pair.
  EXPECT_EQ(csv.out.substr(0, csv.out.find("\r\n")),
            "image,member,disk,kind,path,long_path,size,date,attributes,crc32,sha1,category,"
            "description,state");
  const CliRun line = cli("find --collection " + q(db) + " 'CHESS.EXE' --disk LATER");
  EXPECT_TRUE(std::regex_match(
      line.out, std::regex("LATER     GAMES\\\\STRATEGY\\\\Chess Master 2000\\\\CHESS\\.EXE  5556  "
                           "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}\n")))
      << line.out;

  const CliRun stats = cli("stats --collection " + q(db));
  EXPECT_EQ(stats.status, 0);
  EXPECT_NE(stats.out.find("images:   3 (0 damaged, 0 missing)"), std::string::npos) << stats.out;
  EXPECT_NE(stats.out.find("1.44M"), std::string::npos);
  // The empty files are not copies of each other; nothing else is the same.
  EXPECT_EQ(cli("dupes --collection " + q(db)).status, 1);
}

// Containers of the archives, made by dsktrans from raw images, are read
// as the drives read them: the same entries as the raw image holds.
TEST(Collection, ContainersHoldWhatTheirRawImagesHold) {
  // The exit status of command -v tells whether the tool is there; without it the test counts as
  // skipped, not as failed.
  if (runCommand("command -v dsktrans >/dev/null") != 0) GTEST_SKIP() << "dsktrans is not installed";
  const std::string top = makeTempDir();
  const std::string raw360 = makeImage(top + "/raw/r360.img", "360", "BOXED", makeFiles(5, "i"));
  const std::string raw144 = makeImage(top + "/raw/r144.img", "1440", "", makeFiles(30, "t"));
  fs::create_directories(top + "/boxes");
  const std::string imd = top + "/boxes/boxed.imd", td0 = top + "/boxes/tele.td0";
  // The raw image is the source of the container, so what mtools takes out of the raw one is also
  // what the container must hold.
  ASSERT_EQ(runCommand("dsktrans -itype raw -otype imd -format ibm360 " + q(raw360) + " " + q(imd) +
                       " >/dev/null 2>&1"), 0);
  ASSERT_EQ(runCommand("dsktrans -itype raw -otype tele -format ibm1440 " + q(raw144) + " " + q(td0) +
                       " >/dev/null 2>&1"), 0);
  const std::string db = top + "/c.db";
  const CliRun scan = cli("scan --collection " + q(db) + " " + q(top + "/boxes"));
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_NE(scan.err.find("2 images read"), std::string::npos) << scan.err;
  const CliRun exported = cli("export --collection " + q(db) + " --format jsonl");
  // Keyed by the path of the container; the raw images lie in another folder, which is not
  // scanned.
  std::map<std::string, std::map<std::string, std::pair<long long, std::string>>> got;
  for (const nlohmann::json& row : jsonLines(exported.out))
    if (row["kind"] == "file")
      got[row["image"]][row["long_path"]] = {row["size"].get<long long>(),
                                             row["sha1"].get<std::string>()};
  EXPECT_TRUE(got[imd] == extractedFiles(raw360));
  EXPECT_TRUE(got[td0] == extractedFiles(raw144));
  // Two empty maps would be equal too, so the comparisons above need this one to mean something.
  EXPECT_FALSE(got[imd].empty());
  // The identity of a container is its own file's bytes.
  EXPECT_EQ(sql(db, "SELECT sha1 FROM images WHERE path=" + std::string("'") + imd + "'"),
            commandOutput("sha1sum < " + q(imd) + " | cut -c1-40").substr(0, 40));
  EXPECT_EQ(sql(db, "SELECT format FROM images WHERE path='" + td0 + "'"), "1.44M container");
  // The label is read through the container: the file is boxed.imd, the disk is BOXED.
  EXPECT_EQ(sql(db, "SELECT disk FROM images WHERE path='" + imd + "'"), "BOXED");
}

// A plain word is a part of the name, as over the catalogue; a pattern
// with glob characters is a glob on the whole name. The collection here is
// the package folder's, made by a scan without --collection, as a user
// meets it.
TEST(Collection, APlainWordFindsTheNamesHoldingIt) {
  const std::string top = makeTempDir();
  // Its own package folder keeps the test away from a collection the user may have, and gives the
  // default path something to lead to.
  const std::string home = top + "/home";
  fs::create_directories(home);
  const std::string files = top + "/files";
  fs::create_directories(files + "/GAMES");
  fs::create_directories(files + "/OLD/GAMES");
  writeHostFile(files + "/README.TXT", "read me\r\n");
  writeHostFile(files + "/OLDREADME.DOC", "old\r\n");
  writeHostFile(files + "/Été café.txt", "accents");
  writeHostFile(files + "/GAMES/DOOM.WAD", "doom");
  // The same file name under GAMES at two depths shows whether a pattern is tied to the root.
  writeHostFile(files + "/OLD/GAMES/DOOM.WAD", "old doom");
  makeImage(top + "/imgs/a.img", "360", "PLAIN", files);
  const std::string env = "VOLARIX_HOME=" + q(home);
  const CliRun scan = cli("scan " + q(top + "/imgs"), env);
  ASSERT_EQ(scan.status, 0) << scan.err;
  ASSERT_TRUE(fs::exists(home + "/collection.db"));
  struct Case {
    const char* args;
    int status;
    std::set<std::string> paths;  // long paths found
  };
  const Case cases[] = {
      {"readme", 0, {"README.TXT", "OLDREADME.DOC"}},
      {"ReadMe", 0, {"README.TXT", "OLDREADME.DOC"}},
      {"me.tx", 0, {"README.TXT"}},
      {"readme.txt", 0, {"README.TXT"}},
      {"'readme*'", 0, {"README.TXT"}},  // a glob: the whole name
      {"'*readme'", 1, {}},
      {"'*readme*'", 0, {"README.TXT", "OLDREADME.DOC"}},
      {"ÉTÉ", 0, {"Été café.txt"}},      // folded beyond ASCII
      {"caf~1", 0, {"Été café.txt"}},    // a part of the 8.3 name ÉTÉCAF~1.TXT
      {"games/doom", 0, {"GAMES\\DOOM.WAD", "OLD\\GAMES\\DOOM.WAD"}},
      {"'games/*'", 0, {"GAMES\\DOOM.WAD"}},
      {"nothing", 1, {}},
      {"readme --date 1992-02-29", 1, {}},  // a day of a leap year
  };
  for (const Case& k : cases) {
    const CliRun r = cli("find --format jsonl " + std::string(k.args), env);
    EXPECT_EQ(r.status, k.status) << k.args << "\n" << r.err;
    std::set<std::string> got;
    // A set, since the order of the results is not what is tested here.
    for (const nlohmann::json& row : jsonLines(r.out)) got.insert(row["long_path"].get<std::string>());
    EXPECT_EQ(got, k.paths) << k.args;
  }
  // The line of a plain word, as the tester met it.
  const CliRun line = cli("find readme", env);
  EXPECT_EQ(line.status, 0);
  EXPECT_EQ(std::count(line.out.begin(), line.out.end(), '\n'), 2) << line.out;
  // "read me" and CR LF make 9 bytes, "old" and CR LF make 5.
  EXPECT_NE(line.out.find("PLAIN     README.TXT  9  "), std::string::npos) << line.out;
  EXPECT_NE(line.out.find("PLAIN     OLDREADME.DOC  5  "), std::string::npos) << line.out;
  const CliRun help = cli("find --help");
  EXPECT_NE(help.out.find("without *, ? or [ is a part of the name"), std::string::npos) << help.out;
}

// A folder of images and other files: an archive that holds no diskette
// image is named, a plain file only counted.
TEST(Collection, AScanNamesTheArchivesWithoutADiskette) {
  const std::string top = makeTempDir();
  const std::string dir = top + "/scan";
  makeImage(dir + "/a.img", "360", "REAL", makeFiles(1, "a"));
  writeHostFile(top + "/notes.txt", "some notes\n");
  writeHostFile(top + "/more.txt", "more notes\n");
  // Run from inside the folder, so that the archive holds the two bare names.
  ASSERT_EQ(runCommand("cd " + q(top) + " && zip -q " + q(dir + "/notes.zip") +
                       " notes.txt more.txt"), 0);
  writeHostFile(dir + "/plain.txt", "plain\n");
  const CliRun scan = cli("scan --collection " + q(top + "/c.db") + " " + q(dir));
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_NE(scan.err.find("1 images read"), std::string::npos) << scan.err;
  // The two are notes.zip and plain.txt; the texts inside the archive are not counted one by one.
  EXPECT_NE(scan.err.find("2 files passed over (no diskette)"), std::string::npos) << scan.err;
  EXPECT_NE(scan.err.find("\n  passed over: " + dir + "/notes.zip: the archive holds no diskette image\n"),
            std::string::npos) << scan.err;
  EXPECT_EQ(scan.err.find("plain.txt"), std::string::npos) << scan.err;
  // One line for the summary and one for the archive, so plain.txt has no line of its own.
  EXPECT_EQ(std::count(scan.err.begin(), scan.err.end(), '\n'), 2) << scan.err;
}

// Texts are kept as given when the PC character set shows every
// character of them, the glyphs of the bytes 1-31 and 127 included;
// anything else is refused, named, and nothing is changed.
TEST(Collection, DescribeKeepsWhatThePcShowsAndRefusesTheRest) {
  const std::string top = makeTempDir();
  const std::string files = top + "/files";
  fs::create_directories(files);
  writeHostFile(files + "/HELLO.TXT", "hello\r\n");
  makeImage(top + "/imgs/d.img", "360", "D360", files);
  const std::string db = top + "/c.db";
  const std::string col = " --collection " + q(db) + " ";
  ASSERT_EQ(cli("scan" + col + q(top + "/imgs")).status, 0);
  // The glyphs of the bytes 1-31 and 127, in order, as the PC's display
  // adapter draws them.
  const std::string low_glyphs = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂";
  const std::vector<std::string> kept = {"Hi there ☺", "Café é ü ½ ░ ÿ", low_glyphs, "Ωβμ ∞ ≈"};
  // Each round writes over the description of the one before. The text is checked in the database
  // as well as in the reply, so a change made only for display would not pass.
  for (const std::string& text : kept) {
    const CliRun r = cli("describe" + col + "D360:HELLO.TXT --category 'Jeux ½' --description " + q(text));
    EXPECT_EQ(r.status, 0) << text << "\n" << r.err;
    EXPECT_EQ(sql(db, "SELECT description FROM descriptions WHERE path='HELLO.TXT'"), text);
    EXPECT_EQ(sql(db, "SELECT category FROM descriptions WHERE path='HELLO.TXT'"), "Jeux ½");
    EXPECT_EQ(r.out, "D360:HELLO.TXT: category \"Jeux ½\", description \"" + text + "\"\n");
  }
  // A text dump of the whole database; equal dumps before and after prove that no row changed.
  const std::string before = commandOutput("sqlite3 " + q(db) + " .dump");
  struct Bad {
    std::string args, named;
  };
  // The $(printf ...) parts are run by the shell inside double quotes, so the program receives the
  // real bytes: a tab, the escape character and octal 351, which is 0xE9 and cannot end a UTF-8
  // text. In the last case the description is good and the category is not; the dump shows that
  // neither was stored.
  const std::vector<Bad> bad = {
      {"--description 'Café é ü ½ ░ 日本'",
       "--description: 日 (U+65E5) is not in the PC character set; nothing was changed"},
      {"--description 'Snow ☃'", "☃ (U+2603) is not in the PC character set"},
      {"--description \"$(printf 'a\\tb')\"", "U+0009 is a control character"},
      {"--description \"$(printf 'a\\033[2Jb')\"", "U+001B is a control character"},
      {"--description \"$(printf 'caf\\351')\"", "the byte 0xE9 is not UTF-8"},
      {"--description fine --category '日'", "--category: 日 (U+65E5)"},
  };
  for (const Bad& k : bad) {
    const CliRun r = cli("describe" + col + "D360:HELLO.TXT " + k.args);
    EXPECT_EQ(r.status, 2) << k.args << "\n" << r.err;
    // Exactly one line, so a control character in the text has not broken the message up.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << k.args << "\n" << r.err;
    EXPECT_NE(r.err.find(k.named), std::string::npos) << k.args << "\n" << r.err;
    EXPECT_EQ(r.out, "") << k.args;
  }
  EXPECT_EQ(commandOutput("sqlite3 " + q(db) + " .dump"), before);
}

// --- Damage --------------------------------------------------------------

struct Chains {
  // For each file its cluster numbers in the order of the chain, so index 0 is its first cluster.
  // The damage cases pick their links by these indexes and thus do not depend on where mtools put
  // the files.
  std::map<std::string, std::vector<int>> of;
};

Chains chainsOf(const std::string& image, const std::vector<std::string>& names) {
  Chains c;
  for (const std::string& name : names) {
    const std::string out = commandOutput(kTools + "mshowfat -i " + q(image) + " ::" + name);
    // mshowfat prints runs such as <2-4>, or <7> for a single cluster. The third group is matched
    // only for a real run; <2-4> adds 2, 3 and 4.
    static const std::regex run("<([0-9]+)(-([0-9]+))?>");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), run); it != std::sregex_iterator();
         ++it) {
      const int a = std::stoi((*it)[1]);
      const int b = (*it)[3].matched ? std::stoi((*it)[3]) : a;
      for (int x = a; x <= b; ++x) c.of[name].push_back(x);
    }
  }
  return c;
}

// FAT12 entry n of both FATs of a 360K image (sectors 1-2 and 3-4) set.
void setFat(std::string& bytes, int n, int value) {
  // An entry has 12 bits, so entry n starts at byte n * 3 / 2 of the table. The first table starts
  // at 512, after the boot sector, and the second 1024 bytes later. Both are changed alike, so the
  // damage is the same whichever copy is read.
  for (size_t fat : {512u, 1536u}) {
    auto* p = reinterpret_cast<uint8_t*>(&bytes[fat + static_cast<size_t>(n) * 3 / 2]);
    // An odd entry has the upper half of its first byte and all of the second; an even one has all
    // of the first byte and the lower half of the second. Value 0x700 in entry 3 (bytes 4 and 5)
    // clears the upper half of byte 4 and makes byte 5 0x70. The masks keep the half that belongs
    // to the neighbour.
    if (n & 1) {
      p[0] = static_cast<uint8_t>((p[0] & 0x0F) | ((value & 0x0F) << 4));
      p[1] = static_cast<uint8_t>(value >> 4);
    } else {
      p[0] = static_cast<uint8_t>(value);
      p[1] = static_cast<uint8_t>((p[1] & 0xF0) | ((value >> 8) & 0x0F));
    }
  }
}

TEST(Collection, DamagedImagesAreKeptAsDamaged) {
  const std::string top = makeTempDir();
  const std::string files = top + "/files";
  fs::create_directories(files);
  // A cluster on a 360K disk has 1024 bytes, so A.BIN takes three clusters and B.BIN five. The
  // cases below index into those chains, and shorter files would not have enough links.
  writeHostFile(files + "/A.BIN", std::string(3000, 'a'));
  writeHostFile(files + "/B.BIN", std::string(5000, 'b'));
  const std::string base = makeImage(top + "/base.img", "360", "", files);
  const Chains c = chainsOf(base, {"A.BIN", "B.BIN"});
  const std::string good = readHostFile(base);
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* what;
  };
  // In turn: the end of A.BIN leads into the third cluster of B.BIN; the fourth cluster of B.BIN
  // leads back to its second; A.BIN points to 0x700 = 1792, though the last cluster of such a disk
  // is 355; and the file ends where the third cluster of B.BIN begins. Data starts at sector 12
  // with two sectors to a cluster, so if that cluster were 7, 12 + 5 * 2 = 22 sectors or 11264
  // bytes would stay.
  const std::vector<Case> cases = {
      {"crosslink", [&](std::string& b) { setFat(b, c.of.at("A.BIN").back(), c.of.at("B.BIN")[2]); },
       "cross-linked"},
      {"loop", [&](std::string& b) { setFat(b, c.of.at("B.BIN")[3], c.of.at("B.BIN")[1]); }, "loop"},
      {"pastend", [&](std::string& b) { setFat(b, c.of.at("A.BIN")[1], 0x700); },
       "link outside the data area"},
      {"cutoff",
       [&](std::string& b) { b.resize(static_cast<size_t>(12 + (c.of.at("B.BIN")[2] - 2) * 2) * 512); },
       "cut off"},
  };
  const std::string dir = top + "/scan";
  fs::create_directories(dir);
  for (const Case& k : cases) {
    // Each case starts from a fresh copy of the good image, so the faults do not add up.
    std::string bytes = good;
    k.damage(bytes);
    writeHostFile(dir + "/" + k.name + ".img", bytes);
  }
  writeHostFile(dir + "/sound.img", good);
  const std::string db = top + "/c.db";
  const CliRun scan = cli("scan --collection " + q(db) + " " + q(dir));
  ASSERT_EQ(scan.status, 0) << scan.err;
  // The four broken copies and sound.img; base.img lies outside the scanned folder.
  EXPECT_NE(scan.err.find("5 images read"), std::string::npos) << scan.err;
  EXPECT_NE(scan.err.find("4 damaged"), std::string::npos) << scan.err;
  for (const Case& k : cases)
    EXPECT_NE(scan.err.find("damaged: " + dir + "/" + k.name + ".img: "), std::string::npos)
        << k.name << "\n" << scan.err;
  const CliRun exported = cli("export --collection " + q(db) + " --format jsonl");
  std::map<std::string, std::string> state;  // image name + path -> state
  for (const nlohmann::json& row : jsonLines(exported.out)) {
    // The key is the name of the case and the path, such as "loop:B.BIN".
    const std::string key = fs::path(row["image"].get<std::string>()).stem().string() + ":" +
                            row["path"].get<std::string>();
    state[key] = row["state"];
    if (row["state"] == "damaged") {
      // No digest is given for contents that cannot be read whole.
      EXPECT_TRUE(row["sha1"].is_null()) << key;
    }
  }
  EXPECT_EQ(state["sound:A.BIN"], "sound");
  EXPECT_EQ(state["sound:B.BIN"], "sound");
  // Both files share the clusters from the crossing on, so both are marked, whereas a loop in
  // B.BIN leaves A.BIN on the same disk sound.
  EXPECT_EQ(state["crosslink:A.BIN"], "damaged");
  EXPECT_EQ(state["crosslink:B.BIN"], "damaged");
  EXPECT_EQ(state["loop:B.BIN"], "damaged");
  EXPECT_EQ(state["loop:A.BIN"], "sound");
  EXPECT_EQ(state["pastend:A.BIN"], "damaged");
  EXPECT_EQ(state["cutoff:B.BIN"], "damaged");
  // A.BIN was copied first and lies wholly before the cut.
  EXPECT_EQ(state["cutoff:A.BIN"], "sound");
  const CliRun stats = cli("stats --collection " + q(db));
  EXPECT_NE(stats.out.find("images:   5 (4 damaged, 0 missing)"), std::string::npos) << stats.out;
  for (const Case& k : cases) {
    const size_t at = stats.out.find(dir + "/" + k.name + ".img: ");
    ASSERT_NE(at, std::string::npos) << stats.out;
    // Only the rest of this image's own line is searched, so the fault of another image cannot
    // satisfy the check.
    EXPECT_NE(stats.out.substr(at, stats.out.find('\n', at) - at).find(k.what), std::string::npos)
        << k.name << ": " << stats.out;
  }
}

// --- Scans again ----------------------------------------------------------

TEST(Collection, RescansMovesAndRemovals) {
  const std::string top = makeTempDir();
  const std::string dir = top + "/imgs";
  const std::string a = makeImage(dir + "/a.img", "360", "DISKA", makeFiles(3, "a"));
  const std::string b = makeImage(dir + "/b.img", "720", "DISKB", makeFiles(3, "b"));
  const std::string db = top + "/c.db";
  const std::string col = " --collection " + q(db) + " ";
  ASSERT_EQ(cli("scan" + col + q(dir)).status, 0);
  ASSERT_EQ(cli("describe" + col + "DISKA:GAMES/DOOM.WAD --category Games --description 'Hell on Mars'").status, 0);
  // No path after the label: the text is for the disk itself and is stored under an empty path.
  ASSERT_EQ(cli("describe" + col + "DISKB --description 'The B disk'").status, 0);
  // Nothing changed: nothing read.
  CliRun again = cli("scan" + col + q(dir));
  // Both files are still as the collection recorded them, so neither is read.
  EXPECT_NE(again.err.find("0 images read (0 files), 2 unchanged"), std::string::npos) << again.err;
  // a.img changed (a file added): read again, its descriptions kept.
  writeHostFile(top + "/NEW.TXT", "new");
  // Copying a file in leaves the size of the image as it was, so the size alone would not show the
  // change. The digest does change, and descriptions are stored by digest: those of a.img have to
  // be carried over to the new one.
  ASSERT_EQ(runCommand(kTools + "mcopy -i " + q(a) + " " + q(top + "/NEW.TXT") + " ::"), 0);
  again = cli("scan" + col + q(dir));
  EXPECT_NE(again.err.find("1 images read"), std::string::npos) << again.err;
  EXPECT_EQ(cli("find" + col + "NEW.TXT").status, 0);
  // The small m of mars finds "Hell on Mars", since descriptions are searched without regard to
  // case.
  CliRun found = cli("find" + col + "--description mars --format jsonl");
  ASSERT_EQ(found.status, 0);
  EXPECT_EQ(jsonLines(found.out).at(0)["category"], "Games");
  // b.img renamed and moved into a folder: the same row, the same description.
  fs::create_directories(dir + "/moved");
  fs::rename(b, dir + "/moved/renamed.img");
  again = cli("scan" + col + q(dir));
  // The moved file is read once, for its bytes are what tells that it is the same image. The count
  // below stays at 2 with none missing, so the old row was taken over and not left beside a new
  // one.
  EXPECT_NE(again.err.find("1 images read"), std::string::npos) << again.err;
  CliRun stats = cli("stats" + col);
  EXPECT_NE(stats.out.find("images:   2 (0 damaged, 0 missing)"), std::string::npos) << stats.out;
  // The join goes by digest, and the empty path picks the text given to the disk.
  EXPECT_EQ(commandOutput("sqlite3 " + q(db) + " \"SELECT d.description FROM images i JOIN "
                          "descriptions d ON d.image_sha1=i.sha1 AND d.path='' WHERE i.path LIKE "
                          "'%renamed.img'\""),
            "The B disk\n");
  // Gone: missing until --prune.
  fs::remove(a);
  again = cli("scan" + col + q(dir));
  EXPECT_NE(again.err.find("1 gone"), std::string::npos) << again.err;
  stats = cli("stats" + col);
  EXPECT_NE(stats.out.find("images:   2 (0 damaged, 1 missing)"), std::string::npos) << stats.out;
  found = cli("find" + col + "DOOM.WAD --disk DISKA --format jsonl");
  ASSERT_EQ(found.status, 0);
  // The entries of a missing image can still be found, and their state says that the file is gone.
  EXPECT_EQ(jsonLines(found.out).at(0)["state"], "missing");
  // Pruning removes the row that the scan before only marked.
  again = cli("scan --prune" + col + q(dir));
  EXPECT_NE(again.err.find("1 pruned"), std::string::npos) << again.err;
  stats = cli("stats" + col);
  EXPECT_NE(stats.out.find("images:   1 (0 damaged, 0 missing)"), std::string::npos) << stats.out;
}

// Many images of one made by mtools: each copy with its own serial number
// (bytes 39-42 of the boot sector), so that every one is another image.
std::vector<std::string> copiesOf(const std::string& image, const std::string& dir, int n) {
  // Copy i is the same bytes at every call, so two folders filled from one image share their first
  // copies.
  fs::create_directories(dir);
  const std::string bytes = readHostFile(image);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    std::string b = bytes;
    // The number goes in low byte first: 399 is 0x18F, so byte 39 gets 0x8F and byte 40 gets 1.
    // The two bytes are enough for 65536 copies.
    b[39] = static_cast<char>(i);
    b[40] = static_cast<char>(i >> 8);
    // Adding 1000 gives all the names the same length, so they sort in the order they were made.
    const std::string path = dir + "/copy" + std::to_string(1000 + i) + ".img";
    writeHostFile(path, b);
    out.push_back(path);
  }
  return out;
}

std::string sql(const std::string& db, const std::string& query) {
  // Errors of sqlite3 are thrown away, so a missing table or a locked file comes back as an empty
  // string; callers that turn the answer into a number have to allow for that.
  std::string out = commandOutput("sqlite3 " + q(db) + " " + q(query) + " 2>/dev/null");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(Collection, AScanKilledLeavesWholeImages) {
  const std::string top = makeTempDir();
  const std::string one = makeImage(top + "/one.img", "1440", "KILLME", makeFiles(200, "k"));
  const std::vector<std::string> images = copiesOf(one, top + "/many", 400);
  const std::string db = top + "/c.db";
  // The command is started directly and not through a shell, so that pid is the scan itself and
  // SIGKILL hits it.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child puts its messages into /dev/null and becomes the command. If that fails, _exit
    // ends it without running the exit handlers or flushing the buffers it shares with the test
    // program.
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 2);
    ::execl(kCli.c_str(), kCli.c_str(), "scan", "--jobs", "1", "--collection", db.c_str(),
            (top + "/many").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Killed once some images stand in the collection, long before all.
  bool some = false;
  // At most 4000 waits of 5 ms, so at least 20 seconds before it gives up, and more with the time
  // of the queries.
  for (int i = 0; i < 4000 && !some; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (fs::exists(db)) {
      // The file appears before its tables do, and until then the answer is empty.
      const std::string n = sql(db, "SELECT count(*) FROM images");
      some = !n.empty() && std::stoi(n) > 0;
    }
  }
  ::kill(pid, SIGKILL);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  ASSERT_TRUE(some);
  // A scan that ended by itself would prove nothing about a kill, so that case stops the test.
  ASSERT_TRUE(WIFSIGNALED(wstatus)) << "the scan ended before it was killed";
  EXPECT_EQ(sql(db, "PRAGMA integrity_check"), "ok");
  const int stood = std::stoi(sql(db, "SELECT count(*) FROM images"));
  EXPECT_GT(stood, 0);
  EXPECT_LT(stood, 400);
  // Every image that stands has every one of its entries.
  const std::string per_image = sql(db, "SELECT DISTINCT (SELECT count(*) FROM files f WHERE "
                                        "f.image_id=i.id) || '/' || i.files FROM images i");
  EXPECT_EQ(per_image, "211/211");  // 200 + 10 of makeFiles + the label
  // The next scan reads the rest.
  const CliRun rest = cli("scan --collection " + q(db) + " " + q(top + "/many"));
  EXPECT_EQ(rest.status, 0) << rest.err;
  // Images that survived the kill are not read again: had 64 stood, the scan would report 336.
  EXPECT_NE(rest.err.find(std::to_string(400 - stood) + " images read"), std::string::npos) << rest.err;
  EXPECT_EQ(sql(db, "SELECT count(*) FROM images"), "400");
  EXPECT_EQ(sql(db, "SELECT count(*) FROM files"), std::to_string(400 * 211));
}

TEST(Collection, TwoScansAtOnceLoseNothing) {
  const std::string top = makeTempDir();
  const std::string one = makeImage(top + "/one.img", "720", "TWICE", makeFiles(60, "t"));
  copiesOf(one, top + "/left", 120);
  // The same bytes under two paths are two images, since a row is unique by path and member. The
  // right number is therefore 120 + 240 = 360.
  const std::vector<std::string> right = copiesOf(one, top + "/right", 240);  // 120 the same as left's
  const std::string db = top + "/c.db";
  const std::string base = q(kCli) + " scan --collection " + q(db) + " ";
  // The left scan runs in the background and the right one in front, both making the same new
  // file. $! is the left one, and wait fetches its status; the sum is 0 only if both ended well.
  const int status = runCommand("(" + base + q(top + "/left") + " 2>" + q(top + "/l.err") + " & " +
                                base + q(top + "/right") + " 2>" + q(top + "/r.err") +
                                "; r=$?; wait $!; l=$?; exit $((l + r)))");
  EXPECT_EQ(status, 0) << readHostFile(top + "/l.err") << readHostFile(top + "/r.err");
  EXPECT_EQ(sql(db, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(sql(db, "SELECT count(*) FROM images"), "360");
  // 60 numbered files, the 10 other entries of makeFiles and the label make 71 for each image.
  EXPECT_EQ(sql(db, "SELECT count(*) FROM files"), std::to_string(360 * 71));
  // Both commands may have found the file without a schema, yet it was built once and the mode is
  // WAL.
  EXPECT_EQ(sql(db, "PRAGMA user_version"), "1");
  EXPECT_EQ(sql(db, "PRAGMA journal_mode"), "wal");
}

TEST(Collection, DupesAreGroupsOfTheSameContentsLargestFirst) {
  const std::string top = makeTempDir();
  const std::string fa = top + "/fa", fb = top + "/fb";
  fs::create_directories(fa + "/OLD");
  fs::create_directories(fb + "/SUB");
  writeHostFile(fa + "/BIG.DAT", std::string(5000, 'x'));
  // A copy on the same disk counts as much as one on the other disk, and the names play no part:
  // the three big files are all called something else.
  writeHostFile(fa + "/OLD/BIGCOPY.DAT", std::string(5000, 'x'));
  writeHostFile(fa + "/SMALL.TXT", "same small text\r\n");
  writeHostFile(fa + "/ALONE.TXT", "only here");
  writeHostFile(fb + "/SUB/Big one.dat", std::string(5000, 'x'));
  writeHostFile(fb + "/small.txt", "same small text\r\n");
  writeHostFile(fb + "/EMPTY1", "");
  writeHostFile(fb + "/EMPTY2", "");
  makeImage(top + "/imgs/a.img", "360", "DISKA", fa);
  makeImage(top + "/imgs/b.img", "720", "DISKB", fb);
  const std::string db = top + "/c.db";
  ASSERT_EQ(cli("scan --collection " + q(db) + " " + q(top + "/imgs")).status, 0);
  const CliRun dupes = cli("dupes --collection " + q(db) + " --format jsonl");
  ASSERT_EQ(dupes.status, 0) << dupes.err;
  const std::vector<nlohmann::json> groups = jsonLines(dupes.out);
  ASSERT_EQ(groups.size(), 2u) << dupes.out;  // the empty files are no group
  const std::string big = commandOutput("sha1sum < " + q(fa + "/BIG.DAT") + " | cut -c1-40");
  const std::string small = commandOutput("sha1sum < " + q(fa + "/SMALL.TXT") + " | cut -c1-40");
  // The group of 5000 bytes comes before the one of 17.
  EXPECT_EQ(groups[0]["sha1"].get<std::string>() + "\n", big);
  EXPECT_EQ(groups[0]["size"], 5000);
  std::set<std::string> copies;
  // A set, so that the order of the copies within a group does not matter.
  for (const auto& c : groups[0]["copies"])
    copies.insert(c["disk"].get<std::string>() + ":" + c["long_path"].get<std::string>());
  EXPECT_EQ(copies, (std::set<std::string>{"DISKA:BIG.DAT", "DISKA:OLD\\BIGCOPY.DAT",
                                           "DISKB:SUB\\Big one.dat"}));
  EXPECT_EQ(groups[1]["sha1"].get<std::string>() + "\n", small);
  EXPECT_EQ(groups[1]["copies"].size(), 2u);
}

TEST(Collection, DescriptionsTheFilesBringAreTaken) {
  const std::string top = makeTempDir();
  const std::string files = top + "/files";
  fs::create_directories(files + "/GAMES");
  // FILE_ID.DIZ speaks for the whole disk. The leading blank of its second line is kept, the
  // trailing one is dropped, CR LF becomes LF, and the DOS end mark 0x1A is left out.
  writeHostFile(files + "/FILE_ID.DIZ", "Games of the year\r\n (c) 1991 \r\n\x1a");
  writeHostFile(files + "/GAMES/CHESS.EXE", "chess");
  writeHostFile(files + "/GAMES/Long Name Game.exe", "long");
  // Byte 0x82 is é in code page 437. The literal is split after it because the c of "checs" is a
  // hex digit and would be read into the escape. Quotes hold a name with blanks together, and the
  // line for a file that is not on the disk must leave no row.
  writeHostFile(files + "/GAMES/DESCRIPT.ION",
                "CHESS.EXE Plays chess \x82" "checs\r\n\"Long Name Game.exe\" A game with a long name\r\n"
                "NOTHERE.TXT Not on the disk\r\n");
  makeImage(top + "/imgs/a.img", "360", "BROUGHT", files);
  const std::string db = top + "/c.db";
  ASSERT_EQ(cli("scan --collection " + q(db) + " " + q(top + "/imgs")).status, 0);
  // The long name from DESCRIPT.ION is stored under the 8.3 path, and the text of the disk sorts
  // first by its empty path.
  EXPECT_EQ(sql(db, "SELECT path || '=' || description FROM descriptions ORDER BY path"),
            "=Games of the year\n (c) 1991\n"
            "GAMES\\CHESS.EXE=Plays chess échecs\n"
            "GAMES\\LONGNA~1.EXE=A game with a long name");
  // One given from the shell is kept through a new scan.
  ASSERT_EQ(cli("describe --collection " + q(db) + " BROUGHT:GAMES/CHESS.EXE --description Mine").status, 0);
  fs::remove(db);
  // The -wal and -shm files belong to the database just deleted and must not stand beside the new
  // one.
  fs::remove(db + "-wal");
  fs::remove(db + "-shm");
  ASSERT_EQ(cli("scan --collection " + q(db) + " " + q(top + "/imgs")).status, 0);
  ASSERT_EQ(cli("describe --collection " + q(db) + " BROUGHT:GAMES/CHESS.EXE --description Mine").status, 0);
  // Here the text from the shell and the line in DESCRIPT.ION stand for the same file, and the one
  // from the shell has to stay.
  ASSERT_EQ(cli("scan --collection " + q(db) + " " + q(top + "/imgs")).status, 0);
  EXPECT_EQ(sql(db, "SELECT description FROM descriptions WHERE path='GAMES\\CHESS.EXE'"), "Mine");
}

// --- VX7 catalogues -------------------------------------------------------

// VX7-READ's keys for option 1 over labelled disks in drives A:, B:, D:...
std::string readKeys(vxtest::ReadFixture& f, const std::vector<std::string>& images) {
  std::string keys = std::string(vxtest::ReadFixture::kNewCatalogue) + " \"1\"";
  // The drives go A, B, D, E: C is stepped over, so the third image is D.
  char letter = 'A';
  for (size_t i = 0; i < images.size(); ++i, ++letter) {
    if (letter == 'C') ++letter;
    f.mapDrive(letter, images[i]);
    // In this notation quoted text is typed and bare names are keys. The first disk takes one
    // Enter more than those after it.
    keys += std::string(" \"") + letter + "\" Enter";
    if (i == 0) keys += " Enter";
    keys += " \"Y\"";
  }
  return keys + " Esc";
}

TEST(Collection, Vx7CataloguesInAndOut) {
  const std::string top = makeTempDir();
  const std::string dir = top + "/imgs";
  const std::string files = top + "/files";
  fs::create_directories(files + "/SUB");
  writeHostFile(files + "/CHESS.EXE", std::string(4321, 'c'));
  writeHostFile(files + "/README.TXT", "read me\r\n");
  writeHostFile(files + "/SUB/INNER.TXT", "inside\r\n");
  const std::string a = makeImage(dir + "/a.img", "360", "GAMES1", files);
  const std::string b = makeImage(dir + "/b.img", "1440", "UTILS", files);

  // VX7-READ catalogues the two diskettes.
  vxtest::ReadFixture f;
  f.run(readKeys(f, {a, b}));
  // Keys left over would mean that the program stopped somewhere else than expected, and its files
  // would then prove nothing.
  ASSERT_EQ(f.machine->keysLeft(), 0u);
  const std::string read_dta = f.file("VX7-FILE.DTA"), read_dt2 = f.file("VX7-FILE.DT2");
  ASSERT_FALSE(read_dta.empty());

  const std::string db = top + "/c.db";
  const std::string col = " --collection " + q(db) + " ";
  ASSERT_EQ(cli("scan" + col + q(dir)).status, 0);
  // Written from the collection, byte for byte as VX7-READ wrote it.
  CliRun out = cli("export" + col + "--format vx7 -o " + q(top + "/OUT.DTA") + " --disk GAMES1 --disk UTILS");
  ASSERT_EQ(out.status, 0) << out.err;
  // Its lines are the export's, the disks added as volarix add adds them.
  {
    std::istringstream lines(out.err);
    std::string l;
    int added = 0;
    while (std::getline(lines, l)) {
      // rfind with position 0 looks only at the start of the line, so this checks the prefix.
      EXPECT_EQ(l.rfind("volarix export: ", 0), 0u) << l;
      added += l.find(": added as ") != std::string::npos;
    }
    EXPECT_EQ(added, 2) << out.err;
  }
  EXPECT_EQ(readHostFile(top + "/OUT.DTA"), read_dta);
  EXPECT_EQ(readHostFile(top + "/OUT.DT2"), read_dt2);

  // VX7-CAT describes two files of VX7-READ's catalogue: category 4
  // (Games) and 9 (Text) typed by number, each description, Enter; then
  // Alt-Q and 3 back to DOS. What it writes is what the record layout gives
  // (category at column 21, 10 wide; description at 31, 36 wide).
  vxtest::CatFixture cat;
  // VX7-CAT works on copies, so read_dta remains the state before the descriptions.
  writeHostFile(cat.dir + "/VX7-FILE.DTA", read_dta);
  writeHostFile(cat.dir + "/VX7-FILE.DT2", read_dt2);
  cat.run("PgDn \"4\" Enter \"Chess, the game of kings\" Enter "
          "PgDn PgDn PgDn PgDn \"9\" Enter \"Read it first\" Enter Alt-Q \"3\"");
  std::string described = read_dta;
  auto describe = [&](const std::string& file12, const std::string& disk8, const std::string& category,
                      const std::string& desc) {
    // The records lie 82 bytes apart: the file name in the first 12, then the disk name in 8. A
    // shorter rest at the end is not taken for a record.
    for (size_t at = 0; at + 82 <= described.size(); at += 82)
      if (described.compare(at, 12, file12) == 0 && described.compare(at + 12, 8, disk8) == 0) {
        // Blanks are added and the text cut to the width, so "Games" becomes "Games" and five
        // blanks. The record keeps its length, and those after it keep their places.
        described.replace(at + 20, 10, (category + std::string(10, ' ')).substr(0, 10));
        described.replace(at + 30, 36, (desc + std::string(36, ' ')).substr(0, 36));
        return;
      }
    // Reached only when the loop found no such record.
    ADD_FAILURE() << "no record " << file12;
  };
  describe("CHESS   .EXE", "GAMES1  ", "Games", "Chess, the game of kings");
  describe("README  .TXT", "UTILS   ", "Text", "Read it first");
  // The bytes worked out above are held against what VX7-CAT wrote; from here on they serve as the
  // expected catalogue.
  ASSERT_EQ(readHostFile(cat.dir + "/VX7-FILE.DTA"), described);
  writeHostFile(top + "/DESC.DTA", described);
  writeHostFile(top + "/DESC.DT2", readHostFile(cat.dir + "/VX7-FILE.DT2"));
  const CliRun imported = cli("import" + col + q(top + "/DESC.DTA"));
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.out.find("matched: GAMES1 CHESS.EXE on 1 image(s)"), std::string::npos) << imported.out;
  // The same files stand on both disks, but only the two records that were given a text are
  // counted.
  EXPECT_NE(imported.out.find("2 records matched, 0 not matched"), std::string::npos) << imported.out;
  CliRun found = cli("find" + col + "--description 'KINGS' --format jsonl");
  ASSERT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(jsonLines(found.out).at(0)["description"], "Chess, the game of kings");
  EXPECT_EQ(jsonLines(found.out).at(0)["category"], "Games");
  // Out again: the descriptions stand in the records as they were typed.
  out = cli("export" + col + "--format vx7 -o " + q(top + "/AGAIN.DTA") + " --disk GAMES1 --disk UTILS");
  ASSERT_EQ(out.status, 0) << out.err;
  // The texts went through the collection and back into records of fixed width without losing
  // anything.
  EXPECT_EQ(readHostFile(top + "/AGAIN.DTA"), described);

  // What does not match is said, and why.
  std::string other = described;
  const size_t chess = other.find("CHESS   .EXEGAMES1  ");
  // The size stands at byte 74, six wide and set to the right. Every replacement here has the
  // length of what it replaces, so the records stay aligned.
  other.replace(chess + 74, 6, "  1234");  // its size
  const size_t readme = other.find("README  .TXTUTILS   ");
  other.replace(readme + 12, 8, "NODISK  ");
  writeHostFile(top + "/OTHER.DTA", other);
  writeHostFile(top + "/OTHER.DT2", read_dt2);
  const CliRun partly = cli("import" + col + q(top + "/OTHER.DTA"));
  // Records that match nothing are listed, each with its reason, but the import itself still ends
  // with status 0.
  EXPECT_EQ(partly.status, 0) << partly.err;
  EXPECT_NE(partly.out.find("not matched: GAMES1 CHESS.EXE: " + a + ": size 1234 in the catalogue, 4321 on the disk"),
            std::string::npos) << partly.out;
  EXPECT_NE(partly.out.find("not matched: NODISK README.TXT: no disk NODISK in the collection"),
            std::string::npos) << partly.out;
}

// A collection that cannot grow (the file size limit of the process, as a
// full disk does it) is left with whole images, and the scan says so.
TEST(Collection, ACollectionThatCannotGrowKeepsWholeImages) {
  const std::string top = makeTempDir();
  const std::string one = makeImage(top + "/one.img", "1440", "FULL", makeFiles(200, "f"));
  copiesOf(one, top + "/many", 60);
  const std::string db = top + "/c.db";
  // 2 MB (ulimit -f counts 1024-byte blocks): the schema and some images, not all.
  const int status = runCommand("(trap '' XFSZ; ulimit -f 2048; exec " + q(kCli) +
                                " scan --jobs 2 --collection " + q(db) + " " + q(top + "/many") +
                                " 2>" + q(top + "/err") + ")");
  const std::string err = readHostFile(top + "/err");
  EXPECT_EQ(status, 2) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // The message names the collection, not the image that was being read at that moment.
  EXPECT_NE(err.find("the collection could not be written"), std::string::npos) << err;
  EXPECT_EQ(sql(db, "PRAGMA integrity_check"), "ok");
  const std::string stood = sql(db, "SELECT count(*) FROM images");
  EXPECT_LT(std::stoi(stood), 60);
  const std::string per_image = sql(db, "SELECT DISTINCT (SELECT count(*) FROM files f WHERE "
                                        "f.image_id=i.id) || '/' || i.files FROM images i");
  // If the limit stops the scan before the first images are committed, the collection is empty and
  // the query has no rows. That is allowed; an image with part of its entries is not.
  EXPECT_TRUE(per_image == "211/211" || (stood == "0" && per_image.empty())) << per_image;
  // With room again, the next scan reads the rest.
  const CliRun rest = cli("scan --collection " + q(db) + " " + q(top + "/many"));
  EXPECT_EQ(rest.status, 0) << rest.err;
  EXPECT_EQ(sql(db, "SELECT count(*) FROM images"), "60");
}

// Two images of one label are written as TWIN and TWIN~1, as volarix add
// names them; the import of that catalogue finds TWIN~1 again.
TEST(Collection, TwinDisksOfAVx7CatalogueAreFoundAgain) {
  const std::string top = makeTempDir();
  const std::string fx = top + "/fx", fy = top + "/fy";
  fs::create_directories(fx);
  fs::create_directories(fy);
  // The contents differ, so the two images have different digests and a description can belong to
  // one of them alone.
  writeHostFile(fx + "/GAME.EXE", "first");
  writeHostFile(fy + "/GAME.EXE", "second!");
  const std::string x = makeImage(top + "/imgs/x.img", "360", "TWIN", fx);
  const std::string y = makeImage(top + "/imgs/y.img", "360", "TWIN", fy);
  const std::string db = top + "/c.db";
  const std::string col = " --collection " + q(db) + " ";
  ASSERT_EQ(cli("scan" + col + q(top + "/imgs")).status, 0);
  // The disks are named by their paths here, since TWIN stands for both.
  const CliRun out = cli("export" + col + "--format vx7 -o " + q(top + "/T.DTA") + " --disk " +
                         q(x) + " --disk " + q(y));
  ASSERT_EQ(out.status, 0) << out.err;
  std::string dta = readHostFile(top + "/T.DTA");
  const size_t at = dta.find("GAME    .EXETWIN~1  ");
  ASSERT_NE(at, std::string::npos) << dta;
  // The description starts at byte 30, and the new text fills 14 of its 36 columns, leaving the
  // blanks after it.
  dta.replace(at + 30, 14, "The second one");
  writeHostFile(top + "/T.DTA", dta);
  const CliRun imported = cli("import" + col + q(top + "/T.DTA"));
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.out.find("matched: TWIN~1 GAME.EXE on 1 image(s)"), std::string::npos)
      << imported.out;
  // The query lists the images of all stored descriptions; the answer is y alone, so x was given
  // none.
  EXPECT_EQ(sql(db, "SELECT i.path FROM descriptions d JOIN images i ON i.sha1=d.image_sha1"), y);
}

// --- Bad input ------------------------------------------------------------

TEST(Collection, BadInputIsOneLineAndStatusTwoAndChangesNothing) {
  const std::string top = makeTempDir();
  const std::string img = makeImage(top + "/imgs/a.img", "360", "DISKA", makeFiles(2, "a"));
  // A second DISKA makes the label ambiguous, which the describe and export cases below rely on.
  makeImage(top + "/imgs/b.img", "360", "DISKA", makeFiles(2, "b"));
  const std::string db = top + "/c.db";
  const std::string col = " --collection " + q(db) + " ";
  ASSERT_EQ(cli("scan" + col + q(top + "/imgs")).status, 0);
  writeHostFile(top + "/junk.DTA", "not a catalogue");
  // It stands where an export is told to write and is no catalogue, so it must be left alone.
  writeHostFile(top + "/OLD.DTA", "a catalogue of the user's");
  const std::string before = commandOutput("sqlite3 " + q(db) + " .dump");
  // The dates fail for a month 0 or 13, a day the month does not have, or a range that runs
  // backwards: 1991-07 begins on 1 July, after 30 June. 1900 is divisible by 100 but not by 400
  // and so has no 29 February. The size 99999999999999M comes to about 10^20 bytes, more than 64
  // bits hold.
  const std::vector<std::string> bad = {
      "find" + col + "'*' --size lots",
      "find" + col + "'*' --date yesterday",
      "find" + col + "'*' --date 1991-13",
      "find" + col + "'*' --date 1991-00",
      "find" + col + "'*' --date 1991-02-30",
      "find" + col + "'*' --date 1900-02-29",  // no leap year
      "find" + col + "'*' --date 1991-06-31..1992",
      "find" + col + "'*' --date 2000..1990",
      "find" + col + "'*' --date 1991-07..1991-06-30",
      "find" + col + "'*' --size 2M..10K",
      "find" + col + "'*' --size -0",
      "find" + col + "'*' --size 99999999999999M",
      "find" + col + "--regex '('",
      "find" + col + "'*' --format xml",
      "find --collection " + q(top + "/none.db") + " '*'",
      "describe" + col + "DISKA --description x",             // two images are DISKA
      "describe" + col + q(img) + ":NOFILE.TXT --description x",
      "describe" + col + "NODISK --category x",
      "describe" + col + q(img),
      "import" + col + q(top + "/junk.DTA"),
      "export" + col + "--format vx7",
      "export" + col + "--format vx7 -o " + q(top + "/X.DTA") + " --disk DISKA",
      "export" + col + "--format csv --disk DISKA",
      "export" + col + "--format csv -o " + q(db),                        // the collection itself
      "export" + col + "--format vx7 -o " + q(top + "/OLD.DTA") + " --disk " + q(img),
      "dupes" + col + "--format xml",
      "scan" + col + q(top + "/no such folder"),
      "stats --collection " + q(top + "/imgs/a.img"),
  };
  for (const std::string& args : bad) {
    const CliRun r = cli(args);
    EXPECT_EQ(r.status, 2) << args << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << "\n" << r.err;
    // Nothing on standard output, so a program reading the results is never handed an error as
    // data.
    EXPECT_EQ(r.out, "") << args;
  }
  EXPECT_EQ(commandOutput("sqlite3 " + q(db) + " .dump"), before);
  // Looking into a collection that is not there must not make one.
  EXPECT_FALSE(fs::exists(top + "/none.db"));
  EXPECT_FALSE(fs::exists(top + "/X.DTA"));
  EXPECT_EQ(readHostFile(top + "/OLD.DTA"), "a catalogue of the user's");
  // An export to this format writes two files, and the refusal has to come before either.
  EXPECT_FALSE(fs::exists(top + "/OLD.DT2"));
  // A pipe is written into as it is; a link keeps its place and the file
  // it names is replaced whole.
  const CliRun piped = cli("export" + col + "--format csv -o /dev/stdout | cat");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out.substr(0, 11), "image,membe");
  writeHostFile(top + "/real.csv", "old");
  fs::create_symlink(top + "/real.csv", top + "/link.csv");
  ASSERT_EQ(cli("export" + col + "--format csv -o " + q(top + "/link.csv")).status, 0);
  // Had the link itself been replaced, it would now be a plain file and real.csv would still hold
  // "old".
  EXPECT_TRUE(fs::is_symlink(top + "/link.csv"));
  EXPECT_EQ(readHostFile(top + "/real.csv").substr(0, 11), "image,membe");
  for (const char* sub : {"scan", "find", "dupes", "stats", "import", "describe", "export"}) {
    // Help is an answer and not an error: status 0 and the text on standard output.
    const CliRun help = cli(std::string(sub) + " --help");
    EXPECT_EQ(help.status, 0) << sub;
    EXPECT_NE(help.out.find("--collection"), std::string::npos) << sub;
  }
}

}  // namespace
}  // namespace vx::shell
