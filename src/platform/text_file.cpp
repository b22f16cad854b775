/*
 * Walks one position forward through a text held whole in memory, up to a limit fixed at
 * construction. Line and field reads share that position, so they can be mixed, each starting
 * where the last one stopped. Both also consume the ending they stop at.
 */
#include "platform/text_file.h"

namespace vx {

TextReader::TextReader(std::string bytes) : bytes_(std::move(bytes)) {
  end_ = bytes_.find('\x1a');
  if (end_ == std::string::npos) end_ = bytes_.size();
}

bool TextReader::atLineEnd() const {
  return pos_ < end_ && (bytes_[pos_] == '\r' || bytes_[pos_] == '\n');
}

void TextReader::takeLineEnd() {
  // Testing CR before LF takes CR LF as one ending; LF CR counts as two, with an empty line
  // between.
  if (pos_ < end_ && bytes_[pos_] == '\r') ++pos_;
  if (pos_ < end_ && bytes_[pos_] == '\n') ++pos_;
}

std::optional<std::string> TextReader::readLine() {
  if (atEnd()) return std::nullopt;
  size_t start = pos_;
  while (pos_ < end_ && !atLineEnd()) ++pos_;
  std::string line = bytes_.substr(start, pos_ - start);
  takeLineEnd();
  return line;
}

std::optional<std::string> TextReader::readField() {
  if (atEnd()) return std::nullopt;
  while (pos_ < end_ && bytes_[pos_] == ' ') ++pos_;
  std::string field;
  if (pos_ < end_ && bytes_[pos_] == '"') {
    size_t start = ++pos_;
    while (pos_ < end_ && bytes_[pos_] != '"' && !atLineEnd()) ++pos_;
    field = bytes_.substr(start, pos_ - start);
    if (pos_ < end_ && bytes_[pos_] == '"') ++pos_;
    while (pos_ < end_ && bytes_[pos_] != ',' && !atLineEnd()) ++pos_;
  } else {
    size_t start = pos_;
    while (pos_ < end_ && bytes_[pos_] != ',' && !atLineEnd()) ++pos_;
    field = bytes_.substr(start, pos_ - start);
    // Leading blanks are already gone, so npos here means an empty field, as between two commas.
    size_t last = field.find_last_not_of(' ');
    field.resize(last == std::string::npos ? 0 : last + 1);
  }
  // Only one separator is taken: after "a," the line end stays and yields an empty field next.
  if (pos_ < end_ && bytes_[pos_] == ',')
    ++pos_;
  else
    takeLineEnd();
  return field;
}

std::vector<std::string> textLines(const std::string& bytes) {
  TextReader reader(bytes);
  std::vector<std::string> lines;
  while (auto line = reader.readLine()) lines.push_back(std::move(*line));
  return lines;
}

}  // namespace vx
