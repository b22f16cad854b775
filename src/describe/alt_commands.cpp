// The Alt commands of the entry screen: find File, Kill entry, Manual entry,
// Repeat last, Skip disk and View file.
#include <algorithm>

#include "common/catalogue_commit.h"
#include "common/text_rules.h"
#include "describe/describe_program.h"
#include "describe/tokenized_viewer.h"
#include "platform/text_file.h"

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

bool removedEntry(const CatalogueRecord& r) {
  return r.file_name[0] == '/' || r.file_name[0] == 'z';
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// BASIC's LINE INPUT gives at most 255 characters; a longer line comes as
// several.
constexpr size_t kLongestLine = 255;

}  // namespace

std::string nameOnDisk(const std::string& file_name_field) {
  const std::string& f = file_name_field;
  const size_t dot = f.find('.');
  if (dot == std::string::npos) {
    std::string name = f.substr(0, f.find(' '));
    return name.substr(0, 8);
  }
  std::string name = f.substr(0, dot);
  name = name.substr(0, name.find(' '));
  std::string ext = f.substr(dot + 1);
  ext = ext.substr(0, ext.find(' '));
  return ext.empty() ? name : name + "." + ext;
}

std::string fileNameField(const std::string& typed) {
  const size_t dot = typed.find('.');
  if (dot == 0) return "";
  // A name of more than 8 characters is cut to 8 and keeps its extension,
  // as DOS cuts it; a name without one ends in the full stop and blanks
  // that a directory entry without extension gives.
  const std::string name = padRight(typed.substr(0, std::min<size_t>(dot, 8)), 8);
  const std::string extension = dot == std::string::npos ? "." : typed.substr(dot, 4);
  return padRight(name + extension, 12);
}

void DescribeProgram::findFile() {
  ui.locate(16, 15);
  ui.print("Enter all or part of file name:  ");
  search_record = 1;
  FieldResult answer = askField(ui, -12);
  auto clearRow = [&] {
    ui.locate(16, 1);
    ui.normalColours();
    ui.print(std::string(79, ' '));
  };
  if (answer.text.empty() || answer.keyCode == chr::kEsc) {
    current_record = search_record;
    clearRow();
    return;
  }
  std::string pattern = answer.text;
  const size_t dot = pattern.find('.');
  if (dot != std::string::npos && dot >= 1 && dot <= 7)
    pattern = padRight(pattern.substr(0, dot), 8) + padRight(pattern.substr(dot, 4), 4);

  ui.locate(14, 32);
  ui.print(record_buffer.date + "  ");
  ui.locate(16, 1);
  for (;;) {
    CatalogueRecord found;
    bool match = false;
    while (search_record <= record_count) {
      found = readRecord(search_record);
      if (found.file_name[0] == '\\') break;
      if (found.file_name.find(pattern) != std::string::npos) {
        match = true;
        break;
      }
      ++search_record;
    }
    if (!match) {
      ui.locate(16, 1);
      // Blanks to column 79, so that nothing of the find-next line stays.
      std::string line = std::string(25, ' ') + "No match.  Press" + enterKeyGlyph();
      line.resize(79, ' ');
      ui.print(line);
      ui.locate(16, 47);
      waitForKey(ui);
      break;
    }
    ui.locate(16, 1);
    ui.print(std::string(78, ' '));
    ui.locate(16, 1);
    ui.printEmphasised(found.file_name + "  " + found.disk_name + " " + found.size + "  " +
                       found.date + "    ");
    ui.printMarked("|F|ind next, |U|se this one, or |Esc: ");
    const int row = pc.screen().row(), col = pc.screen().col();
    std::string choice;
    for (;;) {
      ui.locate(row, col);
      FieldResult f = askField(ui, -1);
      if (f.keyCode == chr::kEsc && f.endedByKey) {
        choice = "Esc";
        break;
      }
      if (f.text == "F" || f.text == "U") {
        choice = f.text;
        break;
      }
    }
    if (choice == "F") {
      ++search_record;
      continue;
    }
    if (choice == "U") {
      current_record = search_record;
      // A file of another disk is shown and worked on as it is: the filter
      // of one disk would step past it.
      if (only_disk_mode && found.disk_name != selected_disk) only_disk_mode = false;
      clearRow();
      return;
    }
    break;  // Esc
  }
  clearRow();
  ui.locate(14, 1);
}

