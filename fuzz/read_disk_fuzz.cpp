// VX7-READ adding a diskette whose image is the input (first byte: image
// size and DOS version; the rest: the start of the image, zero-filled), with
// the keys of option 1 on a scripted machine. Whatever the diskette holds,
// the catalogue written is sound: whole 82-byte records ending in CR LF, an
// index that reads back without a problem, with numbers that fit and record
// ranges inside the records counted, and no more records counted than the
// file holds.
#include <unistd.h>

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
  std::string image(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 8 != 4) image.resize(kSizes[data[0] % 8], '\0');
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
