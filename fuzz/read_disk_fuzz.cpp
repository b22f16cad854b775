// VX7-READ adding a diskette whose image is the input (first byte: image
// size, DOS version and where the input goes: the start of the image,
// zero-filled, or over the directory sectors or the DOS 1 sectors from 320
// on of a formatted diskette), with
// the keys of option 1 on a scripted machine. Whatever the diskette holds,
// the catalogue written is sound: whole 82-byte records ending in CR LF, an
// index that reads back without a problem, with numbers that fit and record
// ranges inside the records counted, and no more records counted than the
// file holds.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/catalogue.h"
#include "common/parameters.h"
#include "fuzz_check.h"
#include "fat/fat12_image.h"
#include "platform/scripted_machine.h"
#include "read/disk_read_program.h"

namespace {

const std::string& packageDir() {
  static const std::string dir = [] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string d = std::string(base) + "/vx-fuzz-read-" + std::to_string(getpid());
    std::filesystem::create_directories(d);
    return d;
  }();
  static const bool cleanup = std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }) == 0;
  (void)cleanup;
  return dir;
}

// The four formats by size pick: geometry, first root directory sector,
// and a freshly formatted image (boot sector with its parameter block, both
// FATs begun with the media byte, an empty directory).
const vx::DiskGeometry kGeometries[] = {{8, 1}, {9, 1}, {8, 2}, {9, 2}};
const int kRootStart[] = {3, 5, 3, 5};

std::string formattedImage(int pick) {
  static const size_t kSizes[] = {163840, 184320, 327680, 368640};
  // media, sectors per cluster, root entries, total sectors, FAT sectors
  static const int kParams[][5] = {
      {0xFE, 1, 64, 320, 1}, {0xFC, 1, 64, 360, 2}, {0xFF, 2, 112, 640, 1}, {0xFD, 2, 112, 720, 2}};
  const int* p = kParams[pick];
  const vx::DiskGeometry g = kGeometries[pick];
  std::string img(kSizes[pick], '\0');
  auto put16 = [&](size_t at, int v) {
    img[at] = static_cast<char>(v & 0xFF);
    img[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  img[0] = '\xEB';
  img[1] = 0x3C;
  img[2] = '\x90';
  img.replace(3, 8, "VXFUZZ  ");
  put16(11, 512);
  img[13] = static_cast<char>(p[1]);
  put16(14, 1);
  img[16] = 2;
  put16(17, p[2]);
  put16(19, p[3]);
  img[21] = static_cast<char>(p[0]);
  put16(22, p[4]);
  put16(24, g.sectors_per_track);
  put16(26, g.heads);
  img[510] = 0x55;
  img[511] = '\xAA';
  for (int fat = 0; fat < 2; ++fat) {
    const size_t at = 512 + static_cast<size_t>(fat) * p[4] * 512;
    img[at] = static_cast<char>(p[0]);
    img[at + 1] = img[at + 2] = '\xFF';
  }
  return img;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const size_t kSizes[] = {163840, 184320, 327680, 368640, 0, 737280, 1228800, 1474560};
  const std::string dir = packageDir();
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string image = input;
  const int size_pick = data[0] % 8;
  const int place = (data[0] / 16) % 3;
  if (size_pick < 4 && place > 0) {
    // A formatted diskette with the input laid over its directory sectors
    // as the DOS version numbers them (so that entries 49 and up are
    // reached), or over the DOS 1 sectors of side 1 (320 on).
    image = formattedImage(size_pick);
    const vx::DiskGeometry g = kGeometries[size_pick];
    const int dos = (data[0] / 8) % 2 ? 1 : 2;
    const int first = place == 1 ? kRootStart[size_pick] : 320;
    for (size_t i = 0; i * 512 < input.size(); ++i) {
      auto at = vx::sectorOffset(dos, first + static_cast<int>(i), g);
      if (!at || *at + 512 > image.size()) break;
      image.replace(*at, std::min<size_t>(512, input.size() - i * 512), input, i * 512,
                    std::min<size_t>(512, input.size() - i * 512));
    }
  } else if (size_pick != 4) {
    image.resize(kSizes[size_pick], '\0');
  }
  writeFile(dir + "/a.img", image);
  std::filesystem::remove(dir + "/VX7-FILE.DTA");
  std::filesystem::remove(dir + "/VX7-FILE.DT2");

  vx::Parameters params = vx::Parameters::builtIn();
  params.item(vx::kCode15cpi) = "";
  params.item(vx::kForegroundNumber) = " 7";
  params.item(vx::kBackgroundNumber) = " 0";
  params.item(vx::kHighlightNumber) = "15";
  writeFile(dir + "/VX7-PGM.DTA", vx::formatParameterFile(params));

  vx::MachineConfig config;
  config.current_dir = dir;
  config.printer_file = dir + "/PRINTER.PRN";
  config.drives['A'] = dir + "/a.img";
  config.dos = (data[0] / 8) % 2 ? 1 : 2;
  {
    vx::ScriptedMachine machine(config);
    // New catalogue, help page, option 1, drive A; then a name and the
    // answers that add the disk (extra keys where a path asks less).
    machine.type("Esc Enter \"1\" \"A\" Enter \"FZ\" Enter Enter \"Y\" Esc");
    try {
      vx::DiskReadProgram program(machine);
      program.run();
    } catch (const vx::ScriptEnd&) {
    }
  }

  const std::string dta = readFile(dir + "/VX7-FILE.DTA");
  VX_FUZZ_CHECK(dta.size() % vx::kRecordLength == 0, std::to_string(dta.size()));
  for (size_t at = 0; at < dta.size(); at += vx::kRecordLength)
    VX_FUZZ_CHECK(dta.compare(at + 80, 2, "\r\n") == 0, "record " + std::to_string(at / 82 + 1));
  if (!std::filesystem::exists(dir + "/VX7-FILE.DT2")) return 0;
  const std::string dt2 = readFile(dir + "/VX7-FILE.DT2");
  // A disk name proposed from a damaged volume label must not bring a line
  // end or end-of-file mark into the index
  // (fuzz/crashes/read_disk_fuzz/volume_label_with_cr).
  for (size_t at = 0, end; at < dt2.size(); at = end + 2) {
    end = dt2.find("\r\n", at);
    if (end == std::string::npos) end = dt2.size();
    VX_FUZZ_CHECK(dt2.substr(at, end - at).find_first_of(std::string("\r\n\x1a", 3)) ==
                      std::string::npos,
                  "index line " + shown(dt2.substr(at, end - at)));
  }
  vx::DiskIndex index;
  std::string problem;
  VX_FUZZ_CHECK(vx::parseDiskIndex(dt2, index, problem), problem);
  VX_FUZZ_CHECK(vx::indexNumbersFit(index), "index numbers");
  VX_FUZZ_CHECK(static_cast<size_t>(index.record_count) * vx::kRecordLength <= dta.size(),
                std::to_string(index.record_count) + " records counted, file " +
                    std::to_string(dta.size()));
  for (const vx::DiskEntry& d : index.disks)
    VX_FUZZ_CHECK(d.first >= 1 && d.first <= d.last && d.last <= index.record_count,
                  shown(d.text) + " " + std::to_string(d.first) + "-" + std::to_string(d.last));
  return 0;
}
