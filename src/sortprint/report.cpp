// A sorted report: the START and END range, the choice of destination and
// break rule, the printer and disk questions, the output loop with its page
// headers, breaks and interruption menu, and the three disk formats.
#include <filesystem>

#include "common/catalogue.h"
#include "common/catalogue_commit.h"
#include "common/text_rules.h"
#include "platform/text_file.h"
#include "sortprint/sort_program.h"

#include "common/catalogue_commit.h"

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

const char* const kInterruptNotice = "Press any key to interrupt";
const char* const kInterruptMenu =
    "1-Continue  2-Start printing over  3-Start program over  4-DOS";

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// A one-digit menu answer read at row, col until it is one of `choices`; the
// field shows "#" the first time only.
std::string menuAnswer(SortRun& run, int row, int col, const std::string& choices) {
  bool first = true;
  for (;;) {
    run.ui.locate(row, col);
    const std::string a = run.field(101, first ? "#" : "").text;
    first = false;
    if (a.size() == 1 && choices.find(a[0]) != std::string::npos) return a;
  }
}

}  // namespace

void SortRun::ask_range() {
  ui.clearScreen();
  at(6, 10, "Enter all or first part of sorted field to START with:");
  at(7, 17, "(Or press Enter to START with FIRST record.)");
  at(12, 13, "Enter all or first part of sorted field to END with:");
  at(13, 21, "(Or press Enter to END with LAST record.)   ");
  at(18, 9, "Example: If file is sorted by CATEGORY, entering  G  as START");
  const char* const example[] = {
      "would start printing with the first CATEGORY starting",
      "with a G.  Entering  Ram  as END would cause printing",
      "to stop after the last CATEGORY name starting with Ram ",
      "has been printed. Remember, lower case is GREATER than",
      "upper case in ASCII. (eg:  Ram comes after ROM)",
  };
  int row = 19;
  for (const char* line : example) at(row++, 20, line);
  at(24, 20, "                            ==              ==");

  const int width = field_widths[static_cast<int>(sort_key)];
  for (;;) {
    if (sort_key == SortKey::Date) at(5, 66, "yy/mm/dd");
    ui.locate(6, 66);
    range_start = field(width).text;
    ui.locate(12, 66);
    const FieldResult end = field(width);
    range_end = end.text;
    if (end.keyCode != scan::kUp) return;
  }
}

void SortRun::report_dialog() {
  for (;;) {
    try {
      // A pass starts from its own answers; the lists stay as sorted.
      pause_per_screen = pause_per_page = false;
      output_format = OutputFormat::Printout;
      layout = Layout::Full;
      output_bytes.clear();
      report_file.reset();  // an unfinished file of an earlier pass goes

      ui.clearScreen();
      at(10, 30, "1  To printer");
      at(11, 30, "2  To screen");
      at(12, 30, "3  To disk");
      at(14, 30, "   Select");
      const std::string d = menuAnswer(*this, 14, 30, "123");
      destination = d == "1" ? Destination::Printer
                    : d == "2" ? Destination::Screen
                               : Destination::Disk;
      ui.clearScreen();

      if (destination == Destination::Screen) {
        for (;;) {
          at(12, 25, "Pause for each screen? ");
          const std::string a = field(201).text;
          ui.clearScreen();
          if (a == "Y" || a == "N") {
            pause_per_screen = a == "Y";
            break;
          }
        }
      }

      at(8, 30, "When sorted field changes:");
      at(10, 30, "1  Don't skip any space.");
      at(11, 30, "2  Skip two lines.");
      at(12, 30, "3  Skip to top of next page");
      const std::string b = menuAnswer(*this, 14, 30, "123");
      break_rule = b == "1" ? BreakRule::None : b == "2" ? BreakRule::TwoLines : BreakRule::NewPage;
      ui.clearScreen();

      switch (destination) {
        case Destination::Printer:
          printer_questions();
          break;
        case Destination::Screen:
          lines_per_page = pause_per_screen ? 23 : 9999;
          layout = Layout::Narrow;
          break;
        default:
          disk_dialog();
          break;
      }
      print_report();
      return;
    } catch (const StartPrintingOver&) {
      continue;
    } catch (const PrinterFailed& failed) {
      fail_and_restart("The printer did not take the report.",
                       failed.reason.empty()
                           ? "Check that it is ready (volarix.cfg names where printing goes)."
                           : failed.reason);
    }
  }
}

