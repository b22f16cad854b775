// The collection over the media beyond raw images: the diskette images of
// an archive (each an image of its own, named by its member) and a flux
// capture, each read as the raw image it holds, checked against what
// `mcopy -s` takes out of that raw image.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "media/capture_writer.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace vxtest;

const std::string kTools = "env -u MTOOLS_NO_VFAT TZ=UTC LC_ALL=C.UTF-8 ";
const std::string kCli = std::string(VX_BINARY_DIR) + "/volarix-cli";

std::string q(const std::string& s) { return shellQuote(s); }

// The command's status, with what it wrote to stderr in `err` and to stdout
// in `out`.
int cli(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
  const std::string dir = makeTempDir();
  const int status = runCommand(q(kCli) + " " + args + " >" + q(dir + "/out") + " 2>" +
                                q(dir + "/err"));
  if (out) *out = readHostFile(dir + "/out");
  if (err) *err = readHostFile(dir + "/err");
  return status;
}

// A raw image made by mtools with a folder and a long name.
std::string rawImage(const std::string& dir, const std::string& name, int kb,
                     const std::string& label) {
  const std::string files = makeTempDir();
  fs::create_directories(files + "/GAMES");
  writeHostFile(files + "/README.TXT", "read me: " + name + "\r\n");
  writeHostFile(files + "/GAMES/A long game name.exe", std::string(4000 + kb, 'G'));
  const std::string image = dir + "/" + name;
  EXPECT_EQ(runCommand(kTools + "mformat -C -f " + std::to_string(kb) + " -v " + label + " -i " +
                       q(image) + " :: && cd " + q(files) + " && " + kTools + "mcopy -s -m -i " +
                       q(image) + " * ::"),
            0);
  return image;
}

// What `mcopy -s` takes out of an image: long path with "\" -> size, sha1.
std::map<std::string, std::pair<long long, std::string>> extracted(const std::string& image) {
  const std::string out = makeTempDir();
  EXPECT_EQ(runCommand(kTools + "mcopy -s -n -i " + q(image) + " ::* " + q(out)), 0);
  std::map<std::string, std::pair<long long, std::string>> files;
  for (const auto& e : fs::recursive_directory_iterator(out)) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), out).string();
    for (char& c : rel)
      if (c == '/') c = '\\';
    files[rel] = {static_cast<long long>(e.file_size()),
                  commandOutput("sha1sum < " + q(e.path().string()) + " | cut -c1-40").substr(0, 40)};
  }
  return files;
}

// image (with ":member" for an archive's) -> long path -> size, sha1.
std::map<std::string, std::map<std::string, std::pair<long long, std::string>>> collected(
    const std::string& db) {
  std::string out;
  EXPECT_EQ(cli("export --collection " + q(db) + " --format jsonl", &out), 0);
  std::map<std::string, std::map<std::string, std::pair<long long, std::string>>> got;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const nlohmann::json row = nlohmann::json::parse(line);
    if (row["kind"] != "file") continue;
    std::string image = row["image"];
    if (row["member"] != "") image += ":" + row["member"].get<std::string>();
    got[image][row["long_path"]] = {row["size"].get<long long>(), row["sha1"].get<std::string>()};
  }
  return got;
}

TEST(CollectionMedia, ArchiveImagesAndACaptureHoldWhatTheirRawImagesHold) {
  const std::string top = makeTempDir();
  const std::string raws = top + "/raw", dir = top + "/set";
  fs::create_directories(raws);
  fs::create_directories(dir);
  const std::string a = rawImage(raws, "A.IMG", 360, "DISKA");
  const std::string b = rawImage(raws, "B.IMG", 720, "DISKB");
  const std::string c = rawImage(raws, "C.IMG", 1440, "DISKC");
  ASSERT_EQ(runCommand("cd " + q(raws) + " && zip -q " + q(dir + "/SET.zip") + " A.IMG B.IMG"), 0);
  vxtest::CaptureOptions jittered;
  jittered.speed = 1.02;
  jittered.jitter = 0.05;
  writeHostFile(dir + "/c.scp", vxtest::scpOfImage(readHostFile(c), 1440, jittered));

  const std::string db = top + "/c.db";
  std::string err;
  ASSERT_EQ(cli("scan --collection " + q(db) + " " + q(dir), nullptr, &err), 0) << err;
  EXPECT_NE(err.find("3 images read"), std::string::npos) << err;
  auto got = collected(db);
  EXPECT_TRUE(got[dir + "/SET.zip:A.IMG"] == extracted(a));
  EXPECT_TRUE(got[dir + "/SET.zip:B.IMG"] == extracted(b));
  EXPECT_TRUE(got[dir + "/c.scp"] == extracted(c));
  EXPECT_EQ(got[dir + "/SET.zip:A.IMG"].size(), 2u);
  std::string found;
  EXPECT_EQ(cli("find --collection " + q(db) + " 'A long game*' --disk DISKB --format jsonl", &found), 0);
  EXPECT_NE(found.find("\"member\":\"B.IMG\""), std::string::npos) << found;

  // Nothing changed: nothing read. The archive loses an image: that one is
  // missing, the other is read again as it was.
  ASSERT_EQ(cli("scan --collection " + q(db) + " " + q(dir), nullptr, &err), 0) << err;
  EXPECT_NE(err.find("0 images read (0 files), 2 unchanged"), std::string::npos) << err;
  ASSERT_EQ(runCommand("zip -q -d " + q(dir + "/SET.zip") + " B.IMG && touch -d '2001-01-01' " +
                       q(dir + "/SET.zip")),
            0);
  ASSERT_EQ(cli("scan --collection " + q(db) + " " + q(dir), nullptr, &err), 0) << err;
  std::string stats;
  ASSERT_EQ(cli("stats --collection " + q(db), &stats), 0);
  EXPECT_NE(stats.find("images:   3 (0 damaged, 1 missing)"), std::string::npos) << stats;
}

// The collection's exports follow the rule of every output: a file is
// replaced whole with its mode kept, and the collection itself is never one,
// whatever link reaches it.
TEST(CollectionMedia, ExportsFollowTheOutputRule) {
  const std::string top = makeTempDir();
  const std::string a = rawImage(top, "A.IMG", 360, "DISKA");
  const std::string db = top + "/c.db";
  ASSERT_EQ(cli("scan --collection " + q(db) + " " + q(a)), 0);
  const std::string before = readHostFile(db);
  ASSERT_EQ(::symlink(db.c_str(), (top + "/rows.csv").c_str()), 0);
  std::string err;
  EXPECT_EQ(cli("export --collection " + q(db) + " -f csv -o " + q(top + "/rows.csv"), nullptr, &err), 2);
  EXPECT_NE(err.find("the collection itself"), std::string::npos) << err;
  EXPECT_EQ(readHostFile(db), before);
  const std::string out = top + "/out.csv";
  writeHostFile(out, "old");
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  EXPECT_EQ(cli("export --collection " + q(db) + " -f csv -o " + q(out), nullptr, &err), 0) << err;
  EXPECT_EQ(commandOutput("stat -c %a " + q(out)), "640\n");
  EXPECT_NE(readHostFile(out).find("README.TXT"), std::string::npos);
}

}  // namespace
