#include "common/line_editor.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ctrl_break.h"

namespace vx {

std::string lockIndicatorText(int state) {
  const std::string block(1, '\xDB');
  switch (state & 3) {
    case 1: return block + block + block + block + "NUM";
    case 2: return "CAP" + block + block + block + block;
    case 3: return "CAP" + block + "NUM";
    default: return std::string(7, '\xDB');
  }
}

LineEditor::LineEditor(Machine& machine, const ScreenColours& colours, EditorVariant variant)
    : machine_(machine), colours_(colours), variant_(variant) {}

namespace {

// Cursor shapes by scan lines: insert mode shows the lower half of the cell.
constexpr int kInsertStart = 4;
constexpr int kNormalLine = 7;

// Whether a typed character belongs to the field's class; upper-case fields
// take lower-case letters as capitals (c is changed then).
bool acceptChar(int width, uint8_t& c) {
  if (width > 0) return c >= 32 && c <= 126;
  if (c >= 97 && c <= 122) {
    c = static_cast<uint8_t>(c - 32);
    return true;
  }
  return c >= 32 && c <= 96;
}

}  // namespace

FieldResult LineEditor::editField(const FieldRequest& request) {
  Screen& screen = machine_.screen();
  const bool cat = variant_ == EditorVariant::Cat;

  // A key already waiting is dropped; VX7-READ also empties the type-ahead.
  machine_.dropWaitingKey();
  if (!cat) machine_.flushTypeahead();

  FieldResult result;
  int length = 0;
  int cursor = 1;

  machine_.tone(37, 1);
  machine_.tone(90, 1);

  const int row = screen.row();
  const int column = screen.col();
  const int w = std::abs(request.width);
  std::string field(w, ' ');
  if (!request.initialText.empty()) {
    field = request.initialText.substr(0, w);
    field.resize(w, ' ');
    length = std::min<int>(static_cast<int>(request.initialText.size()), w);
    while (length > 0 && field[length - 1] == ' ') --length;
  }

  auto reverseColours = [&] { screen.setColour(colours_.background, colours_.foreground); };
  auto setInsert = [&](bool on) {
    insert_mode_ = on;
    screen.setCursorShape(on ? kInsertStart : kNormalLine, kNormalLine);
  };
  auto deleteAt = [&](int pos) {  // 1-based; the rest moves left
    field.erase(pos - 1, 1);
    field.push_back(' ');
  };
  auto finish = [&] {
    screen.setColour(colours_.foreground, colours_.background);
    screen.locate(row, column);
    screen.setCursorVisible(false);
    screen.setCursorShape(kNormalLine, kNormalLine);
    screen.print(field);
    result.text = field.substr(0, length);
    insert_mode_ = false;
    // A paste belongs to the field it went into: what the field could not
    // take goes with it.
    machine_.dropPastedKeys();
    // The answer as it stands now is the user's own: no pace keeps it.
    machine_.markSeen();
    return result;
  };

  bool redraw = true;
  for (;;) {
    if (redraw) {
      reverseColours();
      screen.locate(row, column);
      screen.setCursorVisible(true);
      screen.print(field);
      redraw = false;
    }

    std::optional<Key> key;
    do {
      screen.locate(row, column + cursor - 1);
      key = machine_.waitKey(100);
      const int flags = machine_.lockFlags() & 0x60;
      const int state = flags / 32;
      if (state != shown_lock_state_) {
        screen.locate(25, 73);
        screen.print(lockIndicatorText(state));
        shown_lock_state_ = state;
        if (cat) machine_.tone(400 + flags, 0.3);
      }
    } while (!key);
    // Inside a loop with no other exit Ctrl-C and Ctrl-Break end the
    // program with its reason; elsewhere Ctrl-Break is no key here.
    checkBreak(machine_, *key);
    if (*key == Key::ctrlBreak()) continue;

    if (key->extended()) {
      const uint8_t sc = key->scan;
      result.keyCode = sc;
      if (sc == scan::kIns) {
        if (!insert_mode_) {
          setInsert(true);
          redraw = true;
        } else {
          setInsert(false);
        }
        continue;
      }
      if (insert_mode_) setInsert(false);

      if (sc == scan::kLeft) {
        if (cursor > 1) {
          --cursor;
        } else if (!cat) {
          result.endedByKey = true;
          return finish();
        }
      } else if (sc == scan::kDel) {
        if (cursor <= length) {
          deleteAt(cursor);
          if (!cat || length > 1) --length;
          redraw = true;
        }
      } else if (sc == scan::kHome) {
        cursor = 1;
      } else if (sc == scan::kCtrlEnd) {
        for (int i = cursor; i <= w; ++i) field[i - 1] = ' ';
        length = cursor - 1;
        redraw = true;
      } else if (sc == scan::kCtrlRight) {
        if (cursor == length + 1) {
          result.endedByKey = true;
          return finish();
        }
        do {
          ++cursor;
        } while (cursor < length + 1 && field[cursor - 2] != ' ');
      } else if (sc == scan::kRight) {
        if (cursor <= length && (!cat || cursor < w)) ++cursor;
      } else if (sc == scan::kEnd) {
        cursor = length + 1;
      } else if (sc == scan::kCtrlLeft) {
        if (cursor == 1) {
          result.endedByKey = true;
          return finish();
        }
        do {
          --cursor;
        } while (cursor > 1 && field[cursor - 2] != ' ');
      } else {
        result.endedByKey = true;
        return finish();
      }
      continue;
    }

    uint8_t c = key->ch;
    if (c == chr::kEsc) {
      result.keyCode = 27;
      result.endedByKey = true;
      return finish();
    }
    if (request.signScroll && cursor == 1 && (c == '+' || c == '-')) {
      // Returns at once: the field stays drawn in reverse, insert mode and
      // the key code are kept.
      result.text = std::string(1, static_cast<char>(c));
      screen.setColour(colours_.foreground, colours_.background);
      screen.setCursorVisible(false);
      return result;
    }
    if (cursor <= w && acceptChar(request.width, c)) {
      if (!insert_mode_) {
        if (cursor == 1) {
          // Typing over the first position discards the previous entry.
          field = std::string(1, static_cast<char>(c)) + std::string(w - 1, ' ');
          screen.locate(row, column);
          screen.print(field);
          length = 1;
        } else {
          field[cursor - 1] = static_cast<char>(c);
        }
        ++cursor;
        length = std::max(length, cursor - 1);
        if (w == 1) return finish();
        redraw = true;
      } else if (length < w) {
        ++length;
        field.insert(field.begin() + (cursor - 1), static_cast<char>(c));
        field.resize(w);
        ++cursor;
        redraw = true;
      }
      continue;
    }
    if (c == chr::kEnter) return finish();
    if (c == chr::kBackspace && cursor > 1) {
      deleteAt(cursor - 1);
      --length;
      --cursor;
      redraw = true;
    }
  }
}

}  // namespace vx
