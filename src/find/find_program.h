// VX7-FIND, the Find program: asks for all or part of a file name, lists
// every catalogue entry whose file-name field holds it, a screenful at a
// time, and ends. It reads the catalogue record file only.
//
// It talks through a LineConsole: plain printing and the ordinary line input
// (a question, "? ", a typed line). On the PC's screen that is the screen of
// a Machine; through a pipe it is a stream of lines in and out, with a Screen
// kept alongside so that the listing pauses at the same places.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "platform/program.h"
#include "platform/screen.h"

namespace vx {

class LineConsole {
 public:
  virtual ~LineConsole() = default;
  // The row the cursor stands on (of the screen the listing is laid out on).
  virtual int row() const = 0;
  virtual void clear() = 0;
  virtual void locate(int row, int col) = 0;
  virtual void print(std::string_view text) = 0;
  virtual void printLine(std::string_view text) = 0;
  // Prints the question, "? ", and takes a typed line ended by Enter.
  // Nothing when no line can come any more: Ctrl-C on the keyboard, the end
  // of piped input.
  virtual std::optional<std::string> ask(const std::string& question) = 0;
  // True once piped input has run out (nothing more will be answered).
  virtual bool inputEnded() const { return false; }
};

// The PC's screen and keyboard. The typed line is echoed at the cursor;
// Backspace takes back the last character, Esc the whole line, Enter ends
// it, Ctrl-C gives up. The line stops where the screen row does.
class MachineConsole : public LineConsole {
 public:
  explicit MachineConsole(Machine& machine) : machine_(machine) {}
  int row() const override { return machine_.screen().row(); }
  void clear() override { machine_.screen().clear(); }
  void locate(int row, int col) override { machine_.screen().locate(row, col); }
  void print(std::string_view text) override { machine_.screen().print(text); }
  void printLine(std::string_view text) override { machine_.screen().printLine(text); }
  std::optional<std::string> ask(const std::string& question) override;

 private:
  Machine& machine_;
};

// Where the cursor of the 80x25 screen stands after what was printed, by
// the screen's own rules (text wraps at column 80, a line end on row 24
// scrolls, row 25 is left only by placing the cursor), with nothing drawn.
class ScreenCursor {
 public:
  int row() const { return row_; }
  int col() const { return col_; }
  void clear() { *this = ScreenCursor(); }
  void locate(int row, int col);
  // After `count` characters printed at the cursor.
  void print(size_t count);
  void print(std::string_view text) { print(text.size()); }
  void newLine();
  void printLine(std::string_view text) {
    print(text.size());
    newLine();
  }

 private:
  int row_ = 1, col_ = 1;
  bool pending_wrap_ = false;  // the last character went to column 80
};

// Lines in and out, for a pipe. Printed text goes out as UTF-8 (the PC's
// characters drawn as their glyphs), answers come in as UTF-8 and are taken
// as the PC's characters; clearing the screen writes nothing.
// When echo_answers is set (the input is not a terminal that echoes), each
// answer is written after its question, so that the output reads as a
// transcript. Output is gathered and written in large pieces, and always
// before a question waits for its answer.
class StreamConsole : public LineConsole {
 public:
  StreamConsole(std::istream& in, std::ostream& out, bool echo_answers)
      : in_(in), out_(out), echo_(echo_answers) {}
  ~StreamConsole() override { flush(); }
  int row() const override { return screen_.row(); }
  void clear() override;
  void locate(int row, int col) override;
  void print(std::string_view text) override;
  void printLine(std::string_view text) override;
  std::optional<std::string> ask(const std::string& question) override;
  bool inputEnded() const override { return ended_; }
  // Ends the last line, if it was left open, and writes out what is left.
  void finish();

 private:
  void emit(std::string_view text);
  void put(char c);
  void flush();
  std::istream& in_;
  std::ostream& out_;
  bool echo_;
  bool ended_ = false;
  ScreenCursor screen_;
  static constexpr size_t kBuffer = 64 * 1024;
  std::vector<char> buffer_ = std::vector<char>(kBuffer);
  size_t used_ = 0;  // bytes of buffer_ not yet written to out_
};

// The search text as the listing compares it: capitals for a to z, and with
// a dot the name part cut or padded to eight characters, so that it lines
// up with the file-name field.
std::string normalise_search_text(const std::string& typed);

// The 77-character line of one catalogue record.
constexpr size_t kEntryLineLength = 77;
std::string entry_line(const std::string& record);
// The same into `line`, from the 82 bytes at `record`.
void entry_line(const char* record, char* line);

class FindProgram : public Program {
 public:
  FindProgram(DosFiles& files, LineConsole& console) : files_(files), console_(console) {}
  void run() override;
  // True when the run ended because no more input could come (Ctrl-C, end
  // of piped input) rather than by the end of the listing.
  bool gaveUp() const { return gave_up_; }

 private:
  bool can_read(const std::string& name, std::string& why);
  bool ask_for_data_file();  // false: gave up
  bool list();               // false: the file could not be read
  void print_header();

  DosFiles& files_;
  LineConsole& console_;
  std::string dataFileName = "vx7.dta";
  std::string searchText;
  bool found = false;
  bool gave_up_ = false;
};

// VX7-FIND on the machine's own screen and keyboard (for the in-process
// hand-over loop and the scripted console).
class FindOnMachine : public Program {
 public:
  explicit FindOnMachine(Machine& machine)
      : console_(machine), program_(machine.files(), console_) {}
  void run() override { program_.run(); }
  bool gaveUp() const { return program_.gaveUp(); }

 private:
  MachineConsole console_;
  FindProgram program_;
};

}  // namespace vx
