// Option 1, second half, and option 4: the entries read from a diskette are
// sorted, the disk is named, and its records are appended to the catalogue
// as a new block or merged into the records it already has there. Deleting a
// disk marks its records deleted; a purge removes them later.

#include <algorithm>
#include <string>
#include <utility>

#include "common/disk_update_walk.h"
#include "common/root_directory.h"
#include "common/text_rules.h"
#include "read/box_disk_name.h"
#include "read/disk_read_program.h"

namespace vx {
namespace {

std::string sizeFieldFor(const DirEntry& e) {
  // A size of seven digits or more has no place in the six-character field;
  // the field is left blank rather than filled with a wrong number.
  if (!e.has_size || !sizeFits(e.size)) return std::string(6, ' ');
  return sizeField(e.size);
}

bool reservedDiskName(const std::string& name) {
  // These names mark deleted records: a disk given one would be purged.
  return name == kDeletedDiskName || name == kPurgedDiskName;
}

}  // namespace

void DiskReadProgram::optionReadDisks() {
  menu_choice = 1;
  for (;;) {
    if (!readDirectory()) break;
    sortEntriesByName();
    if (!nameDisk()) break;
    if (!openRecords()) break;
    bool carry_on = update_mode ? updateDisk() : addDisk();
    if (!carry_on) break;
  }
  // A disk that was read but not added leaves nothing for the next index
  // rewrite to pick up.
  disk_format = 0;
}

void DiskReadProgram::sortEntriesByName() {
  ui.locate(25, 1);
  ui.print(std::string(75, ' '));
  ui.locate(25, 31);
  ui.print("Sorting file names");

  vx::sortEntriesByName(entries, volume_index);
}

bool DiskReadProgram::nameDisk() {
  for (;;) {
    ui.clearScreen();
    ui.locate(11, 30);
    ui.printMarked("(Press |Esc| to quit.)");

    std::string proposed;
    const std::string boxed = volume_index == 1 ? "" : boxImageDiskName(drive_letter);
    if (volume_index == 1) {
      proposed = leftOf(entries[0].name, 8);
    } else if (!boxed.empty()) {
      // An image of a box: the name `volarix add` gives it, so that a box
      // is catalogued with Enter, Y and F12.
      ui.locate(7, 40);
      ui.print("Disk does not have a volume name.");
      ui.locate(8, 40);
      ui.print("Prompt shows the image file's name:");
      proposed = boxed;
    } else if (disk_count() >= 1) {
      ui.locate(7, 40);
      ui.print("Disk does not have a volume name.");
      std::string note;
      if (!last_disk_read.empty()) {
        proposed = last_disk_read;
        note = " read";
      } else {
        proposed = leftOf(disks.back().text, 8);
        note = " in catalog";
      }
      ui.locate(8, 40);
      ui.print("Prompt shows last disk" + note + ":");
    }

    ui.locate(10, 20);
    ui.print("Name or Number of disk being read: ");
    FieldResult answer = ui.editField(FieldRequest{-8, proposed, false});
    if (answer.keyCode == 27) return false;
    // A disk with a blank name could never be chosen again: ask again.
    if (answer.text.find_first_not_of(' ') == std::string::npos) continue;
    disk_name = padRight(answer.text, 8);
    // Only a proposed name can bring control characters (a damaged volume
    // label): a line end or end-of-file mark in the name would split the
    // disk's line of the index, so they become "_".
    for (char& c : disk_name)
      if (static_cast<unsigned char>(c) < 32 || c == 127) c = '_';
    update_mode = false;

    if (reservedDiskName(disk_name)) {
      refuseDisk("The name " + disk_name + " marks deleted entries.  Choose another.");
      continue;
    }

    int found = 0;
    for (int i = 1; i <= disk_count(); ++i) {
      if (disks[i - 1].name() == disk_name) {
        found = i;
        break;
      }
    }

    if (found == 0) {
      if (disk_count() >= kMaxDisks) {
        refuseDisk("The catalog already holds 200 disks; this disk cannot be added.");
        continue;
      }
      if (volume_index == 0 && entry_count() >= entry_room) {
        refuseDisk("Disk has 112 entries and no volume name; it cannot be added.");
        continue;
      }
      disk_position = disk_count() + 1;
      if (volume_index == 0) {
        DirEntry volume;
        volume.name = disk_name + "    ";
        volume.date = std::string(8, ' ');
        volume.has_size = false;
        volume.category = kVolumeCategory;
        entries.insert(entries.begin(), std::move(volume));
        volume_index = 1;
      }
      return true;
    }

    // Name already used.
    for (;;) {
      ui.clearScreen();
      ui.locate(10, 27);
      ui.print("Name already used.");
      const std::string& data = parameters.item(kDataName);
      ui.locate(12, 15);
      ui.print("1  Delete entries in " + data + " for " + disk_name);
      ui.locate(13, 15);
      ui.print("2  Update the listing in " + data + " for " + disk_name);
      ui.locate(14, 15);
      ui.print("3  Enter another disk name");
      ui.locate(16, 15);
      FieldResult choice = ui.editField(FieldRequest{1, "", false});
      if (choice.keyCode == 27) continue;
      if (choice.text == "2") {
        update_mode = true;
        disk_position = found;
        return true;
      }
      if (choice.text == "3") break;
      if (choice.text == "1") {
        if (deleteDisk(found) == DeleteOutcome::Cancelled) return false;
        break;  // back to naming: the disk just read can take the freed name
      }
    }
  }
}

DiskReadProgram::DeleteOutcome DiskReadProgram::deleteDisk(int position) {
  ui.printLine();
  ui.printLine("Verify - ");
  ui.print("Delete files already in the catalog with the disk name of " + disk_name +
           " (Y/N) ");
  FieldResult answer = ui.editField(FieldRequest{-1, "", false});
  if (answer.text != "Y") return DeleteOutcome::Declined;

  ui.clearScreen();
  ui.locate(12, 30);
  ui.print("deleting");
  ui.locate(14, 17);
  ui.print("(Files are only being marked as deleted.");
  ui.locate(15, 5);
  ui.print("Select Purge at the menu to clean deleted files out of catalog.)");

  if (!openRecords()) return DeleteOutcome::Cancelled;
  // Records the index counts but the file does not hold cannot be marked:
  // an index rewritten over them would count records that are not there.
  if (records->recordsInFile() < record_count) {
    offerMend("Nothing was deleted.");
    return DeleteOutcome::Cancelled;
  }
  beginChange();
  if (position >= 1 && position <= disk_count())
    disks.erase(disks.begin() + (position - 1));

  // Only the records the index counts: the end marker after them stays.
  for (int r = 1; r <= record_count; ++r) {
    CatalogueRecord record = readRecord(r);
    if (record.disk_name != disk_name) continue;
    writeRecordBytes(r, deletedRecordBytes());
    ui.print(".");
  }

  // The index rewrite must not take the format and free space of a diskette
  // just read: that disk may yet be added under the freed name.
  int kept_format = disk_format;
  disk_format = 0;
  bool done = writeDiskIndex();
  disk_format = kept_format;
  return done ? DeleteOutcome::Deleted : DeleteOutcome::Cancelled;
}

bool DiskReadProgram::addDisk() {
  for (;;) {
    ui.locate(25, 1);
    ui.print(std::string(70, ' '));
    ui.locate(25, 27);
    ui.print("Add to catalog?  (Y/N) ");
    FieldResult answer = ui.editField(FieldRequest{-1, "", false});
    if (answer.text == "N") {
      closeRecords();
      entries.clear();
      volume_index = 0;
      disk_name.clear();
      disk_format = 0;
      return true;
    }
    if (answer.text == "Y") break;
  }
  if (catalogueCannotGrow(entry_count())) {
    closeRecords();
    entries.clear();
    volume_index = 0;
    disk_format = 0;
    return false;
  }

  ui.locate(25, 1);
  ui.print(std::string(75, ' '));
  ui.locate(25, 31);
  ui.print("Adding to catalog");

  beginChange();
  DiskEntry disk;
  disk.text = padRight(disk_name, 38);
  disks.push_back(disk);
  disk_position = disk_count();

  for (int i = 1; i <= entry_count(); ++i) {
    const DirEntry& e = entries[i - 1];
    CatalogueRecord record;
    record.file_name = padRight(e.name, 12);
    record.disk_name = disk_name;
    record.category = padRight(i == volume_index ? kVolumeCategory : e.category, 10);
    record.description = std::string(36, ' ');
    record.date = padRight(e.date, 8);
    record.size = sizeFieldFor(e);
    writeRecord(record_count + i, record);
  }
  disks.back().first = record_count + 1;
  record_count += entry_count();
  disks.back().last = record_count;
  return finishDisk();
}

bool DiskReadProgram::updateDisk() {
  beginChange();
  DiskEntry& disk = disks[disk_position - 1];

  // Match first, write afterwards, so that a catalogue that cannot take
  // the new files is left exactly as it was.
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const DirEntry& e : entries) names.push_back(e.name);
  const UpdateWalk walk = walkDiskUpdate(disk, disk_name, record_count, names,
                                         [this](int r) { return readRecord(r); });
  const std::vector<bool>& matched = walk.matched;
  int first = walk.first;
  int last = walk.last;
  if (catalogueCannotGrow(walk.newEntries())) {
    closeRecords();
    entries.clear();
    volume_index = 0;
    disk_format = 0;
    return false;
  }

