// The pace of the PC on the scripted console's virtual clock: which texts
// stay on view before they are cleared or replaced, and for how long.
#include <gtest/gtest.h>

#include "platform/scripted_machine.h"

namespace vx {
namespace {

struct Paced {
  MachineConfig config;
  std::unique_ptr<ScriptedMachine> pc;
  explicit Paced(int pace_ms = 1500) {
    config.pace_ms = pace_ms;
    pc = std::make_unique<ScriptedMachine>(config);
  }
  Screen& s() { return pc->screen(); }
  // Row r of the n-th text kept on view.
  std::string row(size_t n, int r) const {
    return pc->pacedScreens().at(n).text.substr((r - 1) * 81, 80);
  }
};

TEST(Pace, TextNotYetSeenStaysBeforeAClear) {
  Paced f;
  f.s().locate(12, 30);
  f.s().print("purging");
  f.s().clear();
  ASSERT_EQ(f.pc->pacedScreens().size(), 1u);
  EXPECT_EQ(f.row(0, 12).substr(29, 7), "purging");
  EXPECT_EQ(f.pc->pacedScreens()[0].ms, 1500);
  EXPECT_EQ(f.pc->pacedMs(), 1500);
  // Cleared once, it is not kept again: an empty screen cleared is nothing.
  f.s().clear();
  EXPECT_EQ(f.pc->pacedScreens().size(), 1u);
}

TEST(Pace, TextSeenAtAWaitForAKeyIsNotKept) {
  Paced f;
  f.pc->type("Enter");
  f.s().print("Add to catalog?  (Y/N) ");
  f.pc->waitKey(100);
  f.s().clear();
  EXPECT_TRUE(f.pc->pacedScreens().empty());
  // The end of an answer counts as seen too (its echo is the user's own).
  f.s().print("Y");
  f.pc->markSeen();
  f.s().clear();
  EXPECT_TRUE(f.pc->pacedScreens().empty());
  // A pause of the program showed it as well.
  f.s().print("title");
  f.pc->pause(100);
  f.s().clear();
  EXPECT_TRUE(f.pc->pacedScreens().empty());
}

TEST(Pace, ColoursAloneAreNoNewText) {
  Paced f;
  f.pc->type("Enter");
  f.s().print("field");
  f.pc->waitKey(100);
  f.s().locate(1, 1);
  f.s().setColour(0, 7);
  f.s().print("field");
  f.s().clear();
  EXPECT_TRUE(f.pc->pacedScreens().empty());
}

TEST(Pace, AnotherPageShownReplacesTheVisibleOne) {
  Paced f;
  f.s().print("deleting");
  // Drawing and clearing a hidden page keeps nothing...
  f.s().setActivePage(2);
  f.s().clear();
  f.s().print("menu");
  EXPECT_TRUE(f.pc->pacedScreens().empty());
  // ... showing it replaces the text still unseen, and so does the end.
  f.s().setVisiblePage(2);
  ASSERT_EQ(f.pc->pacedScreens().size(), 1u);
  EXPECT_EQ(f.row(0, 1).substr(0, 8), "deleting");
  f.s().setActivePage(2);
  f.s().print(" more");
  f.pc->pace();
  ASSERT_EQ(f.pc->pacedScreens().size(), 2u);
  EXPECT_EQ(f.row(1, 1).substr(0, 9), "menu more");
}

TEST(Pace, AKeyTypedAheadEndsTheWaitAndStays) {
  Paced f;
  f.pc->type("~\"x\"");
  f.s().print("Adding to catalog");
  f.s().clear();
  ASSERT_EQ(f.pc->pacedScreens().size(), 1u);
  EXPECT_EQ(f.pc->pacedScreens()[0].ms, 0);
  auto k = f.pc->pollKey();
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(*k, Key::character('x'));
}

TEST(Pace, ZeroKeepsNothing) {
  Paced f(0);
  f.s().print("Sorting file names");
  f.s().clear();
  f.pc->pace();
  EXPECT_TRUE(f.pc->pacedScreens().empty());
  EXPECT_EQ(f.pc->pacedMs(), 0);
}

// A machine starts as the terminal does, with nothing on view: a blank page
// cleared or put away is no text to keep, however it is made blank.
TEST(Pace, ABlankScreenIsNeverKept) {
  Paced f;
  f.s().clear();
  f.s().setActivePage(1);
  f.s().print(std::string(80, '\0'));  // NUL cells show as blanks too
  f.s().setVisiblePage(1);
  f.s().clear();
  f.pc->pace();
  EXPECT_TRUE(f.pc->pacedScreens().empty());
  // Text wiped out before the clear is no text either.
  f.s().print("gone");
  f.s().locate(1, 1);
  f.s().print("    ");
  f.s().clear();
  EXPECT_TRUE(f.pc->pacedScreens().empty());
}

// A retry that draws the same words in the same places goes at once: only
// the first is kept. Other words, or the same ones elsewhere, are new.
TEST(Pace, TheSameWordsDrawnAgainAreNotKeptAgain) {
  Paced f;
  auto loading = [&](int row) {
    f.s().clear();
    f.s().locate(row, 30);
    f.s().print("LOADING DATA...");
  };
  loading(12);
  for (int tries = 0; tries < 3; ++tries) loading(12);
  f.s().clear();
  f.s().locate(12, 20);
  f.s().print("Which drive is VX7-SORT on?  ");
  f.pc->type("Esc");
  f.pc->waitKey(-1);
  ASSERT_EQ(f.pc->pacedScreens().size(), 1u);
  EXPECT_EQ(f.row(0, 12).substr(29, 15), "LOADING DATA...");
  EXPECT_EQ(f.pc->pacedMs(), 1500);
  loading(12);
  loading(13);
  loading(13);
  f.s().clear();
  EXPECT_EQ(f.pc->pacedScreens().size(), 3u);
}

// A report's pages go by at the speed they are drawn, however many.
TEST(Pace, AReportsPageBreaksAreNotKept) {
  Paced f;
  for (int page = 1; page <= 200; ++page) {
    f.s().printLine(" Disk File Catalog >>Disk on 03/05/85");
    f.s().printLine("DISK" + std::to_string(page) + "   FILE.COM");
    f.pc->pageBreak();
    f.s().clear();
  }
  EXPECT_TRUE(f.pc->pacedScreens().empty());
  EXPECT_EQ(f.pc->pacedMs(), 0);
}

// A key typed during a hold ends it then, and is typed ahead for the next
// question to take or drop by its own rule.
TEST(Pace, AKeyTypedDuringAHoldEndsItAndIsTypedAhead) {
  Paced f;
  f.pc->typeDuringHold(300, "\"x\"");
  f.s().print("Adding to catalog");
  f.s().clear();
  ASSERT_EQ(f.pc->pacedScreens().size(), 1u);
  EXPECT_EQ(f.pc->pacedScreens()[0].ms, 300);
  auto k = f.pc->pollKey();
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(*k, Key::character('x'));
}

// A key typed while a question is up is the question's, even where the
// question empties the type-ahead when it starts.
TEST(Pace, AKeyTypedOnceTheQuestionIsUpIsNeverLost) {
  Paced f;
  f.pc->typeDuringHold(300, "Esc");
  f.s().clear();  // nothing to keep: no hold
  f.s().print("Drive containing VX7-FILE: ");
  f.pc->flushTypeahead();
  auto k = f.pc->waitKey(-1);
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(*k, Key::character(chr::kEsc));
  EXPECT_TRUE(f.pc->pacedScreens().empty());
}

// Pasted text is no key typed ahead: emptying the type-ahead keeps it, and
// a field's first step does not drop its first character.
TEST(Paste, PastedTextOutlivesTheTypeAheadEmptied) {
  Paced f;
  f.pc->type("~\"q\"");
  f.pc->paste("ab\n");
  f.pc->flushTypeahead();
  EXPECT_TRUE(f.pc->pastedKeyWaiting());
  f.pc->dropWaitingKey();
  std::string got;
  while (auto k = f.pc->pollKey()) got += static_cast<char>(k->ch);
  EXPECT_EQ(got, "ab ");
}

}  // namespace
}  // namespace vx
