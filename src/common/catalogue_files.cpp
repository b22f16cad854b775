#include "common/catalogue_files.h"

#include "common/catalogue.h"

namespace vx {

std::string recordFileName(const Parameters& params) {
  return params.item(kDataDrive) + params.item(kDataName) + ".dta";
}

std::string indexFileName(const Parameters& params) {
  return params.item(kDataDrive) + params.item(kDataName) + ".dt2";
}

namespace {

// "Press <Enter> when disk with ... data is in drive ..." at row 25, column
// 15, and a width-0 field. True unless the answer was Esc.
bool askForDataDisk(Ui& ui, const Parameters& params) {
  ui.locate(25, 15);
  ui.printMarked("Press|" + enterKeyGlyph() + "|when disk with " + params.item(kDataName) +
                 " data is in drive " + params.item(kDataDrive));
  FieldRequest request;
  request.width = 0;
  FieldResult answer = ui.editField(request);
  return answer.keyCode != 27;
}

}  // namespace

std::unique_ptr<RecordFile> openCatalogueRecords(Ui& ui, const Parameters& params,
                                                 bool& new_catalogue) {
  const std::string name = recordFileName(params);
  DosFiles& files = ui.machine().files();
  bool create = false;
  for (;;) {
    if (create || files.exists(name)) {
      if (std::unique_ptr<RandomFile> file = files.openRandom(name))
        return std::make_unique<RecordFile>(std::move(file), kRecordLength);
      // The drive would not give the file: ask again, and create it only
      // when the user answers once more.
      create = false;
    }
    if (!askForDataDisk(ui, params)) return nullptr;
    if (new_catalogue) {
      new_catalogue = false;
      create = true;
    }
  }
}

bool writeIndexFile(Ui& ui, const Parameters& params, const std::string& bytes) {
  const std::string name = indexFileName(params);
  while (!ui.machine().files().writeAll(name, bytes)) {
    if (!askForDataDisk(ui, params)) return false;
  }
  return true;
}

}  // namespace vx
