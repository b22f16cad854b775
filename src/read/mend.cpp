// A record file cut short (a copy that stopped early, a disk that filled up
// under another program): the index counts records the file does not hold,
// and nothing that writes the catalogue may go on. The user is told how many
// records are whole and may mend the catalogue in one change: the whole
// records kept, the index counting them, the disks recounted, and what was
// lost said.
#include <algorithm>
#include <string>

#include "common/catalogue_commit.h"
#include "common/catalogue_files.h"
#include "read/disk_read_program.h"

namespace vx {

namespace {

std::string trimmedName(const DiskEntry& d) {
  std::string n = d.name();
  n.erase(n.find_last_not_of(' ') + 1);
  return n;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out.size() <= 54 ? out : out.substr(0, 51) + "...";
}

std::string countOf(int n) { return std::to_string(n) + (n == 1 ? " record" : " records"); }

}  // namespace

int DiskReadProgram::highestDiskRecord(int records_in_file) const {
  int highest = 0;
  for (const DiskEntry& d : disks)
    for (int n : {d.first, d.last})
      if (n <= records_in_file) highest = std::max(highest, n);
  return highest;
}

void DiskReadProgram::offerMend(const std::string& not_done) {
  const std::optional<std::string> bytes = pc.files().readAll(recordFileName(parameters));
  closeRecords();
  if (!bytes) return refuseDisk(not_done);
  if (new_catalogue) return refuseNewCatalogue(not_done, recordsBeforeEndMarker());
  const int whole = static_cast<int>(
      std::min<size_t>(bytes->size() / kRecordLength, static_cast<size_t>(kMaxRecords)));
  const size_t piece = bytes->size() - static_cast<size_t>(whole) * kRecordLength;
  // A count below the records its disks reach: the next record written
  // would go over another disk's. The disks' records count, as far as the
  // file holds them.
  const int reached = highestDiskRecord(whole);
  if (whole >= record_count && reached > record_count) return offerRecount(not_done, reached);
  const int counted = record_count;

  // The disks that lose records, and those that keep none: recounted from
  // the records kept (a disk's records need not lie together).
  std::vector<DiskEntry> mended;
  std::vector<std::string> losing, gone;
  for (const DiskEntry& d : disks) {
    if (d.last <= whole) {
      mended.push_back(d);
      continue;
    }
    losing.push_back(trimmedName(d));
    DiskEntry kept = d;
    kept.first = 0;
    kept.last = 0;
    for (int n = 1; n <= whole; ++n) {
      const CatalogueRecord r =
          CatalogueRecord::parse(bytes->substr(static_cast<size_t>(n - 1) * kRecordLength, kRecordLength));
      if (r.disk_name != d.name() || r.deletedForRead()) continue;
      if (kept.first == 0) kept.first = n;
      kept.last = n;
    }
    if (kept.first == 0)
      gone.push_back(trimmedName(d));
    else
      mended.push_back(kept);
  }

  ui.clearScreen();
  const std::string head = "The catalog file is cut short: it holds " + std::to_string(whole) +
                           " whole " + countOf(whole).substr(std::to_string(whole).size() + 1) +
                           ", its index counts " + std::to_string(counted) + ".";
  ui.locate(7, std::max(1, 41 - static_cast<int>(head.size()) / 2));
  ui.printEmphasised(head);
  if (piece > 0) {
    ui.locate(8, 10);
    ui.print("After them stands a piece of " + std::to_string(piece) + " bytes of record " +
             std::to_string(whole + 1) + ".");
  }
  ui.locate(9, 10);
  ui.print(not_done);
  ui.locate(11, 10);
  ui.print("Mended, the catalog keeps the " + std::to_string(whole) + " whole " +
           countOf(whole).substr(std::to_string(whole).size() + 1) + " and its index counts");
  ui.locate(12, 10);
  ui.print("them; records " + std::to_string(whole + 1) + " to " + std::to_string(counted) +
           " are lost.");
  ui.locate(13, 10);
  ui.print("Disks that lose records: " + joined(losing));
  if (!gone.empty()) {
    ui.locate(14, 10);
    ui.print("Left with none, and taken out: " + joined(gone));
  }
  ui.locate(16, 10);
  ui.print("Mend the catalog now (Y/N)? ");
  FieldRequest request;
  request.width = -1;
  if (ui.editField(request).text != "Y") return;

  DiskIndex index;
  index.disks = mended;
  index.record_count = whole;
  std::string record_bytes = bytes->substr(0, static_cast<size_t>(whole) * kRecordLength);
  record_bytes += addEndMarkerBytes();
  std::string reason;
  const CommitResult result =
      commitCatalogue(pc.files(), parameters, &record_bytes, formatDiskIndex(index), reason);
  if (result == CommitResult::NotChanged) return showNotChanged(reason);
  disks = mended;
  record_count = whole;

  ui.clearScreen();
  ui.locate(10, 10);
  ui.printEmphasised("The catalog is mended.");
  ui.locate(12, 10);
  ui.print(countOf(whole) + " kept; records " + std::to_string(whole + 1) + " to " +
           std::to_string(counted) + " were lost.");
  ui.locate(13, 10);
  ui.print("Disks that lost records: " + joined(losing));
  ui.locate(14, 10);
  ui.print("Read them again with option 1 to catalog what they hold.");
  if (result == CommitResult::Pending) {
    ui.locate(16, 10);
    ui.print("The new index takes its place the next time the catalog is opened.");
  }
  ui.pressEnterToContinue();
}

// A new catalogue begun over a record file whose index is lost: its records
// would be written over, so nothing is written. The index is the user's to
// put back, or the new catalogue goes under another name.
void DiskReadProgram::refuseNewCatalogue(const std::string& not_done, int held) {
  auto shown = [](std::string name) {
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
  };
  ui.clearScreen();
  const std::string head = shown(recordFileName(parameters)) + " holds " + countOf(held) +
                           ", but its index " + shown(indexFileName(parameters)) +
                           " is missing.";
  ui.locate(7, std::max(1, 41 - static_cast<int>(head.size()) / 2));
  ui.printEmphasised(head);
  ui.locate(9, 10);
  ui.print(not_done);
  ui.locate(11, 10);
  ui.print("A new catalog begun here would write over them. Put the index back,");
  ui.locate(12, 10);
  ui.print("or give the new catalog another name with option 9 of the menu.");
  ui.pressEnterToContinue();
}

// The index counts fewer records than its disks reach, and the record file
// holds them all: mended, the index counts them. The records stay as they
// are.
void DiskReadProgram::offerRecount(const std::string& not_done, int reached) {
  const int counted = record_count;
  ui.clearScreen();
  const std::string head = "The catalog's index is damaged: it counts " + countOf(counted) +
                           ", its disks reach record " + std::to_string(reached) + ".";
  ui.locate(7, std::max(1, 41 - static_cast<int>(head.size()) / 2));
  ui.printEmphasised(head);
  ui.locate(9, 10);
  ui.print(not_done);
  ui.locate(11, 10);
  ui.print("Mended, the index counts the " + countOf(reached) + " the catalog file holds");
  ui.locate(12, 10);
  ui.print("for its disks; no record is changed.");
  ui.locate(16, 10);
  ui.print("Mend the catalog now (Y/N)? ");
  FieldRequest request;
  request.width = -1;
  if (ui.editField(request).text != "Y") return;

  DiskIndex index;
  index.disks = disks;
  index.record_count = reached;
  std::string reason;
  const CommitResult result = commitCatalogue(pc.files(), parameters, nullptr,
                                              formatDiskIndex(index), reason);
  if (result == CommitResult::NotChanged) return showNotChanged(reason);
  record_count = reached;

  ui.clearScreen();
  ui.locate(10, 10);
  ui.printEmphasised("The catalog is mended.");
  ui.locate(12, 10);
  ui.print("Its index counts " + countOf(reached) + ".");
  if (result == CommitResult::Pending) {
    ui.locate(16, 10);
    ui.print("The new index takes its place the next time the catalog is opened.");
  }
  ui.pressEnterToContinue();
}

}  // namespace vx
