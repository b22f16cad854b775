// A sorted report's output: the loop over the merged lists with its page
// headers, breaks and interruption menu, and the report lines and files of
// the three disk formats.
#include <filesystem>

#include "common/catalogue.h"
#include "common/catalogue_commit.h"
#include "common/text_rules.h"
#include "platform/text_file.h"
#include "sortprint/sort_program.h"

#include <algorithm>
#include <cstring>

namespace vx {

namespace {

// How much of a report file is gathered before it is written.
constexpr size_t kReportPiece = 64 * 1024;

const char* const kSortedBy[] = {" Sorted by FILE NAME", " Sorted by DISK NAME",
                                 " Sorted by CATEGORY", " Sorted by FILE EXTENSION",
                                 " Sorted by DATE"};

const char* const kFullHeader =
    "  FILE NAME     DATE    SIZE     DISK     CATEGORY               DESCRIPTION";
const char* const kNarrowHeader =
    "  FILE NAME     DATE    SIZE     DISK     CATEGORY          DESCRIPTION";
const char* const kFullUnderline =
    "------------  -------- ------  --------  ----------  ------------------------------------";
const char* const kNarrowUnderline =
    "------------  -------- ------  --------  ----------  -------------------------";
const char* const kInterruptMenu =
    "1-Continue  2-Start printing over  3-Start program over  4-DOS";

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string SortRun::printout_line(std::string_view r) const {
  std::string line;
  line.reserve(12 + 8 + 6 + 8 + 10 + 36 + 10);
  append_printout_line(line, r);
  return line;
}

void SortRun::append_printout_line(std::string& line, std::string_view r) const {
  const size_t description = layout == Layout::Full ? 36 : 25;
  if (r.size() >= 80) {
    // A whole record: every field is there to be copied, into the line
    // made at once.
    char out[12 + 8 + 6 + 8 + 10 + 36 + 10];
    std::memset(out, ' ', sizeof out);
    std::memcpy(out, r.data(), 12);
    std::memcpy(out + 14, r.data() + 66, 8);
    std::memcpy(out + 24, r.data() + 74, 6);
    std::memcpy(out + 32, r.data() + 12, 8);
    std::memcpy(out + 42, r.data() + 20, 10);
    if (description == 36)
      std::memcpy(out + 54, r.data() + 30, 36);
    else
      std::memcpy(out + 54, r.data() + 30, 25);
    line.append(out, 54 + description);
    return;
  }
  // Characters start.. of the record (from 1), width of them, blank-padded;
  // then the two blanks between columns.
  auto field = [&](size_t start, size_t width, bool last = false) {
    const size_t from = start - 1;
    const size_t have = from < r.size() ? std::min(width, r.size() - from) : 0;
    line.append(r.data() + (have ? from : 0), have);
    line.append(width - have, ' ');
    if (!last) line.append("  ");
  };
  field(1, 12);
  field(67, 8);
  field(75, 6);
  field(13, 8);
  field(21, 10);
  field(31, description, true);
}

void SortRun::write_line(const std::string& text) {
  switch (destination) {
    case Destination::Printer:
      printer.printLine(text);
      if (!printer.delivered()) throw PrinterFailed();
      break;
    case Destination::Screen:
      if (text == "\f") {
        // A page break goes at the speed the PC drew the pages.
        pc.pageBreak();
        ui.clearScreen();
      } else {
        ui.printLine(text);
      }
      break;
    default:
      output_bytes += text;
      output_bytes += "\r\n";
      break;
  }
}

void SortRun::write_entry(std::string_view r) {
  if (destination == Destination::Disk && output_format == OutputFormat::DataFile) {
    output_bytes += r;
    ++entries_written;
    return;
  }
  if (destination == Destination::Disk && output_format == OutputFormat::Spreadsheet) {
    auto f = [&](size_t start, size_t width) {
      return inQuotes(padRight(midOf(r, start, width), width));
    };
    write_line(f(1, 12) + "," + f(67, 8) + "," + f(75, 6) + "," + f(13, 8) + "," + f(21, 10) +
               "," + f(31, 36));
    return;
  }
  if (destination == Destination::Disk) {
    // Straight into the file's bytes, as write_line would put it there.
    append_printout_line(output_bytes, r);
    output_bytes += "\r\n";
    return;
  }
  write_line(printout_line(r));
}

void SortRun::print_page_header() {
  const bool full = layout == Layout::Full;
  const std::string header = full ? kFullHeader : kNarrowHeader;
  const std::string underline = full ? kFullUnderline : kNarrowUnderline;
  if (destination == Destination::Disk && output_format == OutputFormat::Spreadsheet) {
    write_line(inQuotes(title_line));
    write_line("");
    write_line(inQuotes(header));
    write_line(inQuotes(underline));
  } else {
    write_line(title_line);
    write_line("");
    write_line(header);
    write_line(underline);
  }
  line_count = 5;
}

void SortRun::start_new_page() {
  if (destination == Destination::Screen && pause_per_screen) interruption_menu();
  write_line("\f");
  if (pause_per_page && destination == Destination::Printer) ui.pressEnterToContinue();
  print_page_header();
}

void SortRun::interruption_menu() {
  const int row = pc.screen().row();
  bool show = true;
  for (;;) {
    if (show) at(25, 5, kInterruptMenu);
    ui.locate(25, 70);
    const std::string a = field(101, "#").text;
    at(25, 5, std::string(70, ' '));
    if (a == "1") {
      ui.locate(row, 1);
      return;
    }
    if (a == "2") throw StartPrintingOver();
    if (a == "3") throw RestartProgram();
    if (a == "4") {
      ui.clearScreen();
      throw EndProgram();
    }
    show = a == "0" || a == "#";
  }
}

void SortRun::print_report() {
  title_line = std::string(" Disk File Catalog >>") + kSortedBy[static_cast<int>(sort_key)] +
               " on " + run_date + " at " + run_time;
  const bool data_file =
      destination == Destination::Disk && output_format == OutputFormat::DataFile;
  output_bytes.clear();
  entries_written = 0;

  // The data file is made in memory: room for every entry's record. The
  // other formats are written a piece at a time as the lines come.
  if (data_file) {
    const size_t entries = list1.record_numbers.size() + list2.record_numbers.size();
    output_bytes.reserve((entries + 1) * kRecordLength);
  } else if (destination == Destination::Disk) {
    const std::string out = output_drive + output_name + output_extension;
    report_file = pc.files().writeInPieces(out);
    if (!report_file)
      fail_and_restart("The report could not be written to " + out + ".", pc.files().lastError());
    output_bytes.reserve(kReportPiece + 1024);
  }

  size_t p1 = 0, p2 = 0;
  auto record = [&](int n) { return records.record(static_cast<size_t>(n)); };
  // The list whose current entry comes next (0 when both are done).
  auto next = [&]() -> int {
    const bool has1 = p1 < list1.record_numbers.size();
    const bool has2 = p2 < list2.record_numbers.size();
    if (!has1 && !has2) return 0;
    if (!has2) return 1;
    if (!has1) return 2;
    return merge_choice(record(list1.record_numbers[p1]), record(list2.record_numbers[p2]),
                        sort_key);
  };
  auto current = [&](int list) {
    return list == 1 ? record(list1.record_numbers[p1]) : record(list2.record_numbers[p2]);
  };

  const FieldPlace place = break_field_place(sort_key);
  int list = next();
  if (list != 0) last_break_field = break_field(current(list), sort_key);
  if (!data_file) print_page_header();
  if (destination != Destination::Screen && layout == Layout::Full) {
    ui.clearScreen();
    at(12, 27, kInterruptNotice);
  }

  for (; list != 0; list = next()) {
    const std::string_view r = current(list);
    // Whole records: the break field is where it stands.
    const std::string_view field = r.substr(place.start, place.width);
    if (field != last_break_field) {
      last_break_field = field;
      if (!data_file) {
        if (break_rule == BreakRule::TwoLines) {
          if (line_count < lines_per_page - 2) {
            write_line("");
            write_line("");
            line_count += 2;
          }
        } else if (break_rule == BreakRule::NewPage) {
          start_new_page();
        }
      }
    }
    write_entry(r);
    if (!data_file) {
      ++line_count;
      if (line_count >= lines_per_page) start_new_page();
      if (report_file && output_bytes.size() >= kReportPiece) write_report_piece();
    }
    if (pc.pollKey()) interruption_menu();
    ++(list == 1 ? p1 : p2);
  }

  if (destination == Destination::Disk) {
    finish_disk_file();
  } else if (destination == Destination::Printer && layout == Layout::Full) {
    printer.print("\f");
    if (!printer.delivered()) throw PrinterFailed();
  }
  if (destination == Destination::Printer) {
    // A printer command tells how it ended only once it has the whole job.
    const std::string problem = printer.finish();
    if (!printer.delivered()) throw PrinterFailed(problem);
  }
  at(24, 38, "DONE");
  ui.pressEnterToContinue();
  throw RestartProgram();
}

void SortRun::write_report_piece() {
  if (!report_file->write(output_bytes))
    fail_and_restart("The report could not be written to " + output_drive + output_name +
                         output_extension + ".",
                     pc.files().lastError());
  output_bytes.clear();
}

// The report file takes its place only when it is whole (written beside the
// old file, then renamed over it), so an interrupted or failed report leaves
// no part of one.
void SortRun::finish_disk_file() {
  const std::string out = output_drive + output_name + output_extension;
  DosFiles& files = pc.files();
  if (output_format != OutputFormat::DataFile) {
    write_report_piece();
    if (!report_file->finish())
      fail_and_restart("The report could not be written to " + out + ".", files.lastError());
    report_file.reset();
    return;
  }

  output_bytes += "\\" + std::string(81, ' ');
  std::string source = data_drive + data_name;
  source.back() = '2';
  const std::optional<std::string> index_bytes = files.readAll(source);
  if (!index_bytes)
    fail_and_restart("The disk index " + source + " cannot be read; the report is not written.",
                     files.lastError());
  DiskIndex index;
  std::string problem;
  parseDiskIndex(*index_bytes, index, problem);

  TextWriter index_copy;
  index_copy.line(" " + std::to_string(index.disks.size()) + " ");
  index_copy.line(" " + std::to_string(entries_written) + " ");
  for (const DiskEntry& disk : index.disks) {
    // The first 40 characters of the disk's line: its text and, for a
    // whole line, the start of its first record number.
    std::string line = disk.text;
    if (line.size() == 38) line += alignRight(numberText(disk.first), 5);
    index_copy.line(inQuotes(leftOf(line, 40) + std::string(8, ' ')));
  }

  // The record file and its index change as one, as a catalogue does: both
  // written beside the old files, then put in their places.
  const std::string out_index = output_drive + output_name + ".DT2";
  Parameters report_catalogue = parameters;
  report_catalogue.item(kDataDrive) = output_drive;
  report_catalogue.item(kDataName) = output_name;
  std::string reason;
  switch (commitCatalogue(files, report_catalogue, &output_bytes, index_copy.bytes(), reason)) {
    case CommitResult::Done: break;
    case CommitResult::NotChanged:
      fail_and_restart("The report could not be written to " + out + ".", reason);
    case CommitResult::Pending:
      fail_and_restart("The disk index " + out_index + " could not take its place: " + reason,
                       "It does when " + output_name + " is next read as a catalog.", false);
  }
  at(12, 10, "Purge the " + output_name + " file in the main program before using.");
}

}  // namespace vx
