// VX7-CAT start-up, the catalogue kept open for direct access, the disk
// index and the display pages.
#include "describe/describe_program.h"

#include "common/catalogue_commit.h"

#include <algorithm>

#include "common/text_rules.h"
#include "platform/ctrl_break.h"

namespace vx {

namespace {

FieldResult askField(Ui& ui, int width, const std::string& initial = {},
                     bool sign_scroll = false) {
  FieldRequest request;
  request.width = width;
  request.initialText = initial;
  request.signScroll = sign_scroll;
  return ui.editField(request);
}

}  // namespace

DescribeProgram::DescribeProgram(Machine& machine)
    : pc(machine), ui(machine, EditorVariant::Cat) {}

// ScriptEnd and every other exception but ToLeaveMenu pass through: the run
// ends with the machine as it stands.
void DescribeProgram::run() {
  startUp();
  while (!finished) {
    try {
      openCatalogueChecked();
      entryLoop();
    } catch (const ToLeaveMenu&) {
    }
    if (!leaveMenu()) break;
  }
  closeCatalogue();
}

void DescribeProgram::startUp() {
  Screen& s = pc.screen();
  colourDisplay = ui.colourDisplay();
  const int first_page = colourDisplay ? 1 : 0;
  s.setFortyColumns(false);
  s.setActivePage(first_page);
  s.setVisiblePage(first_page);
  ui.clearScreen();
  ui.locate(12, 30);
  ui.print("LOADING DATA...");

  loadParameters();
  // Colours that would hide the text give white on black.
  ui.colours() = coloursFromParameters(parameters);

  if (!claimCatalogue()) return;
  const std::string claimed = recordFileName(parameters);
  loadDiskIndex();
  if (finished) return;
  // The drive question of the index may have named another catalogue.
  if (recordFileName(parameters) != claimed && !claimCatalogue()) return;
  closeCatalogue();

  if (colourDisplay) {
    s.setActivePage(kEntryPage);
    drawEntryScreen();
    s.setActivePage(first_page);
  }
  current_record = 1;
  ui.editor().resetLockState();
  if (colourDisplay) {
    s.setActivePage(kEntryPage);
    s.setVisiblePage(kEntryPage);
  } else {
    drawEntryScreen();
  }
}

// The catalogue is this run's alone, or the run goes no further: a program
// that only waits or leaves writes nothing. A change of it that a break cut
// off is finished (or thrown away) before anything of it is read. False
// when the run ends here (finished is set).
bool DescribeProgram::claimCatalogue() {
  if (!lock.take(recordFileName(parameters))) {
    const std::string read_program = parameters.item(kReadProgram);
    const char answer = askWhileCatalogueBusy(
        ui, lock, recordFileName(parameters),
        {{'W', "W  Wait until it is free"},
         {'R', "R  Return to " + read_program + " (it can show the catalog)"},
         {'Q', "Q  Quit - return to DOS."}});
    if (answer == 'R') startProgramFromMenu(kReadProgram);
    if (answer == 'Q') ui.clearScreen();
    if (answer != 'T') {
      finished = true;
      return false;
    }
  }
  recoverCatalogue(pc.files(), parameters);
  return true;
}

// The program cannot run without its parameters: the drive question is asked
// until a drive holds the file. Ctrl-C or Ctrl-Break ends the program there.
void DescribeProgram::loadParameters() {
  BreakScope scope(pc, "VX7-CAT: VX7-PGM.DTA was not found on any drive.");
  std::string why;  // why the last answer did not find the file
  bool answered = false;
  for (;;) {
    const std::string name = parameters.item(kProgramDrive) + "vx7-pgm.dta";
    if (auto bytes = pc.files().readAll(name)) {
      ParameterLoad load = parseParameterFile(*bytes, parameters);
      if (!load.problem.empty()) {
        ui.clearScreen();
        ui.locate(10, 1);
        ui.printEmphasised("The parameter file " + parameters.item(kProgramDrive) +
                           kParameterFileName + " is damaged.");
        ui.locate(12, 1);
        ui.printWrapped(12, 1, load.problem, 3);
        ui.locate(16, 1);
        ui.print("Only what could be read is used.");
        ui.pressEnterToContinue();
      }
      return;
    }
    if (answered) why = pc.files().lastError();
    ui.clearScreen();
    if (!why.empty()) ui.printWrapped(14, 20, why, 2);
    ui.locate(12, 20);
    ui.print("Enter drive containing VX7-PGM.DTA: ");
    FieldResult answer = askField(ui, -1);
    answered = takeDriveAnswer(pc.files(), answer.text, parameters.item(kProgramDrive), why);
  }
}

void DescribeProgram::loadDiskIndex() {
  std::string why;  // why the last answer did not find the catalogue
  bool answered = false;
  for (;;) {
    if (auto bytes = pc.files().readAll(indexFileName(parameters))) {
      DiskIndex index;
      std::string problem;
      parseDiskIndex(*bytes, index, problem);
      disks = std::move(index.disks);
      record_count = index.record_count;
      if (record_count < 0 || record_count > kMaxRecords) {
        problem += problem.empty() ? "" : " ";
        problem += "The number of records is outside 0 to 9999.";
        record_count = std::clamp(record_count, 0, kMaxRecords);
      }
      if (!problem.empty()) {
        ui.clearScreen();
        ui.locate(10, 1);
        ui.printEmphasised("The disk index " + indexFileName(parameters) + " is damaged.");
        ui.locate(12, 1);
        ui.printWrapped(12, 1, problem, 3);
        ui.locate(16, 1);
        ui.print("Only what could be read is used.");
        ui.pressEnterToContinue();
      }
      return;
    }
    if (answered) why = pc.files().lastError();
    answered = false;
    ui.clearScreen();
    if (!why.empty()) ui.printWrapped(15, 20, why, 2);
    ui.locate(13, 20);
    ui.printMarked("(Press |Esc| to abort.)");
    ui.locate(12, 20);
    ui.print("Drive containing " + parameters.item(kDataName) + ": ");
    // One key, read as it comes: Esc ends the program, a letter of a drive
    // the machine has names the drive. Other keys name no drive: a letter or
    // a digit is refused with why, the rest is passed over.
    for (;;) {
      std::optional<Key> key = pc.waitKey(100);
      if (!key || key->extended()) continue;
      if (key->ch == chr::kEsc) {
        ui.clearScreen();
        finished = true;
        return;
      }
      if (key->ch <= 32 || key->ch >= 127) continue;
      answered = takeDriveAnswer(pc.files(), std::string(1, static_cast<char>(key->ch)),
                                 parameters.item(kDataDrive), why);
      break;
    }
  }
}

DataDiskPrompt DescribeProgram::dataDiskPrompt() const {
  DataDiskPrompt prompt;
  prompt.row = 25;
  prompt.column = 18;
  prompt.text = "Press|" + enterKeyGlyph() + "|when disk with " + parameters.item(kDataName) +
                ".DTA is in drive " + dataDriveShown(parameters, pc.files().currentDrive());
  prompt.blanks_after = 60;
  return prompt;
}

void DescribeProgram::openCatalogueChecked() {
  if (catalogue) return;
  bool new_catalogue = false;
  catalogue = openCatalogueRecords(ui, parameters, new_catalogue, dataDiskPrompt());
  if (!catalogue) throw ToLeaveMenu{};
}

// Opened with the same presence test: a catalogue disk that was not put
// back must not get a new, empty record file that the next entry would be
// written into.
void DescribeProgram::openCatalogue() { openCatalogueChecked(); }

void DescribeProgram::closeCatalogue() {
  if (!catalogue) return;
  if (!catalogue->close()) reportFailure("The catalog could not be closed", catalogue->lastError());
  catalogue.reset();
}

void DescribeProgram::writeDiskIndex() {
  DiskIndex index;
  index.disks = disks;
  index.record_count = record_count;
  if (!indexNumbersFit(index)) {
    reportFailure("The disk index cannot hold more than 9999 records; it was not written");
    return;
  }
  const std::string bytes = formatDiskIndex(index);
  if (pc.files().writeAll(indexFileName(parameters), bytes)) return;
  // Why, once; then the data-disk prompt until it can be written.
  reportFailure("The disk index could not be written", pc.files().lastError());
  if (!writeIndexFile(ui, parameters, bytes, dataDiskPrompt())) throw ToLeaveMenu{};
}

void DescribeProgram::useDialogPage() {
  if (!colourDisplay) return;
  pc.screen().setActivePage(0);
  pc.screen().setVisiblePage(0);
}

void DescribeProgram::showEntryScreen() {
  if (colourDisplay) {
    ui.clearScreen();
    pc.screen().setActivePage(kEntryPage);
    pc.screen().setVisiblePage(kEntryPage);
  } else {
    drawEntryScreen();
  }
}

}  // namespace vx
