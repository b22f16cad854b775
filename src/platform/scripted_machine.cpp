/*
 * Plays a key script to a program in place of a user, and logs tones, pauses and paced screens
 * instead of spending time on them. Keys queue in script_ and leave from the front: pollKey takes
 * only those marked ahead, while waitKey takes whatever comes next and ends the run with ScriptEnd
 * once none are left. Keys for a hold sit apart in hold_keys_ until holdShown or a later waitKey
 * moves them into script_. Keys that the drive table claims for changing diskettes are swallowed
 * on both ways out.
 */
#include "platform/scripted_machine.h"

#include "ground/fault_injection.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace vx {

namespace {

// %g drops trailing zeros, so 37.0 is logged as "37" and 0.3 as "0.3"; it keeps six significant
// digits.
std::string formatNumber(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

namespace {
// Shared by every machine in the process; while null, leftover keys go unreported.
ScriptedMachine::UnusedKeysHandler g_unused_keys_handler = nullptr;
}  // namespace

ScriptedMachine::ScriptedMachine(const MachineConfig& config)
    : config_(config), drives_(config) {
  title_ = drives_.title();
  setPaceMs(config.pace_ms);
}

ScriptedMachine::~ScriptedMachine() {
  if (keysLeft() != 0 && g_unused_keys_handler) g_unused_keys_handler(unusedKeys());
}

void ScriptedMachine::setUnusedKeysHandler(UnusedKeysHandler handler) {
  g_unused_keys_handler = handler;
}

std::string ScriptedMachine::unusedKeys() const {
  std::string out;
  std::vector<Item> items(script_.begin(), script_.end());
  items.insert(items.end(), hold_keys_.begin(), hold_keys_.end());
  for (const Item& item : items) {
    if (!out.empty()) out += ' ';
    if (item.ahead) out += '~';
    if (item.lock_toggle == 0x40) {
      out += "CapsLock";
    } else if (item.lock_toggle == 0x20) {
      out += "NumLock";
    } else {
      out += keyName(item.key);
    }
  }
  return out;
}

void ScriptedMachine::type(const std::string& script) {
  size_t i = 0;
  const size_t n = script.size();
  while (i < n) {
    while (i < n && std::isspace(static_cast<unsigned char>(script[i]))) ++i;
    if (i >= n) break;
    bool ahead = false;
    if (script[i] == '~') {
      ahead = true;
      ++i;
    }
    if (i < n && script[i] == '"') {
      ++i;
      while (i < n && script[i] != '"') {
        char c = script[i];
        // A backslash takes the next character literally, so a\"b inside the quotes queues a, "
        // and b.
        if (c == '\\' && i + 1 < n) c = script[++i];
        script_.push_back(Item{Key::character(static_cast<uint8_t>(c)), ahead, 0});
        ++i;
      }
      // Keys parsed before the error stay queued, here and for an unknown word below.
      if (i >= n) throw std::invalid_argument("unterminated string in key script");
      ++i;
      continue;
    }
    size_t start = i;
    while (i < n && !std::isspace(static_cast<unsigned char>(script[i]))) ++i;
    std::string word = script.substr(start, i - start);
    if (word == "CapsLock") {
      script_.push_back(Item{Key{}, ahead, 0x40});
    } else if (word == "NumLock") {
      script_.push_back(Item{Key{}, ahead, 0x20});
    } else {
      Key k;
      if (!parseKeyName(word, k)) throw std::invalid_argument("unknown key in script: " + word);
      script_.push_back(Item{k, ahead, 0});
    }
  }
}

void ScriptedMachine::paste(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && i > 0 && text[i - 1] == '\r') continue;  // CR LF: one line break
    script_.push_back(Item{pastedKey(static_cast<uint8_t>(text[i])), true, 0});
  }
}

void ScriptedMachine::typeDuringHold(int after_ms, const std::string& script, int after_waits) {
  // Sets the queued script aside so that type() can parse into an empty script_; a parse error
  // puts it back untouched.
  std::deque<Item> rest;
  rest.swap(script_);
  try {
    type(script);
  } catch (...) {
    script_.swap(rest);
    throw;
  }
  for (Item& item : script_) {
    item.ahead = true;
    hold_keys_.push_back(item);
  }
  script_.swap(rest);
  hold_keys_after_ms_ = after_ms;
  // Counted from now: with 3 waits done and after_waits 1 the mark is 4, so a hold after the 4th
  // wait may take the keys and the 5th wait types them itself. A later call resets both limits for
  // keys already held.
  hold_keys_after_waits_ = waits_ + after_waits;
}

