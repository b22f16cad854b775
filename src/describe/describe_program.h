// VX7-CAT, the description editor: walks through the catalogue record by
// record and lets the user give every file a category and a description.
// The record file stays open for the whole run and is read and written one
// record at a time; only the disk index and the parameters are in memory.
// One object holds the whole state of a run; a hand-over destroys it.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "common/catalogue_files.h"
#include "common/catalogue_lock.h"
#include "common/parameters.h"
#include "common/screen_text.h"
#include "platform/program.h"

namespace vx {

// The category field's suggestion when its description is empty: made from
// the extension (the last 3 characters of the 12-character file-name field)
// and the base name. Empty when the extension is not one the table knows.
std::string autoDescriptionFor(const std::string& file_name_field);

// The name a file has on its diskette, from a record's file-name field:
// the characters before the first blank of the name part, then the full
// stop and the extension when there is one ("READ    .DOC" -> "READ.DOC").
// A field without a full stop gives its characters up to the first blank,
// at most 8, as DOS shortens a longer name.
std::string nameOnDisk(const std::string& file_name_field);

// A typed file name laid out like a record's file-name field, as a rename
// stores it: name cut or blank-padded to 8, full stop, extension of at most
// 3, 12 characters in all ("AB.C" -> "AB      .C  ", "PHONES" ->
// "PHONES  .   ", "LABYRINTH.BAS" -> "LABYRINT.BAS"). Empty when the text
// begins with a full stop.
std::string fileNameField(const std::string& typed);

class DescribeProgram : public Program {
 public:
  explicit DescribeProgram(Machine& machine);
  void run() override;

  // The display page that holds the entry screen on a colour display.
  static constexpr int kEntryPage = 3;

  // Thrown to reach the leave menu from wherever Esc was pressed at a
  // data-disk prompt or Alt-Q ended the entry loop.
  struct ToLeaveMenu {};

  // ---- State of the run ------------------------------------------------
  Machine& pc;
  Ui ui;
  // Held for the whole run: VX7-CAT keeps the catalogue open and writes it
  // record by record.
  CatalogueLock lock{pc, "VX7-CAT"};
  bool claimCatalogue();  // the lock, or the user's choice; false: the run ends
  bool colourDisplay = true;
  Parameters parameters = Parameters::builtIn();
  std::vector<DiskEntry> disks;  // disk_count = disks.size()
  int disk_count() const { return static_cast<int>(disks.size()); }
  int record_count = 0;
  CatalogueRecord record_buffer;
  int current_record = 1;
  int return_record = 1;
  std::string selected_disk = std::string(8, ' ');
  int selected_entry = 0;  // 1-based index in disks
  bool only_disk_mode = false;
  int last_match = 1;
  bool finished = false;  // the program has ended (DOS or another program)

  std::unique_ptr<RecordFile> catalogue;  // the record file, open in the loop

  // Entry loop state.
  std::string pending_category;
  std::string saved_description;
  bool moving_back = false;
  bool blank_mode = false;

  // Alt commands.
  int search_record = 1;
  std::string view_drive;
  std::string last_viewed_disk;

  // Function-key memory.
  std::array<std::string, 10> fkey_memory;  // [0] is key 1
  int fkey_number = 1;
  bool fkey_recording = false;
  bool fkey_playing = false;

  // ---- Start-up, catalogue access, leave menu (describe_program.cpp) ----
  void startUp();
  void loadParameters();        // with the drive question
  void loadDiskIndex();         // with the drive question; Esc ends the run
  DataDiskPrompt dataDiskPrompt() const;
  // Opens the record file, asking for the data disk while it is missing;
  // Esc at the prompt throws ToLeaveMenu.
  void openCatalogueChecked();
  void openCatalogue();         // without the presence test (prompt on failure)
  void closeCatalogue();
  // Rewrites the disk index; Esc at its prompt throws ToLeaveMenu.
  void writeDiskIndex();
  void useDialogPage();
  void showEntryScreen();
  // The leave menu; false when the program has ended, true for Resume.
  bool leaveMenu();
  void startProgramFromMenu(int program_item);
  bool chooseDisk();            // false for Esc
  void findDisk();

  // Record access. A record past the end of the file reads as blanks.
  CatalogueRecord readRecord(int n);
  // Writes record n; on failure says why on the message row and gives false.
  bool writeRecord(int n, const CatalogueRecord& r);
  bool writeRecordBytes(int n, const std::string& bytes);
  // The same without a word on the screen: gives the reason ("" when the
  // record was written), so that the caller can undo more before it says so.
  std::string writeRecordQuietly(int n, const std::string& bytes);
  // Writes record n and makes it safe on the disk: the reason when either
  // failed ("" when the record stands on the disk).
  std::string writeRecordSafely(int n, const std::string& bytes);
  // Closes the record file; gives the reason when the close failed.
  std::string closeCatalogueQuietly();
  // "What went wrong: reason.  Press <Enter>" on the message row, then wait.
  void reportFailure(const std::string& what, const std::string& reason = "");
  // Makes the record file's writes safe on the disk before the index that
  // counts them is written; false (reported) when the host could not.
  bool syncCatalogue();

  // ---- Entry screen and loop (entry_loop.cpp) --------------------------
  void drawEntryScreen();
  void drawCategoryList();
  void printRecordLine();
  void entryLoop();
  void switchBlankMode();
  void nextBlankEntry();
  bool haveRecord() const { return current_record >= 1 && current_record <= record_count; }

  // ---- Alt commands (alt_commands.cpp) ---------------------------------
  void findFile();
  void killEntry();
  bool killFileAndEntry(const std::string& name, std::string& why);
  bool manualEntry();           // false when ended with Esc
  void repeatLast();
  void skipDisk();
  void viewFile();
  void viewTextFile(const std::string& bytes, const std::string& title);
  std::string printedAsOnThePc(const std::string& line);

  // ---- Category list (categories.cpp) ----------------------------------
  void editCategories();
  void sortCategories();
  bool saveParameters();        // false when the user gave up

  // ---- Function-key memory (fkey_memory.cpp) ---------------------------
  void fkeyCommand(int key_code);
  void fkeyStartRecording();
  void fkeyAfterEntry();
  // True when the key took Esc/Alt-Q over (the loop goes on at step 5).
  bool fkeyOnQuit();
  void drawFkeyLabel(int n);
  std::string fkeyName() const { return std::to_string(fkey_number); }

  // ---- Rename (rename.cpp) ---------------------------------------------
  void renameCommand();
  // Each gives true when done or abandoned, false to start the command over.
  bool renameFile(const std::string& typed);
  bool renameDisk(const std::string& typed);
  void finishFileRename(const std::string& from, const std::string& to,
                        const std::string& new_name, const std::string& old_record,
                        const std::string& new_record,
                        const std::string& disk_said);
  void saveDiskRename(const std::string& old_name, const std::string& new_name,
                      std::vector<DiskEntry> changed);
};

}  // namespace vx
