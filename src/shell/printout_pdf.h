// Printed pages as a PDF: one page of US letter (8.5 x 11 inches) for each
// sheet of continuous paper, the 8-inch print line a quarter inch from the
// left edge, every character in DejaVu Sans Mono at its place and pitch
// (so a condensed character is narrower, as the printer's was), codes the
// printer does not know in red.
#pragma once

#include <string>

#include "shell/printed_pages.h"

namespace vx::shell {

constexpr double kPointsPerInch = 72;
constexpr double kLeftMarginPoints = 18;  // (8.5 - 8) / 2 inch

// Writes path. False with the reason in error when it could not (the font
// is not installed, the file cannot be written).
// `title` is the document's title (the printer file's name).
bool writePdf(const PrintedPages& pages, const std::string& path, std::string& error,
              const std::string& title = "");

}  // namespace vx::shell
