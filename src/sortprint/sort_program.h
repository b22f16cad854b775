// VX7-SORT, the Sort/Print program: reports of the catalogue sorted by one of
// five keys to the printer, the screen or a disk file, and the comparison of
// two catalogues. Every task ends by starting the program over: the whole
// state of a run lives in one SortRun, thrown away at each start.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/catalogue.h"
#include "common/catalogue_lock.h"
#include "common/masked_editor.h"
#include "common/parameters.h"
#include "common/printer_output.h"
#include "common/screen_text.h"
#include "platform/program.h"
#include "sortprint/sort_keys.h"
#include "sortprint/work_memory.h"

namespace vx {

// "2-Start printing over" in the interruption menu: back to the choice of
// destination with the lists as they are.
struct StartPrintingOver : std::runtime_error {
  StartPrintingOver() : std::runtime_error("start printing over") {}
};
// The printer took nothing more: the report ends.
struct PrinterFailed : std::runtime_error {
  // reason: what the printer said when its job ended badly ("" when it only
  // took nothing).
  explicit PrinterFailed(const std::string& reason = "")
      : std::runtime_error("printer failed"), reason(reason) {}
  std::string reason;
};

// A catalogue's records as read, up to the end marker: one block of 82-byte
// records.
// records, in memory of its own or in the run's work memory.
struct CatalogueRecords {
  CatalogueRecords() = default;
  CatalogueRecords(const CatalogueRecords&) = delete;
  CatalogueRecords& operator=(const CatalogueRecords&) = delete;
  std::string_view bytes() const { return bytes_; }
  size_t count() const { return bytes_.size() / kRecordLength; }
  // Record n, counted from 1.
  std::string_view record(size_t n) const {
    return bytes_.substr((n - 1) * kRecordLength, kRecordLength);
  }
  void clear() {
    held_.clear();
    bytes_ = {};
  }
  // The records are these bytes, kept here.
  void hold(std::string bytes) {
    held_ = std::move(bytes);
    bytes_ = held_;
  }
  // The records lie elsewhere, for as long as they are used.
  void lie_at(std::string_view bytes) {
    held_.clear();
    bytes_ = bytes;
  }
  // Only the first `length` bytes are records.
  void cut(size_t length) { bytes_ = bytes_.substr(0, length); }

 private:
  std::string held_;
  std::string_view bytes_;
};

class SortRun {
 public:
  explicit SortRun(Machine& machine);
  // Shown while a report goes to the printer or a file.
  static constexpr const char* kInterruptNotice = "Press any key to interrupt";
  // Start-up, the menu and one task. Returns when the program ends or has
  // handed over; a restart is thrown (RestartProgram) and begins a new run.
  void start_sort_print();

  // ---- State of the run ------------------------------------------------
  Machine& pc;
  Ui ui;
  PrinterOutput printer;
  // The locks of the catalogue of a report (the first) or of the two of a
  // comparison, held from their loading to the end of the task. A catalogue
  // another program holds is read as it was last saved, and nothing is
  // written into it.
  CatalogueLock catalogue_locks[2] = {CatalogueLock(pc, "VX7-SORT"), CatalogueLock(pc, "VX7-SORT")};
  Parameters parameters = Parameters::builtIn();
  std::string data_name;   // with its extension
  std::string data_drive;  // "" is the current drive
  std::string run_date;    // MM-DD-YYYY
  std::string run_time;    // HH:MM:SS
  int task = 0;
  SortKey sort_key = SortKey::FileName;
  std::array<int, 5> field_widths{};

  // The large blocks of a report: the catalogue as read and the sort's
  // tables. Declared before what lives in it.
  WorkMemory work;
  // The catalogue as read, in one block: record n is records.record(n).
  CatalogueRecords records;
  SortList list1, list2;
  KeyTable key_table{0, std::pmr::string(&work)};

