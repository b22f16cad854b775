// volarix printout FILE [-o OUT.pdf] [--text]: the bytes the programs sent
// to the printer, laid out as the printer put them on paper, as a PDF (or
// as plain text).
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "shell/printed_pages.h"
#include "shell/printout_pdf.h"
#include "shell/shell_commands.h"

namespace vx::shell {
namespace {

// The values CLI11 parses into, which stand as the defaults for options not given; runPrintout
// only reads them.
struct PrintoutOptions {
  std::string file;
  // Empty means FILE with .pdf, or standard output with --text.
  std::string out;
  bool text = false;
  std::string printer;  // "" guesses from the codes
  // The defaults 10 and 6 come to 12 and 24 printer units, the same as a default PrinterStart.
  int cpi = 10;
  int lpi = 6;
};

// Takes the whole file into memory in binary mode, since NUL, CR and the other control bytes all
// matter to the layout. A file that cannot be opened ends in a CommandError.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CommandError(path + ": " + std::strerror(errno));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw CommandError(path + ": " + std::strerror(errno));
  return bytes;
}

// Compares the files themselves, not the spelling of the paths, so a link to the printer file
// counts as the same. An error, such as an output that does not exist yet, gives false, and the
// new file may be written.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

// Written beside the target and renamed over it: a printout cut short never
// replaces a good one.
template <typename Write>
void writeReplacing(const std::string& path, Write write) {
  // The same directory keeps the rename within one file system, and the process id keeps two runs
  // at once from sharing a temporary file.
  const std::string temporary = path + ".part" + std::to_string(::getpid());
  std::string error;
  // The callback gets the temporary path and returns false with its reason in error, which becomes
  // the message of the exception.
  if (!write(temporary, error)) {
    std::remove(temporary.c_str());
    throw CommandError(error);
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    // The message is built before the removal, which could change errno.
    error = path + ": " + std::strerror(errno);
    std::remove(temporary.c_str());
    throw CommandError(error);
  }
}

int runPrintout(const PrintoutOptions& o) {
  const std::string bytes = readAll(o.file);
  if (bytes.empty()) {
    std::cerr << "volarix printout: " << o.file << " is empty: nothing was printed\n";
    return kExitNothingFound;
  }
  PrinterModel model = guessPrinter(bytes);
  // The option's check lets only these three names through, so the guess stands just when
  // --printer was not given.
  if (o.printer == "epson") model = PrinterModel::Epson;
  if (o.printer == "ids") model = PrinterModel::Ids;
  if (o.printer == "okidata") model = PrinterModel::Okidata;
  // Which printer, and how it was chosen: said with the summary.
  const std::string chosen = o.printer.empty()
                                 ? " (by the codes of its first page; --printer names another)"
                                 : " (named by --printer)";
  PrinterStart start;
  // Units of 1/120 inch: 120 / 12 cpi is 10 and 120 / 10 cpi is 12. 15 stands for condensed, which
  // is 7 units and not 120 / 15 = 8.
  start.pitch = o.cpi == 12 ? 10 : o.cpi == 15 ? 7 : 12;
  // Units of 1/144 inch: 144 / 8 is 18, 144 / 6 is 24.
  start.spacing = o.lpi == 8 ? 18 : 24;
  PrintedPages pages = layOutPages(bytes, model, start);

  std::string out = o.out;
  if (out.empty() && !o.text) {
    std::filesystem::path p(o.file);
    out = p.replace_extension(".pdf").string();
  }
  // Has to come before any writing, as the rename would replace the input. It also catches the
  // default name: a FILE called a.pdf gives a.pdf again.
  if (!out.empty() && sameFile(out, o.file))
    throw CommandError(out + " is the printer file itself: name another with -o");

  if (o.text) {
    const std::string text = pagesAsText(pages);
    if (out.empty()) {
      std::cout << text << std::flush;
    } else {
      writeReplacing(out, [&](const std::string& path, std::string& error) {
        std::ofstream f(path, std::ios::binary);
        f << text;
        // Closing flushes the last bytes, so a full disk shows in the stream's state before the
        // rename takes place.
        f.close();
        if (!f) error = out + ": " + std::strerror(errno);
        return static_cast<bool>(f);
      });
    }
  } else {
    writeReplacing(out, [&](const std::string& path, std::string& error) {
      if (writePdf(pages, path, error, std::filesystem::path(o.file).filename().string()))
        return true;
      // The reason names the file the user asked for.
      if (error.rfind(path, 0) == 0) error = out + error.substr(path.size());
      return false;
    });
    // Bytes that print nothing, such as a lone CR LF, leave no sheets, yet writePdf still makes
    // one blank page.
    size_t count = std::max<size_t>(pages.sheets.size(), 1);
    // The summary goes with the messages, on standard error.
    std::cerr << "volarix printout: " << out << ": " << count << (count == 1 ? " page" : " pages")
              << " as the " << printerName(model) << " printer printed them" << chosen << "\n";
  }

  if (!pages.unknown.empty()) {
    std::cerr << "volarix printout: " << pages.unknown.size()
              << (pages.unknown.size() == 1 ? " code" : " codes") << " the " << printerName(model)
              << " printer does not know, shown as "
              << (pages.unknown.size() == 1 ? "its symbol:" : "their symbols:");
    // With 7 unknown codes the first 5 are listed, then an ellipsis.
    const size_t listed = std::min<size_t>(pages.unknown.size(), 5);
    for (size_t i = 0; i < listed; ++i) {
      const UnknownCode& u = pages.unknown[i];
      std::cerr << (i ? "," : "") << " " << controlName(u.byte) << " (" << u.byte << ") on page "
                << u.sheet << " line " << u.line;
    }
    if (listed < pages.unknown.size()) std::cerr << ", ...";
    std::cerr << "\n";
  }
  return kExitDone;
}

}  // namespace

void addPrintoutCommand(CLI::App& app, int& status) {
  // Shared because the callback runs during parsing, after this function has returned; its copy of
  // the pointer keeps the bound fields alive.
  auto options = std::make_shared<PrintoutOptions>();
  CLI::App* cmd = app.add_subcommand(
      "printout",
      "Lay out what the programs sent to the printer (PRINTER.PRN) as the printer printed it: "
      "a PDF of its sheets, or plain text");
  cmd->add_option("FILE", options->file, "The printer file (the bytes sent to the printer)")
      ->required()
      ->check(CLI::ExistingFile);
  cmd->add_option("-o,--output", options->out,
                  "Where the printout goes (default: FILE with .pdf; with --text, standard output)");
  cmd->add_flag("--text", options->text, "The pages as plain UTF-8 text, each ended by a form feed");
  cmd->add_option("--printer", options->printer,
                  "The printer whose codes the file holds (default: the one whose codes its "
                  "first page holds most of); the summary on standard error says which is used")
      ->check(CLI::IsMember({"epson", "ids", "okidata"}));
  cmd->add_option("--cpi", options->cpi,
                  "Characters per inch the printer's switches set before any code (15: condensed)")
      ->check(CLI::IsMember({10, 12, 15}));
  cmd->add_option("--lpi", options->lpi, "Lines per inch the printer's switches set before any code")
      ->check(CLI::IsMember({6, 8}));
  // status is held by reference and must outlive the parsing. A CommandError leaves it unassigned.
  cmd->callback([options, &status] { status = runPrintout(*options); });
}

}  // namespace vx::shell
