// A small program for trying the terminal: it draws a framed screen, names
// every key pressed and shows the lock state. Two Esc in a row end it.
#include <memory>
#include <string>

#include "platform/keys.h"
#include "platform/program.h"

namespace {

class TermDemo : public vx::Program {
 public:
  explicit TermDemo(vx::Machine& m) : m_(m) {}

  void run() override {
    vx::Screen& s = m_.screen();
    s.setColour(15, 1);
    s.setBorder(1);
    s.clear();
    // The frame goes straight into the page: printing the last column of
    // row 24 would scroll the screen.
    auto& page = s.page(s.activePage());
    const uint8_t attr = vx::makeAttr(15, 1);
    for (int c = 0; c < 80; ++c) {
      page[0][c] = {static_cast<uint8_t>(c == 0 ? 0xC9 : c == 79 ? 0xBB : 0xCD), attr};
      page[23][c] = {static_cast<uint8_t>(c == 0 ? 0xC8 : c == 79 ? 0xBC : 0xCD), attr};
    }
    for (int r = 1; r < 23; ++r) page[r][0] = page[r][79] = {0xBA, attr};
    s.locate(3, 4);
    s.print("VOLARIX terminal check \x10 press keys; Esc twice ends \x11");
    s.setForeground(14);
    s.locate(5, 4);
    s.print("\x01\x02\x03\x04\x05\x06 \x18\x19\x1a\x1b \xb0\xb1\xb2\xdb \xe0\xe1\xe3 \x9b\x9c");
    s.setCursorVisible(true);
    int last_esc = 0;
    int line = 0;
    for (;;) {
      s.setColour(15, 1);
      s.locate(22, 4);
      s.print("Locks: " + std::string(m_.lockFlags() & 0x40 ? "CAPS " : "caps ") +
              (m_.lockFlags() & 0x20 ? "NUM" : "num"));
      s.locate(8 + line, 4);
      auto k = m_.waitKey(-1);
      if (!k) continue;
      std::string name = vx::keyName(*k);
      s.locate(8 + line, 4);
      s.print((name + "                    ").substr(0, 20));
      line = (line + 1) % 12;
      if (k->ch == vx::chr::kEsc) {
        if (++last_esc == 2) return;
      } else {
        last_esc = 0;
      }
    }
  }

 private:
  vx::Machine& m_;
};

}  // namespace

int main() {
  return vx::programMain([](vx::Machine& m) -> std::unique_ptr<vx::Program> {
    return std::make_unique<TermDemo>(m);
  });
}
