// The plain-string tests must answer exactly as the whole-text ECMAScript
// patterns they stand for, including the rule that "." matches neither CR
// nor LF.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "framework/RegexText.h"
#include "framework/TextData.h"
#include "script/ScriptText.h"

namespace {

// The texts test the edges of each pattern: empty text, a token at the very start or end, CR or LF
// beside it, the wrong case, and runs such as "===" where a token could match in more than one
// place.
const std::vector<std::string> kTexts = {
    "",
    "<mv>",
    "x<mv>y",
    "<mv",
    "mv>",
    "<MV>",
    "a\r<mv>",
    "<mv>\n",
    "<mv>\rb",
    "\r",
    "==",
    "a==",
    "==b",
    "a==b",
    "a===b",
    "a\n==b",
    "var1==var2==3",
    "a>=b",
    " var1 == 3 ",
    "BIT",
    "aBITb",
    "var3BIT0",
    "var",
    "var1",
    "xvar12y",
    "varx1",
    "VAR1",
    "v ar1",
    "var\r1",
    "12",
    "x",
    "-3",
    "x5",
    "[ObjectID]",
    "[]",
    "[",
    "]",
    "[a]\r",
    "//",
    "//x",
    "/x",
    " //x",
    "//\n",
    "+=",
    "a+=b",
    "a+=",
    "a=b",
    "=b",
    "a=",
    "a\r=b",
    "1\n",
};

// A plain-string test paired with the ECMAScript pattern it must agree with; std::regex_match
// matches the pattern against the whole text.
struct PatternCase {
  const char* pattern;
  bool (*test)(std::string_view);
};

// These wrappers bind the token that the pattern surrounds, which gives each test the signature
// PatternCase::test needs.
bool ContainsMv(std::string_view t) { return scripttext::Contains(t, "<mv>"); }
// Because regex_match must cover the whole text and "." skips CR and LF, ".+==.+" needs at least
// one character on each side and no line break anywhere outside the token, so "a\n==b" is false.
bool InfixEq(std::string_view t) { return scripttext::HasInfix(t, "=="); }
bool InfixGe(std::string_view t) { return scripttext::HasInfix(t, ">="); }
bool InfixBit(std::string_view t) { return scripttext::HasInfix(t, "BIT"); }
bool InfixPlusEq(std::string_view t) { return scripttext::HasInfix(t, "+="); }
// "a==b" also matches ".+=.+", since either "=" can be the token and the other one falls inside
// ".+".
bool InfixAssign(std::string_view t) { return scripttext::HasInfix(t, "="); }

// Each fixed text is checked against every pattern; SCOPED_TRACE names the pattern and text, so a
// failing EXPECT shows which pair disagreed.
TEST(ScriptText, AgreesWithTheWholeTextPatterns) {
  const PatternCase cases[] = {
      {".*<mv>.*", &ContainsMv},
      {".+==.+", &InfixEq},
      {".+>=.+", &InfixGe},
      {".+BIT.+", &InfixBit},
      {".+\\+=.+", &InfixPlusEq},
      {".+=.+", &InfixAssign},
      {"\\[.*\\]", &scripttext::IsBracketed},
      {"//.*", &scripttext::IsComment},
      {".*var[0-9]+.*", &scripttext::NamesVariable},
      {"^.*[0-9]+.*$", &scripttext::HoldsDigit},
  };
  for (const PatternCase& c : cases) {
    // The pattern is compiled once per case rather than once per text.
    std::regex pattern(c.pattern);
    for (const std::string& text : kTexts) {
      SCOPED_TRACE(std::string(c.pattern) + " on \"" + text + "\"");
      EXPECT_EQ(c.test(text), std::regex_match(text, pattern));
    }
  }
}

// Random short texts over the characters the patterns care about: every
// plain-string answer must equal the regular expression's.
TEST(ScriptText, AgreesWithTheRegexOnRandomTexts) {
  // The alphabet holds the characters the patterns and extractors react to: tag and comparison
  // signs, the letters of BIT, brackets, slashes, braces, minus, digits, hex letters and CR/LF.
  const std::string alphabet = "<mv>=!BIT+a1r9-[]/{}\r\nfF0";
  // With a fixed seed the same 10000 texts come up on every run, so a failure can be reproduced.
  std::mt19937 random(20261212);
  // patterns and tests are parallel arrays indexed by p, so their order must match entry for
  // entry.
  const std::regex patterns[] = {std::regex(".*<mv>.*"), std::regex(".+==.+"),        std::regex(".+BIT.+"),
                                 std::regex(".+\\+=.+"), std::regex(".+=.+"),         std::regex("\\[.*\\]"),
                                 std::regex("//.*"),     std::regex(".*var[0-9]+.*"), std::regex("^.*[0-9]+.*$")};
  bool (*const tests[])(std::string_view) = {&ContainsMv,
                                             &InfixEq,
                                             &InfixBit,
                                             &InfixPlusEq,
                                             &InfixAssign,
                                             &scripttext::IsBracketed,
                                             &scripttext::IsComment,
                                             &scripttext::NamesVariable,
                                             &scripttext::HoldsDigit};
  // The reference patterns: integer takes any run of minus signs followed by digits, brace a group
  // without inner braces, hex six hex digits in a row, and eq the separator for the split.
  const std::regex integer("-*[0-9]+"), brace("\\{[^\\{\\}]*\\}"), hex("[0-9a-fA-F]{6}"), eq("==");
  for (int n = 0; n < 10000; ++n) {
    std::string text;
    // Lengths run from 0 to 8, so the empty text is among the cases.
    int length = static_cast<int>(random() % 9);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    // Every fifth text gets "var" inserted at a position from 0 to its size, which gives
    // NamesVariable frequent positives.
    if (n % 5 == 0) text.insert(random() % (text.size() + 1), "var");
    SCOPED_TRACE("\"" + text + "\"");
    // ASSERT stops at the first text that disagrees, so the output holds a single trace.
    for (std::size_t p = 0; p < std::size(tests); ++p)
      ASSERT_EQ(tests[p](text), std::regex_match(text, patterns[p])) << "pattern " << p;

    std::vector<int> integers;
    // sregex_iterator yields matches that do not overlap, from left to right, and ExtractIntegers
    // must return them in that order.
    for (std::sregex_iterator it(text.begin(), text.end(), integer), end; it != end; ++it)
      integers.push_back(ParseLenientInt(it->str()));
    ASSERT_EQ(scripttext::ExtractIntegers(text), integers);

    std::vector<std::string> groups;
    for (std::sregex_iterator it(text.begin(), text.end(), brace), end; it != end; ++it)
      groups.push_back(it->str().substr(1, it->str().size() - 2));
    ASSERT_EQ(scripttext::BraceGroups(text), groups);

    std::smatch m;
    // Only the first run of six hex digits counts, read in base 16; with no such run the answer is
    // 0.
    int colour = std::regex_search(text, m, hex) ? static_cast<int>(std::stoul(m.str(), nullptr, 16)) : 0;
    ASSERT_EQ(scripttext::FirstHexColour(text), colour);

    ASSERT_EQ(scripttext::SplitAt(text, "=="), SplitByRegex(text, eq));
  }
}

TEST(ScriptText, SplitsLikeTheRegexSplit) {
  using V = std::vector<std::string>;
  EXPECT_EQ(scripttext::SplitAt("var1==var2==3", "=="), (V{"var1", "var2", "3"}));
  EXPECT_EQ(scripttext::SplitAt("a===b", "=="), (V{"a", "=b"}));
  // An empty last piece is dropped, but an empty first piece is kept, as the next case shows.
  EXPECT_EQ(scripttext::SplitAt("a==", "=="), (V{"a"}));  // no empty last piece
  EXPECT_EQ(scripttext::SplitAt("==a", "=="), (V{"", "a"}));
  // Splitting at "=" leaves an empty piece between the two adjacent signs.
  EXPECT_EQ(scripttext::SplitAt("var1==2", "="), (V{"var1", "", "2"}));
  EXPECT_EQ(scripttext::SplitAt("", "=="), V{});
}

TEST(ScriptText, ExtractsIntegersAsTheMinusDigitsPattern) {
  using V = std::vector<int>;
  EXPECT_EQ(scripttext::ExtractIntegers("var12"), V{12});
  EXPECT_EQ(scripttext::ExtractIntegers("var1x2"), (V{1, 2}));
  EXPECT_EQ(scripttext::ExtractIntegers("var3-1"), (V{3, -1}));
  EXPECT_EQ(scripttext::ExtractIntegers("--2"), V{0});  // several minus signs read 0
  EXPECT_EQ(scripttext::ExtractIntegers("a--b-7"), V{-7});
  // The space separates the minus sign from the digits, so only 5 matches.
  EXPECT_EQ(scripttext::ExtractIntegers("- 5"), V{5});
  EXPECT_EQ(scripttext::ExtractIntegers("none"), V{});
  // Far beyond an int: read leniently, never wrapped into a small index.
  EXPECT_EQ(scripttext::ExtractIntegers("var4294967297"), V{2147483647});
}

TEST(ScriptText, FindsBraceGroupsWithoutInnerBraces) {
  using V = std::vector<std::string>;
  EXPECT_EQ(scripttext::BraceGroups("<sel>,a,b,{1,3}"), V{"1,3"});
  EXPECT_EQ(scripttext::BraceGroups("{-1} {--2}"), (V{"-1", "--2"}));
  // The outer braces hold inner braces, so only the inner group "b" counts.
  EXPECT_EQ(scripttext::BraceGroups("{a{b}c}"), V{"b"});
  // The trailing "{" has no closing brace and yields no group.
  EXPECT_EQ(scripttext::BraceGroups("{}{"), V{""});
  EXPECT_EQ(scripttext::BraceGroups("{\r}"), V{"\r"});  // a negated class spans line breaks
  EXPECT_EQ(scripttext::BraceGroups("no groups }{"), V{});
}

TEST(ScriptText, ReadsTheFirstSixHexDigitsInARow) {
  EXPECT_EQ(scripttext::FirstHexColour("xy00ff00"), 0x00FF00);
  EXPECT_EQ(scripttext::FirstHexColour("FF0000"), 0xFF0000);
  // The "g" breaks the first run after five digits, so the later run of six is read.
  EXPECT_EQ(scripttext::FirstHexColour("12345g123456"), 0x123456);
  EXPECT_EQ(scripttext::FirstHexColour("abcdefab"), 0xABCDEF);
  EXPECT_EQ(scripttext::FirstHexColour("red"), 0);
  // Five digits are one too few for a colour, so the answer is 0.
  EXPECT_EQ(scripttext::FirstHexColour("12345"), 0);
}

}  // namespace
