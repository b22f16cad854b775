// Editing the list of 32 categories in place on the entry screen; a changed
// list is sorted and saved in the parameter file.
#include "common/text_rules.h"
#include "platform/ctrl_break.h"
#include "describe/describe_program.h"

namespace vx {

void DescribeProgram::editCategories() {
  int r = 1, c = 1, k = 1;
  bool categories_changed = false;
  const int remembered = current_record;
  ui.locate(9, 10);
  ui.printMarked(" Press |Esc| to end.  |Ctrl \x1b|, |Ctrl \x1a|, |\x18| and |\x19| to move cursor.");
  ui.normalColours();
  for (;;) {
    ui.locate(r, 18 * c - 9);
    FieldRequest request;
    request.width = 10;
    request.initialText = parameters.category(k);
    FieldResult f = ui.editField(request);
    if (f.endedByKey && f.keyCode == chr::kEsc) break;
    if (!f.text.empty()) {
      // Every entry left with a text counts, even when it kept its text:
      // the list is then sorted and saved, as a list walked over expects.
      parameters.category(k) = padRight(f.text, 10);
      categories_changed = true;
    }
    if (!f.endedByKey) {
      if (k < kCategoryCount) {
        ++k;
        if (r == 8) {
          r = 1;
          ++c;
        } else {
          ++r;
        }
      }
    } else if (f.keyCode == scan::kCtrlRight) {
      if (c < 4) {
        ++c;
        k += 8;
      }
    } else if (f.keyCode == scan::kCtrlLeft) {
      if (c > 1) {
        --c;
        k -= 8;
      }
    } else if (f.keyCode == scan::kUp) {
      if (r > 1) {
        --r;
        --k;
      }
    } else if (f.keyCode == scan::kDown) {
      if (r < 8) {
        ++r;
        ++k;
      }
    }
  }
  ui.locate(9, 10);
  ui.print(std::string(60, ' '));
  if (!categories_changed) {
    // The rows are drawn anew from what is kept: a text typed and dropped
    // by Esc leaves nothing where a short or empty entry stands.
    ui.normalColours();
    for (int row = 1; row <= 8; ++row) {
      ui.locate(row, 1);
      ui.print(std::string(80, ' '));
    }
    drawCategoryList();
    return;
  }
  sortCategories();
  useDialogPage();
  ui.clearScreen();
  ui.locate(12, 30);
  ui.print("Saving Data...");
  closeCatalogue();
  saveParameters();
  openCatalogue();
  ui.clearScreen();
  if (colourDisplay) {
    pc.screen().setActivePage(3);
    pc.screen().setVisiblePage(3);
    drawCategoryList();
  } else {
    drawEntryScreen();
  }
  current_record = remembered;
}

// A Shell sort with halving gaps, by character codes.
void DescribeProgram::sortCategories() {
  for (int gap = kCategoryCount / 2; gap > 0; gap /= 2) {
    for (int m = 1; m <= kCategoryCount - gap; ++m) {
      for (int i = m; i >= 1; i -= gap) {
        const int j = i + gap;
        if (compareCodes(parameters.category(i), parameters.category(j)) < 0) break;
        std::swap(parameters.category(i), parameters.category(j));
      }
    }
  }
}

// The file is replaced only where one already is. While it is not found
// the drive is asked; Esc there gives the save up (the list stays changed
// in memory and is saved with the next change).
bool DescribeProgram::saveParameters() {
  BreakScope scope(pc, "VX7-CAT: the category list was not saved.");
  std::string refused;  // why the last answer was not taken
  for (;;) {
    const std::string name = parameters.item(kProgramDrive) + kParameterFileName;
    std::string failure;
    if (pc.files().exists(name)) {
      if (pc.files().writeAll(name, formatParameterFile(parameters))) return true;
      failure = name + " could not be written";
      const std::string reason = pc.files().lastError();
      if (!reason.empty()) failure += ": " + reason;
      failure += ".";
    }
    ui.clearScreen();
    if (failure.empty()) failure = refused;
    if (!failure.empty()) {
      pc.beep();
      ui.locate(10, 1);
      ui.printEmphasised(shortenAtBlank(failure, 79));
    }
    ui.locate(14, 20);
    ui.printMarked("(Press |Esc| to leave the list unsaved.)");
    ui.locate(12, 20);
    ui.print("Enter drive containing VX7-PGM.DTA: ");
    FieldRequest request;
    request.width = -1;
    FieldResult answer = ui.editField(request);
    if (answer.endedByKey && answer.keyCode == chr::kEsc) {
      ui.clearScreen();
      ui.locate(12, 20);
      ui.print("The category list was not saved.");
      ui.pressEnterToContinue();
      return false;
    }
    takeDriveAnswer(pc.files(), answer.text, parameters.item(kProgramDrive), refused);
  }
}

}  // namespace vx
