#include "read/box_disk_name.h"

#include <cstdlib>

#include "common/disk_names.h"

namespace vx {

std::string boxImageDiskName(char drive_letter) {
  // A box keeps the image it holds in VOLARIX_DISK_<letter>, for the
  // programs started after this one; a drive of one image has none.
  const std::string variable = std::string("VOLARIX_DISK_") + drive_letter;
  const char* image = std::getenv(variable.c_str());
  if (!image || !*image) return "";
  return diskNameFromImageFile(image);
}

}  // namespace vx
