/*
 * Maps a format number to its root directory sectors, decodes raw directory entries into catalogue
 * fields and reckons file sizes in clusters, all from the arguments alone.
 */
#include "common/root_directory.h"

namespace vx {

std::vector<SectorRun> directorySectors(int format) {
  switch (format) {
    case 1: return {{5, 7}};
    case 2: return {{5, 7}, {320, 322}};
    case 3: return {{3, 6}};
    case 4: return {{3, 7}, {320, 321}};
    case 5: return {{5, 8}};
    case 6: return {{5, 11}};
    case 7: return {{3, 6}};
    case 8: return {{3, 9}};
    default: return {};
  }
}

RootEntry decodeRootEntry(const uint8_t* b) {
  const char* text = reinterpret_cast<const char*>(b);
  RootEntry entry;
  entry.attribute = b[11];
  entry.listed_name = std::string(text, 8) + "." + std::string(text + 8, 3);
  // Both forms are 12 characters long. The attribute must be set before this, because isVolume()
  // and isSubdirectory() read it.
  entry.record_name =
      entry.isVolume() || entry.isSubdirectory() ? std::string(text, 11) + " " : entry.listed_name;
  entry.size = static_cast<long long>(b[28]) + 256LL * b[29] + 65536LL * (b[30] + 256LL * b[31]);
  const int low = b[24], high = b[25];
  const int year = 80 + high / 2;
  // The month straddles both bytes: low 111 and high 11 give month 8 + 3, day 15 and year 85, so
  // 11/15/85.
  const int month = 8 * (high & 1) + low / 32;
  const int day = low & 31;
  entry.date = twoDigits(month) + "/" + twoDigits(day) + "/" + twoDigits(year % 100);
  return entry;
}

double clusterBytes(long long size, int cluster_size) {
  // With 512-byte clusters, 600 bytes give 1.17 + 0.9 = 2.07, so 1024; 520 bytes give 1.92, so
  // 512.
  return static_cast<double>(
      wholePart(static_cast<double>(size) / cluster_size + 0.9) * cluster_size);
}

}  // namespace vx
