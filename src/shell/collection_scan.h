// Reading diskette images for the collection: where a medium's bytes are
// had, and what one image gives (its identity, layout, state and every
// entry with the checksums of its contents). `volarix scan` runs this on
// all cores and writes the results with one writer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vx::shell {

// The bytes of one medium, as logical sectors in order. A raw image is
// its file; a container of the archives and a flux or bit-cell capture are
// decoded as the drives decode them; `member` names a diskette image inside
// an archive ("" for a file of its own).
struct Medium {
  bool ok = false;         // bytes were had (not yet said to be a diskette)
  bool container = false;  // decoded from a container file
  std::string bytes;
  std::string problem;     // why not, when !ok
};
Medium mediumBytes(const std::string& path, const std::string& member, uint64_t size);

struct FileRow {
  int seq = 0;
  std::string kind;  // file, dir, volume
  std::string short_name, long_name, path, long_path, fold;
  int64_t size = 0;
  std::string date;  // ISO 8601, "" for none
  int attributes = 0;
  int first_cluster = 0;
  std::string crc32, sha1;  // "" when the contents could not be had whole
  std::string damage;
};

struct ImageResult {
  std::string path;          // host path, absolute
  std::string member;        // inside an archive; "" for a file of its own
  // The first image of an archive's file: the archive's images that it no
  // longer holds are marked missing when this one is written.
  bool archive_first = false;
  // Not read yet: a container of the archives, decoded by libdsk in a child
  // process, is read once no other thread runs (a child forked beside
  // running threads may find a lock of theirs taken for ever).
  bool deferred = false;
  int64_t size = 0;
  int64_t mtime_ns = 0;
  bool diskette = false;     // false: passed over (problem says why)
  bool unreadable = false;   // the file could not be read at all
  bool empty_archive = false;  // an archive read whole that holds no diskette image
  std::string problem;
  std::string sha1, format, label, serial, disk, state, damage;
  std::vector<FileRow> files;
  // Descriptions the files bring: FILE_ID.DIZ for the disk ("" path),
  // DESCRIPT.ION lines for the files of its folder.
  std::vector<std::pair<std::string, std::string>> brought;
};

// Reads and hashes one image (of an archive: its member `member`). Never
// throws.
ImageResult readImage(const std::string& path, const std::string& member, int64_t size,
                      int64_t mtime_ns);
// The images of one file: the file itself, or each diskette image of an
// archive in the order of their names (one result that is no diskette when
// it holds none).
std::vector<ImageResult> readImages(const std::string& path, int64_t size, int64_t mtime_ns);
// True when the file is a container of the archives: its reading starts a
// child process.
bool needsChildProcess(const std::string& path, uint64_t size);

// The disk name an image goes by: its label, else its file name without
// the extension in capitals, cut to 8 characters.
std::string diskNameFor(const std::string& label, const std::string& path);

// The format text by total sectors: "360K", "1.44M", ..., else "FAT12 1000K".
std::string formatName(int total_sectors);

// The lines of a DESCRIPT.ION file: name (quoted when it holds blanks) and
// its description, by upper-cased name.
std::vector<std::pair<std::string, std::string>> descriptIonLines(std::string_view text);

}  // namespace vx::shell
