// Option 3, a disk's own catalogue written onto a diskette, and the printed
// two-column hardcopy that ends option 5.
#include <string>
#include <utility>

#include "common/printer_output.h"
#include "common/text_rules.h"
#include "read/disk_read_program.h"

namespace vx {

namespace {

// With CR LF added each list line is 81 bytes, and the columns of a file line, 14 + 8 + 10 + 12 +
// 35, add up to exactly this width.
constexpr size_t kListWidth = 79;

std::string listLine(const std::string& text) { return padRight(text, kListWidth) + "\r\n"; }

// A negative number is written as 0000 and a short one gets leading zeros, so 85 gives 0085. A
// number of five digits or more is kept whole.
std::string fourDigits(int n) {
  std::string digits = std::to_string(n < 0 ? 0 : n);
  return std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

}  // namespace

// The order matters: the name entry settles chosen_disk, and the entries must be loaded before
// either sort runs. The outer loop asks for the sort, the inner one for the drive.
void DiskReadProgram::optionOneDiskList() {
  menu_choice = 3;
  if (!diskNameEntry()) return;
  if (!openRecords()) return;
  loadAndShowEntries();

  for (;;) {
    ui.clearScreen();
    ui.locate(12, 25);
    ui.print("Sort by <1> File name or <2> Category?  ");
    FieldRequest sort_question;
    sort_question.width = -1;
    // Any answer other than 1, an empty one included, sorts by category.
    if (ui.editField(sort_question).text == "1") {
      sortEntriesByName();
    } else {
      sortEntriesByCategory();
    }
    // The drive question; a letter outside A to H goes back to the sort.
    for (;;) {
      ui.clearScreen();
      ui.locate(12, 5);
      ui.print("Place " + disk_name + " disk into a drive and enter the drive spec. (A-H): ");
      FieldRequest drive_question;
      drive_question.width = -1;
      FieldResult answer = ui.editField(drive_question);
      if (answer.keyCode == 27) return;
      // The break leaves only the inner loop, which brings the sort question back. The range holds
      // capitals only, so it relies on editField handing over a typed "a" as "A".
      if (answer.text.size() != 1 || answer.text[0] < 'A' || answer.text[0] > 'H') break;
      const char drive = answer.text[0];

      const std::string& list_name = parameters.item(kOneDiskName);
      ui.clearScreen();
      ui.locate(12, 30);
      ui.print("Saving as " + list_name);

      // The clock is read once for each attempt, so the date and the time in the heading belong to
      // the same moment.
      DateTime t = pc.now();
      std::string bytes = listLine(std::string(kListWidth, '='));
      bytes += listLine("DISK:  " + padRight(disks[chosen_disk - 1].text, 38) + "   " +
                        twoDigits(t.month) + "-" + twoDigits(t.day) + "-" + fourDigits(t.year) +
                        "   " + twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" +
                        twoDigits(t.second));
      // Both sorts leave a volume entry in position 1, counted from 1, so this test tells whether
      // the disk has one. Its description is written even when blank, unlike in hardcopy.
      if (volume_index == 1) bytes += listLine(entries[0].description);
      bytes += listLine(std::string(kListWidth, '='));
      bytes += listLine(" FILE NAME     SIZE     DATE     CATEGORY             DESCRIPTION");
      bytes += listLine(
          "------------  ------- --------  ----------  -----------------------------------");
      for (const DirEntry& e : entries) {
        // padRight cuts as well as pads: a description of 36 characters loses its last one here,
        // so "board of dir" ends as "board of di".
        bytes += listLine(padRight(e.name, 14) + padRight(e.size_text, 8) + padRight(e.date, 10) +
                          padRight(e.category, 12) + padRight(e.description, 35));
      }

      // Writing replaces an older list of the same name. A drive that cannot
      // take the file is reported and the drive asked for again.
      const std::string file = std::string(1, drive) + ":" + list_name;
      if (pc.files().writeAll(file, bytes)) return;
      ui.locate(14, 20);
      ui.print("Cannot write " + file + " - check the disk in drive " + drive + ":");
      const std::string reason = pc.files().lastError();
      const std::string shown = shortenAtBlank(reason, 79);
      // Centres the reason on the 80-column line: 20 characters start in column 31, 79 in column
      // 2.
      ui.locate(16, std::max(1, 41 - static_cast<int>(shown.size()) / 2));
      ui.print(shown);
      if (ui.pressEnterToContinue().keyCode == 27) return;
    }
  }
}

// The same Shell sort as the sort by name, ordered by category and then by
// file name; the volume entry ends in position 1.
void DiskReadProgram::sortEntriesByCategory() {
  const int n = entry_count();
  // Two entries equal in both category and name count as out of order and are exchanged. The inner
  // loop still ends, because i falls by gap each time, but equal entries need not keep their
  // stored order.
  auto after = [](const DirEntry& a, const DirEntry& b) {
    int c = compareCodes(a.category, b.category);
    return c > 0 || (c == 0 && compareCodes(a.name, b.name) >= 0);
  };
  // The gap halves down to 1, so seven entries are compared at distances 3 and then 1. Positions
  // count from 1, hence the - 1 at each access.
  for (int gap = n / 2; gap > 0; gap /= 2) {
    for (int k = 1; k <= n - gap; ++k) {
      for (int i = k; i >= 1; i -= gap) {
        if (!after(entries[i - 1], entries[i + gap - 1])) break;
        std::swap(entries[i - 1], entries[i + gap - 1]);
        // The volume entry is known only by its position, so volume_index has to follow each
        // exchange that moves it. A value of 0 matches no position and stays 0.
        if (volume_index == i) {
          volume_index = i + gap;
        } else if (volume_index == i + gap) {
          volume_index = i;
        }
      }
    }
  }
  // Sorting places the volume entry by its category like the others. Taking it out and putting it
  // back in front shifts those before it by one and keeps their order.
  if (volume_index > 1) {
    DirEntry volume = std::move(entries[volume_index - 1]);
    entries.erase(entries.begin() + (volume_index - 1));
    entries.insert(entries.begin(), std::move(volume));
    volume_index = 1;
  }
}

// The printed copy of the listed disk: compressed print by the printer
// codes (or by the user), then the files in two columns.
void DiskReadProgram::hardcopy() {
  for (;;) {
    ui.locate(25, 31);
    ui.print("Print hardcopy? (Y/N)  ");
    FieldRequest question;
    question.width = -1;
    FieldResult answer = ui.editField(question);
    if (answer.keyCode == 27 || answer.text == "N") return;
    if (answer.text == "Y") break;
  }

  // Set to true only when a code for character width is tried, and cleared by any failure after
  // that, including one in the line spacing code. While it is false the user is asked to set the
  // printer by hand.
  bool codes_sent = false;
  auto send = [&](const std::string& code) {
    std::string bytes;
    // A code that is only partly readable can still yield bytes. They are sent all the same, but
    // the code counts as failed: CHR$(27)"" sends the one byte 27 and the prompt follows.
    bool ok = send_printer_code(code, bytes);
    if (!bytes.empty() && !pc.printerWrite(bytes)) ok = false;
    if (!ok) codes_sent = false;
  };
  const std::string& code_15cpi = parameters.item(kCode15cpi);
  const std::string& code_12cpi = parameters.item(kCode12cpi);
  const std::string& code_8lpi = parameters.item(kCode8lpi);
  // The second code is used only when the first is empty. A first code that is present but
  // unreadable does not fall back to it.
  if (!code_15cpi.empty()) {
    codes_sent = true;
    send(code_15cpi);
  } else if (!code_12cpi.empty()) {
    codes_sent = true;
    send(code_12cpi);
  }
  if (!code_8lpi.empty()) send(code_8lpi);

  if (!codes_sent) {
    ui.locate(25, 14);
    ui.print("Place printer in compressed print mode and press " + enterKeyGlyph());
    FieldRequest wait;
    wait.width = 0;
    // Esc gives up the listing, though codes sent before this point have already reached the
    // printer.
    if (ui.editField(wait).keyCode == 27) return;
  }

  sortEntriesByName();
  ui.locate(25, 31);
  ui.print("    printing...    ");

  PrinterOutput printer(pc, PrinterOutput::kPrinterWidth);
  auto printerLine = [&printer](const std::string& text) { printer.printLine(text); };
  printerLine(leftOf(disks[chosen_disk - 1].text, 38));
  int from = 0;
  if (volume_index == 1) {
    from = 1;
    if (entries[0].description != std::string(36, ' ')) printerLine(entries[0].description);
  }
  printerLine(std::string(38, '='));

  // The files run down the left column and then down the right. With nine files left_count is 5,
  // so the first line pairs files 1 and 6 and the fifth holds file 5 alone.
  const int n = entry_count() - from;
  const int left_count = (n + 1) / 2;
  // With a 12-character name a column takes 41 characters, so two and the blank between them take
  // 83, more than an 80-column line holds. That is why compressed print is set first.
  auto column = [](const DirEntry& e) { return e.name + " " + padRight(e.description, 28); };
  for (int i = 0; i < left_count; ++i) {
    std::string line = column(entries[from + i]) + " ";
    if (left_count + i < n) line += column(entries[from + left_count + i]);
    printerLine(line);
  }
  const std::string problem = printer.finish();
  if (!printer.delivered()) {
    // Said plainly rather than passed over: the copy did not reach the
    // printer, and why, when the printer says.
    if (!problem.empty()) {
      ui.locate(24, 1);
      ui.print(std::string(79, ' '));
      // A reason of up to 68 characters starts under the message in column 12 and ends by column
      // 79. A longer one starts in column 1, cut to 76 characters and three dots if it exceeds 79.
      ui.locate(24, problem.size() <= 68 ? 12 : 1);
      ui.print(problem.size() <= 79 ? problem : problem.substr(0, 76) + "...");
    }
    ui.locate(25, 1);
    ui.print(std::string(79, ' '));
    ui.locate(25, 12);
    ui.print("Printer did not respond - nothing printed.  ");
    ui.pressEnterToContinueHere();
  }
}

}  // namespace vx
