// Opening the catalogue record file with its insert-disk prompt, shared by
// every option that uses the catalogue.
#pragma once

#include <memory>
#include <string>

#include "common/parameters.h"
#include "common/screen_text.h"
#include "platform/dos_files.h"

namespace vx {

std::string recordFileName(const Parameters& params);  // drive + name + ".dta"
std::string indexFileName(const Parameters& params);   // drive + name + ".dt2"

// Opens the record file for random access with 82-byte records. While the
// file is not there: "Press|<glyph>|when disk with <data> data is in drive
// <drive>" at row 25, column 15 and a width-0 field; Esc gives nothing; any
// other key creates the file if new_catalogue is set (clearing it), else
// tries again.
std::unique_ptr<RecordFile> openCatalogueRecords(Ui& ui, const Parameters& params,
                                                 bool& new_catalogue);

// Writes the index text, asking with the same prompt while it cannot be
// written; false when the user gave up with Esc.
bool writeIndexFile(Ui& ui, const Parameters& params, const std::string& bytes);

}  // namespace vx
