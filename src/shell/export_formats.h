// The three forms of an export: CSV (RFC 4180, a header row, CR LF), JSON
// Lines (one object a line) and one static HTML page with no outside
// resources (a section per disk, tables that sort by any column, a search
// box).
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "shell/catalogue_rows.h"

namespace vx::shell {

// The columns, in order, as named in the CSV header and the JSON keys.
extern const char* const kColumns[9];

nlohmann::ordered_json jsonRow(const CatalogueRow& row);
// JSON Lines appended to a string, one object a line.
class JsonLineWriter {
 public:
  explicit JsonLineWriter(std::string& out);
  ~JsonLineWriter();
  void write(const CatalogueRow& row);

 private:
  using Serializer = nlohmann::detail::serializer<nlohmann::ordered_json>;
  std::string& out_;
  nlohmann::ordered_json object_;
  std::unique_ptr<Serializer> serializer_;
};
// guard_formulas: a cell beginning with =, +, -, @, a tab or a carriage
// return gets a leading ' (and quotes), so that a spreadsheet shows it as
// text instead of running it; false writes every cell as it stands.
std::string csvText(const std::vector<CatalogueRow>& rows, bool guard_formulas = true);
std::string jsonLinesText(const std::vector<CatalogueRow>& rows);
// `title` names the catalogue in the page's heading.
std::string htmlPage(const std::vector<CatalogueRow>& rows, const DiskIndex& index,
                     const std::string& title);

}  // namespace vx::shell
