// Sequential text files as the PC's BASIC reads and writes them: by line
// (LINE INPUT#), by field (INPUT#), and written line by line with CR LF.
// Pure text in, text out: the bytes come from and go to DosFiles.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vx {

class TextReader {
 public:
  explicit TextReader(std::string bytes);

  // True when nothing is left to read; a Ctrl-Z (26) ends the file.
  bool atEnd() const { return pos_ >= end_; }

  // The next line without its ending (CR LF, LF or a lone CR). A last line
  // without an ending is a line. Nothing at the end of the file.
  std::optional<std::string> readLine();

  // The next field as INPUT# reads a text: leading blanks skipped; a field
  // that begins with a double quote is the text up to the next double quote
  // (or the line end when there is none), and anything after it up to the
  // comma or line end is passed over; any other field runs to the next comma
  // or line end and loses its trailing blanks. The comma or line end that
  // ends a field is taken with it. Nothing at the end of the file.
  std::optional<std::string> readField();

 private:
  bool atLineEnd() const;
  void takeLineEnd();

  std::string bytes_;
  size_t pos_ = 0;
  size_t end_ = 0;
};

// Every line of a text, as readLine gives them one after another.
std::vector<std::string> textLines(const std::string& bytes);

class TextWriter {
 public:
  // Adds the text and CR LF.
  void line(const std::string& text) { bytes_ += text + "\r\n"; }
  // Adds text with no line end.
  void text(const std::string& text) { bytes_ += text; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace vx
