// The FAT12 volume as the operations of fat12_image.cpp find it on the
// medium: its parameters, first FAT and root directory in memory, and the
// reads that every operation shares (entries by name, checked chains, a
// file's bytes). Inside the fat room only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ground/host_io.h"

namespace vx::fat12_detail {

inline constexpr int kSector = 512;
inline constexpr int kEntry = 32;
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrVolume = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;
inline constexpr uint8_t kAttrLongName = 0x0F;
inline constexpr uint8_t kDeleted = 0xE5;

inline uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void putWord(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putLong(uint8_t* p, uint32_t v) {
  putWord(p, v & 0xFFFF);
  putWord(p + 2, v >> 16);
}


// An open image file; closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  void reset(int fd) {
    if (fd_ >= 0) host::close(fd_);
    fd_ = fd;
  }
  ~Fd() {
    if (fd_ >= 0) host::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now; false when the host reported a failure (errno set).
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || host::close(fd) == 0;
  }

 private:
  int fd_;
};



// A FAT12 volume: its parameters, first FAT and root directory in memory.
struct Volume {
  int spc = 0, reserved = 0, fats = 0, root_entries = 0, total = 0, fat_sectors = 0;
  uint64_t image_size = 0;
  int root_start = 0, root_sectors = 0, data_start = 0, clusters = 0;
  std::vector<uint8_t> fat;
  std::vector<uint8_t> root;

  int clusterBytes() const { return spc * kSector; }
  // True when the whole volume lies inside the image, so it may be written.
  bool complete() const { return static_cast<uint64_t>(total) * kSector <= image_size; }

  int entry(int cluster) const {
    size_t at = static_cast<size_t>(cluster) * 3 / 2;
    if (at + 1 >= fat.size()) return 0xFF7;
    int v = word(&fat[at]);
    return (cluster & 1) ? (v >> 4) : (v & 0xFFF);
  }
  void setEntry(int cluster, int value) {
    size_t at = static_cast<size_t>(cluster) * 3 / 2;
    if (at + 1 >= fat.size()) return;
    int v = word(&fat[at]);
    if (cluster & 1)
      v = (v & 0x000F) | (value << 4);
    else
      v = (v & 0xF000) | (value & 0xFFF);
    putWord(&fat[at], static_cast<uint32_t>(v));
  }
  bool validCluster(int c) const { return c >= 2 && c < clusters + 2; }
  uint64_t clusterOffset(int c) const {
    return (static_cast<uint64_t>(data_start) + static_cast<uint64_t>(c - 2) * spc) * kSector;
  }
  uint8_t* dirEntry(int i) { return &root[static_cast<size_t>(i) * kEntry]; }
  int freeClusters() const {
    int n = 0;
    for (int c = 2; c < clusters + 2; ++c)
      if (entry(c) == 0) ++n;
    return n;
  }
};


// Reads the volume's parameters, first FAT and root directory; false when
// the medium holds no FAT12 volume that can be read.
bool loadVolume(int fd, Volume& v);

// "NAME.EXT" (already checked) as the 11 bytes of a directory entry.
std::string name11(const std::string& name);
bool sameName(const uint8_t* e, const std::string& n11);
// Position of the live root entry with this name (files and directories;
// volume labels and long-name pieces are not names of files), or -1.
int findEntry(Volume& v, const std::string& n11, bool files_only);
int freeSlot(Volume& v);
// Long-name pieces written before an entry belong to its old name; they are
// removed with it so that no orphaned pieces remain.
void dropLongName(Volume& v, int index);
// The clusters of a file, checked: every link inside the volume, no loops,
// and enough clusters for its size.
bool chainOf(const Volume& v, int first, uint32_t size, std::vector<int>& out);
// The bytes of the root file of that name; nothing when it is missing or
// its chain is damaged.
std::optional<std::string> readFile(int fd, Volume& v, const std::string& name);

}  // namespace vx::fat12_detail
