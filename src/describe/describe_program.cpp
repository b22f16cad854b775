// VX7-CAT start-up, the catalogue kept open for direct access, the disk
// index, the display pages, the leave menu and the choice of a disk.
#include "describe/describe_program.h"

#include "common/catalogue_commit.h"

#include <algorithm>

#include "common/text_rules.h"
#include "platform/ctrl_break.h"

namespace vx {

namespace {

constexpr int kEntryPage = 3;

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

bool DescribeProgram::leaveMenu() {
  closeCatalogue();
  useDialogPage();
  ui.clearScreen();
  const int col = 35;
  ui.locate(10, col);
  ui.print("1  " + parameters.item(kReadProgram));
  ui.locate(11, col);
  ui.print("2  " + parameters.item(kSortprintProgram));
  ui.locate(12, col);
  ui.print("3  DOS");
  ui.locate(13, col);
  ui.print("4  Resume");
  ui.locate(15, col);
  ui.print("   Select");
  std::string choice;
  do {
    ui.editor().resetLockState();
    ui.locate(15, col);
    choice = askField(ui, 1).text;
  } while (compareCodes(choice, "1") < 0 || compareCodes(choice, "4") > 0);

  switch (choice[0]) {
    case '3':
      ui.clearScreen();
      finished = true;
      return false;
    case '4':
      if (colourDisplay) {
        pc.screen().setActivePage(kEntryPage);
        pc.screen().setVisiblePage(kEntryPage);
      } else {
        drawEntryScreen();
      }
      return true;
    default:
      startProgramFromMenu(choice[0] == '1' ? kReadProgram : kSortprintProgram);
      return false;
  }
}

// The program drive an answer sets stays for the rest of the run; it is
// saved only with the category list.
void DescribeProgram::startProgramFromMenu(int program_item) {
  const std::string name = parameters.item(program_item);
  finished = true;
  std::string why;
  for (;;) {
    if (why.empty()) {
      ui.clearScreen();
      ui.locate(12, 35);
      ui.print("Loading data...");
      if (pc.startProgram(parameters.item(kProgramDrive) + name + ".EXE")) return;
    }
    ui.clearScreen();
    if (!why.empty()) ui.printWrapped(14, 20, why, 2);
    ui.locate(12, 30);
    ui.print("Enter drive with " + name + ": ");
    FieldResult answer = askField(ui, -1);
    if (answer.keyCode == chr::kEsc) {
      ui.clearScreen();
      return;
    }
    // Enter alone is the current drive; an answer that names no drive is
    // refused with why and the question asked again.
    if (answer.text.empty())
      parameters.item(kProgramDrive).clear();
    else
      takeDriveAnswer(pc.files(), answer.text, parameters.item(kProgramDrive), why);
    if (answer.text.empty()) why.clear();
  }
}

bool DescribeProgram::chooseDisk() {
  ui.clearScreen();
  ui.locate(12, 15);
  ui.printMarked("Enter name or press  |+| or |-| to scroll disk names.");
  ui.locate(13, 29);
  ui.printMarked("(Press |Esc| to cancel.)");
  ui.locate(10, 30);
  ui.print("Disk name:  ");
  int n = 1;
  auto shown = [&]() -> std::string {
    if (n < 1 || n > disk_count()) return "";
    return leftOf(disks[n - 1].text, 8);
  };
  for (;;) {
    ui.locate(10, 42);
    FieldResult answer = askField(ui, -8, shown(), true);
    if (answer.keyCode == chr::kEsc && answer.endedByKey) return false;
    if (answer.text == "+") {
      n = n >= disk_count() ? 1 : n + 1;
      continue;
    }
    if (answer.text == "-") {
      n = n <= 1 ? std::max(disk_count(), 1) : n - 1;
      continue;
    }
    if (answer.text.empty()) {
      // The name shown is the one chosen.
      if (n < 1 || n > disk_count()) return false;
      selected_entry = n;
      selected_disk = disks[n - 1].name();
      return true;
    }
    selected_disk = padRight(answer.text, 8);
    for (int i = 1; i <= disk_count(); ++i) {
      if (disks[i - 1].name() == selected_disk) {
        selected_entry = i;
        return true;
      }
    }
    ui.locate(15, 36);
    ui.print("NO MATCH.");
    n = disk_count();
  }
}

void DescribeProgram::findDisk() {
  useDialogPage();
  ui.clearScreen();
  return_record = current_record;
  if (!chooseDisk()) {
    current_record = return_record;
    showEntryScreen();
    return;
  }
  ui.clearScreen();
  ui.locate(10, 8);
  ui.print("1  Start entering descriptions with the first file on " + selected_disk + " or");
  ui.locate(11, 8);
  ui.print("2  Enter descriptions only for files on " + selected_disk);
  ui.locate(12, 11);
  ui.print("(all files for one disk may not be together in the catalog.");
  ui.locate(13, 11);
  ui.print(" Option 2 skips files not on the selected disk.)");
  ui.locate(15, 8);
  ui.print("   Select");
  for (;;) {
    ui.locate(15, 8);
    FieldResult answer = askField(ui, 1);
    if (answer.keyCode == chr::kEsc && answer.endedByKey) {
      current_record = return_record;
      showEntryScreen();
      return;
    }
    if (answer.text == "1") {
      only_disk_mode = false;
      break;
    }
    if (answer.text == "2") {
      only_disk_mode = true;
      last_match = return_record;
      break;
    }
  }
  current_record = disks[selected_entry - 1].first;
  ui.clearScreen();
  ui.locate(12, 30);
  ui.print("Finding first entry");
  if (current_record < 1) current_record = 1;
  // An index that names a record past the catalogue's end starts at its
  // last record.
  if (current_record > record_count) current_record = std::max(record_count, 1);
  if (record_count >= 1) {
    record_buffer = readRecord(current_record);
    while (record_buffer.disk_name != selected_disk && record_buffer.file_name[0] != '\\' &&
           record_buffer.file_name[0] != ' ' && current_record < record_count) {
      ++current_record;
      record_buffer = readRecord(current_record);
    }
  }
  showEntryScreen();
}

CatalogueRecord DescribeProgram::readRecord(int n) {
  if (!catalogue || n < 1) return CatalogueRecord::parse(std::string(80, ' '));
  std::string bytes = catalogue->read(n);
  // What lies past the end of the file (a record cut short, or one the
  // index counts but the file lacks) reads as blanks, not NUL bytes.
  size_t end = std::min<size_t>(bytes.size(), 80);
  while (end > 0 && bytes[end - 1] == '\0') --end;
  bytes.resize(end);
  return CatalogueRecord::parse(bytes);
}

bool DescribeProgram::writeRecord(int n, const CatalogueRecord& r) {
  return writeRecordBytes(n, r.bytes());
}

bool DescribeProgram::writeRecordBytes(int n, const std::string& bytes) {
  const std::string reason = writeRecordQuietly(n, bytes);
  if (!reason.empty()) {
    reportFailure("Record " + std::to_string(n) + " could not be written",
                  reason == "-" ? "" : reason);
    return false;
  }
  // On the disk before the next record is shown: a power cut loses no
  // description that was ended with Enter.
  if (catalogue->sync()) return true;
  reportFailure("Record " + std::to_string(n) + " could not be saved on the disk",
                catalogue->lastError());
  return false;
}

std::string DescribeProgram::writeRecordQuietly(int n, const std::string& bytes) {
  if (!catalogue || n < 1 || n > kMaxRecords + 1) return "-";
  const bool in_file = n <= catalogue->recordsInFile();
  const std::string before = in_file ? catalogue->read(n) : std::string();
  if (catalogue->write(n, bytes)) return "";
  std::string reason = catalogue->lastError();
  // A write that failed half way is undone: the record keeps its old bytes.
  if (in_file) catalogue->write(n, before);
  // What the record holds now is what counts: a write reported failed that
  // got its bytes through (the old ones could not be put back) is written.
  std::string full = bytes;
  full.resize(kRecordLength, ' ');
  if (catalogue->read(n) == full) return "";
  return reason.empty() ? "-" : reason;
}

std::string DescribeProgram::writeRecordSafely(int n, const std::string& bytes) {
  const std::string reason = writeRecordQuietly(n, bytes);
  if (!reason.empty()) return reason;
  if (catalogue->sync()) return "";
  const std::string why = catalogue->lastError();
  return why.empty() ? "-" : why;
}

std::string DescribeProgram::closeCatalogueQuietly() {
  if (!catalogue) return "";
  std::string reason;
  if (!catalogue->close()) reason = catalogue->lastError() + " ";
  catalogue.reset();
  return reason;
}

bool DescribeProgram::syncCatalogue() {
  if (!catalogue || catalogue->sync()) return true;
  reportFailure("The catalog could not be saved on the disk", catalogue->lastError());
  return false;
}

void DescribeProgram::reportFailure(const std::string& what, const std::string& reason) {
  std::string text = what + (reason.empty() ? "." : ": " + reason + ".");
  const std::string press = "  Press|" + enterKeyGlyph() + "|";
  const size_t room = 79 - (press.size() - 2);
  text = shortenAtBlank(text, room, false);
  pc.beep();
  ui.locate(16, 1);
  ui.print(std::string(79, ' '));
  ui.locate(16, 1);
  ui.printMarked(text + press);
  FieldRequest wait;
  wait.width = 0;
  ui.editField(wait);
  ui.locate(16, 1);
  ui.print(std::string(79, ' '));
}

}  // namespace vx
