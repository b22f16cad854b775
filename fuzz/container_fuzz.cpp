// A container file of any bytes (ImageDisk, TeleDisk, CopyQM, CPCEMU DSK,
// LDBS, QRST: the seeds are diskettes dsktrans wrote in each) given to
// libdsk in its child process as a drive's image: every sector is read, a
// file is written onto the diskette and the change put in place. Whatever
// the container holds, this process carries on (a crash or hang of libdsk
// is the child's), a container that cannot be used says why, a container
// written anew reads back, and no scratch file is left behind, neither in
// TMPDIR nor beside the container.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "media/container_image.h"
#include "fat/fat12_image.h"

namespace {

// The container's folder and the child's TMPDIR, both emptied after each run.
struct Folders {
  std::string disk;
  std::string scratch;
};

const Folders& folders() {
  // Never destroyed: the clean-up at exit still needs the names.
  static const Folders& f = *[] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const std::string root = std::string(base) + "/vx-fuzz-dsk-" + std::to_string(getpid());
    Folders* made = new Folders{root + "/disk", root + "/tmp"};
    std::filesystem::create_directories(made->disk);
    std::filesystem::create_directories(made->scratch);
    setenv("TMPDIR", made->scratch.c_str(), 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::path(folders().disk).parent_path(), ec);
    });
    return made;
  }();
  return f;
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Folders& f = folders();
  for (const std::string& dir : {f.disk, f.scratch})
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
  const std::string path = f.disk + "/disk.imd";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  bool written = false;
  {
    auto medium = std::make_shared<vx::ContainerImage>(path);
    vx::Fat12Image image(medium);
    const std::string problem = medium->problem();
    if (!problem.empty()) {
      VX_FUZZ_CHECK(problem.find(": ") != std::string::npos && problem.size() > path.size() + 2,
                    "no reason: " + shown(problem));
    } else {
      uint8_t sector[512];
      for (int n = 0; n < 5760; ++n) {
        const int status = image.readSector(2, n, sector);
        if (status == vx::kStatusSectorNotFound) break;
      }
      written = image.writeAll("FUZZ.TXT", "written by the fuzz target\r\n");
    }
  }
  if (written) {
    vx::ContainerImage again(path);
    VX_FUZZ_CHECK(again.problem().empty(), "written but unreadable: " + shown(again.problem()));
  }
  const std::vector<std::string> left = namesIn(f.scratch);
  VX_FUZZ_CHECK(left.empty(), "left in TMPDIR: " + shown(left.front()));
  const std::vector<std::string> beside = namesIn(f.disk);
  std::string names;
  for (const std::string& n : beside) names += " " + shown(n);
  VX_FUZZ_CHECK(beside.size() == 1 && beside[0] == "disk.imd", "beside the container:" + names);
  return 0;
}
