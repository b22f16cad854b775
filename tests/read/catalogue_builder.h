// A catalogue written by hand for the tests of the views, the purge and the
// one-disk list: records as 82-byte lines and the disk index, laid out here
// field by field from the file layout (none of the program's own writers is
// used, so a field the program writes wrongly cannot agree with itself).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace vxtest {

// The two end markers: the one written after adding a disk ("\", code 26,
// 78 blanks) and the one written by a purge (code 26, 79 blanks).
inline const std::string kAddEndMarker = std::string("\\\x1a") + std::string(78, ' ') + "\r\n";
inline const std::string kPurgeEndMarker = std::string("\x1a") + std::string(79, ' ') + "\r\n";
// A record marked deleted: 80 slashes.
inline const std::string kDeletedRecord = std::string(80, '/') + "\r\n";

// text blank-padded on the right to exactly width characters; a longer text
// is a mistake of the test.
inline std::string field(const std::string& text, size_t width) {
  if (text.size() > width) {
    ADD_FAILURE() << "\"" << text << "\" is wider than " << width;
    return text.substr(0, width);
  }
  return text + std::string(width - text.size(), ' ');
}

// text right-aligned in width characters.
inline std::string rightField(const std::string& text, size_t width) {
  if (text.size() > width) {
    ADD_FAILURE() << "\"" << text << "\" is wider than " << width;
    return text.substr(0, width);
  }
  return std::string(width - text.size(), ' ') + text;
}

// The size field: the digits right-aligned in 6 (sizes up to 99999 keep a
// leading blank; six digits fill the field).
inline std::string sizeBytes(long long size) { return rightField(std::to_string(size), 6); }

// One record: file 12, disk 8, category 10, description 36, date 8, size 6, CR LF.
inline std::string recordBytes(const std::string& file, const std::string& disk,
                               const std::string& category, const std::string& description,
                               const std::string& date, const std::string& size) {
  return field(file, 12) + field(disk, 8) + field(category, 10) + field(description, 36) +
         field(date, 8) + field(size, 6) + "\r\n";
}

// The four format texts of the index, by format number 1..4.
inline std::string formatText(int format) {
  static const char* const texts[] = {"", " Single-Sided 9-sect", " Double-Sided 9-sect",
                                      " Single-Sided 8-sect", " Double-Sided 8-sect"};
  return format >= 1 && format <= 4 ? texts[format] : "";
}

struct CatFile {
  std::string name;  // 12 characters as stored ("README  .TXT")
  std::string category = "";
  std::string description = "";
  std::string date = "03/05/85";
  long long size = 100;
};

// A disk line of the index: the 38-character text and the record numbers.
struct CatDisk {
  std::string text;
  int first = 0;
  int last = 0;
};

struct CatalogueBuilder {
  std::vector<std::string> records;  // 82 bytes each
  std::vector<CatDisk> disks;

  // Disk name 8, format text 20, free space right-aligned in 10 ("  12K free").
  static std::string diskText(const std::string& name, int format = 2,
                              const std::string& free = " 12") {
    return field(name, 8) + formatText(format) + rightField(free + "K free", 10);
  }

  // The volume entry (labelled disks get their label as the file name) and
  // the files as one block, with the disk's index line.
  void addDisk(const std::string& name, const std::vector<CatFile>& files,
               const std::string& volume_description = "", int format = 2) {
    CatDisk d;
    d.text = diskText(name, format);
    d.first = static_cast<int>(records.size()) + 1;
    records.push_back(recordBytes(name, name, "Vol. Name ", volume_description, "", ""));
    for (const CatFile& f : files) append(name, f);
    d.last = static_cast<int>(records.size());
    disks.push_back(d);
  }
  void append(const std::string& disk, const CatFile& f) {
    records.push_back(
        recordBytes(f.name, disk, f.category, f.description, f.date, sizeBytes(f.size)));
  }

  std::string dta() const {
    std::string out;
    for (const std::string& r : records) out += r;
    return out + kAddEndMarker;
  }
  // Disk count, record count, then each disk as "text" + first and last
  // record numbers right-aligned in 5, in double quotes; CR LF line ends.
  std::string dt2() const {
    std::string out = std::to_string(disks.size()) + "\r\n" + std::to_string(records.size()) +
                      "\r\n";
    for (const CatDisk& d : disks)
      out += "\"" + field(d.text, 38) + rightField(std::to_string(d.first), 5) +
             rightField(std::to_string(d.last), 5) + "\"\r\n";
    return out;
  }
  void writeTo(const std::string& dir) const {
    writeHostFile(dir + "/VX7-FILE.DTA", dta());
    writeHostFile(dir + "/VX7-FILE.DT2", dt2());
  }
};

// n files "FILE0001.DAT" ... with descriptions naming them, sizes 101, 102...
inline std::vector<CatFile> numberedFiles(int n, const std::string& stem = "FILE") {
  std::vector<CatFile> files;
  for (int i = 1; i <= n; ++i) {
    std::string digits = std::to_string(i);
    std::string name = stem + std::string(8 - stem.size() - digits.size(), '0') + digits;
    files.push_back({name + ".DAT", "", "file " + digits, "03/05/85", 100 + i});
  }
  return files;
}

}  // namespace vxtest
