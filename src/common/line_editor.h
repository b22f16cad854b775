// The field editor through which every keyboard entry goes: the reference
// editor of VX7-READ and the VX7-CAT variant. VX7-SORT's masked editor is in
// masked_editor.h.
#pragma once

#include <string>

#include "platform/machine.h"

namespace vx {

struct ScreenColours {
  int foreground = 7;
  int background = 0;
  int highlight = 15;
};

struct FieldRequest {
  int width = 0;             // |width| characters; negative: upper case
  std::string initialText;   // shown at the start (one call only)
  bool signScroll = false;   // "+"/"-" at position 1 return at once
};

struct FieldResult {
  std::string text;
  int keyCode = 0;        // 27 for Esc, else the last extended key's scan code
  bool endedByKey = false;
};

// Read: the reference editor; Cat: the VX7-CAT variant. Sort: VX7-SORT,
// whose fields a Ui sends through the MaskedEditor instead.
enum class EditorVariant { Read, Cat, Sort };

class LineEditor {
 public:
  LineEditor(Machine& machine, const ScreenColours& colours, EditorVariant variant);

  // Edits a field at the cursor position.
  FieldResult editField(const FieldRequest& request);

  bool insertMode() const { return insert_mode_; }
  int shownLockState() const { return shown_lock_state_; }
  // Callers reset it to 0 after every clear of the screen.
  void resetLockState() { shown_lock_state_ = 0; }

 private:
  Machine& machine_;
  const ScreenColours& colours_;
  EditorVariant variant_;
  bool insert_mode_ = false;
  int shown_lock_state_ = 0;
};

// The 7-character lock indicator text for a lock state 0-3.
std::string lockIndicatorText(int state);

}  // namespace vx
