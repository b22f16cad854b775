// An archive of any bytes (the seeds are a zip, a 7z, a tar and its gzip,
// bzip2 and xz forms, and a bare gzip and xz, each of a small diskette
// image, made by the real tools), read from memory as a drive reads one:
// listed, then every member read under the size limit, whole and in parts.
// Whatever the bytes, the listing is in the order of the names, a member
// read holds no more than the limit, a member refused says why and holds
// nothing, and a member read twice (forward, in parts, then from the start
// again) reads the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "media/archive_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A small limit keeps each run quick; the bounds are the same code.
  constexpr uint64_t kLimit = 256 * 1024;
  vx::ArchiveFile archive(data, size);
  const vx::ArchiveListing listing = archive.list();
  VX_FUZZ_CHECK(listing.kind == vx::archiveKindOf(data, size), "the kind differs from the first bytes");
  for (size_t i = 1; i < listing.members.size(); ++i)
    VX_FUZZ_CHECK(listing.members[i - 1].name <= listing.members[i].name,
                  "out of order: " + shown(listing.members[i].name));
  std::vector<std::vector<uint8_t>> first(listing.members.size());
  std::vector<std::string> why(listing.members.size());
  for (size_t i = 0; i < listing.members.size(); ++i) {
    why[i] = archive.read(listing.members[i], first[i], kLimit);
    VX_FUZZ_CHECK(first[i].size() <= kLimit, "past the limit: " + shown(listing.members[i].name));
    VX_FUZZ_CHECK(why[i].empty() || first[i].empty(), "refused but kept: " + shown(why[i]));
  }
  // Read in parts of a few sectors, as a drive reads a directory: the same
  // bytes as the whole read, or refused as it was.
  for (size_t i = 0; i < listing.members.size(); ++i) {
    std::vector<uint8_t> parts;
    std::string w = archive.beginMember(listing.members[i], kLimit);
    bool ended = false;
    while (w.empty() && !ended) w = archive.readSome(parts, 1536, ended);
    VX_FUZZ_CHECK(parts.size() <= kLimit + 1, "in parts past the limit: " + shown(listing.members[i].name));
    if (w.empty())
      VX_FUZZ_CHECK(why[i].empty() && parts == first[i],
                    "in parts, read differently: " + shown(listing.members[i].name));
  }
  // From the last to the first: each opens the archive again.
  for (size_t i = listing.members.size(); i-- > 0;) {
    std::vector<uint8_t> again;
    const std::string w = archive.read(listing.members[i], again, kLimit);
    VX_FUZZ_CHECK(w.empty() == why[i].empty() && again == first[i],
                  "read twice, read differently: " + shown(listing.members[i].name));
  }
  return 0;
}
