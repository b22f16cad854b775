// The diskette image reader on any image. The input's first byte picks the
// image size (160K, 180K, 320K, 360K, the input as it is, 720K, 1.2M,
// 1.44M); the rest is the start of the image (boot sector, FATs, root
// directory, first clusters), zero-filled to the size. Checked:
//  - a boot sector's parameter block, when taken, describes a FAT12 disk
//    whose FATs, root directory and data area lie inside it;
//  - a sector read gives exactly the image's bytes at that sector's place, or
//    a failure status when the place lies outside the image;
//  - free space is never more than the disk;
//  - files found in the directory read the same after a new file is
//    written, and after it is removed; the new file reads back as written;
//  - a renamed file reads back as before under its new name.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fat/boot_sector.h"
#include "platform/drives.h"
#include "fat/fat12_image.h"

namespace {

const std::string& imagePath() {
  static const std::string path = [] {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/vx-fuzz-fat12-" + std::to_string(getpid()) + ".img";
  }();
  static const bool cleanup = std::atexit([] { std::remove(path.c_str()); }) == 0;
  (void)cleanup;
  return path;
}

void writeImage(const std::string& bytes) {
  FILE* f = std::fopen(imagePath().c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

// Names of the files in the directory entries of the image's first 40
// sectors (where the root directory of every diskette format lies).
std::vector<std::string> fileNames(const std::string& image) {
  std::vector<std::string> names;
  const size_t end = std::min<size_t>(image.size(), 40 * 512);
  for (size_t at = 512; at + 32 <= end && names.size() < 16; at += 32) {
    const auto* e = reinterpret_cast<const uint8_t*>(image.data() + at);
    if (e[0] == 0 || e[0] == 0xE5 || (e[11] & 0x18) != 0) continue;
    std::string base(reinterpret_cast<const char*>(e), 8), ext(reinterpret_cast<const char*>(e + 8), 3);
    base.erase(base.find_last_not_of(' ') + 1);
    ext.erase(ext.find_last_not_of(' ') + 1);
    std::string dos = ext.empty() ? base : base + "." + ext;
    char drive;
    std::string checked;
    if (!vx::splitDosName(dos, drive, checked) || drive != '\0') continue;
    if (checked.rfind("VXFUZZ", 0) == 0) continue;
    bool seen = false;
    for (const std::string& n : names) seen |= n == checked;
    if (!seen) names.push_back(checked);
  }
  return names;
}

std::map<std::string, std::optional<std::string>> readFiles(vx::Fat12Image& image,
                                                            const std::vector<std::string>& names) {
  std::map<std::string, std::optional<std::string>> files;
  for (const std::string& n : names) files[n] = image.readAll(n);
  return files;
}

void checkUnchanged(const std::map<std::string, std::optional<std::string>>& before,
                    vx::Fat12Image& image, const char* after) {
  for (const auto& [name, bytes] : before) {
    if (!bytes) continue;
    std::optional<std::string> now = image.readAll(name);
    VX_FUZZ_CHECK(now == bytes, name + " changed after " + after);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const size_t kSizes[] = {163840, 184320, 327680, 368640, 0, 737280, 1228800, 1474560};
  std::string image(reinterpret_cast<const char*>(data + 1), size - 1);
  const int pick = data[0] % 8;
  if (pick != 4) image.resize(kSizes[pick], '\0');
  writeImage(image);
  vx::Fat12Image disk(imagePath());

  // Sectors: the first 16, two the input names, and some that cannot be.
  std::vector<int> sectors;
  for (int s = 0; s < 16; ++s) sectors.push_back(s);
  if (image.size() >= 4) {
    sectors.push_back(static_cast<uint8_t>(image[2]) | (static_cast<uint8_t>(image[3]) << 8));
    sectors.push_back(static_cast<uint8_t>(image[0]) * 3);
  }
  sectors.push_back(-1);
  sectors.push_back(1 << 30);
  uint8_t boot[512] = {};
  if (image.size() >= 512) std::memcpy(boot, image.data(), 512);
  if (const std::optional<vx::BootGeometry> g = vx::readBootGeometry(boot)) {
    VX_FUZZ_CHECK(g->bytes_per_sector == 512 && g->sectors_per_cluster >= 1 && g->fat_count >= 1 &&
                      g->reserved_sectors >= 1 && g->root_entries >= 1,
                  "a parameter block with a zero taken");
    VX_FUZZ_CHECK(g->dataStart() < g->total_sectors && g->clusters() >= 1 && g->clusters() < 4085,
                  "root " + std::to_string(g->rootStart()) + "+" + std::to_string(g->rootSectors()) +
                      " of " + std::to_string(g->total_sectors) + " sectors");
    VX_FUZZ_CHECK(static_cast<long long>(g->fat_sectors) * 1024 >= (g->clusters() + 2LL) * 3,
                  "FAT too small for its clusters");
  }
  const int media = image.size() >= 1024 ? static_cast<uint8_t>(image[512]) : -1;
  const vx::DiskGeometry geometry = vx::detectGeometry(boot, media, image.size());
  for (int dos = 1; dos <= 2; ++dos) {
    for (int s : sectors) {
      uint8_t buffer[512];
      const int status = disk.readSector(dos, s, buffer);
      const std::optional<uint64_t> at = vx::sectorOffset(dos, s, geometry);
      const bool inside = !image.empty() && at && *at + 512 <= image.size();
      VX_FUZZ_CHECK((status == 0) == inside,
                    "DOS " + std::to_string(dos) + " sector " + std::to_string(s) +
                        " status " + std::to_string(status));
      if (status == 0)
        VX_FUZZ_CHECK(std::memcmp(buffer, image.data() + *at, 512) == 0,
                      "sector " + std::to_string(s) + " bytes differ");
    }
  }

  vx::FreeSpace space;
  if (disk.freeSpace(space))
    VX_FUZZ_CHECK(space.free_clusters >= 0 && space.free_clusters <= space.total_clusters,
                  std::to_string(space.free_clusters) + " of " + std::to_string(space.total_clusters));

  const std::vector<std::string> names = fileNames(image);
  const auto before = readFiles(disk, names);
  for (const std::string& n : names) (void)disk.exists(n);

  // A new file of up to 3K taken from the input.
  std::string payload = image.substr(0, std::min<size_t>(image.size(), (data[0] % 7) * 512 + 37));
  if (disk.writeAll("VXFUZZ.TMP", payload)) {
    VX_FUZZ_CHECK(disk.readAll("VXFUZZ.TMP") == payload, "new file reads back otherwise");
    checkUnchanged(before, disk, "writing a new file");
    if (disk.remove("VXFUZZ.TMP")) {
      VX_FUZZ_CHECK(!disk.exists("VXFUZZ.TMP"), "removed file still there");
      checkUnchanged(before, disk, "removing the new file");
    }
  }
  if (!names.empty() && before.at(names[0]) && disk.rename(names[0], "VXFUZZ.REN")) {
    VX_FUZZ_CHECK(disk.readAll("VXFUZZ.REN") == before.at(names[0]), "renamed file differs");
  }
  return 0;
}