// Inserts behind the leading run of ahead keys, so these keep their order and the new ones still
// come before keys that need a wait.
void ScriptedMachine::typeHoldKeys() {
  auto at = script_.begin();
  while (at != script_.end() && at->ahead) ++at;
  script_.insert(at, hold_keys_.begin(), hold_keys_.end());
  hold_keys_.clear();
}

void ScriptedMachine::typeKeys(const std::vector<Key>& keys) {
  for (const Key& k : keys) script_.push_back(Item{k, false, 0});
}

std::optional<Key> ScriptedMachine::pollKey() {
  endIfCutOff();
  // A lock toggle at the front stops polling even when marked ahead; only waitKey applies it.
  while (!script_.empty() && script_.front().ahead && script_.front().lock_toggle == 0) {
    Key k = script_.front().key;
    script_.pop_front();
    if (takeSwapKey(k)) continue;
    return k;
  }
  return std::nullopt;
}

bool ScriptedMachine::takeSwapKey(Key k) {
  if (!drives_.takeSwapKey(k)) return false;
  title_ = drives_.title();
  return true;
}

std::optional<Key> ScriptedMachine::waitKey(int /*timeout_ms*/) {
  ++waits_;
  // Done before the queue is read, so this same wait can already receive the held keys.
  if (waits_ > hold_keys_after_waits_) typeHoldKeys();
  markSeen();
  if (record_) screens_.push_back(visibleText());
  if (FaultInjector* f = FaultInjector::active()) f->keyWait();
  endIfCutOff();
  for (;;) {
    // Checked on each pass, since a diskette key may have been the last one in the script.
    if (script_.empty()) throw ScriptEnd();
    Item item = script_.front();
    script_.pop_front();
    if (item.lock_toggle) {
      // Toggled by XOR, so a second CapsLock switches it off again; the wait ends without a key.
      lock_flags_ ^= item.lock_toggle;
      return std::nullopt;
    }
    // The key that changes diskettes is the machine's, not the program's.
    if (takeSwapKey(item.key)) continue;
    return item.key;
  }
}

void ScriptedMachine::endIfCutOff() {
  const FaultInjector* f = FaultInjector::active();
  // RunCutOff is a ScriptEnd, so a handler for the latter also catches it.
  if (f && f->cutOff()) throw RunCutOff();
}

void ScriptedMachine::flushTypeahead() {
  // The keys typed ahead go; pasted text among them stays.
  std::deque<Item> kept;
  while (!script_.empty() && script_.front().ahead) {
    if (script_.front().key.pasted) kept.push_back(script_.front());
    script_.pop_front();
  }
  // Pasted keys return to the front in their old order; held keys are not touched.
  script_.insert(script_.begin(), kept.begin(), kept.end());
}

void ScriptedMachine::tone(double hz, double ticks) {
  speaker_.push_back("tone " + formatNumber(hz) + " " + formatNumber(ticks));
}

void ScriptedMachine::beep() { speaker_.push_back("beep"); }

void ScriptedMachine::pause(int ms) {
  speaker_.push_back("pause " + std::to_string(ms));
  markSeen();
}

void ScriptedMachine::holdShown(int ms) {
  // A key typed ahead is already there: it ends the wait before it begins.
  const bool key_waiting = !script_.empty() && script_.front().ahead;
  int stayed = key_waiting ? 0 : ms;
  // With ms 1000, keys due after 300 end the hold at 300; keys due after 1500 stay held for a
  // longer one.
  if (!key_waiting && !hold_keys_.empty() && waits_ >= hold_keys_after_waits_ &&
      hold_keys_after_ms_ <= ms) {
    stayed = hold_keys_after_ms_;
    typeHoldKeys();
  }
  paced_.push_back(PacedScreen{visibleText(), stayed});
  paced_ms_ += stayed;
}

int ScriptedMachine::readSector(int drive, int sector, uint8_t* buffer) {
  return drives_.readSector(drive, config_.dos, sector, buffer);
}

bool ScriptedMachine::freeSpace(int drive, FreeSpace& out) {
  return drives_.freeSpace(drive, out);
}

bool ScriptedMachine::startProgram(const std::string& dos_path) {
  auto host = drives_.hostPath(dos_path);
  if (!host) return false;
  pending_ = *host;
  return true;
}

std::string ScriptedMachine::visibleText() const {
  std::string s;
  for (int r = 1; r <= Screen::kRows; ++r) {
    s += screen_.rowText(screen_.visiblePage(), r);
    s += '\n';
  }
  return s;
}

}  // namespace vx
