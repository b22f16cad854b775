// volarix export --format csv|jsonl|html: the catalogue for a spreadsheet,
// a JSON tool or a web browser, one row per file.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "shell/catalogue_rows.h"
#include "shell/export_formats.h"
#include "shell/shell_commands.h"

namespace vx::shell {
namespace {

struct ExportOptions {
  std::string format;
  std::string output;
  std::string catalogue;
  bool csv_raw = false;
};

// As every output: a file is replaced whole (a reader never sees half of
// it), anything else is written into, "-" is standard output, and the
// catalogue's own files are refused.
void writeOutput(const std::string& path, const std::string& bytes,
                 const std::vector<std::string>& never) {
  std::string error;
  std::unique_ptr<OutputFile> out = OutputFile::open(path, error, never);
  if (!out) throw CommandError(error);
  if (!out->write(bytes) || !out->finish()) throw CommandError(out->error());
}

int runExport(const ExportOptions& options) {
  CatalogueSource source = locateCatalogue(options.catalogue);
  LoadedCatalogue cat = loadCatalogue(source, CatalogueUse::Read);
  std::vector<CatalogueRow> rows = catalogueRows(cat);
  std::string out;
  if (options.format == "csv")
    out = csvText(rows, !options.csv_raw);
  else if (options.format == "jsonl")
    out = jsonLinesText(rows);
  else
    out = htmlPage(rows, cat.index, source.shown_name);
  writeOutput(options.output.empty() ? "-" : options.output, out, source.ownFiles());
  return kExitDone;
}

}  // namespace

void addExportCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<ExportOptions>();
  CLI::App* cmd = app.add_subcommand(
      "export", "Write the catalogue as CSV, JSON Lines or one HTML page, one row per file");
  cmd->add_option("--format", options->format, "csv, jsonl or html")
      ->type_name("FORMAT")
      ->required()
      ->check(CLI::IsMember({"csv", "jsonl", "html"}));
  cmd->add_option("-o,--output", options->output, "Write to FILE instead of standard output")
      ->type_name("FILE");
  cmd->add_flag("--csv-raw", options->csv_raw,
                "CSV cells exactly as they stand. By default a cell that begins with = + - @ "
                "(or a tab or carriage return) is written with a ' before it, so that a "
                "spreadsheet shows it as text instead of running it as a formula");
  cmd->add_option("--catalogue", options->catalogue,
                  "The record file NAME.DTA of another catalogue (its index NAME.DT2 beside it)")
      ->type_name("PATH");
  cmd->callback([options, &status] { status = runExport(*options); });
}

}  // namespace vx::shell
