// VX7-SORT start-up with its own search for the parameter file, the menu,
// the hand-over to VX7-READ, the data-file questions of a sorted report and
// the loading of the catalogue into the report's two lists.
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

constexpr const char* kMenuTexts[] = {
    "1  Compare two VOLARIX data files",
    "2  Print VOLARIX file sorted by file name",
    "3  Print VOLARIX file sorted by disk name",
    "4  Print VOLARIX file sorted by category",
    "5  Print VOLARIX file sorted by file extension",
    "6  Print VOLARIX file sorted by file date",
    "7  Return to main program",
    "8  Return to DOS",
};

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

std::unique_ptr<Program> makeSortPrintProgram(Machine& machine) {
  return std::make_unique<SortPrintProgram>(machine);
}

// Esc in any field throws RestartProgram: the run's state is dropped with
// its files and the program starts from its first step. Ctrl-C and "4-DOS"
// throw EndProgram. Anything else (the end of a test's key script) passes.
void SortPrintProgram::run() {
  for (;;) {
    try {
      SortRun run(pc_);
      run.start_sort_print();
      return;
    } catch (const RestartProgram&) {
      continue;
    } catch (const EndProgram&) {
      return;
    }
  }
}

SortRun::SortRun(Machine& machine)
    : pc(machine), ui(machine, EditorVariant::Sort), printer(machine) {}

FieldResult SortRun::field(int width, const std::string& initial, const std::string& mask) {
  MaskedFieldRequest request;
  request.width = width;
  request.initialText = initial;
  request.mask = mask;
  return ui.editMasked(request);
}

void SortRun::at(int row, int col, const std::string& text) {
  ui.locate(row, col);
  ui.print(text);
}

void SortRun::start_sort_print() {
  Screen& s = pc.screen();
  s.setFortyColumns(false);
  s.setActivePage(0);
  s.setVisiblePage(0);
  s.setColour(7, 0);
  s.setBorder(0);
  s.clear();
  printer.setWidth(PrinterOutput::kPrinterWidth);
  s.setCursorShape(7, 7);

  const DateTime now = pc.now();
  run_date = twoDigits(now.month) + "-" + twoDigits(now.day) + "-" + std::to_string(now.year);
  run_time = twoDigits(now.hour) + ":" + twoDigits(now.minute) + ":" + twoDigits(now.second);

  load_parameters_sort_print();
  ui.normalColours();
  s.setBorder(background());

  field_widths = {12, 8, 10, 3, 8};
  show_menu();
}

void SortRun::load_parameters_sort_print() {
  static const char* const kDrives[] = {"", "A:", "B:", "C:"};
  std::optional<std::string> bytes;
  for (const char* drive : kDrives) {
    bytes = pc.files().readAll(std::string(drive) + kParameterFileName);
    if (bytes) break;
  }
  if (!bytes) {
    // The question has no other way out: Ctrl-C or Ctrl-Break ends the
    // program here, saying why.
    BreakScope scope(pc, "VX7-SORT: VX7-PGM.DTA was not found on any drive.");
    while (!bytes) {
      ui.clearScreen();
      at(12, 17, "I give up. What drive is VX7-PGM.DTA on? ");
      const FieldResult answer = field(201);
      bytes = pc.files().readAll(answer.text + ":" + kParameterFileName);
    }
  }
  // Only the settings are used here; the category names are not needed.
  parseParameterFile(*bytes, parameters);
  ui.colours() = coloursFromParameters(parameters);

  data_drive = parameters.item(kDataDrive);
  parameters.item(kDataName) += ".DTA";
  parameters.item(kOneDiskName) += ".DTA";
  data_name = parameters.item(kDataName);
}

void SortRun::show_menu() {
  Screen& s = pc.screen();
  ui.clearScreen();
  at(2, 31, "V O L A R I X  4.3");
  s.setForeground(highlight());
  at(20, 16, "Press any key during printing to pause or abort.");
  s.setForeground(foreground());
  s.setCursorVisible(false);
  int row = 7;
  for (const char* text : kMenuTexts) at(row++, 20, text);
  at(16, 20, "   Select");
  std::string answer;
  do {
    ui.locate(16, 20);
    answer = field(101, "#").text;
  } while (compareCodes(answer, "1") < 0 || compareCodes(answer, "8") > 0);
  task = answer[0] - '0';

  switch (task) {
    case 1:
      compare_catalogues();
      break;
    case 7:
      return_to_main_program();
      return;
    case 8:
      ui.clearScreen();
      return;
    default:
      sort_key = static_cast<SortKey>(task - 2);
      sorted_report();
      break;
  }
  throw RestartProgram();
}

void SortRun::return_to_main_program() {
  std::string drive = parameters.item(kProgramDrive);
  const std::string& name = parameters.item(kReadProgram);
  std::string why;
  for (;;) {
    if (why.empty()) {
      ui.clearScreen();
      at(12, 35, "Loading main program");
      if (pc.startProgram(drive + name + ".EXE")) return;
    }
    ui.clearScreen();
    if (!why.empty()) ui.printWrapped(14, 20, why, 2);
    at(12, 20, "What drive is " + name + " on?  ");
    const std::string answer = field(1).text;
    // Enter alone is the current drive; an answer that names no drive is
    // refused with why.
    if (answer.empty()) {
      drive.clear();
      why.clear();
    } else {
      takeDriveAnswer(pc.files(), answer, drive, why);
    }
  }
}

void SortRun::sorted_report() {
  do {
    ask_range();
    choose_data_file();
  } while (!load_report_lists());
  report_dialog();
}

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
    at(11, 1, name + " " + lock.why() + ".");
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
