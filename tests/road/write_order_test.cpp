// The order in which every writer of the package puts its changes on the
// disk, seen at the host's file calls: the record file synced before the
// index that counts its records takes the old one's place, a copy synced
// before it replaces a file, the note of a diskette change synced before
// the diskette is touched, each record synced before the program waits
// for the next key (support/write_order.h has the rules).
#include <CLI/CLI.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/parameters.h"
#include "describe/cat_fixture.h"
#include "describe/describe_program.h"
#include "ground/fault_injection.h"
#include "platform/scripted_machine.h"
#include "read/catalogue_builder.h"
#include "read/disk_read_program.h"
#include "read/read_fixture.h"
#include "shell/shell_commands.h"
#include "sortprint/sort_program.h"
#include "support/test_support.h"
#include "support/write_order.h"

namespace {

using namespace vxtest;

// A package folder (C:, the current drive), a diskette as a folder (B:)
// and a folder for reports (D:).
struct Place {
  std::string dir = makeTempDir();
  std::string b = makeTempDir();
  std::string d = makeTempDir();
  std::string images = makeTempDir();  // diskette images mapped to A:
  vx::MachineConfig config;
  std::vector<std::string> words;  // volarix's words, for the shell's roads

  Place() {
    config.current_dir = dir;
    config.printer_file = dir + "/PRINTER.PRN";
    config.drives['B'] = b;
    config.drives['D'] = d;
  }
  // The base name of the folder of a drive ("A:" is where the images lie).
  std::string folderName(const std::string& drive) const {
    if (drive.empty()) return "";
    const std::string& folder = drive == "A:" ? images : drive == "B:" ? b : drive == "D:" ? d : dir;
    return std::filesystem::path(folder).filename().string();
  }
  void parameters(const vx::Parameters& p) const {
    writeHostFile(dir + "/VX7-PGM.DTA", vx::formatParameterFile(p));
  }
  // Every file of the folders, by folder and name.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const std::string& folder : {dir, b, d, images})
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
          out[entry.path().string()] = readHostFile(entry.path().string());
    return out;
  }
};

// Runs program P on the keys until they run out; gives the keys left.
template <typename P>
size_t runProgram(Place& p, const std::string& keys) {
  vx::ScriptedMachine machine(p.config);
  machine.type(keys);
  try {
    P program(machine);
    program.run();
  } catch (const vx::ScriptEnd&) {
  }
  return machine.keysLeft();
}

