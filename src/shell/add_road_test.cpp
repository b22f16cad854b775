// volarix add against VX7-READ's own road: the same images are catalogued
// once by VX7-READ driven by its keys on the scripted console (option 1, the
// name, "Y"; or "Name already used", 2 for an update) and once by `volarix
// add` in a package folder, and the two record files and the two disk
// indexes must be equal byte for byte. The images are made by mtools,
// mkfs.fat and dsktrans; the demo diskettes by the package's own script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/parameters.h"
#include "common/text_rules.h"
#include "platform/drives.h"
#include "read/read_fixture.h"
#include "support/test_support.h"

namespace {

using vxtest::ReadFixture;
using vxtest::runCommand;
using vxtest::shellQuote;

const std::string kDta = "VX7-FILE.DTA";
const std::string kDt2 = "VX7-FILE.DT2";

struct Disk {
  std::string image;
  // The name VX7-READ is given: "" takes the proposed volume label; else
  // the name add takes from the file name, typed over any proposal.
  std::string typed;
  bool dos1_warning = false;  // a 9-sector disk under DOS 1 waits for Enter
};

// A package folder for volarix add: the parameter file VX7-READ's road
// uses and, for DOS 1, a volarix.cfg that says so.
struct Package {
  std::string dir = vxtest::makeTempDir();
  explicit Package(int dos = 2) {
    vxtest::writeHostFile(dir + "/VX7-PGM.DTA",
                          vx::formatParameterFile(ReadFixture::defaultParameters()));
    vxtest::writeHostFile(dir + "/volarix.cfg", dos == 1 ? "dos = 1\n" : "dos = 2\n");
  }
  // Runs volarix add; gives its status, stderr in `err`.
  int add(const std::vector<Disk>& disks, const std::string& flags, std::string* err = nullptr) {
    std::string cmd = "VOLARIX_HOME=" + shellQuote(dir) + " " +
                      shellQuote(std::string(VX_BINARY_DIR) + "/volarix-cli") + " add " + flags;
    for (const Disk& d : disks) cmd += " " + shellQuote(d.image);
    cmd += " 2>" + shellQuote(dir + "/err.txt");
    int status = runCommand(cmd);
    if (err) *err = vxtest::readHostFile(dir + "/err.txt");
    std::remove((dir + "/err.txt").c_str());
    return status;
  }
  std::string file(const std::string& name) const { return vxtest::readHostFile(dir + "/" + name); }
};

// VX7-READ's keys for one run of option 1 over the disks, mapped to drives
// A:, B:, D:, ... (C: is the package folder). `update` answers "Name
// already used" with 2 and the update's Enter.
std::string readRoad(ReadFixture& f, const std::vector<Disk>& disks, bool new_catalogue,
                     const std::vector<bool>& update = {}) {
  std::string keys = new_catalogue ? ReadFixture::kNewCatalogue : ReadFixture::kStart;
  keys += " \"1\"";
  bool data_prompt = new_catalogue;
  char letter = 'A';
  for (size_t i = 0; i < disks.size(); ++i, ++letter) {
    if (letter == 'C') ++letter;
    f.mapDrive(letter, disks[i].image);
    keys += std::string(" \"") + letter + "\"";
    if (disks[i].dos1_warning) keys += " Enter";
    if (!disks[i].typed.empty()) keys += " Ctrl-End \"" + disks[i].typed + "\"";
    keys += " Enter";
    const bool updating = i < update.size() && update[i];
    if (updating) {
      keys += " \"2\"";
    } else {
      if (data_prompt) keys += " Enter";
      data_prompt = false;
      keys += " \"Y\"";
    }
    if (updating) keys += " Enter";
  }
  return keys + " Esc";
}

void expectSameCatalogue(const ReadFixture& f, const Package& p) {
  const std::string dta = f.file(kDta);
  ASSERT_FALSE(dta.empty()) << "VX7-READ wrote no catalogue";
  EXPECT_EQ(p.file(kDta), dta);
  EXPECT_EQ(p.file(kDt2), f.file(kDt2));
}

std::string q(const std::string& s) { return shellQuote(s); }

// Images of the later formats and of the first four, made by the real tools.
struct Images {
  std::string dir = vxtest::makeTempDir();
  std::string files = dir + "/files";
  Images() {
    runCommand("mkdir -p " + q(files) + " && cd " + q(files) +
               " && printf 'hello\\r\\n' > HELLO.TXT && head -c 70000 /dev/zero > BIG.DAT"
               " && head -c 1030 /dev/zero > ODD.BIN && printf '' > EMPTY"
               " && touch -d '1999-12-31 23:00' HELLO.TXT && touch -d '2000-01-01 10:00' BIG.DAT"
               " && touch -d '1985-03-05 12:00' ODD.BIN EMPTY");
  }
  // mformat -f KB, an optional label, the files and a folder.
  std::string mformat(const std::string& name, int kb, const std::string& label) {
    const std::string image = dir + "/" + name;
    std::string cmd = "mformat -C -f " + std::to_string(kb) + " -i " + q(image) +
                      (label.empty() ? " ::" : " -v " + label + " ::");
    cmd += " && mcopy -m -i " + q(image) + " " + q(files + "/HELLO.TXT") + " " +
           q(files + "/BIG.DAT") + " " + q(files + "/ODD.BIN") + " " + q(files + "/EMPTY") +
           " :: && mmd -i " + q(image) + " ::/TOOLS";
    EXPECT_EQ(runCommand(cmd), 0) << cmd;
    return image;
  }
  // mkfs.fat of a 1.44M diskette, files copied in by mtools.
  std::string mkfs(const std::string& name, const std::string& label) {
    const std::string image = dir + "/" + name;
    std::string cmd = "mkfs.fat -C " + q(image) + " 1440" +
                      (label.empty() ? "" : " -n " + label) + " >/dev/null && mcopy -m -i " +
                      q(image) + " " + q(files + "/HELLO.TXT") + " " + q(files + "/ODD.BIN") +
                      " ::";
    EXPECT_EQ(runCommand(cmd), 0) << cmd;
    return image;
  }
  // A container of the archives made by dsktrans from a raw image.
  std::string container(const std::string& raw, const std::string& type,
                        const std::string& format) {
    const std::string out = raw + "." + type;
    std::string cmd = "dsktrans -itype raw -otype " + type + " -format " + format + " " + q(raw) +
                      " " + q(out) + " >/dev/null 2>&1";
    EXPECT_EQ(runCommand(cmd), 0) << cmd;
    return out;
  }
};

std::vector<Disk> demoDisks() {
  const std::string dir = vxtest::makeTempDir();
  EXPECT_EQ(runCommand("bash " + q(std::string(VX_SOURCE_DIR) + "/package/make_demo_disks.sh") +
                       " " + q(dir) + " >/dev/null 2>&1"),
            0);
  return {{dir + "/UTILS1.IMG", ""}, {dir + "/GAMES.IMG", "GAMES"}};
}

TEST(AddRoad, DemoDisksAndLaterFormatsAreCataloguedAsVx7ReadDoes) {
  Images made;
  std::vector<Disk> disks = demoDisks();
  disks.push_back({made.mformat("d720.img", 720, "LATER720"), ""});
  disks.push_back({made.mformat("hd144.img", 1440, ""), "HD144"});
  disks.push_back({made.mkfs("mkfs.img", "MKFSDISK"), ""});
  disks.push_back({made.mformat("old320.img", 320, "OLD320"), ""});
  disks.push_back({made.mformat("old160.img", 160, ""), "OLD160"});
  disks.push_back({made.container(made.mformat("boxed.img", 360, "BOXED"), "imd", "ibm360"), ""});
  disks.push_back({made.container(made.mformat("tele.img", 1440, ""), "tele", "ibm1440"), "TELE.IMG"});

  ReadFixture f;
  f.run(readRoad(f, disks, true));
  EXPECT_EQ(f.machine->keysLeft(), 0u);
  Package p;
  std::string err;
  EXPECT_EQ(p.add(disks, "", &err), 0) << err;
  expectSameCatalogue(f, p);
  // A line per image on stderr, and the total.
  EXPECT_NE(err.find("image 9 of 9, " + disks[8].image + ": added as TELE.IMG"), std::string::npos)
      << err;
  EXPECT_NE(err.find("9 added, 0 updated, 0 not added"), std::string::npos) << err;
}

// A label holding control characters (the last of them, 1Fh) and DEL
// names the disk with "_" in their places, as VX7-READ names it.
TEST(AddRoad, ControlCharactersOfALabelBecomeUnderscoresAsInVx7Read) {
  Images made;
  const std::string image = made.mformat("ctl.img", 360, "\"AB CD EF\"");
  std::string bytes = vxtest::readHostFile(image);
  const size_t at = bytes.find("AB CD EF", 512);  // the root's entry, not the boot sector's
  ASSERT_NE(at, std::string::npos);
  bytes[at + 2] = '\x1f';
  bytes[at + 5] = '\x7f';
  vxtest::writeHostFile(image, bytes);
  const std::vector<Disk> disks = {{image, ""}};

  ReadFixture f;
  f.run(readRoad(f, disks, true));
  EXPECT_EQ(f.machine->keysLeft(), 0u);
  EXPECT_EQ(f.file(kDt2).substr(6, 9), "\"AB_CD_EF");
  Package p;
  std::string err;
  EXPECT_EQ(p.add(disks, "", &err), 0) << err;
  expectSameCatalogue(f, p);
}

TEST(AddRoad, UnderDos1TheFirstFourFormatsAreReadAsVx7ReadDoes) {
  Images made;
  std::vector<Disk> disks = demoDisks();
  for (Disk& d : disks) d.dos1_warning = true;  // 360K and 180K have 9 sectors
  disks.push_back({made.mformat("old320.img", 320, "OLD320"), ""});
  disks.push_back({made.mformat("old160.img", 160, ""), "OLD160"});

  ReadFixture f;
  f.config.dos = 1;
  f.run(readRoad(f, disks, true));
  EXPECT_EQ(f.machine->keysLeft(), 0u);
  Package p(1);
  std::string err;
  EXPECT_EQ(p.add(disks, "", &err), 0) << err;
  expectSameCatalogue(f, p);
  EXPECT_NE(err.find("9-sector disk read under DOS 1"), std::string::npos) << err;
}

// A later diskette with a full root and no label takes its 224 entries and
// the volume entry made for it, as VX7-READ takes them.
TEST(AddRoad, AFullRootWithoutLabelIsAddedWhole) {
  Images made;
  const std::string image = made.dir + "/full.img";
  std::string names;
  for (int i = 1; i <= 224; ++i) {
    const std::string n = made.files + "/F" + std::to_string(1000 + i) + ".DAT";
    vxtest::writeHostFile(n, std::string(static_cast<size_t>(i), 'x'));
    names += " " + q(n);
  }
  ASSERT_EQ(runCommand("mformat -C -f 1440 -i " + q(image) + " :: && mcopy -m -i " + q(image) +
                       names + " ::"),
            0);
  std::vector<Disk> disks = {{image, "FULL"}};
  ReadFixture f;
  f.run(readRoad(f, disks, true));
  Package p;
  std::string err;
  EXPECT_EQ(p.add(disks, "", &err), 0) << err;
  expectSameCatalogue(f, p);
  EXPECT_EQ(p.file(kDt2).substr(0, 8), "1\r\n225\r\n");
}

// An update keeps categories and descriptions, marks vanished files
// deleted and appends new ones, in VX7-READ's places; a disk that is new in
// the same run is added after.
TEST(AddRoad, UpdateIsVx7ReadsUpdateTheListing) {
  Images made;
  const std::string one = made.mformat("one.img", 720, "ONE");
  const std::string two = made.mformat("two.img", 360, "");
  std::vector<Disk> first = {{one, ""}, {two, "TWO"}};

  // The starting catalogue: both disks added by VX7-READ, then a category
  // and description written into one record by hand, as VX7-CAT would.
  ReadFixture f;
  f.run(readRoad(f, first, true));
  std::string dta = f.file(kDta);
  ASSERT_GE(dta.size(), 82u * 3);
  dta.replace(82 * 2 + 20, 46, vx::padRight("Text", 10) + vx::padRight("A greeting", 36));
  vxtest::writeHostFile(f.dir + "/" + kDta, dta);
  Package p;
  vxtest::writeHostFile(p.dir + "/" + kDta, dta);
  vxtest::writeHostFile(p.dir + "/" + kDt2, f.file(kDt2));

  // The diskettes change: a file goes, two come, a third disk is new.
  ASSERT_EQ(runCommand("mdel -i " + q(one) + " ::BIG.DAT && mcopy -i " + q(one) + " " +
                       q(made.files + "/BIG.DAT") + " ::NEW1.DAT && mcopy -i " + q(one) + " " +
                       q(made.files + "/HELLO.TXT") + " ::ANEW.TXT && mdel -i " + q(two) +
                       " ::ODD.BIN"),
            0);
  const std::string three = made.mformat("three.img", 1440, "THREE");
  std::vector<Disk> again = {{one, ""}, {two, "TWO"}, {three, ""}};
  f.run(readRoad(f, again, false, {true, true, false}));
  EXPECT_EQ(f.machine->keysLeft(), 0u);
  std::string err;
  EXPECT_EQ(p.add(again, "--update", &err), 0) << err;
  expectSameCatalogue(f, p);
  EXPECT_NE(p.file(kDta).find("A greeting"), std::string::npos);
  EXPECT_NE(err.find("updated ONE, 5 unchanged, 1 deleted, 2 added"), std::string::npos) << err;

  // Without --update a name already used is skipped, and nothing changes.
  const std::string before = p.file(kDta) + p.file(kDt2);
  EXPECT_EQ(p.add({{one, ""}}, "", &err), 0);
  EXPECT_NE(err.find("the name ONE is already in the catalogue"), std::string::npos) << err;
  EXPECT_EQ(p.file(kDta) + p.file(kDt2), before);
}

// The catalogue lies where the parameter file puts it: here on drive D:,
// which volarix.cfg maps to a folder of its own.
TEST(AddRoad, TheCatalogueIsOnTheDataDriveOfTheParameters) {
  Images made;
  std::vector<Disk> disks = {{made.mformat("d.img", 720, "ONDRIVED"), ""}};
  ReadFixture f;
  f.params.item(vx::kDataDrive) = "D:";
  const std::string read_data = f.dir + "/data";
  ASSERT_EQ(runCommand("mkdir -p " + q(read_data)), 0);
  f.mapDrive('D', read_data);
  // Drive letters for the images start at A:; D: is taken, so one image.
  f.run(readRoad(f, disks, true));
  Package p;
  vx::Parameters params = ReadFixture::defaultParameters();
  params.item(vx::kDataDrive) = "D:";
  vxtest::writeHostFile(p.dir + "/VX7-PGM.DTA", vx::formatParameterFile(params));
  vxtest::writeHostFile(p.dir + "/volarix.cfg", "D: = data\n");
  ASSERT_EQ(runCommand("mkdir -p " + q(p.dir + "/data")), 0);
  std::string err;
  EXPECT_EQ(p.add(disks, "", &err), 0) << err;
  const std::string dta = vxtest::readHostFile(read_data + "/" + kDta);
  ASSERT_FALSE(dta.empty());
  EXPECT_EQ(p.file("data/" + kDta), dta);
  EXPECT_EQ(p.file("data/" + kDt2), vxtest::readHostFile(read_data + "/" + kDt2));
  EXPECT_FALSE(vxtest::hostFileExists(p.dir + "/" + kDta));
}

// A catalogue compacted by a purge (its end marker is character 26 alone)
// grows from its last record as VX7-READ grows it.
TEST(AddRoad, ACatalogueEndingInThePurgesMarkerGrowsAsVx7ReadGrowsIt) {
  Images made;
  std::vector<Disk> disks = {{made.mformat("p.img", 720, "PURGED2"), ""}};
  auto rec = [](const std::string& file, const std::string& disk, const std::string& cat) {
    return vx::padRight(file, 12) + vx::padRight(disk, 8) + vx::padRight(cat, 10) +
           std::string(36, ' ') + "03/05/85" + "   100\r\n";
  };
  const std::string dta = rec("OLD        ", "OLD", "Vol. Name ") + rec("A       .TXT", "OLD", "") +
                          "\x1a" + std::string(79, ' ') + "\r\n";
  const std::string dt2 = "1\r\n2\r\n\"OLD      Double-Sided 9-sect 100K free    1    2\"\r\n";
  ReadFixture f;
  vxtest::writeHostFile(f.dir + "/" + kDta, dta);
  vxtest::writeHostFile(f.dir + "/" + kDt2, dt2);
  f.run(readRoad(f, disks, false));
  Package p;
  vxtest::writeHostFile(p.dir + "/" + kDta, dta);
  vxtest::writeHostFile(p.dir + "/" + kDt2, dt2);
  EXPECT_EQ(p.add(disks, ""), 0);
  expectSameCatalogue(f, p);
}

// The pieces of a long file name are no entries of their own, and a later
// diskette cut short (its last sector missing) is not known: both as in
// VX7-READ.
TEST(AddRoad, LongNamePiecesAndACutOffImageAreTakenAsVx7ReadTakesThem) {
  Images made;
  // The same on the first formats as on the later ones.
  for (int kb : {360, 1440}) {
    SCOPED_TRACE(kb);
    const std::string image = made.mformat("long" + std::to_string(kb) + ".img", kb, "LONG");
    const std::string host = made.dir + "/A long file name.txt";
    vxtest::writeHostFile(host, "long");
    ASSERT_EQ(runCommand("mcopy -i " + q(image) + " " + q(host) + " ::"), 0);
    ASSERT_NE(vxtest::mdirListing(image).find("A long file name.txt"), std::string::npos);
    ReadFixture f;
    f.run(readRoad(f, {{image, ""}}, true));
    EXPECT_EQ(f.machine->keysLeft(), 0u);
    // The volume entry, the four files, the folder and the long-named file,
    // then the end mark.
    EXPECT_EQ(f.file(kDta).size(), 8u * 82);
    Package p;
    std::string err;
    EXPECT_EQ(p.add({{image, ""}}, "", &err), 0) << err;
    expectSameCatalogue(f, p);
  }
  Package p;
  std::string err;

  const std::string cut = made.mformat("cut.img", 1440, "CUT");
  ASSERT_EQ(runCommand("truncate -s 737280 " + q(cut)), 0);
  const std::string before = p.file(kDta) + "|" + p.file(kDt2);
  EXPECT_EQ(p.add({{cut, ""}}, "", &err), 2);
  EXPECT_NE(err.find("cut.img: skipped: damaged: the file is 737280 bytes, shorter than the "
                     "1474560 of a 1.44M diskette"),
            std::string::npos)
      << err;
  EXPECT_EQ(p.file(kDta) + "|" + p.file(kDt2), before);
}

// Writes bytes into a file at an offset, as a damage would.
void patch(const std::string& file, long offset, const std::string& bytes) {
  std::string data = vxtest::readHostFile(file);
  ASSERT_LE(static_cast<size_t>(offset) + bytes.size(), data.size());
  data.replace(static_cast<size_t>(offset), bytes.size(), bytes);
  vxtest::writeHostFile(file, data);
}

// A damaged image is named so and added only with --force; an archive is
// named an archive. Offsets from the layouts: the FAT starts at byte 512 of
// every format here, behind the one reserved sector.
TEST(AddRoad, ADamagedImageOrAnArchiveIsNamedSoAndAddedOnlyWithForce) {
  struct Case {
    const char* what;
    int kb;                 // mformat's size
    long patch_at;          // -1: none
    std::string bytes;
    long truncate_to;       // -1: keep the size
    const char* said;       // in the line of the image without --force
    bool force_adds;        // --force then adds it
  };
  const Case cases[] = {
      {"a 360K image cut short", 360, -1, "", 200704,
       "damaged: the file is 200704 bytes, shorter than the 368640 of a 360K diskette", true},
      {"a 360K FAT that begins with another media byte", 360, 512, "\xF9", -1,
       "damaged: the boot sector describes a 360K diskette of media FDh, its FAT begins with F9h",
       true},
      {"a 1.44M FAT wiped", 1440, 512, std::string(3, '\0'), -1,
       "damaged: the boot sector describes a 1.44M diskette of media F0h, its FAT begins with 00h",
       true},
      {"a 360K FAT whose first entries are not FFFh", 360, 513, std::string(2, '\0'), -1,
       "damaged: the FAT does not begin as the FAT of media FDh does (FDh FFh FFh): it begins "
       "FDh 00h 00h",
       true},
      {"a 720K boot sector of a 360K FAT", 720, 512, "\xFD", -1,
       "damaged: the boot sector describes a 720K diskette of media F9h, its FAT begins with FDh",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Images made;
    const std::string image = made.mformat("hurt.img", c.kb, "HURT");
    if (c.patch_at >= 0) {
      patch(image, c.patch_at, c.bytes);
    }
    if (c.truncate_to >= 0) {
      ASSERT_EQ(runCommand("truncate -s " + std::to_string(c.truncate_to) + " " + q(image)), 0);
    }
    Package p;
    std::string err;
    EXPECT_EQ(p.add({{image, ""}}, "", &err), 2);
    EXPECT_NE(err.find(std::string("hurt.img: skipped: ") + c.said + " (--force adds"),
              std::string::npos)
        << err;
    EXPECT_EQ(p.file(kDta), "");
    EXPECT_EQ(p.add({{image, ""}}, "--force", &err), c.force_adds ? 0 : 2) << err;
    if (c.force_adds) {
      EXPECT_NE(err.find("added as HURT"), std::string::npos) << err;
    }
  }

  Images made;
  const std::string image = made.mformat("whole.img", 360, "WHOLE");
  ASSERT_EQ(runCommand("gzip -c " + q(image) + " > " + q(made.dir + "/whole.img.gz") +
                       " && cd " + q(made.dir) +
                       " && python3 -c 'import zipfile; zipfile.ZipFile(\"whole.zip\", \"w\")"
                       ".write(\"whole.img\")'"),
            0);
  // Both are read as the image they hold; an archive that holds none is
  // named as an archive, never by a "media byte".
  ASSERT_EQ(runCommand("cd " + q(made.dir) + " && echo text > notes.txt && zip -q notes.zip notes.txt"),
            0);
  Package p;
  std::string err;
  EXPECT_EQ(p.add({{made.dir + "/whole.img.gz", ""}, {made.dir + "/whole.zip", ""},
                   {made.dir + "/notes.zip", ""}},
                  "", &err),
            2);
  EXPECT_NE(err.find("whole.img.gz: added as WHOLE"), std::string::npos) << err;
  EXPECT_NE(err.find("whole.zip:whole.img: added as WHOLE~1"), std::string::npos) << err;
  EXPECT_NE(err.find("notes.zip:notes.txt: passed over: not a diskette image"), std::string::npos)
      << err;
  EXPECT_NE(err.find("notes.zip: the archive holds no diskette image"), std::string::npos) << err;
  EXPECT_EQ(err.find("media byte"), std::string::npos) << err;
}

// --name gives the disk its name; --update never guesses which of the
// disks a label gave its name to it renews; names are UTF-8 on stderr.
TEST(AddRoad, NameGivesTheNameAndUpdateAsksWhereTheLabelNamesSeveralDisks) {
  Images made;
  const std::vector<Disk> three = {{made.mformat("a.img", 720, "DISK1"), ""},
                                   {made.mformat("b.img", 720, "DISK1"), ""},
                                   {made.mformat("c.img", 720, "DISK1"), ""}};
  Package p;
  std::string err;
  ASSERT_EQ(p.add(three, "", &err), 0) << err;
  EXPECT_NE(err.find("c.img: added as DISK1~2"), std::string::npos) << err;
  const std::string before = p.file(kDta) + "|" + p.file(kDt2);

  EXPECT_EQ(p.add({three[2]}, "--update", &err), 2);
  EXPECT_NE(err.find("c.img: skipped: DISK1 could be any of 3 disks of the catalogue (DISK1, "
                     "DISK1~1, DISK1~2); give the one to renew with --name"),
            std::string::npos)
      << err;
  EXPECT_EQ(p.file(kDta) + "|" + p.file(kDt2), before);

  EXPECT_EQ(p.add({three[2]}, "--update --name disk1~2", &err), 0) << err;
  EXPECT_NE(err.find("c.img: updated DISK1~2, 6 unchanged, 0 deleted, 0 added"),
            std::string::npos)
      << err;
  EXPECT_EQ(p.add({{made.mformat("d.img", 720, "OTHER"), ""}}, "--name games2", &err), 0) << err;
  EXPECT_NE(err.find("d.img: added as GAMES2,"), std::string::npos) << err;
  EXPECT_NE(p.file(kDt2).find("\"GAMES2  "), std::string::npos);

  // Refused before anything is read: one line, status 2.
  const struct {
    std::string flags;
    const char* said;
  } refused[] = {
      {"--name TOOLONGNAME", "--name TOOLONGNAME: a disk name is at most 8 characters"},
      {"--name ////////", "the name marks deleted entries"},
      {"--name X " + q(three[1].image), "--name names one disk: give it with one IMAGE"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(p.add({three[0]}, r.flags, &err), 2) << r.flags;
    EXPECT_NE(err.find(r.said), std::string::npos) << err;
  }

  // A label of PC characters (byte 130, e acute) is said in UTF-8; the
  // label is the first entry of the 720K root directory, at sector 7.
  const std::string pc = made.mformat("pc.img", 720, "XAFE");
  patch(pc, 7 * 512, "\x82");
  EXPECT_EQ(p.add({{pc, ""}}, "", &err), 0) << err;
  EXPECT_NE(err.find("pc.img: added as \xC3\xA9" "AFE,"), std::string::npos) << err;
}


// Names from the file name are cut to 8 and made unique within the run;
// an image that is no diskette is skipped with its reason and the others
// are added (status 2 tells that one was not).
TEST(AddRoad, NamesFromFilesAreCutAndMadeUnique) {
  Images made;
  const std::string a = made.mformat("longname1.img", 720, "");
  const std::string b = made.mformat("longname2.img", 720, "");
  const std::string junk = made.dir + "/notes.img";
  vxtest::writeHostFile(junk, std::string(4096, 'n'));
  Package p;
  std::string err;
  EXPECT_EQ(p.add({{a, ""}, {junk, ""}, {b, ""}}, "", &err), 2);
  EXPECT_NE(err.find("notes.img: skipped: disk format not known (media byte 6Eh)"),
            std::string::npos)
      << err;
  const std::string index = p.file(kDt2);
  EXPECT_EQ(index.substr(0, 7), "2\r\n12\r\n") << index;
  EXPECT_NE(index.find("\"LONGNAME "), std::string::npos) << index;
  EXPECT_NE(index.find("\"LONGNA~1 "), std::string::npos) << index;
}

// At 200 disks the run stops: the images left are named, the ones before
// stay added, and the catalogue is what VX7-READ makes of the same first
// image.
TEST(AddRoad, TheRunStopsCleanlyAt200Disks) {
  Images made;
  std::string dta, dt2 = "199\r\n199\r\n";
  for (int i = 1; i <= 199; ++i) {
    const std::string name = vx::padRight("D" + std::to_string(i), 8);
    dta += name + "    " + name + vx::padRight("Vol. Name ", 10) + std::string(36, ' ') +
           std::string(8, ' ') + std::string(6, ' ') + "\r\n";
    std::string n = std::to_string(i);
    dt2 += "\"" + name + std::string(30, ' ') + std::string(5 - n.size(), ' ') + n +
           std::string(5 - n.size(), ' ') + n + "\"\r\n";
  }
  dta += "\\\x1a" + std::string(78, ' ') + "\r\n";
  std::vector<Disk> disks = {{made.mformat("last.img", 720, "LAST"), ""},
                             {made.mformat("over1.img", 720, "OVER1"), ""},
                             {made.mformat("over2.img", 720, "OVER2"), ""}};
  ReadFixture f;
  vxtest::writeHostFile(f.dir + "/" + kDta, dta);
  vxtest::writeHostFile(f.dir + "/" + kDt2, dt2);
  f.run(readRoad(f, {disks[0]}, false));
  Package p;
  vxtest::writeHostFile(p.dir + "/" + kDta, dta);
  vxtest::writeHostFile(p.dir + "/" + kDt2, dt2);
  std::string err;
  EXPECT_EQ(p.add(disks, "", &err), 2);
  expectSameCatalogue(f, p);
  EXPECT_NE(err.find("the catalogue holds 200 disks; not added: " + disks[1].image + ", " +
                     disks[2].image),
            std::string::npos)
      << err;
}

// Past 9999 records nothing of the image is added, and a run that added
// nothing leaves the files alone.
TEST(AddRoad, ADiskThatWouldPass9999RecordsIsNotAdded) {
  Images made;
  std::string dta;
  for (int i = 1; i <= 9995; ++i)
    dta += vx::padRight("F" + std::to_string(i), 12) + "BIG     " + std::string(10 + 36, ' ') +
           "03/05/85" + "     1\r\n";
  dta += "\\\x1a" + std::string(78, ' ') + "\r\n";
  const std::string dt2 =
      "1\r\n9995\r\n\"BIG     " + std::string(30, ' ') + "    1 9995\"\r\n";
  Package p;
  vxtest::writeHostFile(p.dir + "/" + kDta, dta);
  vxtest::writeHostFile(p.dir + "/" + kDt2, dt2);
  std::string err;
  EXPECT_EQ(p.add({{made.mformat("five.img", 720, "FIVE"), ""}}, "", &err), 2);
  EXPECT_NE(err.find("cannot hold more than 9999 records; not added"), std::string::npos) << err;
  EXPECT_EQ(p.file(kDta), dta);
  EXPECT_EQ(p.file(kDt2), dt2);
}

}  // namespace

namespace {

// While another program holds the catalogue, add refuses with who holds it
// and changes nothing; export still reads it.
TEST(AddRoad, ACatalogueInUseIsNotChanged) {
  Images made;
  Package p;
  const std::vector<Disk> disks = {{made.mformat("one.img", 720, "ONE"), ""}};
  ASSERT_EQ(p.add(disks, ""), 0);
  const std::string before = p.file(kDta) + p.file(kDt2);

  vx::MachineConfig config;
  config.current_dir = p.dir;
  vx::DriveTable other(config);
  std::string detail;
  ASSERT_EQ(other.lock(kDta, "VX7-CAT", detail), vx::LockResult::Taken) << detail;
  std::string err;
  EXPECT_EQ(p.add({{made.mformat("two.img", 720, "TWO"), ""}}, "", &err), 2);
  EXPECT_NE(err.find("is in use by VX7-CAT (process "), std::string::npos) << err;
  EXPECT_EQ(p.file(kDta) + p.file(kDt2), before);
  int status = 0;
  const std::string csv = vxtest::commandOutput(
      "VOLARIX_HOME=" + shellQuote(p.dir) + " " +
          shellQuote(std::string(VX_BINARY_DIR) + "/volarix-cli") + " export --format csv",
      &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(csv.find("ONE,ONE,volume"), std::string::npos) << csv;

  other.unlock(kDta);
  EXPECT_EQ(p.add({{made.mformat("two.img", 720, "TWO"), ""}}, ""), 0);
}

}  // namespace
