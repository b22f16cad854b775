// The catalogue: the record file of 82-byte text records (data name + ".dta")
// and the disk index (data name + ".dt2").
#pragma once

#include <string>
#include <vector>

namespace vx {

constexpr int kRecordLength = 82;
constexpr int kMaxRecords = 9999;
// The largest record file a catalogue can have: its 9999 records, the end
// marker of an addition and the one a purge writes after it.
constexpr long long kLargestRecordFile = (kMaxRecords + 2LL) * kRecordLength;
constexpr int kMaxDisks = 200;
constexpr int kUnknownFirst = 9999;  // first record number not yet known

inline const char* kVolumeCategory = "Vol. Name ";
inline const char* kSubdirCategory = "Subdir. ";
inline const char* kDeletedDiskName = "////////";
inline const char* kPurgedDiskName = "zzzzzzzz";

// One record as its fields. Every field is kept at its exact width.
struct CatalogueRecord {
  std::string file_name = std::string(12, ' ');
  std::string disk_name = std::string(8, ' ');
  std::string category = std::string(10, ' ');
  std::string description = std::string(36, ' ');
  std::string date = std::string(8, ' ');
  std::string size = std::string(6, ' ');

  // From the 82 (or fewer) bytes of a record; short input is blank-padded.
  static CatalogueRecord parse(const std::string& bytes);
  // The 82 bytes, fields padded or cut to their widths, CR LF at the end.
  std::string bytes() const;
  // Counts as deleted for VX7-READ: disk name "////////" or "zzzzzzzz".
  bool deletedForRead() const;
};

// The size field: " 12345" for sizes up to 99999 ("     0" for 0), the six
// digits for larger sizes. Sizes of a million bytes or more do not fit in
// the field (sizeFits is false); the caller decides what to store (sizeField
// gives "999999" for them and "     0" for a negative size).
std::string sizeField(long long size);
bool sizeFits(long long size);

// Bytes 1-80 all "/", then CR LF.
std::string deletedRecordBytes();
// "\" then character 26, 78 blanks, CR LF: written after a disk is added.
std::string addEndMarkerBytes();
// Character 26, 79 blanks, CR LF: written after a purge.
std::string purgeEndMarkerBytes();

// One disk of the index: the 38-character text (name 8, format 20, free 10)
// and the first and last record numbers.
struct DiskEntry {
  std::string text;  // 38 characters when complete; shorter when loaded so
  int first = 0;
  int last = 0;
  std::string name() const;  // first 8 characters, blank-padded
};

// One disk line of the index as every program reads it. A line in quotes
// from end to end is everything between them (a disk name may hold a double
// quote); other lines are read as BASIC reads a quoted field. A text of 48
// characters or more gives the record numbers from characters 39-43 and
// 44-48 and is cut to 38; a shorter text becomes the disk text whole and
// keeps the record numbers of `before`.
DiskEntry readDiskLine(std::string_view line, const DiskEntry& before = {});

struct DiskIndex {
  std::vector<DiskEntry> disks;  // disk_count = disks.size()
  int record_count = 0;
  // False when the index had no readable record count; record_count is then
  // only the highest last record number its disk lines claim.
  bool record_count_read = true;
};

// Reading the index text. Lines whose counts are not numbers or that are
// fewer than the count are answered in `problem` (empty when all was well);
// whatever could be read is kept. A line of 48 characters or more gives the
// record numbers from characters 39-43 and 44-48 and is cut to 38; a shorter
// line becomes the text whole and keeps the numbers index.disks[i] had
// before the call (0 for a disk it did not have). A line in quotes from end
// to end is everything between them (a disk name may hold a double quote);
// other lines are read as BASIC reads a quoted field. Character 26 ends the
// file; a last line without CR LF is read. When the record count is not a
// number it is taken as the highest last record number listed. True when
// the index was sound (problem empty).
bool parseDiskIndex(const std::string& file_bytes, DiskIndex& index,
                    std::string& problem);
// The index file: counts and one quoted line per disk, CR LF line ends.
std::string formatDiskIndex(const DiskIndex& index);
// False when a count or record number is outside 0-9999: such an index can
// not be written so that it reads back; the caller refuses to make it.
bool indexNumbersFit(const DiskIndex& index);

// The 20-character format texts by format number 1-4 and their capacity in K.
const std::string& formatText(int format);
int formatCapacityK(int format);

// The 20-character format text of a disk of 512-byte sectors whose layout
// comes from its boot sector: the four later diskettes by name, any other
// size as " FAT12 " and its capacity in K.
std::string laterFormatText(long long total_sectors);

// The free-space text: the last 10 characters of four blanks + the number's
// text (with its leading blank) + "K free".
std::string freeSpaceText(const std::string& number_text);

}  // namespace vx
