/*
 * Names the two catalogue files from the parameters, opens the record file and writes the index,
 * and asks at the screen whenever the drive does not give what is wanted. openCatalogueRecords and
 * writeIndexFile both go round a loop through askForDataDisk, so the loop ends with the file in
 * hand or with Esc, which the caller gets as a null pointer or false. The host's reason goes along
 * with the first refusal only.
 */
#include "common/catalogue_files.h"

#include "common/catalogue.h"
#include "common/text_rules.h"

namespace vx {

std::string recordFileName(const Parameters& params) {
  return params.item(kDataDrive) + params.item(kDataName) + ".dta";
}

std::string indexFileName(const Parameters& params) {
  return params.item(kDataDrive) + params.item(kDataName) + ".dt2";
}

bool takeDriveAnswer(DosFiles& files, const std::string& answer, std::string& drive,
                     std::string& why) {
  const char c = answer.empty() ? ' ' : answer[0];
  // Only a to z is raised here, and an empty answer is asked about as a blank; driveNamedBy then
  // judges the answer itself, and drive is written only once it has agreed.
  const char letter = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  std::optional<std::string> named = driveNamedBy(answer, files.hasDrive(letter), why);
  if (!named) return false;
  drive = *named;
  return true;
}

std::string dataDriveShown(const Parameters& params, char current_drive) {
  const std::string& drive = params.item(kDataDrive);
  return drive.empty() ? std::string(1, current_drive) + ":" : drive;
}

DataDiskPrompt readDataDiskPrompt(const Parameters& params, char current_drive) {
  DataDiskPrompt prompt;
  prompt.row = 25;
  prompt.column = 15;
  prompt.text = "Press|" + enterKeyGlyph() + "|when disk with " + params.item(kDataName) +
                " data is in drive " + dataDriveShown(params, current_drive);
  return prompt;
}

bool askForDataDisk(Ui& ui, const DataDiskPrompt& prompt, const std::string& reason) {
  const int reason_row = prompt.row < 25 ? prompt.row + 1 : prompt.row - 1;
  std::string shown = shortenAtBlank(reason, 79);
  // The last character of the reason must not pass column 79. From column 15 a reason of 65
  // characters ends at 15 + 65 - 1 = 79 and stays there; one of 66 would end at 80 and starts at
  // column 1 instead.
  const int reason_col =
      prompt.column + static_cast<int>(shown.size()) - 1 <= 79 ? prompt.column : 1;
  if (!shown.empty()) {
    ui.locate(reason_row, reason_col);
    ui.print(shown);
  }
  ui.locate(prompt.row, prompt.column);
  ui.printMarked(prompt.text);
  FieldRequest request;
  request.width = 0;
  FieldResult answer = ui.editField(request);
  if (prompt.blanks_after > 0) {
    ui.locate(prompt.row, prompt.column);
    ui.print(std::string(prompt.blanks_after, ' '));
  }
  if (!shown.empty()) {
    ui.locate(reason_row, reason_col);
    ui.print(std::string(shown.size(), ' '));
  }
  return answer.keyCode != 27;
}

std::unique_ptr<RecordFile> openCatalogueRecords(Ui& ui, const Parameters& params,
                                                 bool& new_catalogue,
                                                 const DataDiskPrompt& prompt) {
  const std::string name = recordFileName(params);
  DosFiles& files = ui.machine().files();
  bool create = false;
  bool reason_shown = false;
  for (;;) {
    std::string reason;
    if (create || files.exists(name)) {
      if (std::unique_ptr<RandomFile> file = files.openRandom(name))
        return std::make_unique<RecordFile>(std::move(file), kRecordLength);
      // The drive would not give the file: ask again (saying why, the first
      // time), and create it only when the user answers once more.
      create = false;
      if (!reason_shown) reason = files.lastError();
      reason_shown = true;
    }
    if (!askForDataDisk(ui, prompt, reason)) return nullptr;
    // Leave to create is used up by one answer: the flag is cleared in the caller's variable too,
    // and the next turn opens the file although it does not exist yet.
    if (new_catalogue) {
      new_catalogue = false;
      create = true;
    }
  }
}

bool writeIndexFile(Ui& ui, const Parameters& params, const std::string& bytes,
                    const DataDiskPrompt& prompt) {
  const std::string name = indexFileName(params);
  DosFiles& files = ui.machine().files();
  bool reason_shown = false;
  while (!files.writeAll(name, bytes)) {
    // The host's reason goes with the first prompt only.
    if (!askForDataDisk(ui, prompt, reason_shown ? "" : files.lastError())) return false;
    reason_shown = true;
  }
  return true;
}

}  // namespace vx
