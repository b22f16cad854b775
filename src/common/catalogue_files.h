// Opening the catalogue record file and writing the disk index, with the
// insert-disk prompt each program shows while a catalogue file cannot be
// reached.
#pragma once

#include <memory>
#include <string>

#include "common/parameters.h"
#include "common/screen_text.h"
#include "platform/dos_files.h"

namespace vx {

std::string recordFileName(const Parameters& params);  // drive + name + ".dta"
std::string indexFileName(const Parameters& params);   // drive + name + ".dt2"

// The prompt shown while the disk with the catalogue is not in its drive: a
// marked text at row, column, then a width-0 field; after the wait,
// blanks_after blanks are printed from the same column (0: none).
struct DataDiskPrompt {
  int row = 25;
  int column = 15;
  std::string text;
  int blanks_after = 0;
};

// VX7-READ's: "Press|<glyph>|when disk with <data> data is in drive <drive>"
// at row 25, column 15.
// Takes a one-letter answer to a drive question into `drive` ("X:") when it
// names a drive the machine has; otherwise `drive` stays as it was and `why`
// says why the answer was refused (empty for an empty answer). True when
// taken.
bool takeDriveAnswer(DosFiles& files, const std::string& answer, std::string& drive,
                     std::string& why);

// The data drive as a prompt names it: an empty one is the current drive.
std::string dataDriveShown(const Parameters& params, char current_drive);

// An empty data drive is the current drive, and the prompt names its letter.
DataDiskPrompt readDataDiskPrompt(const Parameters& params, char current_drive = 'C');

// Shows the prompt and waits; true unless the answer was Esc. A reason (the
// host's, for a file that could not be written) is shown on the row below
// the prompt (above it when the prompt is on row 25) and wiped after the wait.
bool askForDataDisk(Ui& ui, const DataDiskPrompt& prompt, const std::string& reason = "");

// Opens the record file for random access with 82-byte records. While the
// file is not there the prompt is shown; Esc gives nothing; any other key
// creates the file if new_catalogue is set (clearing it), else tries again.
// The first time the drive refuses to open or make the file, the host's
// reason is shown with the prompt.
std::unique_ptr<RecordFile> openCatalogueRecords(Ui& ui, const Parameters& params,
                                                 bool& new_catalogue,
                                                 const DataDiskPrompt& prompt);

// Writes the index text, asking with the prompt while it cannot be written
// (the host's reason shown with it the first time); false when the user
// gave up with Esc.
bool writeIndexFile(Ui& ui, const Parameters& params, const std::string& bytes,
                    const DataDiskPrompt& prompt);

}  // namespace vx
