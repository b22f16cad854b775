// VX7-READ on an existing or damaged catalogue: the input is a record file
// and a disk index (split by its first two bytes) and the keys of one road
// (its third byte): the start-up, the listing of a disk, the disk names, a
// delete, a purge, or an update from a diskette. Whatever the files hold,
// the program neither crashes nor hangs, leaves no temporary behind, and
// when it changed the catalogue, the new files are sound: an index that
// reads back whole with numbers that fit, ranges inside the records it
// counts, and no more records counted than the record file holds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/catalogue.h"
#include "common/parameters.h"
#include "fuzz_check.h"
#include "platform/scripted_machine.h"
#include "read/disk_read_program.h"

namespace {

const std::string& packageDir() {
  static const std::string dir = [] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string d = std::string(base) + "/vx-fuzz-cat-" + std::to_string(getpid());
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

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A small diskette with two files, made once, for the update road: the
// boot sector of a 160K diskette, its FAT and a root directory.
std::string diskette() {
  std::string img(163840, '\0');
  const unsigned char boot[] = {0xEB, 0x3C, 0x90, 'V', 'X', ' ', ' ', ' ', ' ', ' ', ' ',
                                0x00, 0x02, 1, 1, 0, 2, 64, 0, 0x40, 0x01, 0xFE, 1, 0,
                                8, 0, 1, 0};
  img.replace(0, sizeof boot, reinterpret_cast<const char*>(boot), sizeof boot);
  img[510] = '\x55';
  img[511] = '\xAA';
  for (int fat : {512, 1024}) {
    img[fat] = '\xFE';
    img[fat + 1] = img[fat + 2] = '\xFF';
  }
  auto entry = [&](int i, const char* name11, uint8_t attr, int cluster, int size) {
    std::string e(32, '\0');
    e.replace(0, 11, name11);
    e[11] = static_cast<char>(attr);
    e[24] = 0x65;  // 3 May 1985
    e[25] = 0x0A;
    e[26] = static_cast<char>(cluster);
    e[28] = static_cast<char>(size);
    img.replace(1536 + 32 * i, 32, e);
  };
  entry(0, "FZDISK     ", 0x08, 0, 0);
  entry(1, "A       TXT", 0x20, 0, 0);
  entry(2, "B       TXT", 0x20, 0, 0);
  return img;
}

const char* const kRoads[] = {
    "Enter \"Q\"",
    "Enter \"5\" Enter Enter Enter Esc \"N\"",
    "Enter \"6\" Enter Enter Enter",
    "Enter \"4\" Enter \"Y\" Enter",
    "Enter \"4\" \"FZ\" Enter \"Y\" Enter",
    "Enter \"8\" Enter Enter",
    "Enter \"1\" \"A\" \"FZDISK\" Enter \"2\" Enter Enter Enter Enter Esc",
    "Enter \"1\" \"A\" \"NEW\" Enter \"Y\" Enter Esc",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::string dir = packageDir();
  const size_t split = std::min<size_t>(size - 3, (data[0] << 8) | data[1]);
  const std::string dta(reinterpret_cast<const char*>(data + 3), split);
  const std::string dt2(reinterpret_cast<const char*>(data + 3 + split), size - 3 - split);
  for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
  writeFile(dir + "/VX7-FILE.DTA", dta);
  writeFile(dir + "/VX7-FILE.DT2", dt2);
  static const std::string image = diskette();
  writeFile(dir + "/a.img", image);
  vx::Parameters params = vx::Parameters::builtIn();
  params.item(vx::kCode15cpi) = "";
  writeFile(dir + "/VX7-PGM.DTA", vx::formatParameterFile(params));

  vx::MachineConfig config;
  config.current_dir = dir;
  config.printer_file = dir + "/PRINTER.PRN";
  config.drives['A'] = dir + "/a.img";
  {
    vx::ScriptedMachine machine(config);
    machine.type(kRoads[data[2] % (sizeof kRoads / sizeof *kRoads)]);
    try {
      vx::DiskReadProgram program(machine);
      program.run();
    } catch (const vx::ScriptEnd&) {
    }
  }

  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    VX_FUZZ_CHECK(name == "VX7-FILE.DTA" || name == "VX7-FILE.DT2" || name == "VX7-PGM.DTA" ||
                      name == "a.img" || name == "PRINTER.PRN",
                  "left behind: " + shown(name));
  }
  const std::string new_dta = readFile(dir + "/VX7-FILE.DTA");
  const std::string new_dt2 = readFile(dir + "/VX7-FILE.DT2");
  if (new_dt2 == dt2) {
    // No change was made: the records are untouched as well.
    VX_FUZZ_CHECK(new_dta == dta, "records changed without their index");
    return 0;
  }
  vx::DiskIndex index;
  std::string problem;
  VX_FUZZ_CHECK(vx::parseDiskIndex(new_dt2, index, problem), problem + " " + shown(new_dt2));
  VX_FUZZ_CHECK(vx::indexNumbersFit(index), "index numbers");
  VX_FUZZ_CHECK(static_cast<size_t>(index.record_count) * vx::kRecordLength <= new_dta.size(),
                std::to_string(index.record_count) + " records counted, file " +
                    std::to_string(new_dta.size()));
  // A purge counts every disk's records anew: a disk with none left has
  // 9999 and 0, every other lies inside the records counted.
  if (data[2] % (sizeof kRoads / sizeof *kRoads) == 5)
    for (const vx::DiskEntry& d : index.disks)
      VX_FUZZ_CHECK((d.first == 9999 && d.last == 0) ||
                        (d.first >= 1 && d.first <= d.last && d.last <= index.record_count),
                    shown(d.text) + " " + std::to_string(d.first) + "-" + std::to_string(d.last));
  return 0;
}
