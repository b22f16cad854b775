// The texts VX7-CAT makes from a record's file-name field: the automatic
// description, the name on the diskette and a typed name laid out.
#include <gtest/gtest.h>

#include "describe/describe_program.h"

namespace {

// Runs three conversion functions over tables of inputs and expected texts, without a screen or
// catalogue. A field is 12 characters: the name padded to eight, a dot, and the extension padded
// to three. The description is chosen by the whole extension, so "VC " gives a text and "VC1"
// none.
TEST(CatNames, AutomaticDescriptionsByExtension) {
  struct Case {
    const char* field;
    const char* text;
  } cases[] = {
      {"READ    .DOC", "Documentation file for READ."},
      {"GAMES   .DAT", "Data file for GAMES."},
      {"VX7-FILE.DTA", "Data file for VX7-FILE."},
      {"ABCDEFGH.ASM", "Assm. source code for ABCDEFGH.EXE"},
      {"PROG    .OBJ", "File used to generate PROG.EXE"},
      {"LOADER  .HEX", "LOADER. in hex for downloading"},
      {"BUDGET  .VC ", "VisiCalc template to "},
      {"BUDGET  .WKS", "123 template to"},
      {"BUDGET  .PRN", "123 template to"},
      {"BUDGET  .VC1", ""},
      {"NOEXT   .   ", ""},
      {"NOTES   .TXT", ""},
      {"READ    .doc", ""},  // exact capitals
  };
  // A failed EXPECT_EQ does not stop the loop, so the field is printed to tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(vx::autoDescriptionFor(c.field), c.text) << c.field;
}

// The name ends at its first blank, so "MY FILE .TXT" gives MY.TXT, and a blank extension takes
// the dot with it.
TEST(CatNames, TheNameOnTheDisketteOfAFileNameField) {
  struct Case {
    const char* field;
    const char* name;
  } cases[] = {
      {"READ    .DOC", "READ.DOC"}, {"ABCDEFGH.COM", "ABCDEFGH.COM"}, {"README  .   ", "README"},
      {"AB      .C  ", "AB.C"},     {"MY FILE .TXT", "MY.TXT"},       {"MYFILEXYZABC", "MYFILEXY"},
      {"SHORT       ", "SHORT"},    {"            ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(vx::nameOnDisk(c.field), c.name) << c.field;
}

// Long parts are cut, as LABYRINTH to LABYRINT and BCDEF to BCD. With nothing before the dot the
// result is empty, not a blank field.
TEST(CatNames, ATypedNameLaidOutAsAFileNameField) {
  struct Case {
    const char* typed;
    const char* field;
  } cases[] = {
      {"AB.C", "AB      .C  "},           {"ABCDEFGH.COM", "ABCDEFGH.COM"},
      {"PHONES", "PHONES  .   "},         {"ABCDEFGHIJ", "ABCDEFGH.   "},
      {"LABYRINTH.BAS", "LABYRINT.BAS"},  {"A.BCDEF", "A       .BCD"},
      {"X.", "X       .   "},             {".DOC", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(vx::fileNameField(c.typed), c.field) << c.typed;
}

}  // namespace
