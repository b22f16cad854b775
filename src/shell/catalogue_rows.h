// The catalogue as rows for the outside world: one row per record that is
// not deleted, every text turned from the PC character set into UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/catalogue_source.h"

namespace vx::shell {

struct CatalogueRow {
  std::string disk;         // the disk name, trailing blanks left off
  std::string name;         // NAME.EXT as it is on the diskette
  std::string kind;         // "file", "volume" or "subdirectory"
  std::string category;
  std::string description;
  std::string date;         // YYYY-MM-DD, "" when the record has none
  std::optional<long long> size;
  std::string format;       // from the disk's line of the index
  std::optional<long long> free_k;
};

// PC character bytes to UTF-8 (byte 0 as a blank), trailing blanks left off.
std::string pcText(std::string_view bytes);

// "MM/DD/YY" as YYYY-MM-DD, the two-digit years as DOS counts them
// (80-99: 1980-1999, 00-79: 2000-2079); "" for a field that holds no date.
std::string isoDate(std::string_view field);

// The rows of the records 1 to record_count, in record order.
std::vector<CatalogueRow> catalogueRows(const LoadedCatalogue& cat);

}  // namespace vx::shell