  ui.clearScreen();
  ui.locate(1, 31);
  ui.print("Updating " + disk_name);
  progress_row = 2;
  progress_col = 1;

  for (const UpdateMatch& m : walk.matches) {
    if (m.entry >= 0) {
      const DirEntry& e = entries[m.entry];
      CatalogueRecord record = readRecord(m.record);
      record.date = padRight(e.date, 8);
      record.size = sizeFieldFor(e);
      writeRecord(m.record, record);
      progressLine(m.file_name + " no chng");
    } else {
      progressLine(m.file_name + " deleted");
      writeRecordBytes(m.record, deletedRecordBytes());
    }
  }

  if (first > record_count) first = record_count + 1;
  for (size_t j = 0; j < entries.size(); ++j) {
    if (matched[j]) continue;
    const DirEntry& e = entries[j];
    CatalogueRecord record;
    record.file_name = padRight(e.name, 12);
    record.disk_name = disk_name;
    record.category =
        padRight(static_cast<int>(j) + 1 == volume_index ? kVolumeCategory : e.category, 10);
    record.description = std::string(36, ' ');
    record.date = padRight(e.date, 8);
    record.size = sizeFieldFor(e);
    ++record_count;
    writeRecord(record_count, record);
    last = record_count;
    progressLine(record.file_name + " added");
  }
  disk.first = first;
  disk.last = last;
  ui.pressEnterToContinue();
  return finishDisk();
}