void DescribeProgram::killEntry() {
  if (!haveRecord()) return;
  auto clearPrompt = [&] {
    ui.locate(16, 23);
    ui.print(std::string(30, ' '));
  };
  // Why a drive failed stands beside the question, wrapped at a blank onto
  // the free row below it.
  auto clearReason = [&] {
    for (int row : {16, 17}) {
      ui.locate(row, 54);
      ui.print(std::string(27, ' '));
    }
  };
  for (;;) {
    ui.locate(16, 23);
    ui.print("Delete file from disk too?  ");
    FieldResult answer = askField(ui, -1);
    if (answer.text.empty() || answer.keyCode == chr::kEsc) {
      clearPrompt();
      return;
    }
    if (answer.text == "N") break;
    if (answer.text != "Y") continue;
    for (;;) {
      clearPrompt();
      ui.locate(16, 27);
      ui.print("Which drive?  ");
      FieldResult drive = askField(ui, -1);
      if (drive.text.empty() || drive.keyCode == chr::kEsc) {
        clearPrompt();
        clearReason();
        return;
      }
      const std::string name = drive.text + ":" + nameOnDisk(record_buffer.file_name);
      std::string why;
      if (killFileAndEntry(name, why)) {
        clearReason();
        return;
      }
      // Nothing was changed: a beep, why beside the question, and the
      // drive again.
      pc.beep();
      clearReason();
      ui.printWrapped(16, 54, why, 2);
    }
  }
  clearReason();
  // A single 82-byte write: the entry is either live or deleted.
  if (writeRecordBytes(current_record, deletedRecordBytes()))
    record_buffer = CatalogueRecord::parse(deletedRecordBytes());
  clearPrompt();
}

// The file goes from the diskette and its entry is marked deleted. What is
// about to be done is noted beside the catalogue first, so that a break
// between the two is finished at the next start. False (with the reason)
// when nothing was changed; once the file is gone, every failure after it
// is told as what it is.
bool DescribeProgram::killFileAndEntry(const std::string& name, std::string& why) {
  if (!pc.files().exists(name)) {
    why = pc.files().readAll(name) ? "" : pc.files().lastError();
    if (why.empty()) why = name + ": file not found";
    return false;
  }
  DiskFileChange change;
  change.kill = true;
  change.record = current_record;
  change.from = name;
  change.old_record = record_buffer.bytes();
  change.new_record = deletedRecordBytes();
  // The record's bytes as they stand in the file (the shown ones may hold
  // what was typed and not yet written).
  if (catalogue) change.old_record = catalogue->read(current_record);
  std::string reason;
  if (!noteDiskFileChange(pc.files(), parameters, change, reason)) {
    why = reason;
    return false;
  }
  std::string disk_said;
  if (!pc.files().remove(name)) {
    disk_said = pc.files().lastError();
    if (pc.files().exists(name)) {
      forgetDiskFileChange(pc.files(), parameters);
      why = disk_said;
      return false;
    }
  }
  ui.locate(16, 54);
  ui.print(std::string(26, ' '));
  const std::string record_reason = writeRecordSafely(current_record, change.new_record);
  if (record_reason.empty()) {
    forgetDiskFileChange(pc.files(), parameters);
    record_buffer = CatalogueRecord::parse(change.new_record);
    if (!disk_said.empty())
      reportFailure(name + " is deleted, but the disk reported", disk_said);
  } else if (catalogue && catalogue->read(current_record) == change.new_record) {
    // Written, not known to be safe: the note stays for the next start.
    record_buffer = CatalogueRecord::parse(change.new_record);
    reportFailure(name + " is deleted; its entry may not be safe on the disk",
                  record_reason == "-" ? "" : record_reason);
  } else {
    // The note stays: the next start marks the entry deleted.
    reportFailure(name + " is deleted; its entry is marked at the next start",
                  record_reason == "-" ? "" : record_reason);
  }
  ui.locate(16, 23);
  ui.print(std::string(30, ' '));
  return true;
}

