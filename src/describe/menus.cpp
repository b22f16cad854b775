// VX7-CAT's leave menu with the hand-over it offers, and the choice of a
// disk to describe: from its first file on, or its files alone.
#include <algorithm>
#include <string>

#include "common/text_rules.h"
#include "describe/describe_program.h"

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

// Returns true when the user resumes and false when this run is to end; both ways that give false
// have set finished, directly here or in startProgramFromMenu.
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

  // The loop above lets only "1" to "4" through, so choice[0] exists here and the default case
  // stands for 1 and 2 alone.
  switch (choice[0]) {
    case '3':
      ui.clearScreen();
      finished = true;
      return false;
    case '4':
      // On a colour display the entry screen still stands on its own page, so switching pages
      // brings it back; otherwise the menu has overwritten it and it is drawn again.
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
  // Set before the first attempt, so both ways out of the loop, a program started and Esc at the
  // drive question, end this run.
  finished = true;
  std::string why;
  for (;;) {
    // A start is tried only when no refusal is waiting. After a refused answer the loop skips the
    // start and goes straight to the question, with the reason printed on row 14.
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
    // Enter also clears the reason left by an earlier refusal; with it still set, the next pass
    // would ask again instead of trying the start.
    if (answer.text.empty()) why.clear();
  }
}

// On true, selected_entry holds the 1-based place in disks and selected_disk the name. False means
// Esc, or Enter with no disk to offer.
bool DescribeProgram::chooseDisk() {
  ui.clearScreen();
  ui.locate(12, 15);
  ui.printMarked("Enter name or press  |+| or |-| to scroll disk names.");
  ui.locate(13, 29);
  ui.printMarked("(Press |Esc| to cancel.)");
  ui.locate(10, 30);
  ui.print("Disk name:  ");
  int n = 1;
  // Reads n anew at each pass, so the field offers the disk last scrolled to. With an empty index
  // n is 1 and disk_count() is 0, and the range test keeps disks[0] from being read.
  auto shown = [&]() -> std::string {
    if (n < 1 || n > disk_count()) return "";
    return leftOf(disks[n - 1].text, 8);
  };
  for (;;) {
    ui.locate(10, 42);
    FieldResult answer = askField(ui, -8, shown(), true);
    if (answer.keyCode == chr::kEsc && answer.endedByKey) return false;
    if (answer.text == "+") {
      // Scrolling wraps: with 3 disks, "+" at 3 gives 1 and "-" at 1 gives 3. With no disks both
      // leave n at 1.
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
    // Padded to 8 because the index names are compared at that full width; "UTILS" would not equal
    // "UTILS   ".
    selected_disk = padRight(answer.text, 8);
    for (int i = 1; i <= disk_count(); ++i) {
      if (disks[i - 1].name() == selected_disk) {
        selected_entry = i;
        return true;
      }
    }
    ui.locate(15, 36);
    ui.print("NO MATCH.");
    // After a miss the field offers the last disk, so "+" goes on to the first.
    n = disk_count();
  }
}

void DescribeProgram::findDisk() {
  useDialogPage();
  ui.clearScreen();
  // Kept so that Esc, at the disk name or at the choice of 1 or 2, brings the same record back.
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
  // selected_entry counts from 1, hence the minus one. The record number taken from the index may
  // be out of range and is brought within the catalogue before it is read.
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
    // Moves forward only while the record belongs to another disk. A file name that starts with a
    // backslash or a blank stops the search too, as does the last record, so no read goes past
    // record_count.
    while (record_buffer.disk_name != selected_disk && record_buffer.file_name[0] != '\\' &&
           record_buffer.file_name[0] != ' ' && current_record < record_count) {
      ++current_record;
      record_buffer = readRecord(current_record);
    }
  }
  showEntryScreen();
}

}  // namespace vx
