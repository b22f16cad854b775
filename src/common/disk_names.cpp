#include "common/disk_names.h"

#include <filesystem>

namespace vx {

std::string diskNameFromImageFile(const std::string& path) {
  namespace fs = std::filesystem;
  // A bare gzip, bzip2 or xz of an image is named after the image.
  fs::path file = fs::path(path).filename();
  for (const char* ext : {".gz", ".GZ", ".xz", ".XZ", ".bz2", ".BZ2"})
    if (file.extension() == ext && !file.stem().extension().empty()) file = file.stem();
  std::string stem = file.stem().string();
  if (stem.empty()) stem = fs::path(path).filename().string();
  std::string name;
  for (unsigned char c : stem) {
    if (name.size() == 8) break;
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    name += (c < 32 || c >= 127) ? '_' : static_cast<char>(c);
  }
  if (name.find_first_not_of(' ') == std::string::npos) name = "DISK";
  return name;
}

}  // namespace vx
