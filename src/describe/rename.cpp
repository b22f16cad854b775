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
    std::string why;
    const std::string new_record = [&] {
      CatalogueRecord r = record_buffer;
      r.file_name = padRight(new_name, 12);
      return r.bytes();
    }();
    if (!pc.files().exists(from)) {
      why = pc.files().readAll(from) ? "" : pc.files().lastError();
    } else {
      // Noted before the diskette is touched: a break between the file and
      // its record is finished at the next start.
      DiskFileChange change;
      change.kill = false;
      change.record = current_record;
      change.from = from;
      change.to = to;
      change.old_record = catalogue ? catalogue->read(current_record) : record_buffer.bytes();
      change.new_record = new_record;
      std::string reason;
      if (!noteDiskFileChange(pc.files(), parameters, change, reason)) {
        reportFailure("The file keeps its name", reason);
        return true;
      }
      bool renamed = pc.files().rename(from, to);
      std::string disk_said;
      if (!renamed) {
        disk_said = pc.files().lastError();
        // A rename reported failed after the directory changed has happened.
        renamed = pc.files().exists(to) && !pc.files().exists(from);
      }
      if (renamed) {
        finishFileRename(from, to, new_name, change.old_record, new_record, disk_said);
        return true;
      }
      forgetDiskFileChange(pc.files(), parameters);
      why = disk_said;
    }
    pc.beep();
    ui.locate(16, 24);
    ui.printMarked("File not found.  Press|" + enterKeyGlyph() + "|");
    // Why, after the prompt, as far as the row goes.
    ui.locate(16, 53);
    ui.print(shortenAtBlank(why, 27));
    waitForKey(ui);
    blanksAt(ui, 53, 27);
    blanksAt(ui, 22, 50);
  }
}

// The file has its new name on the diskette: its record follows. Where
// the record cannot be written, the file gets its old name back so that the
// two agree; where that fails too, the note stays and the next start gives
// the record the new name.
void DescribeProgram::finishFileRename(const std::string& from, const std::string& to,
                                       const std::string& new_name,
                                       const std::string& old_record,
                                       const std::string& new_record,
                                       const std::string& disk_said) {
  const std::string reason = writeRecordSafely(current_record, new_record);
  if (reason.empty()) {
    forgetDiskFileChange(pc.files(), parameters);
    record_buffer = CatalogueRecord::parse(new_record);
    if (!disk_said.empty()) reportFailure("The file is renamed, but the disk reported", disk_said);
    return;
  }
  if (catalogue && catalogue->read(current_record) == new_record) {
    // Written, not known to be safe: the note stays for the next start.
    record_buffer = CatalogueRecord::parse(new_record);
    reportFailure("The file is renamed; its record may not be safe on the disk",
                  reason == "-" ? "" : reason);
    return;
  }
  if (pc.files().rename(to, from)) {
    // A record left part old, part new is mended at the next start.
    if (catalogue && catalogue->read(current_record) == old_record)
      forgetDiskFileChange(pc.files(), parameters);
    reportFailure("Record " + std::to_string(current_record) + " could not be written",
                  reason == "-" ? "" : reason);
    return;
  }
  reportFailure("The file is now " + nameOnDisk(new_name) +
                    "; its record takes the name at the next start",
                pc.files().lastError());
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
  // A kill or file rename whose record could not be written is finished
  // first: the record file read here is the one put in place.
  if (pc.files().exists(pendingDiskChangeFileName(parameters))) {
    closeCatalogue();
    recoverCatalogue(pc.files(), parameters);
  }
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