size_t runVolarix(Place& p, const std::string&) {
  CLI::App app;
  int status = -1;
  vx::shell::addAddCommand(app, status);
  std::vector<const char*> argv = {"volarix"};
  for (const std::string& w : p.words) argv.push_back(w.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  EXPECT_EQ(status, vx::shell::kExitDone);
  return 0;
}

const std::vector<ImageFile> kThree = {{"A.TXT", "aaa", 0, "1985-03-05 10:30:00"},
                                       {"C.TXT", "ccccc", 0, "1985-03-05 10:30:00"},
                                       {"B.TXT", "bb", 0, "1985-03-05 10:30:00"}};

// VX7-READ's catalogue: two disks, one of them with a record marked deleted.
void twoDisks(Place& p) {
  CatalogueBuilder cat;
  cat.addDisk("WORK", {{"A1.TXT      ", "Text", "first"}, {"A2.TXT      "}});
  cat.addDisk("GAMES", {{"G1.EXE      "}, {"G2.EXE      "}, {"G3.EXE      "}});
  cat.records[5] = kDeletedRecord;
  cat.writeTo(p.dir);
  p.parameters(ReadFixture::defaultParameters());
}

// VX7-CAT's catalogue: READ.ME is record 2, on the diskette in B: (a
// folder) or in A: (an image, in place when `twin` links a second name
// to it, as a floppy device is written).
void catalogued(Place& p, bool image = false, bool twin = false) {
  std::string dta;
  for (const std::string& r : {rec("WORK        ", "WORK", "Vol. Name ", "", "", ""),
                               rec("READ    .ME ", "WORK", "", "", "03/16/84", "   100"),
                               rec("GAME    .EXE", "GAMES", "Games     ", "A game", "05/06/84",
                                   " 40000"),
                               rec("NOTES   .TXT", "WORK", "", "", "03/17/84", "  2048")})
    dta += r;
  writeHostFile(p.dir + "/VX7-FILE.DTA", dta + endMark());
  writeHostFile(p.dir + "/VX7-FILE.DT2", indexText({{"WORK", 1, 4}, {"GAMES", 3, 3}}, 4));
  p.parameters(CatFixture::defaultParameters());
  writeHostFile(p.b + "/READ.ME", "text");
  if (!image) return;
  const std::string img = makeImage(p.images, "WORK.IMG", 360, "WORK", {{"READ.ME", "text", 0, ""}});
  p.config.drives['A'] = img;
  if (twin) { EXPECT_EQ(::link(img.c_str(), (p.images + "/TWIN.IMG").c_str()), 0); }
}

std::string sortParameters() {
  return vx::formatParameterFile(ReadFixture::defaultParameters());
}

// The folders by drive ("C:"), for the test to name as the host does.
const WriteOrderNames kCatalogue = {{"VX7-FILE.DTA"}, "VX7-FILE.DT2", "VX7-FILE.DT$", "", {}, "C:", ""};
const WriteOrderNames kRecordsOnly = {{"VX7-FILE.DTA"}, "", "", "", {}, "C:", ""};
WriteOrderNames diskette(const std::string& drive, std::vector<std::string> files) {
  return {{"VX7-FILE.DTA"}, "", "", "VX7-FILE.DK$", std::move(files), "C:", drive};
}

struct Road {
  std::string name;
  std::function<void(Place&)> setup;
  std::function<size_t(Place&, const std::string&)> run;
  std::string keys;
  WriteOrderNames names;
};

const std::string kStart = ReadFixture::kStart;

// A kill of B:READ.ME cut off after the file went: the note beside the
// catalogue (what, the record's number, the file, its new name, the record
// as it was and as it is to be) and no record written yet.
void killCutOff(Place& p) {
  catalogued(p);
  const std::string old_record = rec("READ    .ME ", "WORK", "", "", "03/16/84", "   100");
  writeHostFile(p.dir + "/VX7-FILE.DK$", "KILL\r\n2\r\nB:READ.ME\r\n\r\n" + old_record +
                                             std::string(80, '/') + "\r\n");
  std::remove((p.b + "/READ.ME").c_str());
}

const Road kRoads[] = {
    {"VX7-READ add",
     [](Place& p) {
       twoDisks(p);
       p.config.drives['A'] = makeImage(p.images, "demo.img", 360, "DEMO", kThree);
     },
     runProgram<vx::DiskReadProgram>, kStart + " \"1\" \"A\" Enter \"Y\"", kCatalogue},
    {"VX7-READ update",
     [](Place& p) {
       p.parameters(ReadFixture::defaultParameters());
       const std::string img = makeImage(p.images, "demo.img", 360, "DEMO", kThree);
       p.config.drives['A'] = img;
       EXPECT_EQ(runProgram<vx::DiskReadProgram>(
                     p, ReadFixture::kNewCatalogue + " \"1\" \"A\" Enter Enter \"Y\" Esc"),
                 0u);
       runCommand("mdel -i " + shellQuote(img) + " ::A.TXT");
     },
     runProgram<vx::DiskReadProgram>, kStart + " \"1\" \"A\" Enter \"2\" Enter", kCatalogue},
    {"VX7-READ delete", twoDisks, runProgram<vx::DiskReadProgram>,
     kStart + " \"4\" \"GAMES\" Enter \"Y\"", kCatalogue},
    {"VX7-READ purge", twoDisks, runProgram<vx::DiskReadProgram>, kStart + " \"8\"", kCatalogue},
    {"VX7-READ mend of a record file cut short",
     [](Place& p) {
       twoDisks(p);
       const std::string dta = readHostFile(p.dir + "/VX7-FILE.DTA");
       writeHostFile(p.dir + "/VX7-FILE.DTA", dta.substr(0, 4 * 82 + 30));
     },
     runProgram<vx::DiskReadProgram>, kStart + " \"8\" \"Y\"", kCatalogue},
    {"volarix add",
     [](Place& p) {
       twoDisks(p);
       p.words = {"add", "--catalogue", p.dir + "/VX7-FILE.DTA",
                  makeImage(p.images, "demo.img", 360, "DEMO", kThree)};
     },
     runVolarix, "", kCatalogue},
    {"VX7-CAT descriptions", [](Place& p) { catalogued(p); }, runProgram<vx::DescribeProgram>,
     "PgDn \"4\" Enter \"Deep\" Enter \"4\" Enter \"Fun\" Enter", kRecordsOnly},
    {"VX7-CAT manual entry", [](Place& p) { catalogued(p); }, runProgram<vx::DescribeProgram>,
     "Alt-M \"new.txt\" Enter \"box\" Enter", kCatalogue},
    {"VX7-CAT disk rename", [](Place& p) { catalogued(p); }, runProgram<vx::DescribeProgram>,
     "PgDn Alt-N \"1\" \"office\" Enter", kCatalogue},
    {"VX7-CAT kill of the entry", [](Place& p) { catalogued(p); },
     runProgram<vx::DescribeProgram>, "PgDn Alt-K \"n\"", kRecordsOnly},
    {"VX7-CAT kill of the file and its entry", [](Place& p) { catalogued(p); },
     runProgram<vx::DescribeProgram>, "PgDn Alt-K \"y\" \"b\"", diskette("B:", {"READ.ME"})},
    {"VX7-CAT rename of a file", [](Place& p) { catalogued(p); },
     runProgram<vx::DescribeProgram>, "PgDn Alt-N \"2\" \"ab.c\" Enter \"b\"",
     diskette("B:", {"READ.ME", "AB.C"})},
    {"VX7-CAT kill of a file on an image", [](Place& p) { catalogued(p, true); },
     runProgram<vx::DescribeProgram>, "PgDn Alt-K \"y\" \"a\"", diskette("A:", {"WORK.IMG"})},
    {"VX7-CAT kill of a file on an image written in place",
     [](Place& p) { catalogued(p, true, true); }, runProgram<vx::DescribeProgram>,
     "PgDn Alt-K \"y\" \"a\"", diskette("A:", {"WORK.IMG", "TWIN.IMG"})},
    {"VX7-CAT's start settling a kill cut off", killCutOff, runProgram<vx::DescribeProgram>,
     "Enter",
     {{"VX7-FILE.DTA"}, "", "", "VX7-FILE.DK$", {"READ.ME"}, "C:", "B:", true}},
    {"VX7-CAT rename of a file on an image", [](Place& p) { catalogued(p, true); },
     runProgram<vx::DescribeProgram>, "PgDn Alt-N \"2\" \"ab.c\" Enter \"a\"",
     diskette("A:", {"WORK.IMG"})},
    {"VX7-SORT comparison write-back",
     [](Place& p) {
       writeHostFile(p.dir + "/VX7-PGM.DTA", sortParameters());
       const std::string d1 = "Adventure game of caves and a dragon";
       const std::string d2 = "Letters to the bank and the landlord";
       writeHostFile(p.dir + "/ONE.DTA", rec("A.COM", "D1", "", "", "03/05/85", "   100") +
                                             rec("B.COM", "D1", "Games", d1, "03/05/85", "   100") +
                                             endMark());
       writeHostFile(p.dir + "/TWO.DTA", rec("A.COM", "D2", "Text", d2, "03/05/85", "   100") +
                                             rec("B.COM", "D2", "", "", "03/05/85", "   100") +
                                             endMark());
     },
     runProgram<vx::SortPrintProgram>, "\"1\" \"one\" Enter \"two\" Enter \"Y\" \"1\" \"N\"",
     {{"ONE.DTA", "TWO.DTA"}, "", "", "", {}, "C:", ""}},
    {"VX7-SORT report as a catalogue",
     [](Place& p) {
       writeHostFile(p.dir + "/VX7-PGM.DTA", sortParameters());
       writeHostFile(p.dir + "/VX7-FILE.DTA",
                     rec("B.COM", "DISK1", "Games", "Second", "03/05/85", "   100") +
                         rec("A.COM", "DISK1", "Text", "First", "03/05/85", "   100") + endMark());
       writeHostFile(p.dir + "/VX7-FILE.DT2",
                     "1\r\n2\r\n\"DISK1    Double-Sided 9-sect  10K free    1    2\"\r\n");
       writeHostFile(p.d + "/COPY.DTA", rec("OLD.COM", "OLD", "", "", "", "") + endMark());
       writeHostFile(p.d + "/COPY.DT2", "1\r\n1\r\n\"OLD\"\r\n");
     },
     runProgram<vx::SortPrintProgram>,
     "\"2\" Enter Enter Enter Enter \"3\" \"1\" \"d\" \"COPY\" Enter \"1\"",
     {{"COPY.DTA"}, "COPY.DT2", "COPY.DT$", "", {}, "D:", ""}},
};

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "  " + l + "\n";
  return out;
}

