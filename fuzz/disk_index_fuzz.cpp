// The disk index reader on any bytes. It never holds more than 200 disks,
// and an index whose numbers fit is written and read back unchanged: the
// texts (padded to 38), both record numbers of every disk and the count.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/catalogue.h"
#include "common/text_rules.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  vx::DiskIndex index;
  std::string problem;
  const bool sound = vx::parseDiskIndex(bytes, index, problem);
  VX_FUZZ_CHECK(sound == problem.empty(), problem);
  VX_FUZZ_CHECK(index.disks.size() <= static_cast<size_t>(vx::kMaxDisks), "too many disks");

  // A reader that starts from an index already loaded keeps the numbers of
  // short lines from it and never fails otherwise.
  vx::DiskIndex again = index;
  std::string problem2;
  vx::parseDiskIndex(bytes, again, problem2);
  VX_FUZZ_CHECK(problem2 == problem, problem2);
  VX_FUZZ_CHECK(again.disks.size() == index.disks.size(), "disk count differs on reload");

  if (!vx::indexNumbersFit(index)) return 0;
  const std::string text = vx::formatDiskIndex(index);
  vx::DiskIndex back;
  std::string problem3;
  VX_FUZZ_CHECK(vx::parseDiskIndex(text, back, problem3), problem3 + " in " + shown(text));
  VX_FUZZ_CHECK(back.record_count == index.record_count, shown(text));
  VX_FUZZ_CHECK(back.disks.size() == index.disks.size(), shown(text));
  for (size_t i = 0; i < index.disks.size(); ++i) {
    const vx::DiskEntry& a = index.disks[i];
    const vx::DiskEntry& b = back.disks[i];
    VX_FUZZ_CHECK(b.text == vx::padRight(a.text, 38), shown(a.text) + " read back as " + shown(b.text));
    VX_FUZZ_CHECK(b.first == a.first && b.last == a.last,
                  shown(a.text) + " numbers " + std::to_string(a.first) + "-" +
                      std::to_string(a.last) + " read back as " + std::to_string(b.first) +
                      "-" + std::to_string(b.last));
  }
  // Written once more, the text is the same.
  VX_FUZZ_CHECK(vx::formatDiskIndex(back) == text, shown(text));
  return 0;
}
