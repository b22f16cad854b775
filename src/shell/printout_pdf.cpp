#include "shell/printout_pdf.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/cp437.h"

namespace vx::shell {
namespace {

constexpr const char* kFontFamily = "DejaVu Sans Mono";
// The advance of every glyph of the font, in ems (1233 of 2048 units).
constexpr double kAdvanceEm = 1233.0 / 2048.0;
// The height of the printed characters: the same at every pitch and
// spacing, as the needles of a print head were.
constexpr double kCharacterPoints = 9.5;
// From the top of a line to the baseline of its characters, at least: the
// capitals fill the top 7.5 points, the descenders reach just into the next
// line at 8 lines per inch. The font's ascent, where it is more, keeps the
// first line of a sheet inside the page.
constexpr double kBaselinePoints = 7.5;

// The font's face, found by fontconfig; null when the family is missing
// (fontconfig would give another font in its place).
cairo_font_face_t* monospacedFace(std::string& error) {
  FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>(kFontFamily));
  FcConfigSubstitute(nullptr, want, FcMatchPattern);
  FcDefaultSubstitute(want);
  FcResult result;
  FcPattern* found = FcFontMatch(nullptr, want, &result);
  FcPatternDestroy(want);
  FcChar8* family = nullptr;
  if (!found || FcPatternGetString(found, FC_FAMILY, 0, &family) != FcResultMatch ||
      std::string(reinterpret_cast<char*>(family)) != kFontFamily) {
    if (found) FcPatternDestroy(found);
    error = std::string("the font ") + kFontFamily + " is not installed (Debian: fonts-dejavu-core)";
    return nullptr;
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(found);
  FcPatternDestroy(found);
  return face;
}

}  // namespace

bool writePdf(const PrintedPages& pages, const std::string& path, std::string& error,
              const std::string& title) {
  cairo_font_face_t* face = monospacedFace(error);
  if (!face) return false;
  const double width = 8.5 * kPointsPerInch, height = 11 * kPointsPerInch;
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), width, height);
  if (!title.empty())
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "volarix printout");
  cairo_t* cr = cairo_create(surface);
  cairo_set_font_face(cr, face);
  // The characters hang from the line's top by the font's ascent, so that
  // the first line of a sheet stands inside the page.
  cairo_matrix_t upright;
  cairo_matrix_init_scale(&upright, kCharacterPoints, kCharacterPoints);
  cairo_set_font_matrix(cr, &upright);
  cairo_font_extents_t extents;
  cairo_font_extents(cr, &extents);
  const double hang = std::max(kBaselinePoints, extents.ascent);

  const double across = kPointsPerInch / kUnitsPerInchAcross;
  const double down = kPointsPerInch / kUnitsPerInchDown;
  // A page for every sheet, an empty one too.
  std::vector<Sheet> sheets = pages.sheets;
  if (sheets.empty()) sheets.emplace_back();
  for (const Sheet& sheet : sheets) {
    for (const PrintedLine& line : sheet.lines) {
      // The characters hang from the line's top, at 8 lines per inch as
      // at 6, as the print head's needles made them.
      const double baseline = line.y * down + hang;
      size_t i = 0;
      while (i < line.chars.size()) {
        // A run of characters of one pitch and one kind, shown together.
        size_t end = i;
        std::string utf8;
        while (end < line.chars.size() && line.chars[end].width == line.chars[i].width &&
               line.chars[end].unknown_code == line.chars[i].unknown_code) {
          appendUtf8(utf8, line.chars[end].glyph);
          ++end;
        }
        const double pitch = line.chars[i].width * across;
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, pitch / kAdvanceEm, kCharacterPoints);
        cairo_set_font_matrix(cr, &m);
        if (line.chars[i].unknown_code)
          cairo_set_source_rgb(cr, 0.8, 0, 0);
        else
          cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
        if (cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8.data(), static_cast<int>(utf8.size()),
                                             &glyphs, &count, nullptr, nullptr,
                                             nullptr) == CAIRO_STATUS_SUCCESS) {
          // Each character at its own place on the line.
          for (int k = 0; k < count && i + static_cast<size_t>(k) < end; ++k) {
            glyphs[k].x = kLeftMarginPoints + line.chars[i + k].x * across;
            glyphs[k].y = baseline;
          }
          cairo_show_glyphs(cr, glyphs, count);
          cairo_glyph_free(glyphs);
        }
        i = end;
      }
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  cairo_font_face_destroy(face);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = path + ": " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace vx::shell