void SortRun::printer_questions() {
  int step = 1;
  int cpi = 10;
  bool software = false;
  while (step <= 5) {
    switch (step) {
      case 1:
        at(5, 8, "Software printer controls must be entered in the VX7-READ program.");
        at(6, 3, "Otherwise, printer switches must be set for the following options to work.");
        step = 2;
        break;
      case 2: {
        at(8, 20, "Use 6 (normal) or 8 lines per inch?  ");
        const std::string a = field(101, "#").text;
        if (a == "6" || a == "8") {
          lines_per_page = a == "6" ? 55 : 77;
          step = 3;
        }
        break;
      }
      case 3: {
        at(10, 20, "Use 10, 12 or 15+ char. per inch?  ");
        const FieldResult r = field(102, "1 ", "1#");
        if (r.keyCode == scan::kUp) {
          step = 1;
          break;
        }
        const char last = r.text.empty() ? ' ' : r.text.back();
        if (last == '5' || last == '2' || last == '0') {
          cpi = last == '5' ? 15 : last == '2' ? 12 : 10;
          step = 4;
        }
        break;
      }
      case 4: {
        at(12, 20, "Use <S>oftware control or <P>rinter switches? ");
        const FieldResult r = field(201);
        if (r.keyCode == scan::kUp) {
          step = 3;
          break;
        }
        if (r.text == "S" || r.text == "P" || r.text.empty()) {
          software = r.text == "S";
          step = 5;
        }
        break;
      }
      case 5: {
        at(14, 20, "Pause after every page to change paper? (Y/N)  ");
        const std::string a = field(201).text;
        if (a == "Y" || a.empty() || a == "N") {
          pause_per_page = a != "N";
          step = 6;
        }
        break;
      }
    }
  }

  layout = Layout::Full;
  if (!software) return;
  const std::string& cpi_code = parameters.item(cpi == 15 ? kCode15cpi : cpi == 12 ? kCode12cpi : kCode10cpi);
  std::string bytes;
  if (cpi == 10 || cpi_code.empty()) {
    layout = Layout::Narrow;
    ui.clearScreen();
    at(12, 27, kInterruptNotice);
  } else {
    send_printer_code(cpi_code, bytes);  // a code that fails ends quietly
  }
  send_printer_code(parameters.item(lines_per_page == 55 ? kCode6lpi : kCode8lpi), bytes);
  printer.print(bytes);
  if (!printer.delivered()) throw PrinterFailed();
}

bool SortRun::same_file(const std::string& a, const std::string& b) {
  if (upper(a) == upper(b)) return true;
  DosFiles& files = pc.files();
  const auto pa = files.hostPath(a);
  const auto pb = files.hostPath(b);
  if (!pa || !pb) return false;
  std::error_code ec;
  return std::filesystem::equivalent(*pa, *pb, ec);
}