void DiskReadProgram::progressLine(const std::string& text) {
  ui.locate(progress_row, progress_col);
  ui.print(text);
  if (++progress_row > 22) {
    progress_row = 2;
    progress_col += 30;
    if (progress_col > 61) {
      ui.pressEnterToContinue();
      ui.clearScreen();
      progress_col = 1;
    }
  }
}

bool DiskReadProgram::finishDisk() {
  entries.clear();
  disks[disk_position - 1].text = padRight(disk_name, 38);
  volume_index = 0;
  writeRecordBytes(record_count + 1, addEndMarkerBytes());
  return writeDiskIndex();
}

void DiskReadProgram::optionDeleteDisk() {
  menu_choice = 4;
  if (!diskNameEntry()) return;
  // An empty catalogue offers only an empty name: nothing to delete.
  if (disk_count() == 0 || chosen_disk < 1 || chosen_disk > disk_count()) return;
  ui.clearScreen();
  ui.locate(11, 1);
  deleteDisk(chosen_disk);
}

void DiskReadProgram::refuseDisk(const std::string& message) {
  ui.clearScreen();
  ui.locate(12, std::max(1, 41 - static_cast<int>(message.size()) / 2));
  ui.printEmphasised(message);
  ui.pressEnterToContinue();
}

bool DiskReadProgram::catalogueCannotGrow(int added) {
  if (records && records->recordsInFile() < record_count) {
    offerMend("Nothing was added.");
    return true;
  }
  if (record_count + added > kMaxRecords) {
    refuseDisk("The catalog cannot hold more than 9999 records; nothing was added.");
    return true;
  }
  return false;
}

}  // namespace vx
