/*
 * Checks the reader and the writer on literal byte strings, with no disk involved. Two tables pair
 * input bytes with the expected lines or fields and print the bytes when a case fails. The
 * remaining tests mix both kinds of read on one reader, and read the writer's output back through
 * textLines.
 */
#include "platform/text_file.h"

#include <gtest/gtest.h>

using namespace vx;

TEST(TextFile, LinesEndWithCrLfOrLfAndCtrlZEndsTheFile) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo", {"one", "two"}},             // last line without an ending
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\rb\r\n", {"a", "b"}},
      {"x\r\n\x1a" "garbage\r\n", {"x"}},
      {"x\x1a", {"x"}},
      {"\"CHR$(27)\"M\",\"\"\r\n", {"\"CHR$(27)\"M\",\"\""}},
      {"", {}},
      {"\x1a", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(textLines(c.bytes), c.lines) << c.bytes;
}

TEST(TextFile, FieldsFollowInputRules) {
  struct Case {
    std::string bytes;
    std::vector<std::string> fields;
  } cases[] = {
      {"\"VX7-READ\"\r\n\"VX7-CAT\"\r\n", {"VX7-READ", "VX7-CAT"}},
      {"  \"a, b\"  ,c\r\n", {"a, b", "c"}},
      {"\"quoted\"tail,next\r\n", {"quoted", "next"}},   // rest up to the comma passed over
      {"\"\"\r\n\"\"\r\n", {"", ""}},
      {"12,  34  \r\n56\n", {"12", "34", "56"}},
      {"plain text  \r\n", {"plain text"}},
      {"\"no close\r\nnext\r\n", {"no close", "next"}},
      {"1\r\n2", {"1", "2"}},
      {"a,\r\n", {"a", ""}},
  };
  for (const auto& c : cases) {
    TextReader r(c.bytes);
    // An empty field is still a value, so the loop goes on past it and stops only on nullopt.
    std::vector<std::string> got;
    while (auto f = r.readField()) got.push_back(*f);
    EXPECT_EQ(got, c.fields) << c.bytes;
    EXPECT_TRUE(r.atEnd());
  }
}

TEST(TextFile, LinesAndFieldsMixAsTheParameterFileNeeds) {
  TextReader r("\"NAME\"\r\n\"CHR$(27)\"M\"\r\n\"A:\"\r\n");
  EXPECT_EQ(r.readField().value_or("?"), "NAME");
  // The field read before took its CR LF too, so this starts on the second line. Read as a field,
  // it would stop at the inner quote and give only CHR$(27).
  EXPECT_EQ(r.readLine().value_or("?"), "\"CHR$(27)\"M\"");
  EXPECT_FALSE(r.atEnd());
  EXPECT_EQ(r.readField().value_or("?"), "A:");
  EXPECT_TRUE(r.atEnd());
  EXPECT_FALSE(r.readField());
  EXPECT_FALSE(r.readLine());
}

TEST(TextFile, WriterEndsLinesWithCrLf) {
  TextWriter w;
  w.line("\"" + std::string("VX7") + "\"");
  w.text("12");
  // The first empty line ends the pending 12; the second stands as an empty line of its own.
  w.line("");
  w.line("");
  EXPECT_EQ(w.bytes(), "\"VX7\"\r\n12\r\n\r\n");
  EXPECT_EQ(textLines(w.bytes()), (std::vector<std::string>{"\"VX7\"", "12", ""}));
}
