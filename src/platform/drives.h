// The drives of the machine: host folders, FAT12 diskette images (160K, 180K,
// 320K, 360K) and raw floppy devices, addressed by letter. A DriveTable is the
// DosFiles of the machine and also gives the sector-level operations of the
// diskette drives.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fat/volume_files.h"
#include "ground/host_paths.h"
#include "platform/config.h"
#include "platform/dos_files.h"
#include "platform/keys.h"
#include "platform/machine.h"

namespace vx {

// Splits "B:NAME.EXT" into drive letter ('\0' for none) and a checked,
// upper-cased 8.3 name. False when the name is not a DOS file name.
bool splitDosName(const std::string& dos_name, char& drive, std::string& name);

// A drive of the PC is the files of whatever volume it holds: a host
// folder (folder_drive.cpp), or a FAT12 volume on a diskette's medium
// (fat/fat12_image.h).
using Drive = VolumeFiles;

// A host folder: DOS names matched to host files case-insensitively; a new
// file gets its DOS name in capitals. Sector reads answer "not ready" (128):
// a folder has no sectors, and says so as its not-ready reason.
std::unique_ptr<Drive> makeFolderDrive(const std::string& folder);
// A FAT12 image file or a block device read like one. A path that does not
// exist gives a drive with no diskette in it (every access "not ready").
std::unique_ptr<Drive> makeImageDrive(const std::string& path);
// The same, read at member `member` when the file is an archive.
std::unique_ptr<Drive> makeImageDrive(const std::string& path, const std::string& member);
// The lock file of every file on the diskette image or device at path: a
// hidden file beside an image (".GAMES.IMG.vx-lock"); for a device, a file
// in TMPDIR named after it.
std::string imageLockFile(const std::string& path);

// Every drive of the machine by letter. The current drive (names without a
// letter) is config.current_drive: the start folder unless a drive line maps
// that letter, so "NAME" and "C:NAME" reach the same file.
class DriveTable : public DosFiles {
 public:
  explicit DriveTable(const MachineConfig& config);

  char currentDrive() const override { return current_letter_; }
  bool hasDrive(char letter) const override { return drives_.count(letter) > 0; }
  // Why drive (0 = A) is not ready; "" when there is nothing to say.
  std::string notReadyReason(int drive);

  // drive 0 = A. An unmapped letter behaves like an empty drive.
  int readSector(int drive, int dos_version, int sector, uint8_t* buffer);
  // drive 1 = A (0 = the current drive).
  bool freeSpace(int drive, FreeSpace& out);

  bool exists(const std::string& dos_name) override;
  std::optional<std::string> readAll(const std::string& dos_name) override;
  bool writeAll(const std::string& dos_name, std::string_view bytes) override;
  std::unique_ptr<PieceWriter> writeInPieces(const std::string& dos_name) override;
  bool remove(const std::string& dos_name) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool replace(const std::string& from, const std::string& to) override;
  std::unique_ptr<RandomFile> openRandom(const std::string& dos_name) override;
  bool writesTogether(const std::string& dos_name) override;
  bool writeTogether(const NamedBytes& files) override;
  std::optional<std::string> hostPath(const std::string& dos_name) override;
  std::string lastError() const override { return last_error_; }
  // An unmapped drive: "it is not ready or not there".
  std::string cannotWrite(const std::string& dos_name) override;
  LockResult lock(const std::string& dos_name, const std::string& holder,
                  std::string& detail) override;
  void unlock(const std::string& dos_name) override;
  void unlockAll() override {
    locks_.releaseAll();
    lock_files_.clear();
  }
  // Before an execv: the locks stay held by the program started.
  void keepLocksForHandOver(const std::string& next_holder) override {
    locks_.keepForHandOver(next_holder);
  }

  // Boxes of images: F12 puts the next image into the first drive that has
  // a box, Shift-F12 into the second. True when the key was taken so (the
  // programs never see it); false for every key while no drive has a box.
  bool takeSwapKey(Key key);
  // Which image is in which drive, for the terminal's title; "" when no
  // drive has a box. Printable ASCII only, whatever the file names hold.
  std::string title();

 private:
  Drive* find(char letter);  // '\0' = current drive; nullptr when unmapped
  // The drive of a DOS name and the checked name on it; on failure the
  // reason is recorded and nothing is given.
  Drive* resolve(const std::string& dos_name, std::string& name, std::string& shown);
  // The drive of `from` and both checked names, for an operation that keeps
  // the file on its drive (rename, replace); nothing, with the reason, when
  // `to` is no file name or names another drive.
  Drive* resolvePair(const std::string& from, const std::string& to, std::string& from_name,
                     std::string& to_name, std::string& from_shown);
  // Takes the drive's reason for a failed operation on `shown`.
  bool failed(Drive* d, const std::string& shown);
  class TableWriter;
  std::string last_error_;
  HeldLocks locks_;
  std::map<std::string, std::string> lock_files_;  // DOS name -> its lock file
  std::map<char, std::unique_ptr<Drive>> drives_;
  char current_letter_ = 'C';
  std::vector<char> boxes_;                // letters of the drives with a box
  std::map<char, std::string> images_;     // drives with one image: its path
};

}  // namespace vx
