// The comparison of two catalogues: both sorted by file name and listed side
// by side, entries of the same name and size on one line marked "<MATCH>",
// with blank description blocks copied from the other catalogue on request.
#include "common/catalogue.h"
#include "common/text_rules.h"
#include "sortprint/sort_program.h"

namespace vx {

namespace {

std::string fileNameOf(const std::string& r) { return padRight(leftOf(r, 12), 12); }
std::string sizeOf(const std::string& r) { return padRight(midOf(r, 75, 6), 6); }
std::string blockOf(const std::string& r) { return padRight(midOf(r, 21, 46), 46); }
// What the lists are sorted on and the walk steps by.
std::string comparisonKey(const std::string& r) { return fileNameOf(r) + sizeOf(r); }

// File name, size and disk name: 30 characters.
std::string entryColumns(const std::string& r) {
  return fileNameOf(r) + "  " + sizeOf(r) + "  " + padRight(midOf(r, 13, 8), 8);
}

bool allBlank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }


}  // namespace

void SortRun::compare_catalogues() {
  first_file = data_drive;
  second_file.clear();
  do {
    name_catalogues();
  } while (!load_compare_lists());
  comparison_output();
}

void SortRun::name_catalogues() {
  ui.clearScreen();
  auto notFound = [&] {
    pc.beep();
    at(8, 55, "FILE NOT FOUND");
  };
  for (;;) {
    at(10, 6, "Drive and name (no extension) of first VOLARIX file:  ");
    const FieldResult first = field(210, first_file);
    if (!first.text.empty()) first_file = first.text;
    if (!pc.files().exists(first_file + ".DTA")) {
      notFound();
      continue;
    }
    at(8, 55, std::string(20, ' '));

    bool different = true;
    for (;;) {
      at(11, 38, "second VOLARIX file:  ");
      const FieldResult second = field(210, second_file);
      if (!second.text.empty()) second_file = second.text;
      if (!pc.files().exists(second_file + ".DTA")) {
        notFound();
        continue;
      }
      // Two spellings of one file are the same catalogue too.
      if (first_file == second_file || same_file(first_file + ".DTA", second_file + ".DTA")) {
        pc.beep();
        // Where "FILE NOT FOUND" goes (and is cleared): at the cursor, after
        // the second name, it would run past the end of the row.
        at(8, 55, "Must be different ");
        different = false;
      }
      break;
    }
    if (!different) continue;

    at(8, 55, std::string(20, ' '));
    at(17, 6, "If description field is blank in one file, copy from the other file?  ");
    copy_descriptions = field(201).text == "Y";
    return;
  }
}

// Each catalogue becomes one list, keyed by the whole file name field and
// the size, the two fields a match is made of: among equal names the sizes
// then stand in order in both lists, so the walk meets every pair. A list
// takes every entry of its catalogue; an empty one is simply exhausted from
// the start.
bool SortRun::load_compare_lists() {
  SortList* lists[2] = {&list1, &list2};
  for (int l = 0; l < 2; ++l) {
    const std::string& name = l == 0 ? first_file : second_file;
    ui.clearScreen();
    at(12, 30, "Loading " + name);
    if (!pc.files().exists(name + ".DTA")) return false;
    std::string problem;
    if (!read_catalogue(name + ".DTA", compare_records[l], problem, l))
      fail_and_restart("The catalogs cannot be compared.", problem);
    std::vector<std::string> keys;
    lists[l]->record_numbers.clear();
    for (size_t i = 0; i < compare_records[l].size(); ++i) {
      const std::string& r = compare_records[l][i];
      if (r[0] == '/' || r[0] == 'z') continue;
      keys.push_back(comparisonKey(r));
      lists[l]->record_numbers.push_back(static_cast<int>(i + 1));
    }
    ui.clearScreen();
    at(12, 36, "SORTING");
    sort_list(keys, lists[l]->record_numbers);
  }
  return true;
}

