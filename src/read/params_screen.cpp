// Menu option 9: the sixteen settings of the parameter file on one screen,
// edited field by field, with three printer presets and the save question.
#include <string>

#include "common/text_rules.h"
#include "read/disk_read_program.h"

namespace vx {

namespace {

// Each label is written out to this width, its last blank included. The value printed straight
// after it then starts in kItemColumn, where the edit field opens; a label of another length would
// pull the two apart.
constexpr int kLabelWidth = 32;
constexpr int kItemColumn = kLabelWidth + 1;
constexpr int kCodeWidth = 25;

const char* const kFileLabels[] = {
    "  'Disk Read' program ......... ", "  'Add Categories' program .... ",
    "  'Sort/Print' program ........ ", "  'Find' program .............. ",
    "  Data files .................. ", "  Catalog list for one disk ... ",
};
const char* const kCodeLabels[] = {
    "  for 15+ characters per inch . ", "  for 12 characters per inch .. ",
    "  for 10 characters per inch .. ", "  for 8 lines per inch ........ ",
    "  for 6 lines per inch ........ ",
};
const char* const kColourLabels[] = {
    "  Foreground color number ..... ", "  Background color number...... ",
    "  Highlight color number ...... ",
};

// The codes stand in the order of the items from kCode15cpi to kCode6lpi, since applyPrinterPreset
// copies them by offset. They stay in their written form here and become bytes only when something
// is printed.
struct Preset {
  uint8_t scan;
  const char* codes[5];
};

const Preset kPresets[] = {
    {18, {"CHR$(15)", "CHR$(27) \"M\"", "CHR$(27) \"P\"", "CHR$(27) \"0\"", "CHR$(27) \"2\""}},
    {23, {"CHR$(31)", "CHR$(30)", "CHR$(29)", "CHR$(27) \"B,6,$\"", "CHR$(27) \"B,8,$\""}},
    {24, {"CHR$(30)", "CHR$(29)", "CHR$(28)", "CHR$(27) CHR$(56)", "CHR$(27) CHR$(54)"}},
};

// The result points into the constant table, so it stays valid; null means the key stands for no
// preset.
const Preset* presetFor(int scan_code) {
  for (const Preset& p : kPresets)
    if (p.scan == scan_code) return &p;
  return nullptr;
}

// Screen row and field width of each of the sixteen items.
int itemRow(int item) {
  // Each step leaves a row free for a heading: items 1 to 6 take rows 6 to 11, items 7 to 11 rows
  // 13 to 17, items 12 and 13 rows 19 and 20, and the colours rows 22 to 24.
  if (item <= 6) return item + 5;
  if (item <= 11) return item + 6;
  if (item <= 13) return item + 7;
  return item + 8;
}

// These values go to editField as they are, sign included. Code that needs a number of columns
// must take the absolute value, as showParameterItems does.
int itemWidth(int item) {
  if (item <= 6) return -8;
  if (item <= 11) return kCodeWidth;
  if (item <= 13) return -1;
  return 2;
}

int colourNumber(const std::string& item) {
  return static_cast<int>(roundNearest(numericValue(item)));
}

}  // namespace

void DiskReadProgram::drawParametersScreen() {
  // The numbers the parameters hold, not the colours in force: colours that
  // hide the text give way to white on black on the screen, but the file
  // keeps its own values unless the user changes them here.
  colour_numbers_before = {colourNumber(parameters.item(kForegroundNumber)),
                           colourNumber(parameters.item(kBackgroundNumber)),
                           colourNumber(parameters.item(kHighlightNumber))};
  parameters.item(kForegroundNumber) = rightOf(numberText(colour_numbers_before.foreground), 2);
  parameters.item(kBackgroundNumber) = rightOf(numberText(colour_numbers_before.background), 2);
  parameters.item(kHighlightNumber) = rightOf(numberText(colour_numbers_before.highlight), 2);
  data_drive_before = parameters.item(kDataDrive);
  data_name_before = parameters.item(kDataName);

  ui.clearScreen();
  ui.locate(3, 1);
  ui.printMarked("Do |not| include drive spec nor file extension in names.");
  ui.locate(5, 1);
  ui.printEmphasised("File names:");
  for (int item = 1; item <= 6; ++item) {
    ui.locate(itemRow(item), 1);
    ui.print(std::string(kFileLabels[item - 1]) + parameters.item(item));
    if (item <= 4) {
      ui.locate(itemRow(item), 41);
      ui.print(".EXE");
    } else if (item == 5) {
      ui.locate(itemRow(item), 41);
      ui.print(".DTA  &  .DT2 files");
    }
  }
  ui.locate(12, 1);
  ui.printMarked("|Printer set-up.|  Enter printer control codes or press |Alt| + |F|irst letter for:");
  for (int item = kCode15cpi; item <= kCode6lpi; ++item) {
    ui.locate(itemRow(item), 1);
    ui.print(std::string(kCodeLabels[item - kCode15cpi]) + parameters.item(item));
  }
  const char* preset_labels[] = {"|E|pson/IBM", "|I|DS", "|O|kidata"};
  for (int i = 0; i < 3; ++i) {
    ui.locate(13 + i, 60);
    ui.printMarked(preset_labels[i]);
  }
  ui.locate(18, 1);
  ui.printEmphasised("Drives:");
  ui.locate(19, 1);
  ui.print("  Program drive ............... " + parameters.item(kProgramDrive));
  ui.locate(20, 1);
  ui.print("  Data file drive ............. " + parameters.item(kDataDrive));
  ui.locate(21, 1);
  ui.printEmphasised("Screen colors: ");
  for (int colour = 0; colour <= 15; ++colour) {
    pc.screen().setForeground(colour);
    ui.print(alignRight(std::to_string(colour), 3));
  }
  ui.normalColours();
  for (int i = 0; i < 3; ++i) {
    ui.locate(22 + i, 1);
    ui.print(std::string(kColourLabels[i]) + parameters.item(kForegroundNumber + i));
  }
}

// Every item as it is kept, over what its field last showed: a text
// dropped by Esc, a name before its extension was cut or a drive letter
// before its colon was added does not stay on the screen, which is shown
// again the next time the option is chosen.
void DiskReadProgram::showParameterItems() {
  ui.normalColours();
  for (int item = 1; item <= 16; ++item) {
    const std::string& text = parameters.item(item);
    // A text longer than its field is still printed whole. Without std::abs a width of -8 would
    // turn into an enormous size_t.
    const size_t width = std::max(text.size(), static_cast<size_t>(std::abs(itemWidth(item))));
    ui.locate(itemRow(item), kItemColumn);
    ui.print(padRight(text, width));
  }
}

// Changes the items and the screen together, padding so that a longer old code is wiped out.
// Setting parameters_changed is left to the caller.
void DiskReadProgram::applyPrinterPreset(int scan_code) {
  const Preset* preset = presetFor(scan_code);
  if (!preset) return;
  for (int i = 0; i < 5; ++i) {
    parameters.item(kCode15cpi + i) = preset->codes[i];
    ui.locate(itemRow(kCode15cpi + i), kItemColumn);
    ui.print(padRight(preset->codes[i], kCodeWidth));
  }
}

bool DiskReadProgram::startUpMustRerun() {
  return colourNumber(parameters.item(kForegroundNumber)) != colour_numbers_before.foreground ||
         colourNumber(parameters.item(kBackgroundNumber)) != colour_numbers_before.background ||
         colourNumber(parameters.item(kHighlightNumber)) != colour_numbers_before.highlight ||
         parameters.item(kDataName) != data_name_before ||
         parameters.item(kDataDrive) != data_drive_before;
}

// Each turn of the outer loop is one pass over the items, followed by tidying and, if something
// changed, the save question. The result tells the caller whether to run the start-up again.
bool DiskReadProgram::editParameters() {
  for (;;) {
    parameters_changed = false;
    int item = 1;
    while (item <= 16) {
      ui.locate(itemRow(item), kItemColumn);
      FieldRequest request;
      request.width = itemWidth(item);
      request.initialText = parameters.item(item);
      FieldResult answer = ui.editField(request);
      // Esc drops only the text in the current field. Items already left keep their new values,
      // and the pass goes on to the tidying and the save question.
      if (answer.keyCode == chr::kEsc) break;
      // Presets are taken only in the first code field. The continue leaves item as it is, so the
      // same field opens again showing the new code.
      if (item == kCode15cpi && answer.endedByKey && presetFor(answer.keyCode)) {
        applyPrinterPreset(answer.keyCode);
        parameters_changed = true;
        continue;
      }
      if (answer.text != parameters.item(item)) {
        parameters.item(item) = answer.text;
        parameters_changed = true;
      }
      // Up goes back one item and stays put on the first. Any other ending moves on, and passing
      // item 16 ends the pass.
      if (answer.endedByKey && answer.keyCode == scan::kUp)
        item = item > 1 ? item - 1 : 1;
      else
        ++item;
    }

    for (int n = 1; n <= 6; ++n) {
      std::string& text = parameters.item(n);
      // Cuts at the first dot, so LIST.OLD becomes LIST; a name that begins with a dot becomes
      // empty.
      size_t dot = text.find('.');
      if (dot != std::string::npos) text.resize(dot);
    }
    for (int n : {kProgramDrive, kDataDrive}) {
      std::string& text = parameters.item(n);
      // Keeps the first character and adds a colon: B and B: both give B:, so repeated passes do
      // no harm. An empty drive stays empty.
      if (!text.empty()) text = text.substr(0, 1) + ":";
    }
    showParameterItems();

    // Nothing changed in this pass. Changes kept from an earlier pass (whose
    // save question was left with Esc) still take effect, so that the
    // catalogue in use always matches the data name and drive in force.
    if (!parameters_changed) return startUpMustRerun();

    ui.locate(25, 25);
    ui.print("Make changes permanent? (Y/N) ");
    FieldRequest question;
    question.width = -1;
    FieldResult answer = ui.editField(question);
    ui.locate(25, 25);
    ui.print(std::string(40, ' '));
    // The new pass starts at item 1 with the edited values kept, but parameters_changed is
    // cleared, so leaving without another edit skips the save question.
    if (answer.endedByKey) continue;

    if (colourDisplay) {
      pc.screen().setActivePage(0);
      pc.screen().setVisiblePage(0);
    }
    // Any answer other than Y skips the saving, yet the changed settings still hold for this run.
    if (answer.text == "Y") saveParameters();
    return startUpMustRerun();
  }
}

// On a colour display the screen is not drawn here but only brought up from page 3, so
// drawParametersScreen must have filled that page beforehand.
void DiskReadProgram::optionParameters() {
  if (colourDisplay) {
    pc.screen().setActivePage(3);
    pc.screen().setVisiblePage(3);
  } else {
    drawParametersScreen();
  }
  if (editParameters()) startUpFromColours();
}

}  // namespace vx
