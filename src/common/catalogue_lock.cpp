/*
 * Holds the lock on one catalogue record file for a program and, while another has it, runs the
 * screen that asks what to do. A failed take keeps the holder's name or the failure's text, from
 * which the screen builds its message. The question and the wait both retry the same take, so
 * whichever retry succeeds first ends the dialogue.
 */
#include "common/catalogue_lock.h"

#include "common/text_rules.h"

namespace vx {

// With a next program pending the lock is left held, so it isn't free between the two programs.
CatalogueLock::~CatalogueLock() {
  if (!pc_.pendingProgram()) release();
}

bool CatalogueLock::take(const std::string& record_file) {
  // One object holds one file at most: the old lock goes before the new one is tried, so a failed
  // take doesn't bring it back.
  if (!held_.empty() && held_ != record_file) release();
  std::string detail;
  const LockResult result = pc_.files().lock(record_file, program_, detail);
  holder_.clear();
  failure_.clear();
  if (result != LockResult::Taken) {
    (result == LockResult::Busy ? holder_ : failure_) = detail;
    taken_ = false;
    return false;
  }
  taken_ = true;
  held_ = record_file;
  return true;
}

std::string CatalogueLock::why() const {
  if (failure_.empty() && !holder_.empty()) return "is in use by " + holder_;
  // The lock file by its own name: its folder is the catalogue's.
  const size_t colon = failure_.find(": ");
  // Searching back from ": " keeps a slash in the reason from counting: "data/cat.lck: read/write
  // error" gives "cat.lck: read/write error".
  const size_t slash = failure_.rfind('/', colon);
  return "cannot be locked (" + (slash == std::string::npos ? failure_ : failure_.substr(slash + 1)) +
         ")";
}

void CatalogueLock::release() {
  taken_ = false;
  if (held_.empty()) return;
  pc_.files().unlock(held_);
  held_.clear();
}

namespace {

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

void centred(Ui& ui, int row, const std::string& text) {
  const std::string shown = text.size() <= 80 ? text : text.substr(0, 80);
  // 20 characters start at column 31; 80 or more at column 1.
  ui.locate(row, 1 + static_cast<int>((80 - shown.size()) / 2));
  ui.print(shown);
}

void drawBusy(Ui& ui, const CatalogueLock& lock, const std::string& record_file,
              const std::vector<BusyChoice>& choices) {
  ui.clearScreen();
  centred(ui, 6, upper(record_file) + " " + lock.why() + ".");
  centred(ui, 7, "Only one program at a time may change a catalog.");
  int row = 10;
  for (const BusyChoice& c : choices) {
    ui.locate(row++, 20);
    ui.print(c.text);
  }
  ui.locate(row + 1, 20);
  ui.print("   Select");
}

}  // namespace

char askWhileCatalogueBusy(Ui& ui, CatalogueLock& lock, const std::string& record_file,
                           const std::vector<BusyChoice>& choices) {
  Machine& pc = ui.machine();
  // Must match drawBusy's layout: three choices fill rows 10-12, row 13 stays blank and the answer
  // is read on row 14.
  const int select_row = 10 + static_cast<int>(choices.size()) + 1;
  for (;;) {
    drawBusy(ui, lock, record_file, choices);
    ui.locate(select_row, 20);
    FieldRequest request;
    request.width = -1;
    const FieldResult answer = ui.editField(request);
    // The other program may have let go while the question was read.
    if (lock.take(record_file)) return 'T';
    if (answer.text.empty()) continue;
    const char key = answer.text[0];
    bool offered = false;
    for (const BusyChoice& c : choices) offered = offered || c.key == key;
    if (!offered) continue;
    if (key != 'W') return key;
    // The wait: tried again twice a second until the lock comes free, the
    // holder named as it is now (a hand-over passes it on).
    for (;;) {
      ui.clearScreen();
      centred(ui, 11,
              lock.holder().empty()
                  ? "Waiting until " + upper(record_file) + " can be locked..."
                  : "Waiting for " + lock.holder() + " to close " + upper(record_file) + "...");
      ui.locate(13, 26);
      ui.printMarked("Press |Esc| to stop waiting.");
      const std::optional<Key> key_typed = pc.waitKey(500);
      if (lock.take(record_file)) return 'T';
      // Esc returns to the question, drawn afresh with the current holder.
      if (key_typed && !key_typed->extended() && key_typed->ch == chr::kEsc) break;
    }
  }
}

}  // namespace vx