void SortRun::comparison_printer_setup() {
  for (;;) {
    ui.clearScreen();
    at(6, 8, "Software printer controls must be entered in the VX7-READ program.");
    at(7, 3, "Otherwise, printer switches must be set for the following options to work.");
    at(12, 10, "Do you wish to print 6 (normal) or 8 lines per inch? ");
    const std::string a = field(101, "#").text;
    if (a == "6" || a == "8") {
      comparison_lines_per_page = a == "6" ? 60 : 82;
      break;
    }
  }
  int cpi = 10;
  for (;;) {
    at(14, 10, "Use 10, 12, or 15+ characters per inch?  ");
    const std::string a = field(102, "10", "1#").text;
    const char last = a.empty() ? ' ' : a.back();
    if (last == '0' || last == '2' || last == '5') {
      cpi = last == '0' ? 10 : last == '2' ? 12 : 15;
      break;
    }
  }
  ui.clearScreen();
  at(12, 20, "PRESS ENTER WHEN PRINTER IS READY ");
  field(0);
  ui.clearScreen();
  at(12, 25, "PRESS ANY KEY TO INTERRUPT");

  std::string bytes;
  send_printer_code(parameters.item(comparison_lines_per_page == 60 ? kCode6lpi : kCode8lpi), bytes);
  send_printer_code(parameters.item(cpi == 10 ? kCode10cpi : cpi == 12 ? kCode12cpi : kCode15cpi),
                    bytes);
  printer.sendCodes(bytes);
  if (!printer.delivered()) throw PrinterFailed();
  print_comparison_header();
}

void SortRun::print_comparison_header() {
  const DateTime now = pc.now();
  printer.print(clock_date_text(now));
  printer.tab(30);
  printer.printLine("VOLARIX CATALOG COMPARISON");
  printer.printLine(clock_time_text(now));
  auto twoColumns = [&](const std::string& left, const std::string& right) {
    printer.print(left);
    printer.tab(40);
    printer.printLine(right);
  };
  twoColumns(first_file, second_file);
  twoColumns(std::string(31, '-'), std::string(31, '-'));
  twoColumns(" FILE NAME      SIZE     DISK", " FILE NAME      SIZE     DISK");
  twoColumns("------------  -------  --------", "------------  -------  --------");
  printer.printLine();
  if (!printer.delivered()) throw PrinterFailed();
  line_count = 6;
}

// A copied block changes the record in the list at once; the catalogue
// files take the changed records when the pass ends or is left, each file
// replaced whole in one step, so that no record is ever found half written,
// not even when the disk fills up or the run is cut off.
void SortRun::write_back(int list, int record_number, const std::string& block) {
  std::string& record = compare_records[list][record_number - 1];
  loaded_records[list].emplace(record_number, record);  // the first version only
  record.replace(20, 46, block);
  pending_records[list][record_number] = record;
}

bool SortRun::flush_write_backs(std::string& error) {
  DosFiles& files = pc.files();
  for (int list = 0; list < 2; ++list) {
    if (pending_records[list].empty()) continue;
    const std::string name = (list == 0 ? first_file : second_file) + ".DTA";
    if (!catalogue_locks[list].held()) {
      error = name + " is in use by " + catalogue_locks[list].holder() +
              ": nothing was written into it";
      return false;
    }
    std::optional<std::string> bytes = files.readAll(name);
    if (!bytes) {
      error = files.lastError();
      return false;
    }
    for (const auto& [n, changed] : pending_records[list]) {
      const size_t offset = static_cast<size_t>(n - 1) * kRecordLength;
      if (bytes->size() < offset + kRecordLength ||
          bytes->compare(offset, kRecordLength, loaded_records[list][n]) != 0) {
        error = name + ": record " + std::to_string(n) + " is no longer the record that was loaded";
        return false;
      }
      bytes->replace(offset, kRecordLength, changed);
    }
    if (!files.writeAll(name, *bytes)) {
      error = files.lastError();
      return false;
    }
    pending_records[list].clear();
    loaded_records[list].clear();
    ++files_written_back;
  }
  return true;
}

