#include "common/masked_editor.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/ctrl_break.h"

namespace vx {

MaskedEditor::MaskedEditor(Machine& machine, const ScreenColours& colours)
    : machine_(machine), colours_(colours) {}

namespace {

constexpr int kInsertStart = 4;
constexpr int kInsertEnd = 13;
constexpr int kNormalLine = 7;

enum class CharClass { Any, Digit, Upper, Literal };

// Word moves stop at these instead of at spaces.
bool isSeparator(char c) {
  static constexpr std::string_view kSeparators = "#$%&*()-_+/,.<>[];:'\"";
  return kSeparators.find(c) != std::string_view::npos;
}

}  // namespace

FieldResult MaskedEditor::editField(const MaskedFieldRequest& request) {
  Screen& screen = machine_.screen();

  // Only the one key already waiting is dropped.
  machine_.dropWaitingKey();

  FieldResult result;
  int length = 0;
  int cursor = 1;

  machine_.tone(80, 0.03);

  const int row = screen.row();
  const int column = screen.col();

  // The hundreds digit is the class of an unmasked field, the rest the width.
  // A negative width is taken as an upper-case field, as in the other editor.
  CharClass width_class = CharClass::Any;
  int w = 0;
  if (request.width < 0) {
    width_class = CharClass::Upper;
    w = std::min(-request.width, 99);
  } else {
    const int hundreds = std::min(request.width / 100, 2);
    width_class = hundreds == 1 ? CharClass::Digit : hundreds == 2 ? CharClass::Upper : CharClass::Any;
    w = request.width % 100;
  }

  const std::string& mask = request.mask;
  const bool masked = !mask.empty();
  // Positions past the end of a short mask take the class of the width.
  auto classAt = [&](int pos) {
    if (!masked || pos > static_cast<int>(mask.size())) return width_class;
    switch (mask[pos - 1]) {
      case '#': return CharClass::Digit;
      case 'U': return CharClass::Upper;
      case '_': return CharClass::Any;
      default: return CharClass::Literal;
    }
  };
  auto editable = [&](int pos) { return classAt(pos) != CharClass::Literal; };

  std::string field(w, ' ');
  if (!request.initialText.empty()) {
    field = request.initialText.substr(0, w);
    field.resize(w, ' ');
    length = std::min<int>(static_cast<int>(request.initialText.size()), w);
    while (length > 0 && field[length - 1] == ' ') --length;
  }
  if (masked) {
    for (int pos = 1; pos <= w; ++pos) {
      if (editable(pos)) {
        cursor = pos;
        break;
      }
    }
  }

  auto setInsert = [&](bool on) {
    insert_mode_ = on;
    screen.setCursorShape(on ? kInsertStart : kNormalLine, on ? kInsertEnd : kNormalLine);
  };
  auto deleteAt = [&](int pos) {
    field.erase(pos - 1, 1);
    field.push_back(' ');
  };
  auto finish = [&] {
    screen.setColour(colours_.foreground, colours_.background);
    screen.locate(row, column);
    screen.setCursorShape(kNormalLine, kNormalLine);  // stays visible
    screen.print(field);
    result.text += field.substr(0, length);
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
      screen.setColour(colours_.background, colours_.foreground);
      screen.locate(row, column);
      screen.setCursorVisible(true);
      screen.print(field);
      redraw = false;
    }

    std::optional<Key> key;
    do {
      screen.locate(row, column + cursor - 1);
      key = machine_.waitKey(100);
    } while (!key);
    // Inside a loop with no other exit Ctrl-C and Ctrl-Break end the
    // program with its reason; elsewhere Ctrl-Break is no key here.
    checkBreak(machine_, *key);
    if (*key == Key::ctrlBreak()) continue;

    if (key->extended()) {
      const uint8_t sc = key->scan;
      result.keyCode = sc;
      if (sc == scan::kIns && !masked) {
        const bool on = !insert_mode_;
        setInsert(on);
        redraw = on;
        continue;
      }
      if (insert_mode_ && sc != scan::kRight && sc != scan::kLeft && sc != scan::kDel) {
        setInsert(false);
      }

      if (sc == scan::kLeft) {
        if (cursor > 1) --cursor;
      } else if (sc == scan::kDel) {
        if (cursor <= length) {
          if (masked) {
            field[cursor - 1] = ' ';
          } else {
            deleteAt(cursor);
            --length;
          }
          redraw = true;
        }
      } else if (sc == scan::kHome) {
        cursor = 1;
      } else if (sc == scan::kCtrlEnd) {
        for (int i = cursor; i <= w; ++i) field[i - 1] = ' ';
        length = cursor - 1;
        redraw = true;
      } else if (sc == scan::kCtrlRight) {
        // A masked field may start with the cursor past the end of the text;
        // that counts as the end too.
        if (cursor >= length + 1) {
          result.endedByKey = true;
          return finish();
        }
        do {
          ++cursor;
        } while (cursor < length + 1 && !(cursor < w && isSeparator(field[cursor])));
      } else if (sc == scan::kRight) {
        if (cursor < length) ++cursor;
      } else if (sc == scan::kEnd) {
        cursor = length + 1;
      } else if (sc == scan::kCtrlLeft) {
        if (cursor == 1) {
          result.endedByKey = true;
          return finish();
        }
        do {
          --cursor;
        } while (cursor > 1 && !isSeparator(field[cursor - 2]));
      } else {
        // Every other extended key, and Ins in a masked field, ends it.
        result.endedByKey = true;
        return finish();
      }
      continue;
    }

    uint8_t c = key->ch;
    if (c == chr::kCtrlC) {
      insert_mode_ = false;
      throw EndProgram();
    }
    if (c == chr::kEsc) {
      insert_mode_ = false;
      throw RestartProgram();
    }

    if (cursor <= w && c >= 32 && c <= 126) {
      bool accept = false;
      switch (classAt(cursor)) {
        case CharClass::Any:
          accept = true;
          break;
        case CharClass::Upper:
          if (c >= 97 && c <= 122) c = static_cast<uint8_t>(c - 32);
          accept = c <= 96;
          break;
        case CharClass::Digit:
          if (c == '+' || (c == '-' && cursor != 1)) {
            // A sign ends a number field at once, in front of the entry.
            result.text = std::string(1, static_cast<char>(c));
            return finish();
          }
          accept = c >= '0' && c <= '9';
          break;
        case CharClass::Literal:
          // Whatever is typed, the literal itself belongs here.
          c = static_cast<uint8_t>(mask[cursor - 1]);
          accept = true;
          break;
      }
      if (accept) {
        if (!insert_mode_) {
          if (cursor == 1) {
            // Typing over the first position discards the previous entry;
            // a mask keeps its literals.
            if (masked) {
              field[0] = static_cast<char>(c);
              for (int pos = 2; pos <= w; ++pos) {
                if (editable(pos)) field[pos - 1] = ' ';
              }
            } else {
              field = std::string(1, static_cast<char>(c)) + std::string(w - 1, ' ');
            }
            screen.locate(row, column);
            screen.print(field);
            length = 1;
          } else {
            field[cursor - 1] = static_cast<char>(c);
          }
          ++cursor;
          length = std::max(length, cursor - 1);
          // Literals that follow are filled in as if typed.
          while (masked && cursor < w && classAt(cursor) == CharClass::Literal) {
            field[cursor - 1] = mask[cursor - 1];
            ++cursor;
            length = std::max(length, cursor - 1);
          }
          if (w <= 2 && length >= w) return finish();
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
    }

    if (c == chr::kEnter) return finish();
    if (c == chr::kBackspace && cursor > 1) {
      if (masked) {
        // Back over literals to the nearest editable position, which is
        // blanked; with only literals before the cursor it goes to 1.
        int pos = cursor - 1;
        while (pos >= 1 && !editable(pos)) --pos;
        if (pos >= 1) {
          cursor = pos;
          field[pos - 1] = ' ';
        } else {
          cursor = 1;
        }
      } else {
        deleteAt(cursor - 1);
        --length;
        --cursor;
      }
      redraw = true;
    }
  }
}

}  // namespace vx
