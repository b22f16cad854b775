// The entry screen and the entry loop: one record at a time, its category
// and then its description, written back as soon as the description ends
// with Enter.
#include <algorithm>

#include "common/text_rules.h"
#include "describe/describe_program.h"

namespace vx {

namespace {

// Both sides are padded to 10, so a category that lost its trailing blanks still compares equal to
// the mark.
bool isEntryKindMark(const std::string& category) {
  const std::string c = padRight(category, 10);
  return c == "Vol. Name " || c == padRight("Subdir. ", 10);
}

}  // namespace

namespace {

const std::string kArrowLeft(1, '\x1b');
const std::string kArrowRight(1, '\x1a');

// The list is drawn in rows of kSlots / 4. A count that 4 does not divide still shows every entry,
// but needs a fifth column.
constexpr int kSlots = kCategoryCount;

// The first character of the file-name field tells what a record is.
bool isEndMark(const CatalogueRecord& r) {
  // Character 26 begins the end marker a purge leaves.
  return r.file_name[0] == '\\' || r.file_name[0] == '\x1a';
}
// A record past the end of the file reads as blanks and so counts as empty here; the entry loop
// then steps back from it.
bool isEmpty(const CatalogueRecord& r) { return r.file_name[0] == ' '; }
// The test is case-sensitive: a name beginning with a capital Z is an ordinary record.
bool isRemoved(const CatalogueRecord& r) {
  return r.file_name[0] == '/' || r.file_name[0] == 'z';
}

}  // namespace

// Works on fixed positions: 8 characters of name, the full stop, then 3 of extension. "READ
// .DOC" gives base "READ." and so "Documentation file for READ.". The extension must match in
// capitals with its padding, hence "VC " with a blank. The longest result has 34 characters and
// fits the 36 of a description; a longer wording must keep to that.
std::string autoDescriptionFor(const std::string& file_name_field) {
  const std::string field = padRight(file_name_field, 12);
  const std::string ext = field.substr(9, 3);
  std::string base = field.substr(0, 8);
  base.erase(base.find_last_not_of(' ') + 1);
  base += '.';
  if (ext == "DOC") return "Documentation file for " + base;
  if (ext == "DAT" || ext == "DTA") return "Data file for " + base;
  if (ext == "ASM") return "Assm. source code for " + base + "EXE";
  if (ext == "OBJ") return "File used to generate " + base + "EXE";
  if (ext == "HEX") return base + " in hex for downloading";
  if (ext == "VC ") return "VisiCalc template to ";
  if (ext == "WKS" || ext == "PRN") return "123 template to";
  return "";
}

// Draws the fixed parts; row 14 is left blank until printRecordLine fills it. The bars given to
// printMarked take no column: in "  find |B|lank" the B stands in column 8.
void DescribeProgram::drawEntryScreen() {
  ui.clearScreen();
  drawCategoryList();
  ui.locate(12, 1);
  ui.print(" File Name      Disk     Size   Category            Description");
  ui.locate(13, 1);
  ui.print("------------  --------  -----  ----------  ------------------------------------");
  ui.locate(15, 1);
  ui.print("============  ========  =====  ==========  ====================================");
  ui.locate(10, 4);
  ui.printMarked("(Enter # or |first letters| above for category or input a new category.)");
  ui.locate(18, 1);
  ui.printMarked("Hold  [|Alt|]  and press key indicated for one of the following functions:");
  ui.locate(20, 1);
  ui.printMarked(
      "  find |B|lank.   |C|ategories, edit.    re|N|ame file/disk.   |S|kip disk.    |Q|uit.");
  ui.locate(21, 1);
  ui.printMarked(
      "  find |D|isk.    |K|ill entry.        get |P|rior record.     |V|iew file.");
  ui.locate(22, 1);
  ui.printMarked(
      "  find |F|ile.    |M|anual entry.          |R|epeat last.      |Fkey| memory.");
  ui.locate(24, 10);
  ui.printMarked("|Edit keys:|  " + kArrowRight + "  " + kArrowLeft + "  Ctrl" + kArrowRight +
                 "  Ctrl" + kArrowLeft + "  Home  End  Ctrl-End  Ins  Del");
  // The clearing above wiped this message, so it has to be put back while the mode is on.
  if (blank_mode) {
    ui.locate(11, 25);
    ui.print("Displaying blank entries only.");
  }
}

// Each entry shows in the highlight colour the shortest beginning that
// tells it from the entry before it.
void DescribeProgram::drawCategoryList() {
  Screen& s = pc.screen();
  const ScreenColours& c = ui.colours();
  ui.locate(1, 1);
  s.setCursorVisible(false);
  const int rows = kSlots / 4;
  for (int r = 1; r <= rows; ++r) {
    // Numbers run down the columns, but the screen is printed line by line. With 40 slots there
    // would be 10 rows, and the first line would hold 1, 11, 21 and 31.
    for (int k = r; k <= kSlots; k += rows) {
      std::string number = "    " + alignRight(std::to_string(k), 2) + "  ";
      ui.normalColours();
      ui.print(number);
      const std::string& text = parameters.category(k);
      // The first entry has no neighbour and is compared with blanks, so normally its first letter
      // alone is highlighted.
      const std::string before = k == 1 ? std::string(10, ' ') : parameters.category(k - 1);
      // An empty entry prints nothing; the next entry is compared with it
      // as with any other.
      size_t p = 0;
      // Each pass prints one highlighted character and goes on while it equals the one above.
      // "Graphics" after "Games" highlights "Gr", then prints "aphics" in the normal colour. The
      // category field takes the first match from the top, so the highlighted letters select their
      // own entry as long as the list is sorted.
      while (p < text.size()) {
        s.setForeground(c.highlight);
        ui.print(text.substr(p, 1));
        if (p + 1 == text.size()) break;
        // Running past the end of a shorter neighbour counts as a difference.
        if (p < before.size() && text[p] == before[p]) {
          ++p;
          continue;
        }
        s.setForeground(c.foreground);
        ui.print(text.substr(p + 1));
        break;
      }
      ui.normalColours();
    }
    // The next line: the row after this one, whatever the widths were.
    if (r < rows) ui.locate(r + 1, 1);
  }
}

// The widths must add up to the columns the fields are edited in: 12 + 2 + 8 + 1 + 6 + 2 puts the
// category at column 32, and 10 + 2 more put the description at 44.
void DescribeProgram::printRecordLine() {
  const CatalogueRecord& r = record_buffer;
  ui.locate(14, 1);
  ui.normalColours();
  ui.print(r.file_name + "  " + r.disk_name + " " + r.size + "  " + r.category + "  " +
           r.description);
}

void DescribeProgram::switchBlankMode() {
  ui.locate(11, 25);
  if (blank_mode) {
    blank_mode = false;
    // 30 blanks, the exact length of the message they wipe.
    ui.print(std::string(30, ' '));
  } else {
    ui.print("Displaying blank entries only.");
    blank_mode = true;
    nextBlankEntry();
  }
}

// Moves at least one record forward, then stops where the category or the description begins with
// a blank. The last record ends the search whether blank or not. Called on the last record, it
// leaves current_record one past the end, which kCheck turns into LAST FILE.
void DescribeProgram::nextBlankEntry() {
  do {
    ++current_record;
    record_buffer = readRecord(current_record);
  } while (current_record < record_count && record_buffer.category[0] != ' ' &&
           record_buffer.description[0] != ' ');
}

// Has no return: the loop is left by an exception, such as ToLeaveMenu. The position is kept in
// members, so a later call carries on at current_record. kCheck brings the number into range,
// kRead looks for a record to show, kShow prints it, kCategory and kStore edit it, and kStore
// writes it.
void DescribeProgram::entryLoop() {
  enum Step { kCheck, kRead, kShow, kCategory, kStore };
  Step step = kCheck;
  // Reads since a record was last shown: a catalogue whose every record is
  // removed would otherwise be walked up and down for ever.
  int reads = 0;
  for (;;) {
    switch (step) {
      case kCheck: {
        ui.locate(16, 35);
        if (current_record <= record_count) {
          ui.print(std::string(9, ' '));
        } else {
          ui.printEmphasised("LAST FILE");
          // Moving back from here lets kRead pass over removed records at the end: with 6 records
          // and the sixth removed, 7 becomes 6 and then 5.
          current_record = record_count;
          moving_back = true;
          pc.beep();
        }
        step = kRead;
        break;
      }
      case kRead: {
        if (record_count < 1) {
          // Nothing catalogued yet: a blank line, no record to read.
          current_record = 0;
          record_buffer = CatalogueRecord::parse(std::string(80, ' '));
          step = kShow;
          break;
        }
        // Allows for one walk up and one down with a little over: with 6 records the 17th read
        // gives up and shows a blank line. Record number 0 makes haveRecord false, so nothing
        // typed there is written.
        if (++reads > 2 * record_count + 4) {
          current_record = 0;
          record_buffer = CatalogueRecord::parse(std::string(80, ' '));
          step = kShow;
          break;
        }
        record_buffer = readRecord(current_record);
        if (only_disk_mode) {
          if (record_buffer.disk_name != selected_disk) {
            if (current_record < record_count) {
              ++current_record;
              break;  // read the next one
            }
            // With B2 in records 3 and 4 of 6, PgDn from 4 reads 5 and 6, finds no match and
            // returns to 4. The mode is then off, so the next PgDn shows 5.
            current_record = last_match;
            record_buffer = readRecord(current_record);
            ui.locate(16, 35);
            ui.printEmphasised("LAST FILE");
            pc.beep();
            only_disk_mode = false;
            // Shown again: when the disk has no record at all, the screen
            // still holds the record shown before the disk was chosen.
            step = kShow;
            break;
          }
          last_match = current_record;
          step = kShow;
          break;
        }
        if (isEndMark(record_buffer) || isEmpty(record_buffer)) {
          if (current_record > 1) {
            moving_back = true;
            --current_record;
            break;
          }
          // Nothing before it: look forward instead.
          moving_back = false;
          // The number may now exceed record_count, so it goes through kCheck before the next
          // read.
          ++current_record;
          step = kCheck;
          break;
        }
        if (isRemoved(record_buffer)) {
          if (!moving_back || current_record == 1) {
            ++current_record;
            step = kCheck;
          } else {
            --current_record;
          }
          break;
        }
        step = kShow;
        break;
      }
      case kShow: {
        reads = 0;
        printRecordLine();
        // Enter on an empty category field leaves this value standing, so the record keeps its
        // category.
        pending_category = record_buffer.category;
        saved_description = record_buffer.description;
        step = kCategory;
        break;
      }
      case kCategory: {
        ui.locate(14, 32);
        FieldResult f = [&] {
          FieldRequest r;
          r.width = 10;
          r.initialText = record_buffer.category;
          return ui.editField(r);
        }();
        const long long n = roundNearest(numericValue(f.text));
        moving_back = false;
        if (f.endedByKey) {
          const int code = f.keyCode;
          // The default for command keys: the number is checked and the record read afresh.
          // Branches that must keep record_buffer as it is set another step.
          step = kCheck;
          if (code == scan::altLetter('R')) {
            repeatLast();
            step = kStore;
          } else if (code == scan::kPgDn) {
            if (blank_mode)
              nextBlankEntry();
            else
              ++current_record;
          } else if (code == scan::kPgUp || code == scan::kCtrlLeft ||
                     code == scan::altLetter('P')) {
            if (current_record > 1) --current_record;
            moving_back = true;
          } else if (code == scan::kCtrlPgUp) {
            current_record = 1;
          } else if (code == scan::kCtrlPgDn) {
            current_record = record_count;
          } else if (code == scan::altLetter('B')) {
            switchBlankMode();
          } else if (code == scan::altLetter('C')) {
            editCategories();
          } else if (code == scan::altLetter('N')) {
            renameCommand();
          } else if (code >= scan::kAltF1 && code <= scan::kAltF1 + 9) {
            fkeyCommand(code);
            step = kCategory;
          } else if (code == scan::altLetter('S')) {
            skipDisk();
          } else if (code == scan::altLetter('D')) {
            findDisk();
          } else if (code == scan::altLetter('F')) {
            findFile();
          } else if (code == scan::altLetter('K')) {
            killEntry();
          } else if (code == scan::altLetter('V')) {
            viewFile();
          } else if (code == scan::altLetter('M')) {
            if (manualEntry()) {
              // Going through kCheck would read a record over what manualEntry left in
              // record_buffer.
              step = kCategory;
              // The new entry may take the category of the record shown
              // before, but never the mark of a volume or a subdirectory.
              if (isEntryKindMark(pending_category)) pending_category = std::string(10, ' ');
            }
          } else if (code == scan::altLetter('Q') || code == chr::kEsc) {
            if (fkeyOnQuit())
              step = kShow;
            else
              throw ToLeaveMenu{};
          }
          break;
        }
        // The category input rule.
        std::string t = f.text;
        // "4" becomes the fourth category; "0" or a longer text stays as typed. The number of an
        // empty slot gives an empty text, which keeps the record's category.
        if (t.size() < 3 && n >= 1 && n <= kSlots) t = parameters.category(static_cast<int>(n));
        if (!t.empty()) {
          pending_category = t;
          for (int k = 1; k <= kSlots; ++k) {
            const std::string& entry = parameters.category(k);
            // The first entry in list order that begins with the text wins, capitals and small
            // letters being distinct. Without a match the text itself becomes the category.
            if (entry.size() >= t.size() && entry.compare(0, t.size(), t) == 0) {
              pending_category = entry;
              break;
            }
          }
        }
        step = kStore;
        break;
      }
      case kStore: {
        ui.locate(14, 32);
        ui.print(pending_category);
        record_buffer.category = padRight(pending_category, 10);
        // A proposal is made only where the description begins with a blank, so an existing one is
        // not replaced. It reaches the file only if the description field ends with Enter.
        if (record_buffer.description[0] == ' ') {
          const std::string proposal = autoDescriptionFor(record_buffer.file_name);
          if (!proposal.empty()) record_buffer.description = padRight(proposal, 36);
        }
        ui.locate(14, 44);
        FieldRequest r;
        r.width = 36;
        r.initialText = record_buffer.description;
        FieldResult d = ui.editField(r);
        if (d.endedByKey) {
          if (d.keyCode == scan::altLetter('R')) {
            repeatLast();
            break;  // step 10 again
          }
          // Any other key drops the text being edited: the stored description is shown again and
          // the key itself is not acted on. Nothing has been written yet.
          ui.locate(14, 44);
          ui.print(record_buffer.description);
          step = kCategory;
          break;
        }
        // An empty answer keeps the description in the buffer, including a proposal just made.
        if (!d.text.empty()) {
          record_buffer.description = padRight(d.text, 36);
          ui.locate(14, 44);
          ui.print(record_buffer.description);
        }
        // Runs for each description ended with Enter, before it is known whether the record can be
        // written.
        fkeyAfterEntry();
        if (!haveRecord()) {
          // No record to write to (an empty catalogue).
          step = kCheck;
          // One past the end makes kCheck beep and show LAST FILE, then set the number back to
          // record_count.
          current_record = record_count + 1;
          break;
        }
        if (!writeRecord(current_record, record_buffer)) {
          // Kept on screen as entered, so Enter twice tries again.
          step = kCategory;
          break;
        }
        // Reached only after a successful write. After the last record the number is one too high,
        // and kCheck returns to that record with LAST FILE.
        if (blank_mode)
          nextBlankEntry();
        else
          ++current_record;
        step = kCheck;
        break;
      }
    }
  }
}

}  // namespace vx