void SortRun::finish_write_backs() {
  std::string error;
  if (flush_write_backs(error)) return;
  fail_and_restart("The copied descriptions could not be written.", error,
                   files_written_back == 0);
}

void SortRun::comparison_output() {
  for (;;) {
    try {
      ui.clearScreen();
      at(12, 15, "Print comparative lists to [1] Screen or [2] Printer? ");
      const std::string a = field(101).text;
      if (a == "2") {
        comparison_to_printer = true;
        comparison_printer_setup();
      } else if (a == "1") {
        comparison_to_printer = false;
        comparison_lines_per_page = 23;
        line_count = 1;
        at(14, 28, "Pause for each screen? ");
        pause_per_screen = field(201).text == "Y";
        ui.clearScreen();
      } else {
        continue;
      }

      auto out = [&](const std::string& line) {
        if (comparison_to_printer) {
          printer.printLine(line);
          if (!printer.delivered()) throw PrinterFailed();
        } else {
          ui.printLine(line);
        }
      };

      const std::vector<int>* numbers[2] = {&list1.record_numbers, &list2.record_numbers};
      size_t pos[2] = {0, 0};
      auto exhausted = [&](int l) { return pos[l] >= numbers[l]->size(); };
      auto current = [&](int l) -> const std::string& {
        return compare_records[l][(*numbers[l])[pos[l]] - 1];
      };

      while (!exhausted(0) || !exhausted(1)) {
        bool move[2] = {false, false};
        if (!exhausted(0) && !exhausted(1) && fileNameOf(current(0)) == fileNameOf(current(1)) &&
            sizeOf(current(0)) == sizeOf(current(1))) {
          const std::string left = current(0), right = current(1);
          out(entryColumns(left) + " <MATCH> " + entryColumns(right));
          if (copy_descriptions) {
            const std::string b0 = blockOf(left), b1 = blockOf(right);
            int target = -1;
            if (allBlank(b0) && !allBlank(b1)) target = 0;
            else if (allBlank(b1) && !allBlank(b0)) target = 1;
            if (target >= 0)
              write_back(target, (*numbers[target])[pos[target]], target == 0 ? b1 : b0);
          }
          move[0] = move[1] = true;
        } else if (!exhausted(0) &&
                   (exhausted(1) ||
                    compareCodes(comparisonKey(current(0)), comparisonKey(current(1))) <= 0)) {
          out(entryColumns(current(0)));
          move[0] = true;
        } else {
          out(std::string(39, ' ') + entryColumns(current(1)));
          move[1] = true;
        }

        if (pc.pollKey()) interruption_menu();

        if (line_count < comparison_lines_per_page) {
          ++line_count;
        } else {
          line_count = 1;
          if (comparison_to_printer) {
            printer.print("\f");
            print_comparison_header();
          } else if (pause_per_screen) {
            ui.pressEnterToContinue();
            ui.clearScreen();
          }
        }
        for (int l = 0; l < 2; ++l)
          if (move[l]) ++pos[l];
      }
      if (comparison_to_printer) {
        // A printer command tells how it ended only once it has the whole job.
        const std::string problem = printer.finish();
        if (!printer.delivered()) throw PrinterFailed(problem);
      }
      finish_write_backs();
      ui.pressEnterToContinue();
      throw RestartProgram();
    } catch (const StartPrintingOver&) {
      continue;
    } catch (const PrinterFailed& failed) {
      finish_write_backs();
      fail_and_restart("The printer did not take the comparison.",
                       failed.reason.empty()
                           ? "Check that it is ready (volarix.cfg names where printing goes)."
                           : failed.reason,
                       files_written_back == 0);
    } catch (...) {
      // Left by a restart, the end of the program or Ctrl-C: the copies
      // made so far are kept all the same.
      std::string ignored;
      flush_write_backs(ignored);
      throw;
    }
  }
}

}  // namespace vx
