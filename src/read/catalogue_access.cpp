// VX7-READ's access to the catalogue that every option shares: the record
// file opened, read and written through a change held in memory, and the
// change committed with the disk index.
#include <algorithm>
#include <map>
#include <string>

#include "common/catalogue_commit.h"
#include "common/catalogue_files.h"
#include "common/text_rules.h"
#include "read/disk_read_program.h"

namespace vx {

namespace {

// The records written by a change, each over its place in the file's bytes;
// a place past the end makes the file longer, with NUL bytes up to it.
template <class Bytes>
void layOver(Bytes& file, const std::map<int, std::string>& written) {
  for (const auto& [n, record] : written) {
    const size_t at = static_cast<size_t>(n - 1) * kRecordLength;
    if (file.size() < at + kRecordLength) {
      const size_t end = file.size();
      file.resize(at + kRecordLength);
      std::fill(file.begin() + static_cast<std::ptrdiff_t>(end), file.end(), '\0');
    }
    std::copy(record.begin(), record.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

}  // namespace

bool DiskReadProgram::openRecords() {
  if (records) return true;
  if (!look_only) recoverCatalogue(pc.files(), parameters);
  records = openCatalogueRecords(ui, parameters, new_catalogue,
                                 readDataDiskPrompt(parameters, pc.files().currentDrive()));
  return records != nullptr;
}

void DiskReadProgram::closeRecords() {
  if (!records) return;
  records->close();
  records.reset();
}

CatalogueRecord DiskReadProgram::readRecord(int n) {
  if (!records || n < 1) return CatalogueRecord::parse(std::string(kRecordLength, '\0'));
  auto pending = pending_records.find(n);
  if (pending != pending_records.end()) return CatalogueRecord::parse(pending->second);
  if (with_whole_record_file) {
    const size_t at = static_cast<size_t>(n - 1) * kRecordLength;
    const ByteBuffer& file = whole_record_file;
    std::string bytes;
    if (at < file.size())
      bytes.assign(file.data() + at, std::min<size_t>(kRecordLength, file.size() - at));
    bytes.resize(kRecordLength, '\0');  // past the end: NUL, as a read there gives
    return CatalogueRecord::parse(bytes);
  }
  return CatalogueRecord::parse(records->read(n));
}

bool DiskReadProgram::writeRecord(int n, const CatalogueRecord& r) {
  return writeRecordBytes(n, r.bytes());
}

bool DiskReadProgram::writeRecordBytes(int n, const std::string& bytes) {
  if (!records || n < 1 || n > kMaxRecords + 1) return false;
  if (bytes.size() == kRecordLength) {
    // A whole record as it stands; records are mostly written in order, so
    // the place at the end is tried first.
    pending_records.insert_or_assign(pending_records.end(), n, bytes);
    return true;
  }
  std::string record = bytes;
  if (record.size() < kRecordLength) {
    record.resize(kRecordLength - 2, ' ');
    record += "\r\n";
  }
  pending_records[n] = record.substr(0, kRecordLength);
  return true;
}

void DiskReadProgram::beginChange() {
  pending_records.clear();
  dropWholeRecordFile();
  disks_before = disks;
  record_count_before = record_count;
}

ByteBuffer& DiskReadProgram::beginWholeRecordFile() {
  with_whole_record_file = true;
  whole_record_file.clear();
  if (records) records->allBytes(whole_record_file);
  return whole_record_file;
}

void DiskReadProgram::dropWholeRecordFile() {
  with_whole_record_file = false;
  ByteBuffer().swap(whole_record_file);
}

void DiskReadProgram::abandonChange() {
  pending_records.clear();
  dropWholeRecordFile();
  disks = disks_before;
  record_count = record_count_before;
  closeRecords();
}

void DiskReadProgram::showNotChanged(const std::string& reason) {
  ui.clearScreen();
  ui.locate(11, 23);
  ui.printEmphasised("Nothing was changed in the catalog.");
  const std::string shown = shortenAtBlank(reason, 79);
  ui.locate(13, std::max(1, 41 - static_cast<int>(shown.size()) / 2));
  ui.print(shown);
  ui.pressEnterToContinue();
}

// The disk just added or updated has its name alone as its text (blanks
// after it at most); it takes
// the format and free space of the diskette read. Any other short text (a
// disk whose format was not found) is left as it is and written blank-padded,
// so its line still carries the name and both record numbers. The format is
// used up only by the disk it belongs to: a rewrite after a delete keeps it
// for the disk that is then added under the freed name.
void DiskReadProgram::applyReadDiskFormat() {
  if (disk_format == 0) return;
  if (disk_position < 1 || disk_position > disk_count()) return;
  DiskEntry& disk = disks[disk_position - 1];
  if (disk.name() != padRight(disk_name, 8)) return;
  if (disk.text.size() > 8 && disk.text.find_first_not_of(' ', 8) != std::string::npos) return;
  std::string free_number = free_text;
  if (dos_version == 1) {
    long long used_k = wholePart(bytes_used / 1000);
    free_number = numberText(formatCapacityK(disk_format) - used_k);
  }
  const std::string& format =
      disk_format == kBootSectorFormat ? later_format_text : formatText(disk_format);
  disk.text = disk.name() + format + freeSpaceText(free_number);
  disk_format = 0;
}

bool DiskReadProgram::writeDiskIndex() {
  applyReadDiskFormat();
  // The index is made from the disks where they stand (lent, not copied).
  DiskIndex index;
  index.disks = std::move(disks);
  index.record_count = record_count;
  const bool fits = indexNumbersFit(index);
  const std::string index_bytes = fits ? formatDiskIndex(index) : std::string();
  disks = std::move(index.disks);
  if (!fits) {
    abandonChange();
    ui.clearScreen();
    ui.locate(12, 10);
    ui.printEmphasised("The catalog has grown past 9999 records; the index is not written.");
    ui.pressEnterToContinue();
    return false;
  }

  // The record file as the change leaves it: the old bytes with the
  // records written over them (the file never gets shorter).
  std::string record_bytes;
  ByteBuffer whole_file;
  const bool whole = with_whole_record_file;
  if (whole) whole_file.swap(whole_record_file);
  dropWholeRecordFile();
  const bool with_records = !pending_records.empty() || whole;
  if (whole) {
    layOver(whole_file, pending_records);
  } else if (with_records) {
    if (records) record_bytes = records->allBytes();
    layOver(record_bytes, pending_records);
  }
  const std::string_view new_records =
      whole ? std::string_view(whole_file.data(), whole_file.size()) : std::string_view(record_bytes);
  closeRecords();

  const DataDiskPrompt prompt = readDataDiskPrompt(parameters, pc.files().currentDrive());
  for (;;) {
    std::string reason;
    const CommitResult result =
        with_records
            ? commitCatalogue(pc.files(), parameters, new_records, index_bytes, reason)
            : commitCatalogue(pc.files(), parameters, nullptr, index_bytes, reason);
    if (result != CommitResult::NotChanged) {
      pending_records.clear();
      new_catalogue = false;  // its index stands now
      if (result == CommitResult::Pending) {
        // The records stand; their index is put in place the next time the
        // catalogue is opened.
        ui.clearScreen();
        ui.locate(11, 1);
        ui.printEmphasised("The new index could not yet take the old one's place:");
        ui.printWrapped(13, 1, reason, 2);
        ui.locate(15, 1);
        ui.print("It is put in place the next time the catalog is opened.");
        ui.pressEnterToContinue();
      }
      return true;
    }
    // Nothing is changed yet: the reason, and the disk asked for again.
    ui.locate(24, 1);
    ui.print(std::string(79, ' '));
    ui.locate(24, 1);
    ui.printEmphasised(shortenAtBlank(reason, 79));
    if (!askForDataDisk(ui, prompt)) {
      abandonChange();
      showNotChanged(reason);
      return false;
    }
  }
}

}  // namespace vx
