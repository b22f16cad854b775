// libarchive, loaded when an archive is first opened rather than with every
// program's start (a program that is never given an archive never loads
// it, nor the compression libraries it brings).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>

namespace vx {

struct ArchiveLibrary {
#define VX_ARCHIVE_CALL(name) decltype(&::name) name = nullptr;
#define VX_ARCHIVE_CALLS                                                                      \
  VX_ARCHIVE_CALL(archive_read_new)                                                           \
  VX_ARCHIVE_CALL(archive_read_free)                                                          \
  VX_ARCHIVE_CALL(archive_read_support_format_zip)                                            \
  VX_ARCHIVE_CALL(archive_read_support_format_7zip)                                           \
  VX_ARCHIVE_CALL(archive_read_support_format_tar)                                            \
  VX_ARCHIVE_CALL(archive_read_support_format_raw)                                            \
  VX_ARCHIVE_CALL(archive_read_support_filter_gzip)                                           \
  VX_ARCHIVE_CALL(archive_read_support_filter_bzip2)                                          \
  VX_ARCHIVE_CALL(archive_read_support_filter_xz)                                             \
  VX_ARCHIVE_CALL(archive_read_open_memory)                                                   \
  VX_ARCHIVE_CALL(archive_read_open_fd)                                                       \
  VX_ARCHIVE_CALL(archive_read_next_header)                                                   \
  VX_ARCHIVE_CALL(archive_read_data)                                                          \
  VX_ARCHIVE_CALL(archive_error_string)                                                       \
  VX_ARCHIVE_CALL(archive_format)                                                             \
  VX_ARCHIVE_CALL(archive_entry_filetype)                                                     \
  VX_ARCHIVE_CALL(archive_entry_hardlink)                                                     \
  VX_ARCHIVE_CALL(archive_entry_pathname)                                                     \
  VX_ARCHIVE_CALL(archive_entry_pathname_utf8)                                                \
  VX_ARCHIVE_CALL(archive_entry_size_is_set)                                                  \
  VX_ARCHIVE_CALL(archive_entry_size)
  VX_ARCHIVE_CALLS
#undef VX_ARCHIVE_CALL
};

// The library, loaded at the first call; nullptr, with why in `problem`,
// when it cannot be.
const ArchiveLibrary* archiveLibrary(std::string& problem);

}  // namespace vx