void SortRun::disk_dialog() {
  for (;;) {
    std::string drive;
    do {
      at(10, 27, "Drive to send data to: ");
      drive = field(201).text;
    } while (drive.empty());
    output_drive = drive + ":";
    at(14, 5, "(Do not enter extension. The appropriate extension will be added.)");
    for (;;) {
      at(12, 20, "Enter name for output file:  ");
      const std::string name = field(208).text;
      if (!name.empty() && name.size() <= 8 && name.find('.') == std::string::npos) {
        output_name = name;
        break;
      }
      pc.beep();
    }

    ui.clearScreen();
    at(10, 30, "Select file format:");
    at(12, 30, "1  Same as VX7.DTA");
    at(13, 30, "2  Same as printout.");
    at(14, 30, "3  LOTUS 1-2-3 .PRN file");
    at(16, 30, "   Select");
    const std::string f = menuAnswer(*this, 16, 30, "123");
    output_format = f == "1" ? OutputFormat::DataFile
                    : f == "2" ? OutputFormat::Printout
                               : OutputFormat::Spreadsheet;
    output_extension = output_format == OutputFormat::Spreadsheet ? ".PRN" : ".DTA";

    // The output must never be the catalogue being reported or its index
    // (making it anew would lose them before they are read), nor any other
    // file of the package.
    const std::string out = output_drive + output_name + output_extension;
    const std::string out_index = output_drive + output_name + ".DT2";
    std::vector<std::string> outputs{out};
    if (output_format == OutputFormat::DataFile) outputs.push_back(out_index);
    std::string clash, clash_is;
    // Where each output lies on the host, looked up once: one that is not
    // there yet can be another file only by its name.
    DosFiles& files = pc.files();
    std::vector<std::optional<std::string>> output_paths;
    for (const std::string& o : outputs) output_paths.push_back(files.hostPath(o));
    const bool any_there = std::any_of(output_paths.begin(), output_paths.end(),
                                       [](const auto& p) { return p.has_value(); });
    auto refuse = [&](const std::string& file, const std::string& what) {
      if (!clash.empty()) return;
      std::optional<std::string> path;
      if (any_there) path = files.hostPath(file);
      for (size_t k = 0; k < outputs.size() && clash.empty(); ++k) {
        std::error_code ec;
        if (upper(outputs[k]) == upper(file) ||
            (path && output_paths[k] && std::filesystem::equivalent(*output_paths[k], *path, ec))) {
          clash = outputs[k];
          clash_is = what;
        }
      }
    };
    std::string catalogue = data_drive + data_name;
    std::string catalogue_index = catalogue;
    catalogue_index.back() = '2';
    refuse(catalogue, "the catalog being reported");
    refuse(catalogue_index, "the catalog being reported");
    const std::string program_drive = parameters.item(kProgramDrive);
    // The catalogue of the parameters (its name carries ".DTA" here).
    const std::string own_catalogue = parameters.item(kDataDrive) + parameters.item(kDataName);
    std::string own_index = own_catalogue;
    own_index.back() = '2';
    refuse(own_catalogue, "the catalog");
    refuse(own_index, "the catalog");
    refuse(program_drive + kParameterFileName, "the parameter file");
    for (int item : {kReadProgram, kDescribeProgram, kSortprintProgram, kFindProgram})
      refuse(program_drive + parameters.item(item) + ".EXE", "a program of the package");
    refuse(program_drive + "VX7-START.EXE", "a program of the package");
    refuse(program_drive + "VX7.DOC", "the guide");

    std::string problem;
    if (!clash.empty()) {
      problem = clash + " is " + clash_is + ". Choose another drive or name.";
    } else {
      // Whether the drive takes the file, found without making one.
      for (const std::string& o : outputs) {
        const std::string why = pc.files().cannotWrite(o);
        if (why.empty()) continue;
        problem = "Drive " + output_drive + " cannot take " + o + ": " + why + ".";
        break;
      }
    }
    if (problem.empty()) break;
    ui.clearScreen();
    ui.locate(20, 1);
    ui.printEmphasised(problem);
    pc.beep();
  }

  if (output_format == OutputFormat::DataFile) return;
  ui.clearScreen();
  for (;;) {
    at(12, 20, "<1> Full width  or <2> 80-character limit?  ");
    const std::string a = field(101).text;
    if (a == "1" || a == "2") {
      layout = a == "1" ? Layout::Full : Layout::Narrow;
      break;
    }
  }
  lines_per_page = 60;
}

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
  // Noted beside the catalogue of the parameters (whose name carries ".DTA"
  // here), so that the next start of any program settles a change of the
  // report that a break cut off, not only the report's own next reading.
  Parameters own = parameters;
  std::string& own_name = own.item(kDataName);
  if (own_name.size() > 4 && upper(own_name.substr(own_name.size() - 4)) == ".DTA")
    own_name.resize(own_name.size() - 4);
  const bool noted = noteReportCatalogue(files, own, report_catalogue);
  const CommitResult result =
      commitCatalogue(files, report_catalogue, &output_bytes, index_copy.bytes(), reason);
  if (noted && result != CommitResult::Pending) forgetReportCatalogue(files, own);
  switch (result) {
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
