// VX7-READ start-up, the main menu and the hand-over to the other programs.
#include <algorithm>
#include <map>
#include <string>

#include "common/catalogue_commit.h"
#include "common/catalogue_files.h"
#include "common/text_rules.h"
#include "platform/ctrl_break.h"
#include "read/disk_read_program.h"

namespace vx {

namespace {

const std::string kArrowLeft(1, '\x1b');
const std::string kArrowRight(1, '\x1a');
const std::string kArrowUp(1, '\x18');
const std::string kArrowDown(1, '\x19');

constexpr const char* kMenuTexts[] = {
    "1  Read a disk directory into the catalog",
    "2  Add descriptions to file names",
    "3  Give a disk its own catalog.",
    "4  Delete a disk from the catalog.",
    "5  Display all files for a disk name.",
    "6  Display all disk names.",
    "7  Print catalog to printer/screen/disk.",
    "8  Purge deleted files from catalog.",
    "9  Change program parameters.",
    "Q  Quit - return to DOS.",
};

FieldResult oneLetter(Ui& ui) {
  FieldRequest request;
  request.width = -1;
  return ui.editField(request);
}

}  // namespace

DiskReadProgram::DiskReadProgram(Machine& machine)
    : pc(machine), ui(machine, EditorVariant::Read) {}

// ScriptEnd and every other exception pass through untouched: the run ends
// with the machine as it stands.
void DiskReadProgram::run() {
  startUp();
  if (!quit) mainMenu();
  closeRecords();
}

void DiskReadProgram::startUp() {
  Screen& s = pc.screen();
  s.setFortyColumns(false);
  s.setActivePage(0);
  s.setVisiblePage(0);
  colourDisplay = (pc.equipmentByte() & 0x30) != 0x30;
  parameters = Parameters::builtIn();
  dos_version = pc.dosVersion() <= 1 ? 1 : 2;
  loadParameters();
  startUpFromColours();
}

// From the colours on: also the re-entry after a parameter change.
void DiskReadProgram::startUpFromColours() {
  Screen& s = pc.screen();
  // Colours that would hide the text (foreground on itself) give way to
  // white on black, as in every program of the package.
  ui.colours() = coloursFromParameters(parameters);
  loadDiskIndex();
  closeRecords();
  if (quit) return;
  if (colourDisplay) {
    s.setActivePage(1);
    drawHelpPage();
    s.setVisiblePage(1);
    s.setActivePage(0);
    ui.clearScreen();
    s.setActivePage(3);
    drawParametersScreen();
    s.setActivePage(2);
    drawMainMenu();
    s.setActivePage(1);
  } else {
    drawHelpPage();
  }
  ui.locate(24, 26);
  ui.printMarked("Press |" + enterKeyGlyph() + "| to continue.");
  FieldRequest wait;
  wait.width = 0;
  ui.editField(wait);
}

// The program cannot run without its parameters: the drive question is asked
// until a drive holds the file. Ctrl-C or Ctrl-Break ends the program there.
void DiskReadProgram::loadParameters() {
  BreakScope scope(pc, "VX7-READ: VX7-PGM.DTA was not found on any drive.");
  std::string why;  // why the last answer did not find the file
  bool answered = false;
  for (;;) {
    std::string name = parameters.item(kProgramDrive) + kParameterFileName;
    if (auto bytes = pc.files().readAll(name)) {
      ParameterLoad load = parseParameterFile(*bytes, parameters);
      if (!load.problem.empty()) showParameterProblem(name, load.problem);
      return;
    }
    if (answered) why = pc.files().lastError();
    ui.clearScreen();
    if (!why.empty()) ui.printWrapped(14, 20, why, 2);
    ui.locate(12, 20);
    ui.print("Enter drive containing VX7-PGM.DTA: ");
    FieldResult answer = oneLetter(ui);
    answered = takeDriveAnswer(pc.files(), answer.text, parameters.item(kProgramDrive), why);
  }
}

void DiskReadProgram::showParameterProblem(const std::string& name, const std::string& problem) {
  ui.clearScreen();
  ui.locate(10, 1);
  ui.printEmphasised("The parameter file " + name + " is damaged.");
  ui.locate(12, 1);
  ui.print(problem);
  ui.pressEnterToContinue();
}

// The save goes ahead only where a parameter file already is; elsewhere the
// drive question is asked until the user names a drive that holds one (or
// ends the program with Ctrl-C or Ctrl-Break, the changes unsaved).
void DiskReadProgram::saveParameters() {
  BreakScope scope(pc,
                   "VX7-READ: the parameters were not saved; no drive named held a VX7-PGM.DTA "
                   "that could be written.");
  std::string refused;  // why the last answer was not taken
  for (;;) {
    std::string name = parameters.item(kProgramDrive) + kParameterFileName;
    std::string reason;  // why the file there could not be written
    if (pc.files().exists(name)) {
      ui.clearScreen();
      ui.locate(12, 30);
      ui.print("Saving...");
      if (pc.files().writeAll(name, formatParameterFile(parameters))) return;
      reason = pc.files().lastError();
    }
    ui.clearScreen();
    if (reason.empty()) reason = refused;
    if (!reason.empty()) ui.printWrapped(14, 20, reason, 2);
    ui.locate(12, 20);
    ui.print("Enter drive containing VX7-PGM.DTA: ");
    FieldResult answer = oneLetter(ui);
    takeDriveAnswer(pc.files(), answer.text, parameters.item(kProgramDrive), refused);
  }
}

void DiskReadProgram::loadDiskIndex() {
  std::string why;  // why the last answer did not find the catalogue
  bool answered = false;
  for (;;) {
    claimCatalogue();
    if (quit) return;
    // A change cut off by a break is finished or undone before anything is
    // read, by the program that holds the catalogue only: another's change
    // under way is no change cut off.
    if (!look_only) recoverCatalogue(pc.files(), parameters);
    if (auto bytes = pc.files().readAll(indexFileName(parameters))) {
      DiskIndex index;
      index.disks = disks;
      std::string problem;
      parseDiskIndex(*bytes, index, problem);
      disks = std::move(index.disks);
      record_count = index.record_count;
      new_catalogue = false;  // a catalogue named later is not a new one
      if (!index.record_count_read)
        record_count = std::max(record_count, recordsBeforeEndMarker());
      if (record_count < 0 || record_count > kMaxRecords) {
        problem += (problem.empty() ? "" : " ");
        problem += "The number of records is outside 0 to 9999.";
        record_count = record_count < 0 ? 0 : kMaxRecords;
      }
      if (!problem.empty()) showIndexProblem(problem);
      return;
    }
    if (answered) why = pc.files().lastError();
    ui.clearScreen();
    if (!why.empty()) ui.printWrapped(15, 20, why, 2);
    ui.locate(13, 20);
    ui.printMarked("(Press |Esc| if starting a new file.)");
    ui.locate(12, 20);
    ui.print("Drive containing " + parameters.item(kDataName) + ": ");
    FieldResult answer = oneLetter(ui);
    if (answer.keyCode == chr::kEsc) {
      disks.clear();
      record_count = 0;
      new_catalogue = true;
      return;
    }
    // Enter alone names no drive, and a digit or a letter the machine does
    // not have is refused with why: the question is asked again.
    answered = takeDriveAnswer(pc.files(), answer.text, parameters.item(kDataDrive), why);
  }
}

void DiskReadProgram::claimCatalogue() {
  look_only = false;
  const std::string name = recordFileName(parameters);
  if (lock.take(name)) return;
  const char answer =
      askWhileCatalogueBusy(ui, lock, name,
                            {{'L', "L  Look at the catalog without changing it"},
                             {'W', "W  Wait until it is free"},
                             {'Q', "Q  Quit - return to DOS."}});
  if (answer == 'L') look_only = true;
  if (answer == 'Q') quitProgram();
}

// An option that changes the catalogue, chosen while only looking: it goes
// ahead if the other program has let go meanwhile (the index is read again
// first, as that program left it), else the user is told why not.
bool DiskReadProgram::mayChange() {
  if (!look_only) return true;
  const std::string name = recordFileName(parameters);
  if (lock.take(name)) {
    look_only = false;
    recoverCatalogue(pc.files(), parameters);
    loadDiskIndex();
    return !quit;
  }
  std::string shown = name;
  for (char& c : shown)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  ui.clearScreen();
  ui.locate(11, 10);
  ui.print(shown + " is in use by " + lock.holder() + ":");
  ui.locate(12, 10);
  ui.print("it can only be looked at until that program ends.");
  ui.pressEnterToContinue();
  return false;
}

// The records of the record file before its first end marker (a record
// beginning with a backslash or the character 26), or all its whole records
// when it has none; 0 when the file cannot be read. Used when the index does
// not say how many records there are, so that none is taken for free space.
int DiskReadProgram::recordsBeforeEndMarker() {
  auto bytes = pc.files().readAll(recordFileName(parameters));
  if (!bytes) return 0;
  const size_t whole = std::min<size_t>(bytes->size() / kRecordLength, kMaxRecords);
  for (size_t n = 0; n < whole; ++n) {
    const char first = (*bytes)[n * kRecordLength];
    if (first == '\\' || first == '\x1a') return static_cast<int>(n);
  }
  return static_cast<int>(whole);
}

// A damaged index is read as far as it goes; the user is told what was
// wrong before anything is written back.
void DiskReadProgram::showIndexProblem(const std::string& problem) {
  ui.clearScreen();
  ui.locate(10, 1);
  ui.printEmphasised("The disk index " + indexFileName(parameters) + " is damaged.");
  ui.locate(12, 1);
  ui.print(problem);
  ui.locate(16, 1);
  ui.print("Only what could be read is used.");
  ui.pressEnterToContinue();
}

void DiskReadProgram::drawHelpPage() {
  ui.clearScreen();
  ui.locate(2, 29);
  ui.print("V O L A R I X  4.3");
  ui.locate(6, 12);
  ui.print("When entering data, the following edit keys are active:");
  const std::string lines[] = {
      "  End      moves cursor to end of entry.",
      "Ctrl-End   deletes to end of entry.",
      "  Home     moves to beginning of entry.",
      "   " + kArrowLeft + "       moves cursor left; doesn't erase character.",
      "   " + kArrowRight + "       cursor right.",
      "  Del      deletes character.",
      "  Ins      toggles insert mode on/off.",
      "Ctrl " + kArrowLeft + "     move to word or field on the left, if any.",
      "Ctrl " + kArrowRight + "     move to word or field on the right, if any.",
      "   " + kArrowUp + "       move to field above, if any.",
      "   " + kArrowDown + "       move to field below, if any.",
  };
  int row = 8;
  for (const std::string& line : lines) {
    ui.locate(row++, 15);
    ui.print(line);
  }
  ui.locate(20, 21);
  ui.print("Note: You are running under DOS " + std::to_string(dos_version) + ".");
  ui.locate(22, 9);
  if (dos_version == 1)
    ui.printEmphasised("You cannot read directory entries 49-64 on 9-sector diskettes.");
  else
    ui.print("You can read both DOS 1 and DOS 2  8- & 9-sector diskettes.");
}

void DiskReadProgram::drawMainMenu() {
  ui.clearScreen();
  closeRecords();
  ui.locate(22, 18);
  ui.printMarked("Press  |Esc|  at most prompts to cancel function.");
  ui.locate(3, 30);
  ui.printEmphasised("V O L A R I X");
  int row = 6;
  for (const char* text : kMenuTexts) {
    ui.locate(row++, 21);
    ui.print(text);
  }
  ui.locate(18, 21);
  ui.print("   Select an option.");
}

void DiskReadProgram::showMainMenu() {
  Screen& s = pc.screen();
  if (colourDisplay) {
    s.setVisiblePage(2);
    s.setActivePage(0);
    ui.clearScreen();
    s.setActivePage(2);
  } else {
    drawMainMenu();
  }
}

// The working screen is page 0; the pages drawn in advance are never
// cleared here.
void DiskReadProgram::menuEntryPoint() {
  closeRecords();
  if (colourDisplay) pc.screen().setActivePage(0);
  ui.clearScreen();
}

void DiskReadProgram::mainMenu() {
  while (!quit) {
    showMainMenu();
    std::string choice;
    for (;;) {
      ui.locate(18, 21);
      ui.print("   Select an option.");
      choice = oneLetter(ui).text;
      if (choice == "Q") break;
      if (compareCodes(choice, "1") >= 0 && compareCodes(choice, "9") <= 0) break;
    }
    if (choice == "Q") {
      quitProgram();
      return;
    }
    if (colourDisplay) {
      pc.screen().setActivePage(0);
      pc.screen().setVisiblePage(0);
    }
    const bool changes = choice[0] == '1' || choice[0] == '4' || choice[0] == '8';
    if (changes && !mayChange()) {
      menuEntryPoint();
      continue;
    }
    switch (choice[0]) {
      case '1': optionReadDisks(); break;
      case '2': optionDescribe(); break;
      case '3': optionOneDiskList(); break;
      case '4': optionDeleteDisk(); break;
      case '5': optionListDisk(); break;
      case '6': optionDiskNames(); break;
      case '7': startOther(kSortprintProgram, true); break;
      case '8': optionPurge(); break;
      case '9': optionParameters(); break;
    }
    if (quit) return;
    menuEntryPoint();
  }
}

// VX7-CAT needs a catalogue to describe: without one it could only ask
// where the catalogue is, and the shell would be the way out.
void DiskReadProgram::optionDescribe() {
  if (pc.files().exists(indexFileName(parameters))) {
    startOther(kDescribeProgram, false);
    return;
  }
  ui.clearScreen();
  ui.locate(11, 10);
  ui.print("There is no catalog yet: there are no files to describe.");
  ui.locate(13, 10);
  ui.print("Add a disk first with option 1, Read a disk directory.");
  ui.pressEnterToContinue();
}

void DiskReadProgram::quitProgram() {
  ui.clearScreen();
  if (colourDisplay) {
    pc.screen().setActivePage(0);
    pc.screen().setVisiblePage(0);
    ui.clearScreen();
  }
  closeRecords();
  quit = true;
}

// Hands over to VX7-CAT or VX7-SORT. The program drive a retry or an answer
// sets stays for the rest of the run but is not saved here.
void DiskReadProgram::startOther(int program_item, bool automatic_retries) {
  const std::string name = parameters.item(program_item);
  std::string& drive = parameters.item(kProgramDrive);
  auto tryStart = [&]() {
    Screen& s = pc.screen();
    s.setColour(7, 0);
    s.setBorder(0);
    s.clear();
    ui.editor().resetLockState();
    ui.locate(12, 30);
    s.print("LOADING DATA...");
    closeRecords();
    if (!pc.startProgram(drive + name + ".EXE")) return false;
    quit = true;
    return true;
  };
  if (tryStart()) return;
  if (automatic_retries) {
    for (const char* d : {"A:", "B:", "C:"}) {
      drive = d;
      if (tryStart()) return;
    }
  }
  std::string why;
  for (;;) {
    ui.clearScreen();
    if (!why.empty()) ui.printWrapped(14, 20, why, 2);
    ui.locate(12, 20);
    ui.print("Which drive is " + name + " on?  ");
    FieldRequest request;
    request.width = 1;
    FieldResult answer = ui.editField(request);
    if (answer.keyCode == chr::kEsc) return;
    // Enter alone leaves the drive as it was and asks again; an answer that
    // names no drive is refused with why.
    if (!takeDriveAnswer(pc.files(), answer.text, drive, why)) continue;
    if (tryStart()) return;
    why = "There is no " + name + ".EXE on drive " + drive;
  }
}

}  // namespace vx
