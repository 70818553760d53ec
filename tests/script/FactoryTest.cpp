// The factory tables: their size and order, and how a factory reads a line.
#include <gtest/gtest.h>

#include "script/Condition.h"
#include "script/PictureLayers.h"
#include "shell/StartUp.h"
#include "support/ScriptFixture.h"

using namespace qvtest;

namespace {

using Fields = std::vector<std::string>;

using FactoryTable = ScriptFixture;

TEST_F(FactoryTable, RegistrationFillsBothTablesOnceInOrder) {
  EXPECT_EQ(commandFactoriesA.size(), 17u);
  EXPECT_EQ(commandFactoriesB.size(), 15u);
  // Registering again empties the table first.
  RegisterCommandFactoriesA();
  RegisterCommandFactoriesB();
  EXPECT_EQ(commandFactoriesA.size(), 17u);
  EXPECT_EQ(commandFactoriesB.size(), 15u);
  // Each command kind of the engine sits at its place in table A.
  EXPECT_EQ(Takers({"<var>", "var1=2"}), std::vector<std::string>{"A12"});
  EXPECT_EQ(Takers({"<pct>", "GEN", "1", "2", "3", "4"}), std::vector<std::string>{"A16"});
  EXPECT_EQ(Takers({"<str>", "hi", "1", "ffffff", "GEN", "3", "4"}), std::vector<std::string>{"A17"});
}

TEST_F(FactoryTable, StartUpFillsTheTables) {
  commandFactoriesA.clear();
  commandFactoriesB.clear();
  RegisterScriptCommands();
  EXPECT_EQ(commandFactoriesA.size(), 17u);
  EXPECT_EQ(commandFactoriesB.size(), 15u);
}

TEST_F(FactoryTable, EveryFactoryIsOfferedTheLineAndAllResultsAreKept) {
  // Factories that take a line when field 0 holds their tag, and say who made
  // the command; they record the object id they were given.
  std::vector<std::string> log;
  auto tagged = [&log](const std::string& tag, const std::string& who) -> CommandFactory {
    return [&log, tag, who](const Fields& fields, int objectId) -> std::shared_ptr<CommandBase> {
      log.push_back(who + ":" + std::to_string(objectId));
      if (!commandfields::HasTag(fields, tag.c_str())) return nullptr;
      return Stub(who, 1, false, nullptr);
    };
  };
  commandFactoriesA = {tagged("<x>", "A1"), tagged("<y>", "A2")};
  commandFactoriesB = {tagged("<x>", "B1")};

  std::vector<std::shared_ptr<CommandBase>> out;
  OfferLineToFactories({"<y><x>", "1"}, 9, out);
  // Every factory saw the line once, table A first, with the same object id.
  EXPECT_EQ(log, (std::vector<std::string>{"A1:9", "A2:9", "B1:9"}));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(static_cast<StubCommand&>(*out[0]).name, "A1");
  EXPECT_EQ(static_cast<StubCommand&>(*out[1]).name, "A2");
  EXPECT_EQ(static_cast<StubCommand&>(*out[2]).name, "B1");

  out.clear();
  OfferLineToFactories({"<z>"}, 0, out);
  EXPECT_TRUE(out.empty());  // a line nobody takes yields nothing
}

TEST_F(FactoryTable, TagsAreFoundAnywhereInFieldZeroOnly) {
  struct Case {
    Fields fields;
    bool taken;
  } cases[] = {
      {{"<var>", "var1=2"}, true},       {{"  x<var>y ", "var1=2"}, true},
      {{"var", "var1=2"}, false},         // without its angle brackets
      {{"<VAR>", "var1=2"}, false},       // case-sensitive
      {{"x", "<var>", "var1=2"}, false},  // a tag in another field
      {{"<var>\r", "var1=2"}, false},     // "." spans no CR
      {{"<var>", "var1=2", ""}, false},   // an empty third field counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields[0]);
    EXPECT_EQ(MakeVariableCommand(c.fields, 0) != nullptr, c.taken);
  }
}

TEST_F(FactoryTable, FieldCountsAreExact) {
  for (std::size_t n = 1; n <= 9; ++n) {
    SCOPED_TRACE(n);
    Fields pct(n, "1");
    pct[0] = "<pct>";
    EXPECT_EQ(MakePictureCommand(pct, 0) != nullptr, n == 6);
    Fields str(n, "1");
    str[0] = "<str>";
    EXPECT_EQ(MakeStringCommand(str, 0) != nullptr, n == 7);
  }
}

TEST(FactoryFields, ReadObjectsFlagsAndModes) {
  using namespace commandfields;
  EXPECT_EQ(Object("this", 5), 5);
  EXPECT_EQ(Object(" this one", 5), 5);
  EXPECT_EQ(Object("This", 5), 0);  // case-sensitive: read as a number
  EXPECT_EQ(Object("12", 5), 12);
  EXPECT_EQ(Object("x", 5), 0);
  EXPECT_TRUE(Flag("true"));
  EXPECT_TRUE(Flag("untrue!"));
  EXPECT_FALSE(Flag("TRUE"));
  EXPECT_FALSE(Flag("false"));
  EXPECT_EQ(MessageMode("GEN"), 0);
  EXPECT_EQ(MessageMode("CONT"), 1);
  EXPECT_EQ(MessageMode("DEL"), 2);
  EXPECT_EQ(MessageMode("CONTDEL"), 2);
  EXPECT_EQ(MessageMode("del"), 0);
  EXPECT_EQ(MessageMode("anything"), 0);
  EXPECT_EQ(ShowMode("GEN"), 0);
  EXPECT_EQ(ShowMode("xGENx"), 0);
  EXPECT_EQ(ShowMode("DEL"), 1);
  EXPECT_EQ(ShowMode("gen"), 1);
  EXPECT_EQ(Number(" -12abc"), -12);
  EXPECT_EQ(Number("abc"), 0);
}

TEST(PictureFactories, ReadTheirFields) {
  auto pct = std::dynamic_pointer_cast<PictureCommand>(MakePictureCommand({"<pct>", "GEN", "7", "2", "-30", "40x"}, 0));
  ASSERT_TRUE(pct);
  EXPECT_EQ(pct->mode, 0);
  EXPECT_EQ(pct->pictureId, 7);
  EXPECT_EQ(pct->layer, 2);
  EXPECT_EQ(pct->x, -30);
  EXPECT_EQ(pct->y, 40);
  EXPECT_FALSE(pct->blocking);

  auto erase = std::dynamic_pointer_cast<PictureCommand>(MakePictureCommand({"<pct>", "DEL", "7", "2", "0", "0"}, 0));
  ASSERT_TRUE(erase);
  EXPECT_EQ(erase->mode, 1);

  // The text is taken as it stands: no line-break replacement.
  auto str = std::dynamic_pointer_cast<StringCommand>(
      MakeStringCommand({"<str>", "50%\\n", "3", "xy00ff00", "GEN", "10", "20"}, 0));
  ASSERT_TRUE(str);
  EXPECT_EQ(str->text, "50%\\n");
  EXPECT_EQ(str->layer, 3);
  EXPECT_EQ(str->colour, 0x00FF00);
  EXPECT_EQ(str->mode, 0);
  EXPECT_EQ(str->x, 10);
  EXPECT_EQ(str->y, 20);
  EXPECT_FALSE(str->blocking);

  auto black =
      std::dynamic_pointer_cast<StringCommand>(MakeStringCommand({"<str>", "t", "1", "red", "gen", "0", "0"}, 0));
  ASSERT_TRUE(black);
  EXPECT_EQ(black->colour, 0);
  EXPECT_EQ(black->mode, 1);
}

}  // namespace
