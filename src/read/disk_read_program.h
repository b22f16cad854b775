// VX7-READ, the Disk Read program: the hub with the main menu. One object
// holds the whole state of a run; a hand-over destroys it.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "common/catalogue_lock.h"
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
// disk_format of a disk whose layout comes from its boot sector (the later
// diskettes, read under DOS 2 only).
constexpr int kBootSectorFormat = 9;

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
  // The catalogue is this run's to change while its lock is held; when
  // another program holds it and the user chose to look, look_only is set
  // and nothing of the catalogue is written.
  CatalogueLock lock{pc, "VX7-READ"};
  bool look_only = false;
  void claimCatalogue();  // at start-up: the lock, or the user's choice
  bool mayChange();       // before an option that writes the catalogue

  // Reading state (directory reader).
  int drive_number = 0;
  char drive_letter = 'A';
  int disk_format = 0;  // 0 none, 1-4 DOS 1 numbering, 5-8 DOS 2 numbering,
                        // kBootSectorFormat: layout from the boot sector
  int media_byte = 0;   // first byte of the FAT of the disk read last
  std::string later_format_text;  // the format text of a kBootSectorFormat disk
  // Room in the entry list: 112 for the first four formats, the whole root
  // directory and a volume entry for the later ones.
  int entry_room = kMaxEntries;
  int cluster_size = 512;
  double bytes_used = 0;
  std::string free_text;
  std::vector<DirEntry> entries;  // entries[0] is entry 1
  int entry_count() const { return static_cast<int>(entries.size()); }
  int volume_index = 0;           // 1-based, 0 none
  std::string last_disk_read;
  bool read_failed = false;       // the last directory read hit a bad sector

  // Update state.
  std::string disk_name;  // empty until a disk has been named or chosen
  bool update_mode = false;
  int disk_position = 0;  // 1-based
  int menu_choice = 0;
  int chosen_disk = 0;    // 1-based
  int progress_row = 2;   // where the next update progress line goes
  int progress_col = 1;

  // Open catalogue record file, if any; closed at the menu entry point.
  std::unique_ptr<RecordFile> records;

  // ---- Start-up and menu (read_program.cpp) ----------------------------
  void startUp();              // steps 1-12
  void startUpFromColours();   // re-entry at step 7
  void loadParameters();       // with the drive question
  void showParameterProblem(const std::string& name, const std::string& problem);
  void saveParameters();       // with the drive question and "Saving..."
  void loadDiskIndex();        // step 8 with its question
  void drawHelpPage();
  void drawMainMenu();
  void mainMenu();             // until quit
  void menuEntryPoint();       // clears the working screen, closes files
  void startOther(int program_item, bool automatic_retries);
  void optionDescribe();  // option 2
  void quitProgram();
  // Opens the record file (insert-disk prompt); false on Esc.
  bool openRecords();
  void closeRecords();
  // Ends the change: its record writes and the new index (with the
  // just-read disk's format text) put in place of the old files, whole or
  // not at all. False when nothing was changed (the user was told why and
  // the catalogue in memory is as before the change).
  bool writeDiskIndex();
  // A change of the catalogue: begun before the first record write or
  // change of `disks`; the record writes wait in pending_records (read back
  // from there) until writeDiskIndex puts them in place with the index.
  void beginChange();
  void abandonChange();  // back to the catalogue as the change found it
  std::map<int, std::string> pending_records;
  // The record file whole, for a change that rewrites most of it (the
  // purge): read once, changed where it stands, and put in place by
  // writeDiskIndex with the change's record writes over it.
  ByteBuffer& beginWholeRecordFile();
  void dropWholeRecordFile();
  bool with_whole_record_file = false;
  ByteBuffer whole_record_file;
  std::vector<DiskEntry> disks_before;
  int record_count_before = 0;
  // "Nothing was changed in the catalog." with the host's reason.
  void showNotChanged(const std::string& reason);
  // Record access on the open record file; writes are those of the change.
  CatalogueRecord readRecord(int n);
  bool writeRecord(int n, const CatalogueRecord& r);
  bool writeRecordBytes(int n, const std::string& bytes);
  void showMainMenu();         // the menu page made visible (or drawn)
  void showIndexProblem(const std::string& problem);
  int recordsBeforeEndMarker();  // for an index without a record count
  // Applies the just-read disk's format and free space to its index text.
  void applyReadDiskFormat();

  // ---- Option 1: directory reader (directory_reader.cpp) ---------------
  // False when the user pressed Esc at the drive question.
  bool readDirectory();
  void readDirectorySectors();
  // The later formats: layout from the boot sector, then the whole root.
  void readLaterFormat(int media);
  // Decodes the first `slots` entries of a directory sector; false when the
  // read failed. Long-name pieces are passed over in every format.
  bool decodeSector(int sector, int slots = 16);
  void showReadError(int status);
  void showUnknownFormat();     // of media_byte
  void showHostLine(int row, const std::string& text);

  // ---- Option 1: catalogue update (catalogue_update.cpp) ---------------
  void optionReadDisks();      // the option-1 loop
  void sortEntriesByName();    // with "Sorting file names"
  bool nameDisk();             // false on Esc
  enum class DeleteOutcome { Declined, Cancelled, Deleted };
  // Deletes disk_name (marks its records) at position `position` of disks.
  DeleteOutcome deleteDisk(int position);
  // Both false when the option must end (the catalogue left unchanged).
  bool addDisk();
  bool updateDisk();
  bool finishDisk();  // false when the change could not be made
  void optionDeleteDisk();     // option 4
  // Shows why a disk cannot be taken and waits for Enter.
  void refuseDisk(const std::string& message);
  // One line of the update's three-column progress.
  void progressLine(const std::string& text);
  // The catalogue would pass its limits with `added` more records, or the
  // record file is shorter than the index says: message shown, true.
  bool catalogueCannotGrow(int added);
  // The record file holds fewer records than the index counts, or a disk
  // of the index reaches past the count: says so, with `not_done`
  // ("Nothing was added."), and offers to mend it.
  void offerMend(const std::string& not_done);
  // offerMend for an index whose count is below `reached`, the highest
  // record its disks reach, all of them in the file.
  void offerRecount(const std::string& not_done, int reached);
  // offerMend for a new catalogue over a record file of held records whose
  // index is lost: nothing is written.
  void refuseNewCatalogue(const std::string& not_done, int held);
  // The highest record a disk of the index reaches among the file's first
  // `records_in_file` (0 for none): a range that points past the file's end
  // is the range's damage, recounted where the disk is read.
  int highestDiskRecord(int records_in_file) const;
  // The index does not agree with itself or with the record file (of
  // records_in_file records), or a new catalogue stands over a record file
  // that holds records without an index: nothing may be written until it is
  // mended.
  bool indexIsDamaged(int records_in_file) {
    return records_in_file < record_count || highestDiskRecord(records_in_file) > record_count ||
           recordsWithoutIndex(records_in_file);
  }
  // A new catalogue was begun, but the record file (of records_in_file
  // records) holds records before its end mark: records its lost index
  // counted, which the new catalogue's would go over.
  bool recordsWithoutIndex(int records_in_file) {
    return new_catalogue && records_in_file > 0 && recordsBeforeEndMarker() > 0;
  }

  // ---- Views (views.cpp) -----------------------------------------------
  bool diskNameEntry();        // false on Esc
  void loadAndShowEntries();
  void optionListDisk();       // option 5 (with the hardcopy)
  void optionDiskNames();      // option 6
  void sortDiskIndex();

  // ---- Purge (purge.cpp) -----------------------------------------------
  void optionPurge();          // option 8
  // Position (1-based) of the disk called name (a record's disk name field,
  // blank-padded to 8) in the name-sorted index, found with the purge's
  // probing search; 0 when it is not found.
  static int findDiskByProbes(const std::vector<DiskEntry>& sorted, const std::string& name);

  // ---- Parameters screen (params_screen.cpp) ---------------------------
  bool parameters_changed = false;
  std::string data_name_before, data_drive_before;
  // The colour numbers of items 14 to 16 when the screen was drawn: the
  // file's own, also where the colours in force gave way to white on black.
  ScreenColours colour_numbers_before;
  void drawParametersScreen();
  void applyPrinterPreset(int scan_code);
  void showParameterItems();
  bool startUpMustRerun();     // colours, data name or data drive changed
  // Edits; true when start-up must be re-run from step 7.
  bool editParameters();
  void optionParameters();     // option 9

  // ---- One-disk list and hardcopy (one_disk.cpp) -----------------------
  void optionOneDiskList();    // option 3
  void sortEntriesByCategory();
  void hardcopy();
};

}  // namespace vx
