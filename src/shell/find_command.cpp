// volarix find TEXT: the records whose file name (or category, description,
// any of them) holds TEXT, without regard to case, one line each, like grep.
#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>
#include <string>

#include "common/text_rules.h"
#include "shell/catalogue_rows.h"
#include "shell/collection_commands.h"
#include "shell/collection_store.h"
#include "shell/export_formats.h"
#include "shell/shell_commands.h"

namespace vx::shell {
namespace {

// Filled by the parser through references bound in addFindCommand, then read by runFind once
// parsing is over. An empty string stands for an option that was not given, and runFind picks
// between collection and catalogue on that basis.
struct FindOptions {
  std::string text;
  bool category = false;
  bool description = false;
  bool any = false;
  bool json = false;
  std::string catalogue;
  // Over the collection.
  std::string collection, disk, size, date, image, format;
  bool regex = false;
};

// Folds only A to Z. The bytes of a multi-byte UTF-8 character are all 80h or above, so they pass
// unchanged: "É" and "é" stay different.
std::string lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The second argument must have been through lowered() already, since only the field is folded
// here; a capital left in it would never match.
bool holds(const std::string& field, const std::string& lowered_text) {
  return lowered(field).find(lowered_text) != std::string::npos;
}

// A UTF-8 text in a column of `width` characters: blank-padded, or cut
// after its width-th character (never inside one).
std::string column(const std::string& text, size_t width) {
  // `end` counts bytes and `chars` counts characters. With width 3, "Größe" stops at the first
  // byte of "ß" with chars 3 and end 4, giving "Grö" whole.
  size_t chars = 0, end = 0;
  for (; end < text.size(); ++end) {
    // Continuation bytes have the form 10xxxxxx. Skipping them before the width test keeps the
    // last character's remaining bytes in the cut.
    if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;  // within a character
    if (chars == width) break;
    ++chars;
  }
  // The loop stops at chars == width, so the unsigned subtraction cannot wrap.
  return text.substr(0, end) + std::string(width - chars, ' ');
}

// The line of one match: disk, name, size, date, category, description in
// columns, trailing blanks left off. The texts are UTF-8: the columns count
// characters, as the terminal shows them.
std::string matchLine(const CatalogueRow& r) {
  // A row without a size gets a blank column, while a size of zero prints as 0.
  std::string size = r.size ? std::to_string(*r.size) : "";
  std::string line = column(r.disk, 8) + "  " + column(r.name, 12) + "  " +
                     alignRight(size, 7) + "  " + column(r.date, 10) + "  " +
                     column(r.category, 10) + "  " + r.description;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

int runFind(const FindOptions& options) {
  // The collection, when one is named or the package folder has one and no
  // catalogue is named.
  if (!options.collection.empty() && !options.catalogue.empty())
    throw CommandError("--collection and --catalogue: give one of them");
  // A collection named outright comes first; the default one is looked for only when no catalogue
  // is named, so --catalogue always keeps the search out of it.
  std::optional<std::string> collection;
  if (!options.collection.empty())
    collection = options.collection;
  else if (options.catalogue.empty())
    collection = defaultCollectionIfPresent();
  if (collection) {
    if (options.any) throw CommandError("--any searches a catalogue; over the collection give "
                                        "--description or --category");
    CollectionFind f;
    // TEXT goes on as typed, not lowered, because it may be a glob or a regular expression here.
    f.pattern = options.text;
    f.collection = *collection;
    f.regex = options.regex;
    f.description = options.description;
    f.category = options.category;
    f.disk = options.disk;
    f.size = options.size;
    f.date = options.date;
    f.image = options.image;
    // --json takes precedence over --format: with --json --format csv the format passed on is
    // jsonl.
    f.format = options.json ? "jsonl" : options.format;
    return runCollectionFind(f);
  }
  // From here on a catalogue is searched. Options that would have no effect on it are refused, so
  // that nobody takes an unfiltered result for a filtered one.
  if (options.regex || !options.disk.empty() || !options.size.empty() || !options.date.empty() ||
      !options.image.empty() || !options.format.empty())
    throw CommandError("--regex, --disk, --size, --date, --image and --format search the collection");
  // An empty text is found at position 0 of every string, so it would match every record.
  if (options.text.empty()) throw CommandError("TEXT is empty: give part of what to find");
  CatalogueSource source = locateCatalogue(options.catalogue);
  LoadedCatalogue cat = loadCatalogue(source, CatalogueUse::Read);
  const std::string text = lowered(options.text);
  // Names are searched unless a field was chosen. --category alone leaves names out; --category
  // with --description accepts a match in either; --any turns on all three and the disk name
  // below.
  const bool names = options.any || (!options.category && !options.description);
  const bool categories = options.any || options.category;
  const bool descriptions = options.any || options.description;
  std::string out;
  // The writer keeps a reference to `out`, so `out` must be declared first and outlive it.
  JsonLineWriter json(out);
  int found = 0;
  for (const CatalogueRow& r : catalogueRows(cat)) {
    const bool hit = (names && holds(r.name, text)) ||
                     (categories && holds(r.category, text)) ||
                     (descriptions && holds(r.description, text)) ||
                     (options.any && holds(r.disk, text));
    if (!hit) continue;
    ++found;
    if (options.json) {
      json.write(r);
    } else {
      out += matchLine(r);
      out += '\n';
    }
  }
  // The matches are gathered first and written in one go, so an exception during the search leaves
  // no partial output.
  std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
  // Flushing before the test brings a failure of buffered output, such as a full disk, into the
  // stream's state, where the next line sees it.
  std::cout.flush();
  if (!std::cout) throw CommandError("the output could not be written");
  return found > 0 ? kExitDone : kExitNothingFound;
}

}  // namespace

void addFindCommand(CLI::App& app, int& status) {
  // The parser writes into these fields after this function has returned. The callback's copy of
  // the shared pointer keeps them alive until then; a local struct would leave dangling
  // references.
  auto options = std::make_shared<FindOptions>();
  CLI::App* cmd = app.add_subcommand(
      "find",
      "Find the files whose name holds TEXT, without regard to case; over the collection "
      "too, TEXT without *, ? or [ is a part of the name (or of the path, when it holds \\ "
      "or /), and TEXT with them a glob on the whole name or path (volarix find alone "
      "starts VX7-FIND)");
  cmd->add_option("TEXT", options->text,
                  "Part of a file name (or of the fields chosen); over the collection a glob "
                  "when it holds *, ? or [")
      ->required();
  // The two options are kept so that --any can exclude them: it covers both fields already. They
  // do not exclude each other.
  auto* c = cmd->add_flag("--category", options->category, "Search the categories");
  auto* d = cmd->add_flag("--description", options->description, "Search the descriptions");
  cmd->add_flag("--any", options->any,
                "Search names, categories, descriptions and disk names")
      ->excludes(c)
      ->excludes(d);
  cmd->add_flag("--json", options->json, "One JSON object a line");
  addCatalogueOption(*cmd, options->catalogue);
  cmd->add_option("--collection", options->collection,
                  "Search this collection (the package folder's collection.db is searched "
                  "when there is one and no --catalogue is given)")
      ->type_name("FILE");
  cmd->add_flag("--regex", options->regex,
                "Over the collection: TEXT is a regular expression searched in the paths");
  cmd->add_option("--disk", options->disk, "Over the collection: disks whose name matches")
      ->type_name("GLOB");
  cmd->add_option("--size", options->size,
                  "Over the collection: 1000, +1000 (more), -1000 (less), 10K..2M")
      ->type_name("SIZE");
  cmd->add_option("--date", options->date, "Over the collection: 1991, 1991-06, 1990..1992-06-30")
      ->type_name("DATE");
  cmd->add_option("--image", options->image,
                  "Over the collection: images whose path holds (or name matches) this")
      ->type_name("TEXT");
  cmd->add_option("-f,--format", options->format, "Over the collection: jsonl or csv")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"jsonl", "csv"}));
  // `status` is captured by reference, so the caller's variable must still exist when the command
  // line is parsed. A CommandError thrown by runFind passes out through the parse call and leaves
  // `status` unchanged.
  cmd->callback([options, &status] { status = runFind(*options); });
}

}  // namespace vx::shell
