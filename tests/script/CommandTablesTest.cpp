// Every command kind of the messages, objects, screen, music, sounds and
// progress sits at its own slot of the two factory tables and takes its lines
// only there.
#include <gtest/gtest.h>

#include "support/CommandFixture.h"

using namespace qvtest;

namespace {

using Lines = std::vector<std::string>;

using CommandTables = CommandFixture;

TEST_F(CommandTables, EachKindTakesItsLinesAtItsSlot) {
  struct Case {
    Lines fields;
    const char* slot;
  } cases[] = {
      {{"<mv>", "this", "UP", "1"}, "A1"},
      {{"<mpmv>", "this", "1", "2", "3"}, "A2"},
      {{"<cgoc>", "this", "nocng", "1"}, "A3"},
      {{"<cgos>", "this", "8"}, "A4"},
      {{"<cgsm>", "this", "true"}, "A5"},
      {{"<cgmo>", "this"}, "A6"},
      {{"<cgmc>", "0", "0", "1", "1", "5"}, "A7"},
      {{"<chrw>", "GEN", "text", "1", "0"}, "A8"},
      {{"<sysw>", "GEN", "text"}, "A9"},
      {{"<trns>", "8"}, "A10"},
      {{"<flsh>", "-8"}, "A11"},
      {{"<bgm>", "1", "true", "0", "5"}, "A13"},
      {{"<snd>", "1", "255"}, "A14"},
      {{"<title>"}, "A15"},
      {{"<mark>", "3"}, "B1"},
      {{"<elp>"}, "B13"},
      {{"<unlock_img>", "4"}, "B14"},
      {{"<exchrw>", "GEN", "text", "1", "0"}, "B15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields[0]);
    EXPECT_EQ(Takers(c.fields, 5), std::vector<std::string>{c.slot});
    // The same line with one field more or less is nobody's (a close of a
    // message needs only its mode, so those are left out here).
    Lines longer = c.fields;
    longer.push_back("1");
    if (c.fields[0] != "<chrw>" && c.fields[0] != "<exchrw>") {
      EXPECT_TRUE(Takers(longer, 5).empty());
    }
    if (c.fields.size() > 1) {
      Lines shorter(c.fields.begin(), c.fields.end() - 1);
      EXPECT_TRUE(Takers(shorter, 5).empty());
    }
  }
}

TEST_F(CommandTables, TheTagMustStandInFieldZeroAsWritten) {
  // The tag elsewhere, or without its brackets, or in another case: nothing.
  for (const Lines& line : {Lines{"x", "<title>"}, Lines{"title"}, Lines{"<Title>"}, Lines{"<elp >"},
                            Lines{"mark", "3"}, Lines{"1", "<mark>"}, Lines{"<mv>\r", "1", "UP", "1"}}) {
    SCOPED_TRACE(line[0]);
    EXPECT_TRUE(Takers(line).empty());
  }
}

TEST_F(CommandTables, OneLineCanYieldSeveralCommandsTableAFirst) {
  EXPECT_EQ(CommandsFor({"<trns><mark>", "-8"}), (std::vector<std::string>{"trns(-8)", "mark(-8)"}));
  EXPECT_EQ(CommandsFor({"<flsh><trns><unlock_img>", "5"}),
            (std::vector<std::string>{"trns(+5)", "flsh(+5)", "unlock(5)"}));
  // Counts differ: only those whose count fits take the line.
  EXPECT_EQ(CommandsFor({"<title><elp>"}), (std::vector<std::string>{"title", "elp"}));
}

}  // namespace
