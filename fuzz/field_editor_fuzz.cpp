// The field editors on any keys: the line editor (VX7-READ's and VX7-CAT's
// variants) and VX7-SORT's masked editor, with a width, initial text and
// mask from the input. Whatever is typed, the editor ends when the keys run
// out or a key ends the field, the text it gives fits its field (the masked
// editor's keeps the mask's literals), and nothing is drawn outside the
// screen row it edits on. (A digit field ended by a sign gives the sign
// before the entry, one character more than the field.)
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/line_editor.h"
#include "common/masked_editor.h"
#include "fuzz_check.h"
#include "platform/keys.h"
#include "platform/scripted_machine.h"

namespace {

// A key from two input bytes: a character, or an extended key by scan code.
vx::Key keyFrom(uint8_t a, uint8_t b) {
  if (a & 0x80) return vx::Key::ext(static_cast<uint8_t>(b % 134));
  return vx::Key::character(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t mode = data[0];
  const int width_byte = data[1];
  size_t at = 2;
  const size_t initial_len = data[at++] % 16;
  std::string initial;
  for (size_t i = 0; i < initial_len && at < size; ++i) initial += static_cast<char>(data[at++]);
  std::string mask;
  if (mode & 4) {
    const char kinds[] = {'#', 'U', '_', '/', '-', ' ', '.'};
    size_t mask_len = at < size ? data[at++] % 12 : 0;
    for (size_t i = 0; i < mask_len && at < size; ++i) mask += kinds[data[at++] % 7];
  }
  std::vector<vx::Key> keys;
  for (; at + 1 < size; at += 2) keys.push_back(keyFrom(data[at], data[at + 1]));

  vx::ScriptedMachine machine;
  machine.typeKeys(keys);
  vx::ScreenColours colours;
  const std::string before_row_above = machine.screen().rowText(0, 11, 1, 80);
  machine.screen().locate(12, 10);
  vx::FieldResult result;
  int limit = 0;
  bool masked = false;
  try {
    if (mode & 2) {
      masked = true;
      vx::MaskedEditor editor(machine, colours);
      vx::MaskedFieldRequest request;
      request.width = width_byte % 300;
      request.initialText = initial;
      request.mask = mask;
      limit = request.width % 100;
      result = editor.editField(request);
    } else {
      vx::LineEditor editor(machine, colours,
                            (mode & 1) ? vx::EditorVariant::Cat : vx::EditorVariant::Read);
      vx::FieldRequest request;
      request.width = (width_byte % 81) - 1;  // -1 (one key) to 79
      if (mode & 8) request.width = -request.width;
      request.initialText = initial;
      request.signScroll = (mode & 16) != 0;
      limit = request.width < 0 ? -request.width : request.width;
      result = editor.editField(request);
    }
  } catch (const vx::ScriptEnd&) {
    return 0;
  } catch (const vx::RestartProgram&) {
    return 0;
  } catch (const vx::EndProgram&) {
    return 0;
  }
  const size_t room = std::max({static_cast<size_t>(std::max(limit, 1)), initial.size(),
                                masked ? mask.size() : size_t{0}});
  // A digit field of the masked editor ends on "+" (anywhere) or "-" (past
  // the first position) with that sign put before the entry: the sign is
  // the one character past the field.
  const bool signed_end = masked && !result.text.empty() &&
                          (result.text[0] == '+' || result.text[0] == '-');
  VX_FUZZ_CHECK(result.text.size() <= room + (signed_end ? 1 : 0),
                shown(result.text) + " in a field of " + std::to_string(limit));
  VX_FUZZ_CHECK(machine.screen().rowText(0, 11, 1, 80) == before_row_above, "row above drawn on");
  return 0;
}