// On every road that writes records (and the index that counts them, or a
// file of a diskette), the host's calls come in an order that a power cut
// at any moment cannot turn into a catalogue that counts records it lacks
// or a diskette that its records do not match.
TEST(WriteOrder, RecordsAreSafeOnTheDiskBeforeTheIndexCountsThem) {
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    Place p;
    road.setup(p);
    const auto before = p.files();
    WriteOrderNames names = road.names;
    names.catalogue_folder = p.folderName(names.catalogue_folder);
    names.diskette_folder = p.folderName(names.diskette_folder);
    WriteOrderCheck check;
    std::vector<std::string> log;
    {
      vx::FaultInjector recorder;
      EXPECT_EQ(road.run(p, road.keys), 0u) << "keys left over";
      log = recorder.log();
      check = checkWriteOrder(log, recorder.keyWaits(), names);
    }
    EXPECT_NE(p.files(), before) << "the road changed nothing";
    EXPECT_TRUE(check.faults.empty()) << joined(check.faults) << "the calls:\n" << joined(log);
    // The run did what its rules are about.
    EXPECT_GT(check.record_changes, 0);
    if (!road.names.index.empty()) { EXPECT_GT(check.index_placements, 0); }
    if (!road.names.note.empty()) {
      EXPECT_GT(check.note_removals, 0);
      if (!road.names.diskette_changed_before) {
        EXPECT_GT(check.note_placements, 0);
        EXPECT_GT(check.diskette_changes, 0);
      }
    }
    if (!road.keys.empty()) { EXPECT_GT(check.key_waits, 0); }
  }
}

}  // namespace
