// VX7-READ, the Disk Read program: the hub with the main menu. One object
// holds the whole state of a run; a hand-over destroys it.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "common/parameters.h"
#include "common/screen_text.h"
#include "platform/program.h"

namespace vx {

// One directory entry, read from a diskette or loaded from the catalogue.
struct DirEntry {
  std::string name;         // 12 characters
  std::string date;         // 8 characters, or blanks
  long long size = 0;
  std::string size_text;    // the record's size field when loaded from the catalogue
  bool has_size = true;     // false for the volume entry of a disk without label
  std::string category;     // "" / "Subdir. " / "Vol. Name " / as stored
  std::string description;  // "" or as stored
};

constexpr int kMaxEntries = 112;

class DiskReadProgram : public Program {
 public:
  explicit DiskReadProgram(Machine& machine);
  void run() override;

  // ---- State of the run ------------------------------------------------
  Machine& pc;
  Ui ui;
  bool colourDisplay = true;
  int dos_version = 2;
  Parameters parameters = Parameters::builtIn();
  int& foreground() { return ui.colours().foreground; }
  int& background() { return ui.colours().background; }
  int& highlight() { return ui.colours().highlight; }
  std::vector<DiskEntry> disks;  // disk_count = disks.size()
  int disk_count() const { return static_cast<int>(disks.size()); }
  int record_count = 0;
  bool new_catalogue = false;
  std::array<uint8_t, 512> sector_buffer{};
  bool quit = false;  // set by Q or a successful hand-over

  // Reading state (directory reader).
  int drive_number = 0;
  char drive_letter = 'A';
  int disk_format = 0;  // 0 none, 1-4 DOS 1 numbering, 5-8 DOS 2 numbering
  int cluster_size = 512;
  double bytes_used = 0;
  std::string free_text;
  std::vector<DirEntry> entries;  // entries[0] is entry 1
  int entry_count() const { return static_cast<int>(entries.size()); }
  int volume_index = 0;           // 1-based, 0 none
  std::string last_disk_read;

  // Update state.
  std::string disk_name = std::string(8, ' ');
  bool update_mode = false;
  int disk_position = 0;  // 1-based
  int menu_choice = 0;
  int chosen_disk = 0;    // 1-based

  // Open catalogue record file, if any; closed at the menu entry point.
  std::unique_ptr<RecordFile> records;

  // ---- Start-up and menu (read_program.cpp) ----------------------------
  void startUp();              // steps 1-12
  void startUpFromColours();   // re-entry at step 7
  void loadParameters();       // with the drive question
  void saveParameters();       // with the drive question and "Saving..."
  void loadDiskIndex();        // step 8 with its question
  void drawHelpPage();
  void drawMainMenu();
  void mainMenu();             // until quit
  void menuEntryPoint();       // clears the working screen, closes files
  void startOther(int program_item, bool automatic_retries);
  void quitProgram();
  // Opens the record file (insert-disk prompt); false on Esc.
  bool openRecords();
  void closeRecords();
  // Rewrites the disk index (with the just-read disk's format text).
  void writeDiskIndex();
  CatalogueRecord readRecord(int n);
  void writeRecord(int n, const CatalogueRecord& r);
  void writeRecordBytes(int n, const std::string& bytes);

  // ---- Option 1: directory reader (directory_reader.cpp) ---------------
  // False when the user pressed Esc at the drive question.
  bool readDirectory();
  void readDirectorySectors();
  bool decodeSector(int sector);  // false when the read failed
  void showReadError(int status);

  // ---- Option 1: catalogue update (catalogue_update.cpp) ---------------
  void optionReadDisks();      // the option-1 loop
  void sortEntriesByName();    // with "Sorting file names"
  bool nameDisk();             // false on Esc
  // Deletes disk_name (marks its records); false when the user said no.
  bool deleteDisk();
  void addDisk();
  void updateDisk();
  void finishDisk();
  void optionDeleteDisk();     // option 4

  // ---- Views (views.cpp) -----------------------------------------------
  bool diskNameEntry();        // false on Esc
  void loadAndShowEntries();
  void optionListDisk();       // option 5 (with the hardcopy)
  void optionDiskNames();      // option 6
  void sortDiskIndex();

  // ---- Purge (purge.cpp) -----------------------------------------------
  void optionPurge();          // option 8

  // ---- Parameters screen (params_screen.cpp) ---------------------------
  void drawParametersScreen();
  // Edits; true when start-up must be re-run from step 7.
  bool editParameters();
  void optionParameters();     // option 9

  // ---- One-disk list and hardcopy (one_disk.cpp) -----------------------
  void optionOneDiskList();    // option 3
  void sortEntriesByCategory();
  void hardcopy();
};

}  // namespace vx
