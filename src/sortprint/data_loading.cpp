// VX7-SORT's questions for the data file of a sorted report and the loading
// of a catalogue: into the report's two lists, or whole for a comparison.
#include "sortprint/sort_program.h"

#include "common/catalogue_files.h"

#include "common/catalogue_commit.h"

#include "common/catalogue.h"
#include "common/text_rules.h"
#include "platform/ctrl_break.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vx {

namespace {

// List 1 is sorted once it holds this many entries; the rest go to list 2.
constexpr int kList1Capacity = 1500;

enum class HostRead { Done, TooLarge, NotRead };

// A whole host file into `work`, where `out` then finds it; `size` is the
// file's size. NotRead when it cannot be opened as a plain file or read to
// its end here.
HostRead read_host_file(const std::string& path, WorkMemory& work, uint64_t largest,
                        CatalogueRecords& out, uint64_t& size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return HostRead::NotRead;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return HostRead::NotRead;
  }
  size = static_cast<uint64_t>(st.st_size);
  if (size > largest) {
    ::close(fd);
    return HostRead::TooLarge;
  }
  // One byte more than the file has, to see one that grew meanwhile.
  const size_t mark = work.mark();
  const size_t room = static_cast<size_t>(size) + 1;
  char* to = static_cast<char*>(work.allocate(room, 64));
  size_t got = 0;
  bool failed = false;
  while (got < room) {
    const ssize_t n = ::read(fd, to + got, room - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (failed || got == room) {
    work.deallocate(to, room, 64);
    work.rewind(mark);
    return HostRead::NotRead;
  }
  out.lie_at(std::string_view(to, got));
  return HostRead::Done;
}

}  // namespace

// A name or drive that finds no file is not kept: the question comes again
// with the last one that did, and says why.
bool SortRun::choose_data_file() {
  std::string why;
  for (;;) {
    const std::string kept_name = data_name, kept_drive = data_drive;
    ui.clearScreen();
    if (!why.empty()) ui.printWrapped(17, 15, why, 2);
    at(10, 15, "Name of data file: (default is " + data_name + "): ");
    const FieldResult name = field(212, data_name);
    if (!name.text.empty()) data_name = name.text;
    if (data_name.find('.') == std::string::npos) data_name += ".DTA";

    at(12, 25, "Which drive has " + data_name + "? ");
    const FieldResult drive = field(201, data_drive);
    if (drive.keyCode == scan::kUp) {  // back to the name, as typed
      why.clear();
      continue;
    }
    if (!drive.text.empty() && !takeDriveAnswer(pc.files(), drive.text, data_drive, why)) {
      data_name = kept_name;
      pc.beep();
      continue;
    }

    ui.clearScreen();
    at(12, 34, "Loading data");
    at(14, 16, "LARGE FILES ON FLOPPIES TAKE SEVERAL MINUTES.");
    at(15, 14, "This is an I/O limitation of floppy disk drives.");
    at(16, 18, "USE OF A RAM DISK IS HIGHLY RECOMMENDED.");
    const std::string file = data_drive + data_name;
    if (pc.files().exists(file)) return true;
    why = pc.files().readAll(file) ? "" : pc.files().lastError();
    if (why.empty()) why = file + ": not found";
    data_name = kept_name;
    data_drive = kept_drive;
    pc.beep();
  }
}

bool SortRun::read_catalogue(const std::string& name, std::vector<std::string>& out,
                             std::string& problem, int which) {
  out.clear();
  CatalogueRecords block;
  if (!read_catalogue(name, block, problem, which)) return false;
  out.reserve(block.count());
  for (size_t n = 1; n <= block.count(); ++n) out.emplace_back(block.record(n));
  return true;
}

bool SortRun::read_catalogue(const std::string& name, CatalogueRecords& out,
                             std::string& problem, int which, WorkMemory* work) {
  out.clear();
  CatalogueLock& lock = catalogue_locks[which];
  if (lock.take(name)) {
    // A change of this catalogue that a break cut off is finished (or
    // thrown away) before it is read.
    if (const size_t dot = name.rfind('.');
        dot != std::string::npos && dot + 4 == name.size() &&
        (name.compare(dot, 4, ".DTA") == 0 || name.compare(dot, 4, ".dta") == 0)) {
      Parameters catalogue = parameters;
      catalogue.item(kDataDrive) = "";
      catalogue.item(kDataName) = name.substr(0, dot);
      recoverCatalogue(pc.files(), catalogue);
    }
  } else {
    ui.clearScreen();
    at(11, 1, name + " is in use by " + lock.holder() + ".");
    at(12, 1, "It is read as that program last saved it, and nothing is written into it.");
    ui.pressEnterToContinue();
  }
  // No catalogue holds more than its 9999 records, the end marker of an
  // addition and the one of a purge: a larger file is no catalogue and is
  // not loaded (it could take all the memory there is).
  auto too_large = [&](uint64_t size) {
    problem = name + " holds " + std::to_string(size) + " bytes, more than any catalog (" +
              std::to_string(kLargestRecordFile) + ").";
    return false;
  };
  bool read = false;
  if (work) {
    // A catalogue in a host folder goes straight into the work memory.
    // Anything else (a file on a diskette image), or a file that does not
    // read whole here, is read through its drive, which tells what is wrong.
    if (const std::optional<std::string> path = pc.files().hostPath(name)) {
      uint64_t size = 0;
      switch (read_host_file(*path, *work, kLargestRecordFile, out, size)) {
        case HostRead::Done: read = true; break;
        case HostRead::TooLarge: return too_large(size);
        case HostRead::NotRead: break;
      }
    }
  }
  if (!read) {
    if (auto file = pc.files().exists(name) ? pc.files().openRandom(name) : nullptr) {
      const uint64_t size = file->size();
      file->close();
      if (size > kLargestRecordFile) return too_large(size);
    }
    std::optional<std::string> bytes = pc.files().readAll(name);
    if (!bytes) {
      problem = name + " cannot be read: " + pc.files().lastError();
      return false;
    }
    out.hold(std::move(*bytes));
  }
  const std::string_view b = out.bytes();
  size_t offset = 0;
  for (; offset < b.size(); offset += kRecordLength) {
    // The end marker of an addition ("\"), of the description editor ("\")
    // or of a purge (character 26), or an empty record after the last.
    const char first = b[offset];
    if (first == '\\' || first == '\0' || first == '\x1a') break;
    if (b.size() - offset < static_cast<size_t>(kRecordLength) || b[offset + 80] != '\r' ||
        b[offset + 81] != '\n') {
      problem = "Record " + std::to_string(offset / kRecordLength + 1) + " of " + name +
                " is not a whole catalog record: the file is damaged.";
      out.clear();
      return false;
    }
  }
  out.cut(offset);  // the records before the end
  return true;
}

void SortRun::fail_and_restart(const std::string& what, const std::string& why,
                               bool nothing_changed) {
  ui.clearScreen();
  ui.locate(10, 1);
  ui.printEmphasised(what);
  ui.locate(12, 1);
  ui.print(why);
  ui.locate(14, 1);
  if (nothing_changed) ui.print("No file has been changed.");
  ui.pressEnterToContinue();
  throw RestartProgram();
}

bool SortRun::load_report_lists() {
  std::string problem;
  // The memory of an earlier loading of this run is free again.
  records.clear();
  key_table.release();
  work.clear();
  if (!read_catalogue(data_drive + data_name, records, problem, 0, &work))
    fail_and_restart("The catalog cannot be reported.", problem);

  list1.record_numbers.clear();
  list2.record_numbers.clear();
  key_table.width = report_key_width(sort_key);
  key_table.clear();
  key_table.bytes.reserve(std::min<size_t>(records.count(), kList1Capacity) * key_table.width);
  list1.record_numbers.reserve(std::min<size_t>(records.count(), kList1Capacity));
  const size_t field_width = sort_field_width(sort_key);
  bool on_list2 = false;
  for (size_t n = 1; n <= records.count(); ++n) {
    const std::string_view record = records.record(n);
    if (record[0] == '/' || record[0] == 'z') continue;
    char* key = key_table.append();
    put_report_key(record, sort_key, key);
    // The sort field begins the key.
    if (!in_range(std::string_view(key, field_width), range_start, range_end)) {
      key_table.bytes.resize(key_table.bytes.size() - key_table.width);
      continue;
    }
    SortList& list = on_list2 ? list2 : list1;
    list.record_numbers.push_back(static_cast<int>(n));
    // A full list 1 is sorted at once; every further entry goes to list 2,
    // which takes as many as there are, so that no entry is left out.
    if (!on_list2 && list1.count() == kList1Capacity) {
      sort_list(key_table, list1.record_numbers, &work);
      key_table.clear();
      key_table.bytes.reserve((records.count() - n) * key_table.width);
      list2.record_numbers.reserve(records.count() - n);
      on_list2 = true;
    }
  }
  if (!on_list2) sort_list(key_table, list1.record_numbers, &work);

  if (list1.count() == 0) {
    ui.clearScreen();
    at(12, 13, "NO MATCH FOUND WITHIN PARAMETERS WHICH YOU SPECIFIED.");
    ui.locate(14, 29);
    ui.pressEnterToContinueHere();
    return false;
  }
  if (list2.count() > 0) {
    ui.clearScreen();
    at(12, 36, "SORTING");
    sort_list(key_table, list2.record_numbers, &work);
  }
  key_table.release();
  return true;
}

}  // namespace vx
