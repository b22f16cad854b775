// A catalogue written by hand for the tests of the views, the purge and the
// one-disk list: records as 82-byte lines, an index, and the two files.
#pragma once

#include <string>
#include <vector>

#include "common/catalogue.h"
#include "common/text_rules.h"
#include "support/test_support.h"

namespace vxtest {

struct CatFile {
  std::string name;  // 12 characters as stored ("README  .TXT")
  std::string category = "";
  std::string description = "";
  std::string date = "03/05/85";
  long long size = 100;
};

inline std::string recordBytes(const std::string& file, const std::string& disk,
                               const std::string& category, const std::string& description,
                               const std::string& date, const std::string& size) {
  vx::CatalogueRecord r;
  r.file_name = vx::padRight(file, 12);
  r.disk_name = vx::padRight(disk, 8);
  r.category = vx::padRight(category, 10);
  r.description = vx::padRight(description, 36);
  r.date = vx::padRight(date, 8);
  r.size = vx::padRight(size, 6);
  return r.bytes();
}

struct CatalogueBuilder {
  std::vector<std::string> records;  // 82 bytes each
  std::vector<vx::DiskEntry> disks;

  static std::string diskText(const std::string& name, int format = 2,
                              const std::string& free = " 12") {
    return vx::padRight(name, 8) + vx::formatText(format) + vx::freeSpaceText(free);
  }

  // The volume entry (labelled disks get their label as the file name) and
  // the files as one block, with the disk's index line.
  void addDisk(const std::string& name, const std::vector<CatFile>& files,
               const std::string& volume_description = "", int format = 2) {
    vx::DiskEntry d;
    d.text = diskText(name, format);
    d.first = static_cast<int>(records.size()) + 1;
    records.push_back(recordBytes(name, name, vx::kVolumeCategory, volume_description, "", ""));
    for (const CatFile& f : files) append(name, f);
    d.last = static_cast<int>(records.size());
    disks.push_back(d);
  }
  void append(const std::string& disk, const CatFile& f) {
    records.push_back(recordBytes(f.name, disk, f.category, f.description, f.date,
                                  vx::sizeField(f.size)));
  }

  std::string dta() const {
    std::string out;
    for (const std::string& r : records) out += r;
    return out + vx::addEndMarkerBytes();
  }
  std::string dt2() const {
    vx::DiskIndex index;
    index.disks = disks;
    index.record_count = static_cast<int>(records.size());
    return vx::formatDiskIndex(index);
  }
  void writeTo(const std::string& dir) const {
    writeHostFile(dir + "/VX7-FILE.DTA", dta());
    writeHostFile(dir + "/VX7-FILE.DT2", dt2());
  }
};

// n files "FILE0001.DAT" ... with descriptions naming them.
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
