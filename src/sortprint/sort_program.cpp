// VX7-SORT start-up with its own search for the parameter file, the menu
// and the hand-over to VX7-READ.
#include "sortprint/sort_program.h"

#include "common/catalogue_files.h"
#include "common/catalogue_commit.h"
#include "common/catalogue.h"
#include "common/text_rules.h"
#include "platform/ctrl_break.h"

#include <algorithm>

namespace vx {

namespace {

constexpr const char* kMenuTexts[] = {
    "1  Compare two VOLARIX data files",
    "2  Print VOLARIX file sorted by file name",
    "3  Print VOLARIX file sorted by disk name",
    "4  Print VOLARIX file sorted by category",
    "5  Print VOLARIX file sorted by file extension",
    "6  Print VOLARIX file sorted by file date",
    "7  Return to main program",
    "8  Return to DOS",
};

}  // namespace

std::string clock_date_text(const DateTime& t) {
  return twoDigits(t.month) + "-" + twoDigits(t.day) + "-" + std::to_string(t.year);
}

std::string clock_time_text(const DateTime& t) {
  int seconds = (t.hour * 60 + t.minute) * 60 + t.second + (t.hundredths >= 50 ? 1 : 0);
  seconds %= 24 * 60 * 60;
  return twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" +
         twoDigits(seconds % 60);
}

std::unique_ptr<Program> makeSortPrintProgram(Machine& machine) {
  return std::make_unique<SortPrintProgram>(machine);
}

// Esc in any field throws RestartProgram: the run's state is dropped with
// its files and the program starts from its first step. Ctrl-C and "4-DOS"
// throw EndProgram. Anything else (the end of a test's key script) passes.
void SortPrintProgram::run() {
  for (;;) {
    try {
      SortRun run(pc_);
      run.start_sort_print();
      return;
    } catch (const RestartProgram&) {
      continue;
    } catch (const EndProgram&) {
      return;
    }
  }
}

SortRun::SortRun(Machine& machine)
    : pc(machine), ui(machine, EditorVariant::Sort), printer(machine) {}

FieldResult SortRun::field(int width, const std::string& initial, const std::string& mask) {
  MaskedFieldRequest request;
  request.width = width;
  request.initialText = initial;
  request.mask = mask;
  return ui.editMasked(request);
}

void SortRun::at(int row, int col, const std::string& text) {
  ui.locate(row, col);
  ui.print(text);
}

void SortRun::start_sort_print() {
  Screen& s = pc.screen();
  s.setFortyColumns(false);
  s.setActivePage(0);
  s.setVisiblePage(0);
  s.setColour(7, 0);
  s.setBorder(0);
  s.clear();
  printer.setWidth(PrinterOutput::kPrinterWidth);
  s.setCursorShape(7, 7);

  const DateTime now = pc.now();
  run_date = clock_date_text(now);
  run_time = clock_time_text(now);

  load_parameters_sort_print();
  ui.normalColours();
  s.setBorder(background());

  field_widths = {12, 8, 10, 3, 8};
  show_menu();
}

void SortRun::load_parameters_sort_print() {
  static const char* const kDrives[] = {"", "A:", "B:", "C:"};
  std::optional<std::string> bytes;
  for (const char* drive : kDrives) {
    bytes = pc.files().readAll(std::string(drive) + kParameterFileName);
    if (bytes) break;
  }
  if (!bytes) {
    // The question has no other way out: Ctrl-C or Ctrl-Break ends the
    // program here, saying why.
    BreakScope scope(pc, "VX7-SORT: VX7-PGM.DTA was not found on any drive.");
    while (!bytes) {
      ui.clearScreen();
      at(12, 17, "I give up. What drive is VX7-PGM.DTA on? ");
      const FieldResult answer = field(201);
      bytes = pc.files().readAll(answer.text + ":" + kParameterFileName);
    }
  }
  // Only the settings are used here; the category names are not needed.
  parseParameterFile(*bytes, parameters);
  ui.colours() = coloursFromParameters(parameters);

  data_drive = parameters.item(kDataDrive);
  parameters.item(kDataName) += ".DTA";
  parameters.item(kOneDiskName) += ".DTA";
  data_name = parameters.item(kDataName);
}

void SortRun::show_menu() {
  Screen& s = pc.screen();
  ui.clearScreen();
  at(2, 31, "V O L A R I X  4.3");
  s.setForeground(highlight());
  at(20, 16, "Press any key during printing to pause or abort.");
  s.setForeground(foreground());
  s.setCursorVisible(false);
  int row = 7;
  for (const char* text : kMenuTexts) at(row++, 20, text);
  at(16, 20, "   Select");
  std::string answer;
  do {
    ui.locate(16, 20);
    answer = field(101, "#").text;
  } while (compareCodes(answer, "1") < 0 || compareCodes(answer, "8") > 0);
  task = answer[0] - '0';

  switch (task) {
    case 1:
      compare_catalogues();
      break;
    case 7:
      return_to_main_program();
      return;
    case 8:
      ui.clearScreen();
      return;
    default:
      sort_key = static_cast<SortKey>(task - 2);
      sorted_report();
      break;
  }
  throw RestartProgram();
}

void SortRun::return_to_main_program() {
  std::string drive = parameters.item(kProgramDrive);
  const std::string& name = parameters.item(kReadProgram);
  std::string why;
  for (;;) {
    if (why.empty()) {
      ui.clearScreen();
      at(12, 35, "Loading main program");
      if (pc.startProgram(drive + name + ".EXE")) return;
    }
    ui.clearScreen();
    if (!why.empty()) ui.printWrapped(14, 20, why, 2);
    at(12, 20, "What drive is " + name + " on?  ");
    const std::string answer = field(1).text;
    // Enter alone is the current drive; an answer that names no drive is
    // refused with why.
    if (answer.empty()) {
      drive.clear();
      why.clear();
    } else {
      takeDriveAnswer(pc.files(), answer, drive, why);
    }
  }
}

void SortRun::sorted_report() {
  do {
    ask_range();
    choose_data_file();
  } while (!load_report_lists());
  report_dialog();
}

}  // namespace vx
