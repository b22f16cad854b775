// The catalogue views: picking a disk by name, listing the files recorded
// for it, listing all disk names, and the sort of the disk index.
#include <string>
#include <utility>

#include "common/text_rules.h"
#include "read/disk_read_program.h"

namespace vx {

namespace {

// The file list pauses after the 19th entry and after every further 20.
bool pageIsFull(int entries_taken) { return (entries_taken + 1) % 20 == 0; }

}  // namespace

// Returns with chosen_disk and disk_name set, or false on Esc. An empty
// catalogue has nothing to choose: the user is told so and nothing changes.
bool DiskReadProgram::diskNameEntry() {
  ui.clearScreen();
  if (disks.empty()) {
    ui.locate(12, 30);
    ui.print("No disks in catalog.");
    ui.pressEnterToContinue();
    return false;
  }
  ui.locate(12, 15);
  ui.printMarked("Enter name or press  |+| or |-| to scroll disk names.");
  ui.locate(13, 29);
  ui.printMarked("(Press |Esc| to cancel.)");
  ui.locate(10, 30);
  ui.print("Disk name:  ");

  const int count = disk_count();
  int position = 1;  // count + 1 after a failed search: an empty field
  for (;;) {
    ui.locate(10, 42);
    FieldRequest request;
    request.width = -8;
    request.initialText = position <= count ? leftOf(disks[position - 1].text, 8) : "";
    request.signScroll = true;
    FieldResult answer = ui.editField(request);
    if (answer.keyCode == 27) return false;
    if (answer.text == "+") {
      position = position >= count ? 1 : position + 1;
      continue;
    }
    if (answer.text == "-") {
      position = position <= 1 ? count : position - 1;
      continue;
    }

    int found = 0;
    if (answer.text.empty()) {
      if (position <= count) found = position;
    } else {
      const std::string wanted = padRight(answer.text, 8);
      for (int i = 1; i <= count; ++i) {
        if (disks[i - 1].name() == wanted) {
          found = i;
          break;
        }
      }
    }
    if (found == 0) {
      // An empty answer after a failed search names no disk either.
      ui.locate(15, 36);
      ui.print("NO MATCH.");
      position = count + 1;
      continue;
    }
    chosen_disk = found;
    disk_name = disks[found - 1].name();
    return true;
  }
}

// Needs the record file open; fills the entry list from the catalogue and
// shows one 80-character line per entry, closing the file at the end.
void DiskReadProgram::loadAndShowEntries() {
  auto header = [this] {
    ui.clearScreen();
    ui.locate(1, 30);
    ui.printEmphasised("Contents of " + disk_name);
    ui.printLine();
    ui.printLine();
  };
  header();
  entries.clear();
  volume_index = 0;
  if (chosen_disk < 1 || chosen_disk > disk_count()) {
    closeRecords();
    return;
  }

  const DiskEntry& disk = disks[chosen_disk - 1];
  auto carriesDisk = [this](int n) { return readRecord(n).disk_name == disk_name; };

  int first = disk.first > 0 ? disk.first : 1;
  int last = disk.last > 0 ? disk.last : record_count;
  // A range that does not hold together (numbers outside the file, or ends
  // that are not the disk's own records) is replaced by the whole file.
  bool whole_file = first > record_count || last > record_count || last < first;
  if (!whole_file) {
    while (first > 1 && carriesDisk(first - 1)) --first;
    while (last < record_count && carriesDisk(last + 1)) ++last;
    whole_file = last < first || !carriesDisk(first) || !carriesDisk(last);
  }
  if (whole_file) {
    first = 1;
    last = record_count;
  }

  for (int r = first; r <= last; ++r) {
    CatalogueRecord record = readRecord(r);
    if (record.deletedForRead() || record.disk_name != disk_name) continue;
    DirEntry entry;
    entry.name = record.file_name;
    entry.category = record.category;
    entry.description = record.description;
    entry.date = record.date;
    entry.size_text = record.size;
    entry.size = static_cast<long long>(numericValue(record.size));
    entry.has_size = record.size != std::string(6, ' ');
    entries.push_back(entry);
    if (record.category == kVolumeCategory) volume_index = entry_count();
    ui.printLine(record.file_name + "  " + record.category + "  " + record.description +
                 "  " + record.date + "  " + record.size);
    if (pageIsFull(entry_count()) && r != record_count) {
      ui.pressEnterToContinue();
      header();
    }
  }
  closeRecords();
}

// Option 5: a disk's files, then the offer of a printed copy.
void DiskReadProgram::optionListDisk() {
  menu_choice = 5;
  if (!diskNameEntry()) return;
  if (!openRecords()) return;
  loadAndShowEntries();
  hardcopy();
}

// Option 6: the disk names in name order, two columns of 18 per page.
void DiskReadProgram::optionDiskNames() {
  sortDiskIndex();
  const std::string bar(12, static_cast<char>(205));
  auto drawPage = [&] {
    ui.clearScreen();
    ui.locate(1, 28);
    ui.print("Names of Disks in Catalog");
    ui.locate(2, 27);
    ui.printEmphasised(std::string(1, static_cast<char>(198)) + bar +
                       static_cast<char>(203) + bar + static_cast<char>(181));
    for (int row = 3; row <= 22; ++row) {
      ui.locate(row, 40);
      ui.printEmphasised(std::string(1, static_cast<char>(186)));
    }
    ui.locate(23, 27);
    ui.printEmphasised(std::string(1, static_cast<char>(198)) + bar +
                       static_cast<char>(202) + bar + static_cast<char>(181));
  };
  drawPage();
  int row = 4;
  int column = 1;
  for (const DiskEntry& disk : disks) {
    ui.locate(row, column);
    ui.print(leftOf(disk.text, 38));
    if (++row < 22) continue;
    row = 4;
    if (column == 1) {
      column = 42;
      continue;
    }
    if (ui.pressEnterToContinue().keyCode == 27) return;
    drawPage();
    column = 1;
  }
  ui.pressEnterToContinue();
}

// Shell sort of the index by the whole disk text; entries that compare
// equal are exchanged too, as the catalogue has always done.
void DiskReadProgram::sortDiskIndex() {
  const int n = disk_count();
  for (int gap = n / 2; gap > 0; gap /= 2) {
    for (int k = 1; k <= n - gap; ++k) {
      for (int i = k; i >= 1; i -= gap) {
        DiskEntry& a = disks[i - 1];
        DiskEntry& b = disks[i + gap - 1];
        if (compareCodes(a.text, b.text) < 0) break;
        std::swap(a, b);
      }
    }
  }
}

}  // namespace vx
