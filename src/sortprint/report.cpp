// A sorted report's questions: the START and END range, the choice of
// destination and break rule, and the printer and disk questions.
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

// Asks the questions that come before a sorted report is printed and leaves the answers in members
// of SortRun that the printing works from. ask_range takes the START and END texts. report_dialog
// takes the destination and break rule, goes on to the printer or disk questions or sets up the
// screen itself, and then calls print_report. A StartPrintingOver or PrinterFailed thrown in the
// questions or the printing comes back to report_dialog's loop, which resets the answers before it
// asks again.
std::string upper(std::string s) {
  // Just a to z change, by 32 ('a' is 97, 'A' is 65); other bytes stay as they are, whatever the
  // locale.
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
    // The length is tested first, so an empty answer never reaches a[0], and "12" is refused
    // although both its digits are choices.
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

  // Both answers use the width of the sorted field, so sort_key must be set before this is called.
  const int width = field_widths[static_cast<int>(sort_key)];
  // Up at END goes round to START again and replaces range_start; another key that ends the END
  // field keeps both answers.
  for (;;) {
    // Dates are asked for year first, so that their order as text is their order in time: 85/06
    // comes before 85/07, though a record holds 06/30/85.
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
      // Printer and screen passes never set output_format themselves. Without this reset, a pass
      // started over after choosing a spreadsheet on disk would still carry that format.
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
      // menuAnswer returns nothing but "1", "2" or "3", so the last arm stands for "3".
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
          // With pauses a page is 23 lines, which fits on the screen; without them 9999 puts the
          // page ends far apart.
          lines_per_page = pause_per_screen ? 23 : 9999;
          layout = Layout::Narrow;
          break;
        default:
          disk_dialog();
          break;
      }
      // This stays inside the try, so that a failure or a restart during printing is handled like
      // one during the questions.
      print_report();
      return;
    } catch (const StartPrintingOver&) {
      continue;
    } catch (const PrinterFailed& failed) {
      // A failure without a reason of its own gets the general hint; otherwise the printer's own
      // words are shown.
      fail_and_restart("The printer did not take the report.",
                       failed.reason.empty()
                           ? "Check that it is ready (volarix.cfg names where printing goes)."
                           : failed.reason);
    }
  }
}

void SortRun::printer_questions() {
  // Each answer that is accepted moves step on, and one that is not leaves it alone, so the same
  // question comes again. Up goes back: from 4 to 3, and from 3 to 1, which redraws the notice and
  // leads on to 2. Step 6 ends the loop.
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
          // The 55 is also what later selects the code for 6 lines per inch, so the two places
          // must change together.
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
        // The last character alone decides: "12" gives 12, "15" or just "5" gives 15. An empty
        // answer becomes a blank, since back() needs a character, and is asked again.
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
          // Enter alone counts as printer switches.
          software = r.text == "S";
          step = 5;
        }
        break;
      }
      case 5: {
        at(14, 20, "Pause after every page to change paper? (Y/N)  ");
        const std::string a = field(201).text;
        if (a == "Y" || a.empty() || a == "N") {
          // Enter alone counts as yes, so only "N" turns the pause off.
          pause_per_page = a != "N";
          step = 6;
        }
        break;
      }
    }
  }

  layout = Layout::Full;
  // With printer switches nothing is sent to the printer here, and the layout stays full.
  if (!software) return;
  const std::string& cpi_code = parameters.item(cpi == 15 ? kCode15cpi : cpi == 12 ? kCode12cpi : kCode10cpi);
  std::string bytes;
  // At 12 or 15 characters per inch with no code in the parameters, the printer is not told to
  // change its pitch, so the layout is narrow as it is for 10.
  if (cpi == 10 || cpi_code.empty()) {
    layout = Layout::Narrow;
    ui.clearScreen();
    at(12, 27, kInterruptNotice);
  } else {
    send_printer_code(cpi_code, bytes);  // a code that fails ends quietly
  }
  send_printer_code(parameters.item(lines_per_page == 55 ? kCode6lpi : kCode8lpi), bytes);
  printer.print(bytes);
  // Checked at once, so a printer that does not take the codes stops the pass before the report
  // begins.
  if (!printer.delivered()) throw PrinterFailed();
}

bool SortRun::same_file(const std::string& a, const std::string& b) {
  // Comparing the names first also matches files that do not exist yet; the host's view below
  // finds one file reached by two names, as through a link.
  if (upper(a) == upper(b)) return true;
  DosFiles& files = pc.files();
  const auto pa = files.hostPath(a);
  const auto pb = files.hostPath(b);
  if (!pa || !pb) return false;
  std::error_code ec;
  // With ec given, a failed lookup returns false instead of throwing.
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
      // One to eight characters without a full stop: "A.B" is refused here with a beep, while
      // "A/B" passes and is turned down later by cannotWrite.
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
    // Just the data-file format writes an index, so OUT on drive D then stands for both D:OUT.DTA
    // and D:OUT.DT2.
    if (output_format == OutputFormat::DataFile) outputs.push_back(out_index);
    std::string clash, clash_is;
    // Where each output lies on the host, looked up once: one that is not
    // there yet can be another file only by its name.
    DosFiles& files = pc.files();
    // Kept in the same order as outputs, because refuse pairs the two by position.
    std::vector<std::optional<std::string>> output_paths;
    for (const std::string& o : outputs) output_paths.push_back(files.hostPath(o));
    const bool any_there = std::any_of(output_paths.begin(), output_paths.end(),
                                       [](const auto& p) { return p.has_value(); });
    // The first clash is kept and later calls do nothing, so the order of the calls decides the
    // wording: the catalogue being reported is named as that even when it is also the one in the
    // parameters.
    auto refuse = [&](const std::string& file, const std::string& what) {
      if (!clash.empty()) return;
      std::optional<std::string> path;
      // When no output exists yet, the names alone can clash, and the host lookup for every
      // protected file is skipped.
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
    // Changing the last letter turns .DTA into .DT2, which relies on the name carrying its
    // extension.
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
        // An empty answer means the drive takes the file. The index is tried as well as the data
        // file, so a report does not start when one of the two cannot be written.
        const std::string why = pc.files().cannotWrite(o);
        if (why.empty()) continue;
        problem = "Drive " + output_drive + " cannot take " + o + ": " + why + ".";
        break;
      }
    }
    // The one way out of the loop: a clash or a drive that refuses starts again from the drive
    // question.
    if (problem.empty()) break;
    ui.clearScreen();
    // Written after the clearing and below the questions, so the reason stays in view while they
    // are asked again.
    ui.locate(20, 1);
    ui.printEmphasised(problem);
    pc.beep();
  }

  // A data file has no layout question and keeps the full layout that report_dialog set.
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
  // Shared by the printout and the spreadsheet, at either width.
  lines_per_page = 60;
}

}  // namespace vx