bool DescribeProgram::manualEntry() {
  ui.locate(14, 1);
  ui.print(std::string(79, ' '));
  CatalogueRecord entry = record_buffer;
  entry.file_name = std::string(12, ' ');
  entry.disk_name = std::string(8, ' ');
  for (bool ask_name = true;;) {
    if (ask_name) {
      ui.locate(14, 1);
      FieldResult name = askField(ui, -12, entry.file_name);
      if (name.keyCode == chr::kEsc && name.endedByKey) return false;
      if (!name.text.empty()) entry.file_name = padRight(name.text, 12);
    }
    ask_name = true;
    ui.locate(14, 15);
    FieldResult disk = askField(ui, -8, entry.disk_name);
    if (disk.keyCode == chr::kEsc && disk.endedByKey) return false;
    if (disk.endedByKey && disk.keyCode == scan::kCtrlLeft) {
      ui.locate(14, 15);
      ui.print(entry.disk_name);
      continue;
    }
    if (!disk.text.empty()) entry.disk_name = padRight(disk.text, 8);
    const std::string blank12(12, ' '), blank8(8, ' ');
    if (entry.disk_name == blank8) entry.disk_name = entry.file_name.substr(0, 8);
    if (entry.file_name == blank12) {
      if (entry.disk_name != blank8) {
        entry.file_name = padRight(entry.disk_name, 12);
      } else {
        ask_name = false;
        continue;
      }
    }
    break;
  }

  // The index holds 9999 records and 200 disks at most.
  int disk = 0;
  for (int i = 1; i <= disk_count() && !disk; ++i)
    if (disks[i - 1].name() == entry.disk_name) disk = i;
  if (record_count >= kMaxRecords || (!disk && disk_count() >= kMaxDisks)) {
    reportFailure(record_count >= kMaxRecords ? "The catalog is full (9999 records)"
                                              : "The disk index is full (200 disks)");
    return false;
  }

  entry.category = std::string(10, ' ');
  entry.description = std::string(36, ' ');
  entry.date = std::string(8, ' ');
  entry.size = std::string(6, ' ');
  const int n = record_count + 1;
  if (!writeRecord(n, entry)) return false;
  record_count = n;
  current_record = n;
  CatalogueRecord mark = entry;
  mark.file_name = padRight("\\", 12);
  writeRecord(n + 1, mark);

  // The entry must be on the disk before the index counts it; if it cannot
  // be made safe there, the index is left as it was and the entry with it.
  if (!syncCatalogue()) {
    record_count = n - 1;
    current_record = record_count;
    return false;
  }
  if (disk) {
    disks[disk - 1].last = current_record;
  } else {
    disks.push_back({entry.disk_name + std::string(30, ' '), current_record, current_record});
  }
  closeCatalogue();
  writeDiskIndex();
  openCatalogue();
  record_buffer = readRecord(record_count);
  return true;
}

void DescribeProgram::repeatLast() {
  if (!haveRecord() || current_record == 1) return;
  const CatalogueRecord kept = record_buffer;
  int r = current_record - 1;
  CatalogueRecord from = readRecord(r);
  while (removedEntry(from)) {
    if (r > 1) {
      from = readRecord(--r);
    } else {
      record_buffer = readRecord(current_record);
      return;
    }
  }
  from.file_name = kept.file_name;
  from.disk_name = kept.disk_name;
  from.date = kept.date;
  from.size = kept.size;
  record_buffer = from;
  pending_category = record_buffer.category;
}

void DescribeProgram::skipDisk() {
  selected_disk = record_buffer.disk_name;
  // Past the last record the entry loop says "LAST FILE".
  while (current_record <= record_count) {
    ++current_record;
    record_buffer = readRecord(current_record);
    if (removedEntry(record_buffer)) continue;
    if (record_buffer.file_name[0] == '\\' || record_buffer.disk_name != selected_disk) break;
  }
}