  // Report settings.
  enum class Destination { None, Printer, Screen, Disk };
  enum class BreakRule { None, TwoLines, NewPage };
  enum class Layout { Full, Narrow };
  enum class OutputFormat { Printout, DataFile, Spreadsheet };
  std::string range_start, range_end;
  Destination destination = Destination::None;
  BreakRule break_rule = BreakRule::None;
  Layout layout = Layout::Full;
  OutputFormat output_format = OutputFormat::Printout;
  int lines_per_page = 55;
  bool pause_per_screen = false;
  bool pause_per_page = false;
  std::string title_line;
  int line_count = 0;
  std::string last_break_field;

  // Disk output.
  std::string output_drive, output_name, output_extension;
  // The data file is made whole in output_bytes and written at the end;
  // the printout and the spreadsheet files go to report_file piece by
  // piece, output_bytes holding what is not yet written.
  std::string output_bytes;
  std::unique_ptr<PieceWriter> report_file;
  int entries_written = 0;

  // Comparison.
  std::string first_file, second_file;
  bool copy_descriptions = false;
  std::vector<std::string> compare_records[2];

  // ---- Start-up, menu, hand-over (sort_program.cpp) --------------------
  void load_parameters_sort_print();
  void show_menu();
  void return_to_main_program();
  void sorted_report();
  bool choose_data_file();  // false: the catalogue could not be read, the run ends
  // False when nothing matched (the message has been shown).
  bool load_report_lists();
  // Reads a catalogue record file into `out` up to its end marker, under
  // catalogue_locks[which] when it can be had. False, with the reason in
  // `problem`, when it cannot be read, is damaged or is larger than any
  // catalogue can be.
  // With `work`, a catalogue in a host folder is read into it.
  bool read_catalogue(const std::string& name, CatalogueRecords& out, std::string& problem,
                      int which = 0, WorkMemory* work = nullptr);
  bool read_catalogue(const std::string& name, std::vector<std::string>& out,
                      std::string& problem, int which = 0);
  // A message on a cleared screen, the Enter prompt, then a restart.
  [[noreturn]] void fail_and_restart(const std::string& what, const std::string& why,
                                     bool nothing_changed = true);

  // ---- Report (report.cpp) ---------------------------------------------
  void ask_range();
  void report_dialog();
  void printer_questions();
  void disk_dialog();
  void print_report();
  void start_new_page();
  void print_page_header();
  void interruption_menu();
  void write_line(const std::string& text);
  void write_entry(std::string_view record);
  void finish_disk_file();
  void write_report_piece();  // what output_bytes holds, to report_file
  std::string printout_line(std::string_view record) const;
  void append_printout_line(std::string& line, std::string_view record) const;
  bool same_file(const std::string& a, const std::string& b);

  // ---- Comparison (compare.cpp) ----------------------------------------
  void compare_catalogues();
  void name_catalogues();
  bool load_compare_lists();  // false: back to the names
  void comparison_printer_setup();
  void print_comparison_header();
  void comparison_output();
  void write_back(int list, int record_number, const std::string& block);
  bool flush_write_backs(std::string& error);
  void finish_write_backs();  // shows a failure and restarts
  std::map<int, std::string> pending_records[2];  // record number -> new bytes
  std::map<int, std::string> loaded_records[2];   // record number -> as loaded
  int files_written_back = 0;
  int comparison_lines_per_page = 23;
  bool comparison_to_printer = false;

  // ---- Fields and screen -----------------------------------------------
  FieldResult field(int width, const std::string& initial = "", const std::string& mask = "");
  void at(int row, int col, const std::string& text);
  int foreground() const { return colours().foreground; }
  int background() const { return colours().background; }
  int highlight() const { return colours().highlight; }
  const ScreenColours& colours() const { return const_cast<Ui&>(ui).colours(); }
};

// The program: runs SortRun after SortRun until one ends without a restart.
class SortPrintProgram : public Program {
 public:
  explicit SortPrintProgram(Machine& machine) : pc_(machine) {}
  void run() override;

 private:
  Machine& pc_;
};

std::unique_ptr<Program> makeSortPrintProgram(Machine& machine);

// The clock as the reports show it: MM-DD-YYYY, and HH:MM:SS with the
// seconds rounded up from 50 hundredths on (the minutes and hours carry;
// 23:59:59.50 is 00:00:00).
std::string clock_date_text(const DateTime& t);
std::string clock_time_text(const DateTime& t);

}  // namespace vx
