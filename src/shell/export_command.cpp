// volarix export --format csv|jsonl|html: the catalogue for a spreadsheet,
// a JSON tool or a web browser, one row per file.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/catalogue_rows.h"
#include "shell/collection_commands.h"
#include "shell/collection_store.h"
#include "shell/export_formats.h"
#include "shell/shell_commands.h"

namespace vx::shell {
namespace {

// Empty texts mean that the option was not given.
struct ExportOptions {
  std::string format;
  std::string output;
  std::string catalogue;
  bool bom = false;
  std::string collection;
  std::vector<std::string> disks;
};

// The format a file's name asks for: .csv, .jsonl (.ndjson), .html (.htm);
// "" for any other.
std::string formatOfName(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  // A slash after the last dot means the dot belongs to a folder: out.csv/list names no format.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
  std::string ext = path.substr(dot + 1);
  // The cast to unsigned char is needed because tolower is undefined for negative values; LIST.CSV
  // gives csv.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "csv") return "csv";
  if (ext == "jsonl" || ext == "ndjson") return "jsonl";
  if (ext == "html" || ext == "htm") return "html";
  return "";
}

// The file is written beside its place under a temporary name, made safe
// on the disk and renamed over it: a reader never sees half of it.
void writeFileWhole(const std::string& path, const std::string& bytes) {
  // The temporary file stands in the same folder, as rename cannot cross file systems; the process
  // number keeps two runs from sharing it.
  const std::string tmp = path + ".tmp" + std::to_string(::getpid());
  auto fail = [&](const std::string& what) {
    // The reason is read first, because unlink may change errno.
    const std::string reason = std::strerror(errno);
    ::unlink(tmp.c_str());
    throw CommandError(path + ": " + what + reason);
  };
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw CommandError(path + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop goes on from done; an interrupted call is
    // simply tried again.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      fail("");
    }
    done += static_cast<size_t>(n);
  }
  // The bytes must be on the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  if (::fsync(fd) != 0) {
    ::close(fd);
    fail("");
  }
  if (::close(fd) != 0) fail("");
  if (::rename(tmp.c_str(), path.c_str()) != 0) fail("");
}

int runExport(ExportOptions options) {
  // A given --format wins over the file's name. The name never yields vx7, so that format has to
  // be asked for.
  if (options.format.empty()) options.format = formatOfName(options.output);
  // The collection when one is named, and for a VX7 catalogue made of it.
  if (!options.collection.empty() || options.format == "vx7") {
    if (!options.catalogue.empty()) throw CommandError("--collection and --catalogue: give one of them");
    CollectionExport e;
    e.collection = collectionPath(options.collection);
    e.format = options.format;
    e.output = options.output;
    e.disks = options.disks;
    return runCollectionExport(e);
  }
  if (!options.disks.empty()) throw CommandError("--disk chooses the disks of --format vx7");
  // Still empty when there is no file name or its ending is unknown; "-" has no dot and ends here
  // too.
  if (options.format.empty())
    throw CommandError(options.output.empty() || options.output == "-"
                           ? "give the format: --format csv, jsonl or html"
                           : options.output +
                                 ": the name does not say the format (.csv, .jsonl, .html); "
                                 "give --format csv, jsonl or html");
  // Tested after the format is settled, so -o list.csv --bom works without --format.
  if (options.bom && options.format != "csv")
    throw CommandError("--bom is for CSV only");
  CatalogueSource source = locateCatalogue(options.catalogue);
  LoadedCatalogue cat = loadCatalogue(source, CatalogueUse::Read);
  std::vector<CatalogueRow> rows = catalogueRows(cat);
  // The whole text is built before the output is touched, so a failure while loading or formatting
  // leaves an existing file as it was.
  std::string out;
  // Only csv, jsonl and html can arrive here: the option check and formatOfName admit nothing
  // else, and vx7 has left above.
  if (options.format == "csv")
    out = (options.bom ? "\xEF\xBB\xBF" : "") + csvText(rows);
  else if (options.format == "jsonl")
    out = jsonLinesText(rows);
  else
    out = htmlPage(rows, cat.index, std::filesystem::path(source.shown_name).filename().string());
  if (options.output.empty() || options.output == "-") {
    std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
    // Flushing first brings out errors of bytes still in the buffer, which the test below would
    // otherwise miss.
    std::cout.flush();
    if (!std::cout) throw CommandError("the output could not be written");
  } else {
    writeFileWhole(options.output, out);
  }
  return kExitDone;
}

}  // namespace

void addExportCommand(CLI::App& app, int& status) {
  // The callback runs after this function has returned, so the lambda's shared copy keeps the
  // options alive. status is held by reference and must live until the command line has been
  // parsed.
  auto options = std::make_shared<ExportOptions>();
  CLI::App* cmd = app.add_subcommand(
      "export",
      "Write the catalogue as CSV, JSON Lines or one HTML page, one row per file, in UTF-8");
  cmd->add_option("-f,--format", options->format,
                  "csv, jsonl or html (default: from the -o file's extension); every text is "
                  "UTF-8; vx7 (from the collection): a VX7 catalogue NAME.DTA")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"csv", "jsonl", "html", "vx7"}));
  cmd->add_option("-o,--output", options->output, "Write to FILE instead of standard output")
      ->type_name("FILE");
  cmd->add_flag("--bom", options->bom,
                "Begin the CSV with a byte order mark, for spreadsheets that need one to read UTF-8");
  addCatalogueOption(*cmd, options->catalogue);
  cmd->add_option("--collection", options->collection,
                  "Export the collection: one row per directory entry of every image")
      ->type_name("FILE");
  cmd->add_option("--disk", options->disks,
                  "With --format vx7: the disks (names or image paths) to write, 200 at most")
      ->type_name("DISK");
  cmd->callback([options, &status] { status = runExport(*options); });
}

}  // namespace vx::shell
