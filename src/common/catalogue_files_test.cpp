/*
 * Runs the opening of the record file, the writing of the index and the disk prompt on a scripted
 * machine whose drive B: is a fresh host folder. Keys are typed before the call under test,
 * because the call itself waits for them. Afterwards each test looks at what can be seen from
 * outside: the number of waits, the keys left over, the screen cells and the bytes of the host
 * files.
 */
#include "common/catalogue_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/catalogue.h"
#include "platform/scripted_machine.h"
#include "support/test_support.h"

namespace vx {
namespace {

// The prompt as it stands on the screen: the four bytes after "Press " are the Enter key picture,
// and each bar of the marked text has become one blank. With a two-character drive it is 54
// characters long, so from column 15 it ends at column 68.
const std::string kPrompt =
    "Press \x11\xc4\xc4\xd9 when disk with VX7-FILE data is in drive B:";

// Drive B: is an empty host folder holding the catalogue.
struct CatalogueDrive {
  std::string folder = vxtest::makeTempDir();
  MachineConfig config() const {
    MachineConfig c;
    c.drives['B'] = folder;
    c.current_dir = folder;
    return c;
  }
  Parameters params() const {
    Parameters p = Parameters::builtIn();
    p.item(kDataDrive) = "B:";
    return p;
  }
  std::string host(const std::string& name) const { return folder + "/" + name; }
};

TEST(CatalogueFiles, NamesAreDriveDataNameAndExtension) {
  // The built-in parameters have no data drive, so the names come out without a drive part until
  // one is set.
  Parameters p = Parameters::builtIn();
  EXPECT_EQ(recordFileName(p), "VX7-FILE.dta");
  EXPECT_EQ(indexFileName(p), "VX7-FILE.dt2");
  p.item(kDataDrive) = "B:";
  p.item(kDataName) = "MINE";
  EXPECT_EQ(recordFileName(p), "B:MINE.dta");
  EXPECT_EQ(indexFileName(p), "B:MINE.dt2");
}

TEST(CatalogueFiles, ANewCatalogueShowsThePromptOnceThenCreatesTheFile) {
  CatalogueDrive drive;
  ScriptedMachine m(drive.config());
  Ui ui(m, EditorVariant::Read);
  // One key is enough: the file is missing, the prompt takes the Enter, and the next turn of the
  // loop creates the file. A second prompt would show in the count of waits.
  m.type("Enter");
  bool new_catalogue = true;
  std::unique_ptr<RecordFile> file = openCatalogueRecords(ui, drive.params(), new_catalogue,
                                                        readDataDiskPrompt(drive.params()));
  ASSERT_TRUE(file);
  EXPECT_EQ(m.waits(), 1);
  EXPECT_FALSE(new_catalogue);
  EXPECT_EQ(m.screen().rowText(m.screen().visiblePage(), 25, 15, 14 + kPrompt.size()), kPrompt);
  // "Press" in the text colour, the Enter key picture highlighted.
  const ScreenColours& c = ui.colours();
  EXPECT_EQ(m.screen().cell(0, 25, 15).attr, makeAttr(c.foreground, c.background));
  // "Press" fills columns 15 to 19 and a blank column 20, so the key picture takes 21 to 24; after
  // another blank the plain text goes on at column 26.
  EXPECT_EQ(m.screen().cell(0, 25, 21).attr, makeAttr(c.highlight, c.background));
  EXPECT_EQ(m.screen().cell(0, 25, 26).attr, makeAttr(c.foreground, c.background));

  // The first disk: its records, the end marker, 82 bytes each on the host.
  CatalogueRecord vol;
  vol.file_name = "WORK        ";
  vol.disk_name = "WORK";
  vol.category = kVolumeCategory;
  ASSERT_EQ(file->recordLength(), 82u);
  ASSERT_TRUE(file->write(1, vol.bytes()));
  ASSERT_TRUE(file->write(2, addEndMarkerBytes()));
  // The file is closed before the host's copy is compared, so that both records, 164 bytes in all,
  // must have reached it.
  ASSERT_TRUE(file->close());
  EXPECT_EQ(vxtest::readHostFile(drive.host("VX7-FILE.DTA")), vol.bytes() + addEndMarkerBytes());
}

TEST(CatalogueFiles, AnExistingFileOpensWithoutAQuestion) {
  CatalogueDrive drive;
  vxtest::writeHostFile(drive.host("VX7-FILE.DTA"), deletedRecordBytes());
  ScriptedMachine m(drive.config());
  Ui ui(m, EditorVariant::Read);
  bool new_catalogue = false;
  std::unique_ptr<RecordFile> file = openCatalogueRecords(ui, drive.params(), new_catalogue,
                                                        readDataDiskPrompt(drive.params()));
  ASSERT_TRUE(file);
  EXPECT_EQ(m.waits(), 0);
  EXPECT_EQ(file->recordsInFile(), 1);
  EXPECT_EQ(file->read(1), deletedRecordBytes());
}

TEST(CatalogueFiles, AMissingFileAsksUntilEscAndCreatesNothing) {
  CatalogueDrive drive;
  ScriptedMachine m(drive.config());
  Ui ui(m, EditorVariant::Read);
  // Three answers for three prompts: Enter and x each only try again, since new_catalogue is
  // false, and Esc gives up. No key may be left, which shows that each prompt took just one.
  m.type("Enter \"x\" Esc");
  bool new_catalogue = false;
  EXPECT_FALSE(openCatalogueRecords(ui, drive.params(), new_catalogue,
                                                        readDataDiskPrompt(drive.params())));
  EXPECT_EQ(m.keysLeft(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(drive.folder));
}

TEST(CatalogueFiles, TheIndexIsWrittenByteForByteOrGivenUpWithEsc) {
  CatalogueDrive drive;
  ScriptedMachine m(drive.config());
  Ui ui(m, EditorVariant::Read);
  DiskIndex index;
  index.record_count = 3;
  index.disks.push_back({"WORK     Double-Sided 9-sect 350K free", 1, 3});
  const std::string bytes = formatDiskIndex(index);
  ASSERT_TRUE(writeIndexFile(ui, drive.params(), bytes, readDataDiskPrompt(drive.params())));
  EXPECT_EQ(m.waits(), 0);
  EXPECT_EQ(vxtest::readHostFile(drive.host("VX7-FILE.DT2")), bytes);

  // A drive that is not there: the question, a retry, then Esc.
  Parameters elsewhere = drive.params();
  elsewhere.item(kDataDrive) = "Q:";
  m.type("Enter Esc");
  EXPECT_FALSE(writeIndexFile(ui, elsewhere, bytes, readDataDiskPrompt(elsewhere)));
  EXPECT_EQ(m.waits(), 2);
  EXPECT_EQ(m.screen().rowText(m.screen().visiblePage(), 25, 15, 68),
            "Press \x11\xc4\xc4\xd9 when disk with VX7-FILE data is in drive Q:");
}

// A program's own prompt: its place and text, and the blanks that wipe it
// out after the wait.
TEST(CatalogueFiles, TheCallersPromptIsShownAtItsPlaceAndWipedAfter) {
  CatalogueDrive drive;
  ScriptedMachine m(drive.config());
  Ui ui(m, EditorVariant::Cat);
  Parameters p = drive.params();
  p.item(kDataDrive) = "Q:";
  // The prompt stands at column 18 and is wiped with 60 blanks, which reach column 18 + 60 - 1 =
  // 77.
  DataDiskPrompt prompt{25, 18, "Press|" + enterKeyGlyph() + "|when disk with X is in Q:", 60};
  m.recordScreens(true);
  m.type("Enter Esc");
  bool new_catalogue = false;
  EXPECT_FALSE(openCatalogueRecords(ui, p, new_catalogue, prompt));
  ASSERT_EQ(m.screens().size(), 2u);
  // A recorded screen holds 81 characters for each row, 80 cells and a separator, so row 25 starts
  // at 24 * 81. Column 18 is then offset 17 within the row.
  const std::string shown = m.screens()[0].substr(24 * 81, 80);
  const std::string want = "Press \x11\xc4\xc4\xd9 when disk with X is in Q:";
  EXPECT_EQ(shown.substr(17, want.size()), want);
  EXPECT_EQ(shown.substr(0, 17), std::string(17, ' '));
  EXPECT_EQ(m.screen().rowText(0, 25, 18, 77), std::string(60, ' '));
  EXPECT_EQ(m.keysLeft(), 0u);
}

// The host's reason goes on the row beside the prompt's (above one on the
// last row, below any other), from the prompt's column when it ends by
// column 79, else from column 1: a character at column 80 of row 24 would
// scroll the screen.
TEST(CatalogueFiles, TheReasonStandsBesideThePromptWithoutScrollingTheScreen) {
  // The first two cases lie on either side of the limit: 65 characters from column 15 end at
  // column 79, 66 would end at 80. The last two have the prompt above row 25, so the reason goes
  // below it.
  struct Case {
    int prompt_row;
    size_t length;
    int reason_row, reason_col;
  } cases[] = {{25, 65, 24, 15}, {25, 66, 24, 1}, {24, 65, 25, 15}, {23, 10, 24, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.prompt_row) + "/" + std::to_string(c.length));
    CatalogueDrive drive;
    ScriptedMachine m(drive.config());
    Ui ui(m, EditorVariant::Read);
    ui.locate(1, 1);
    // A mark in the top row: had the screen scrolled while the reason was printed, it would be
    // gone from row 1.
    ui.print("TOP");
    DataDiskPrompt prompt = readDataDiskPrompt(drive.params());
    prompt.row = c.prompt_row;
    // The reason is one word of the exact length, and its closing "!" shows that the last
    // character was printed too.
    const std::string reason = std::string(c.length - 1, 'r') + "!";
    m.recordScreens(true);
    m.type("Enter");
    EXPECT_TRUE(askForDataDisk(ui, prompt, reason));
    ASSERT_EQ(m.screens().size(), 1u);
    const std::string& seen = m.screens()[0];
    auto row = [&](int r) { return seen.substr(static_cast<size_t>(r - 1) * 81, 80); };
    EXPECT_EQ(row(1).substr(0, 3), "TOP");
    EXPECT_EQ(row(c.reason_row).substr(static_cast<size_t>(c.reason_col - 1), c.length), reason);
    EXPECT_EQ(row(c.prompt_row).substr(14, kPrompt.size()), kPrompt);
    // Wiped after the key.
    EXPECT_EQ(m.screen().rowText(0, c.reason_row, 1, 80), std::string(80, ' '));
  }
}

}  // namespace
}  // namespace vx
