// Renaming the disk of the shown record (in every record and in the disk
// index, merging into a disk that already has the new name) or the shown
// file (on its diskette and in its record).
#include <algorithm>

#include "common/catalogue_commit.h"
#include "common/text_rules.h"
#include "describe/describe_program.h"

namespace vx {

namespace {

FieldResult askField(Ui& ui, int width, const std::string& initial = {}) {
  FieldRequest request;
  request.width = width;
  request.initialText = initial;
  return ui.editField(request);
}

void waitForKey(Ui& ui) {
  FieldRequest wait;
  wait.width = 0;
  ui.editField(wait);
}

void blanksAt(Ui& ui, int col, int count) {
  ui.locate(16, col);
  ui.print(std::string(count, ' '));
}

bool cancelled(const FieldResult& f) {
  return f.text.empty() || (f.endedByKey && f.keyCode == chr::kEsc);
}

}  // namespace

void DescribeProgram::renameCommand() {
  if (!haveRecord()) return;
  return_record = current_record;
  for (;;) {
    ui.locate(16, 22);
    ui.print("Rename  <1> Disk or  <2> File ");
    FieldResult kind = askField(ui, 1);
    blanksAt(ui, 22, 40);
    if (cancelled(kind)) return;
    if (kind.text != "1" && kind.text != "2") continue;
    const bool disk = kind.text == "1";
    for (;;) {
      ui.locate(16, 24);
      ui.print("Enter new name:  ");
      // A file name has room for a base name longer than DOS keeps
      // (LABYRINTH.BAS): it is cut to 8 with its extension kept.
      FieldResult name =
          disk ? askField(ui, -8, record_buffer.disk_name) : askField(ui, -16, record_buffer.file_name);
      blanksAt(ui, 22, 40);
      if (cancelled(name)) return;
      if (disk) {
        if (renameDisk(name.text)) return;
        break;  // refused to merge: the command again
      }
      if (renameFile(name.text)) return;
      // The new name is asked again.
    }
  }
}

bool DescribeProgram::renameFile(const std::string& typed) {
  const std::string old_name = record_buffer.file_name;
  const std::string new_name = fileNameField(typed);
  if (new_name.empty()) return false;
  for (;;) {
    ui.locate(16, 22);
    ui.print("Which drive has the disk " + record_buffer.disk_name + "?  ");
    FieldResult drive = askField(ui, -1);
    blanksAt(ui, 22, 50);
    if (cancelled(drive)) return true;
    const std::string rename_drive = drive.text;
    const std::string to = rename_drive + ":" + nameOnDisk(new_name);
    if (pc.files().exists(to)) {
      ui.locate(16, 22);
      ui.printMarked("Name already in use.  Press|" + enterKeyGlyph());
      pc.beep();
      waitForKey(ui);
      blanksAt(ui, 22, 40);
      return false;
    }
    const std::string from = rename_drive + ":" + nameOnDisk(old_name);
    if (!pc.files().rename(from, to)) {
      const std::string reason = pc.files().lastError();
      pc.beep();
      ui.locate(16, 24);
      ui.printMarked("File not found.  Press|" + enterKeyGlyph() + "|");
      // Why, after the prompt, as far as the row goes.
      ui.locate(16, 53);
      ui.print(leftOf(reason, 27));
      waitForKey(ui);
      blanksAt(ui, 53, 27);
      blanksAt(ui, 22, 50);
      continue;
    }
    record_buffer.file_name = padRight(new_name, 12);
    const std::string reason = writeRecordQuietly(current_record, record_buffer.bytes());
    if (!reason.empty()) {
      // The record keeps the old name: the file gets its old name back so
      // that the two still agree, and then the user is told.
      if (pc.files().rename(to, from))
        reportFailure("Record " + std::to_string(current_record) + " could not be written",
                      reason == "-" ? "" : reason);
      else
        reportFailure("The file is now called " + nameOnDisk(new_name) +
                          " on the disk but keeps its old name in the catalog",
                      pc.files().lastError());
    }
    return true;
  }
}

bool DescribeProgram::renameDisk(const std::string& typed) {
  const std::string old_name = record_buffer.disk_name;
  const std::string new_name = padRight(typed, 8);
  bool name_refused = false;
  int merge_target = 0;
  for (int i = 1; i <= disk_count(); ++i) {
    if (disks[i - 1].name() != new_name) continue;
    pc.beep();
    ui.locate(16, 10);
    ui.printMarked("|WARNING|: The name |" + new_name + "| is already in use.  Continue? ");
    FieldResult answer = askField(ui, -1);
    blanksAt(ui, 10, 65);
    if (answer.text == "Y") {
      merge_target = i;
      break;
    }
    name_refused = true;
  }
  if (name_refused && !merge_target) return false;

  int old_disk = 0;
  for (int i = 1; i <= disk_count() && !old_disk; ++i)
    if (disks[i - 1].name() == old_name) old_disk = i;
  if (merge_target == old_disk) merge_target = 0;  // its own name: nothing to merge
  std::vector<DiskEntry> changed = disks;
  if (old_disk) {
    if (!merge_target) {
      DiskEntry& d = changed[old_disk - 1];
      d.text = new_name + (d.text.size() > 8 ? d.text.substr(8) : "");
    } else {
      DiskEntry& target = changed[merge_target - 1];
      const long long free_target = roundNearest(numericValue(rightOf(target.text, 10)));
      const long long free_old =
          roundNearest(numericValue(rightOf(changed[old_disk - 1].text, 10)));
      const long long free_now = std::max(0LL, free_target - free_old);
      target.text = leftOf(padRight(target.text, 38), 28) + freeSpaceText(numberText(free_now));
      changed.erase(changed.begin() + (old_disk - 1));
    }
  }

  useDialogPage();
  ui.clearScreen();
  ui.locate(12, 35);
  ui.print("Saving new name");
  saveDiskRename(old_name, new_name, std::move(changed));
  openCatalogueChecked();
  if (colourDisplay) {
    pc.screen().setActivePage(3);
    pc.screen().setVisiblePage(3);
  } else {
    drawEntryScreen();
  }
  current_record = return_record;
  return true;
}

// The disk's records and the index change as one: the whole record file
// with the new name in every record of the disk, and the new index, are
// written beside the old files and then put in place. A break or a failure
// at any moment leaves the old name everywhere or the new one everywhere.
void DescribeProgram::saveDiskRename(const std::string& old_name, const std::string& new_name,
                                     std::vector<DiskEntry> changed) {
  openCatalogueChecked();
  std::string records = catalogue->allBytes();
  for (int n = 1; n <= record_count; ++n) {
    const size_t at = static_cast<size_t>(n - 1) * kRecordLength + 12;
    if (at + 8 > records.size()) break;
    if (records.compare(at, 8, old_name) == 0) records.replace(at, 8, new_name);
  }
  DiskIndex index;
  index.disks = changed;
  index.record_count = record_count;
  if (!indexNumbersFit(index)) {
    reportFailure("The disk index cannot hold more than 9999 records; the disk keeps its name");
    return;
  }
  const std::string index_bytes = formatDiskIndex(index);
  const std::string close_reason = closeCatalogueQuietly();
  if (!close_reason.empty()) {
    reportFailure("The disk keeps its name", close_reason.substr(0, close_reason.size() - 1));
    return;
  }
  std::string reason;
  for (;;) {
    const CommitResult result =
        commitCatalogue(pc.files(), parameters, &records, index_bytes, reason);
    if (result == CommitResult::Done) break;
    if (result == CommitResult::Pending) {
      // The records hold the new name; the index that names it waits
      // beside the old one and takes its place at the next start.
      reportFailure("The new disk index could not take the old one's place yet", reason);
      break;
    }
    // Nothing changed. Why, then the data-disk prompt: Esc gives up.
    reportFailure("The disk keeps its name", reason);
    if (!askForDataDisk(ui, dataDiskPrompt())) return;
  }
  disks = std::move(changed);
}

}  // namespace vx