void DescribeProgram::viewFile() {
  if (!haveRecord()) return;
  useDialogPage();
  ui.clearScreen();
  return_record = current_record;
  selected_disk = record_buffer.disk_name;
  const std::string view_title = record_buffer.file_name + "   " + record_buffer.date + " " +
                                 record_buffer.size + " bytes";
  const std::string file_name = nameOnDisk(record_buffer.file_name);
  closeCatalogue();

  bool ask = selected_disk != last_viewed_disk;
  for (;;) {
    if (ask) {
      ui.locate(14, 30);
      ui.printMarked("(Press |Esc| to abort.)");
      ui.locate(12, 20);
      ui.print("Which drive contains the disk " + selected_disk + "? ");
      FieldResult answer = askField(ui, 1);
      if (answer.text.empty() || answer.keyCode == chr::kEsc) break;
      view_drive = answer.text;
      last_viewed_disk = selected_disk;
    }
    ask = true;
    std::optional<std::string> bytes = pc.files().readAll(view_drive + ":" + file_name);
    bool shown = false;
    if (bytes) {
      if (!bytes->empty() && static_cast<uint8_t>((*bytes)[0]) == 255) {
        shown = viewTokenizedProgram(ui, view_drive, view_title);
      } else {
        viewTextFile(*bytes, view_title);
        shown = true;
      }
    }
    if (shown) break;
    std::string name = view_title.substr(0, 12);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    ui.locate(6, 26);
    ui.print(name + " is not on drive " + view_drive);
    pc.beep();
    ui.locate(8, 15);
    ui.printLine("Check to see that you have loaded the disk: " + selected_disk);
    ui.printLine();
    ui.printLine();
  }
  if (upper(view_drive) + ":" == upper(parameters.item(kDataDrive))) {
    // Over a cleared bottom of the screen: nothing of the viewer's prompt
    // stays around it.
    ui.normalColours();
    for (int row = 23; row <= 25; ++row) {
      ui.locate(row, 1);
      ui.print(std::string(row == 25 ? 79 : 80, ' '));
    }
    ui.locate(24, 1);
    ui.print("Put the " + parameters.item(kDataName) + ".DTA disk back in drive " + view_drive);
    ui.pressEnterToContinue();
  }
  closeCatalogue();
  current_record = return_record;
  openCatalogue();
  ui.editor().resetLockState();
  showEntryScreen();
}

// A line as printing it shows it on the PC: a tab moves on to the next
// column of eight (the screen's 80 columns hold ten such stops on every
// row), a bell sounds the speaker and takes no place; every other byte is
// its glyph.
std::string DescribeProgram::printedAsOnThePc(const std::string& line) {
  std::string shown;
  for (char c : line) {
    if (c == '\t') {
      do shown += ' ';
      while (shown.size() % 8 != 0);
    } else if (c == '\a') {
      pc.beep();
    } else {
      shown += c;
    }
  }
  return shown;
}

void DescribeProgram::viewTextFile(const std::string& bytes, const std::string& title) {
  std::vector<std::string> lines;
  for (std::string& line : textLines(bytes)) {
    if (line.size() <= kLongestLine) {
      lines.push_back(std::move(line));
      continue;
    }
    for (size_t p = 0; p < line.size(); p += kLongestLine)
      lines.push_back(line.substr(p, kLongestLine));
  }
  size_t next = 0;
  for (;;) {
    ui.clearScreen();
    ui.locate(1, static_cast<int>(wholePart(40 - title.size() / 2.0)));
    ui.printLine(title);
    ui.printLine();
    while (pc.screen().row() < 21 && next < lines.size()) {
      std::string line = lines[next++];
      std::replace(line.begin(), line.end(), '\x0c', ' ');
      ui.printLine(printedAsOnThePc(line));
    }
    ui.locate(25, 23);
    ui.printMarked("Press|" + enterKeyGlyph() + "|to continue, |Esc| to end  ");
    if (next >= lines.size()) {
      ui.locate(23, 33);
      ui.printEmphasised("<End of File> ");
    }
    FieldResult f = askField(ui, -1);
    if (f.keyCode == chr::kEsc && f.endedByKey) return;
    if (next >= lines.size()) return;
  }
}

}  // namespace vx
