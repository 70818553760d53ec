/*
 * Checks the text helpers that the data loaders share: path joining, splitting by comma or regex,
 * lenient integer and hex colour parsing, the rule for skipped lines, line reading from a file,
 * and AnimationStrip timing and making. Most tests run a table of cases, each under SCOPED_TRACE
 * so a failure names its input. The tests that touch files or images first install the headless
 * platform with HeadlessPlatformGuard and write into a Scratch folder. The AnimationStrip tests
 * call Update by hand and count the updates between frame changes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <regex>

#include "framework/RegexText.h"
#include "framework/TextData.h"
#include "platform/Headless.h"
#include "support/FontFiles.h"
#include "support/Keys.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

using Pieces = std::vector<std::string>;

// AppendSlash adds "/" whatever the text ends with, so "Data/" gets a second slash and an empty
// text becomes just "/".
TEST(AppendSlash, AlwaysAppends) {
  EXPECT_EQ(AppendSlash("Data/ScenarioData\\Spring"), "Data/ScenarioData\\Spring/");
  EXPECT_EQ(AppendSlash("Data/"), "Data//");
  EXPECT_EQ(AppendSlash(""), "/");
}

TEST(SplitByRegex, TokenIterationRules) {
  struct Case {
    std::string text;
    Pieces pieces;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"1,bgm.mp3", {"1", "bgm.mp3"}},
      {"1,bgm.mp3,", {"1", "bgm.mp3"}},  // no piece after a trailing comma
      {",bgm.mp3", {"", "bgm.mp3"}},     // a leading comma leaves an empty piece
      {"a,,b", {"a", "", "b"}},
      {",", {""}},
      {",,", {"", ""}},
      {" // note", {" // note"}},
      {"a ,b", {"a ", "b"}},  // no trimming
  };
  // SplitByComma must agree with SplitByRegex over a comma on every case: an empty text gives no
  // piece, an empty piece at the end is dropped, and empty pieces before or between commas are
  // kept.
  std::regex comma(",");
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    EXPECT_EQ(SplitByRegex(c.text, comma), c.pieces);
    EXPECT_EQ(SplitByComma(c.text), c.pieces);
  }
  // With a multi-character pattern, a run of dashes is one separator, so "a--b-c" gives three
  // pieces and no empty one.
  EXPECT_EQ(SplitByRegex("a--b-c", std::regex("-+")), (Pieces{"a", "b", "c"}));
}

// The cases fix the rules: leading blanks are skipped, a sign must touch its digits ("- 4" is 0),
// reading stops at the first non-digit ("3.9" is 3), and values out of range clamp to INT_MAX or
// INT_MIN.
TEST(ParseLenientInt, LeadingIntegerOrZero) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"12abc", 12},
      {"abc", 0},
      {" 7", 7},
      {"\t-3x", -3},
      {"+5", 5},
      {"", 0},
      {"-", 0},
      {"- 4", 0},
      {"0012", 12},
      {"1 2", 1},
      {"3.9", 3},
      {"\xE3\x81\x82", 0},
      {"2147483647", INT_MAX},
      {"99999999999999999999", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-99999999999999999999", INT_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseLenientInt(c.text), c.value);
  }
}

TEST(ParseHexColor, ValidValuesAndMalformedOnesKeepThePrevious) {
  struct Case {
    const char* text;
    bool ok;
    unsigned int value;
  } cases[] = {
      {"ff0000", true, 0xFF0000},
      {"00FF00", true, 0x00FF00},
      {"0x0000ff", true, 0x0000FF},
      {"0XABCDEF", true, 0xABCDEF},
      {" 123456", true, 0x123456},
      {"12zz", true, 0x12},
      {"0x", true, 0},  // the 0 before the x is the number
      {"", false, 0},
      {"zz", false, 0},
      {"7fffffff", true, 0x7FFFFFFF},
      {"80000000", false, 0},  // beyond the int range
      {"fffffffffff", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The colour starts at a sentinel so a failed parse can be seen to leave it alone; "80000000"
    // fails because it is past 0x7FFFFFFF.
    unsigned int colour = 0xDEADBE;
    EXPECT_EQ(ParseHexColor(c.text, colour), c.ok);
    EXPECT_EQ(colour, c.ok ? c.value : 0xDEADBEu);
  }
}

TEST(IsSkippedLine, SameAsTheWholeLinePatterns) {
  // The loaders skip lines matching "" and "//.*" (ECMAScript, whole line).
  std::regex comment("//.*");
  const char* lines[] = {"",     "//",     "// note", "//a,b,c", " // note", "/ / x",
                         "a//b", "//a\rb", "//a\nb",  "/",       "1,x.mp3",  "\xE3\x81\x82//"};
  for (const char* line : lines) {
    SCOPED_TRACE(testing::PrintToString(std::string(line)));
    // The expected value comes from std::regex_match, and ECMAScript's "." matches neither CR nor
    // LF, so "//a\rb" and "//a\nb" are not skipped; " // note" is not skipped either, because of
    // its leading space.
    bool expected = std::string(line).empty() || std::regex_match(std::string(line), comment);
    EXPECT_EQ(IsSkippedLine(line), expected);
  }
}

TEST(ForEachTextLine, LongLinesComeInPiecesAndMissingFilesLoadNothing) {
  qvtest::HeadlessPlatformGuard guard;
  qvtest::Scratch dir;
  std::string path = dir.File("long.txt");
  qvtest::WriteBytes(path, std::string(3000, 'x') + "\r\nnext\r\n// c\r\n");
  Pieces lines;
  EXPECT_TRUE(ForEachTextLine(path, [&](const std::string& l) { lines.push_back(l); }));
  ASSERT_EQ(lines.size(), 4u);
  // A 3000-byte line comes as a 2047-byte piece, then the other 953 bytes, ended by the CR LF;
  // comment lines still reach the callback.
  EXPECT_EQ(lines[0].size(), 2047u);
  EXPECT_EQ(lines[1].size(), 953u);
  EXPECT_EQ(lines[2], "next");
  EXPECT_EQ(lines[3], "// c");
  // A missing file returns false before the callback is ever called.
  EXPECT_FALSE(ForEachTextLine(dir.File("absent.txt"), [&](const std::string&) { FAIL(); }));
}

TEST(AnimationStrip, FrameTimesAndLoopLimit) {
  AnimationStrip strip;
  strip.frames = {1, 2, 3, 4};
  strip.frameTime = 20;
  // Each frame shows for frameTime + 1 updates.
  std::vector<int> changes;
  int last = strip.frameIndex;
  for (int update = 1; update <= 84; ++update) {
    strip.Update();
    if (strip.frameIndex != last) changes.push_back(update);
    last = strip.frameIndex;
  }
  // With frameTime 20 each frame lasts 21 updates, so the frame changes at updates 21, 42, 63 and
  // 84, and the fourth change wraps to frame 0 and counts one loop.
  EXPECT_EQ(changes, (std::vector<int>{21, 42, 63, 84}));
  EXPECT_EQ(strip.loopsDone, 1);
  EXPECT_EQ(strip.finished, 0);  // unlimited strips loop for ever

  AnimationStrip limited;
  limited.frames = {1, 2, 3, 4};
  limited.frameTime = 20;
  limited.limited = 1;
  for (int update = 1; update <= 83; ++update) limited.Update();
  EXPECT_EQ(limited.finished, 0);
  EXPECT_EQ(limited.frameIndex, 3);
  // Update 84 is the wrap; after it the limited strip stays on frame 0 with its counter held at 0.
  limited.Update();  // wraps from the last frame to the first
  EXPECT_EQ(limited.finished, 1);
  EXPECT_EQ(limited.frameIndex, 0);
  for (int update = 0; update < 100; ++update) limited.Update();
  EXPECT_EQ(limited.frameIndex, 0);
  EXPECT_EQ(limited.counter, 0);
}

TEST(AnimationStrip, MadeFromOneImageRowByRow) {
  qvtest::HeadlessPlatformGuard guard;
  qvtest::Scratch dir;
  std::string path = dir.File("strip.png");
  ASSERT_TRUE(qvtest::WritePng(
      path, 80, 20, [](int x, int y) { return 0xFF000000u | static_cast<unsigned>(x / 20 + 2 * (y / 10)) * 0x40; }));
  // An 80×20 image cut into 20×10 frames, 4 across and 2 down, gives 8 frames; the strip is placed
  // at (5, 6) with frame time 3.
  AnimationStrip strip = MakeAnimationStrip(path, 20, 10, 4, 2, 5, 6, 3);
  ASSERT_EQ(strip.frames.size(), 8u);
  for (ImageHandle h : strip.frames) EXPECT_GT(h, 0);
  EXPECT_EQ(strip.x, 5);
  EXPECT_EQ(strip.y, 6);
  EXPECT_EQ(strip.frameTime, 3);
  EXPECT_EQ(strip.step, 1);
  EXPECT_EQ(strip.loopLimit, 1);
  EXPECT_EQ(strip.limited, 0);
  headless::ClearDraws();
  strip.frameIndex = 2;
  strip.Draw();
  ASSERT_EQ(headless::Draws().size(), 1u);
  EXPECT_EQ(headless::Draws()[0].handle, strip.frames[2]);
  EXPECT_TRUE(headless::Draws()[0].transparent);

  // Even when the image is missing, the strip still has 2×1 entries, each of them the handle -1.
  AnimationStrip missing = MakeAnimationStrip(dir.File("none.png"), 20, 10, 2, 1, 0, 0, 1);
  EXPECT_EQ(missing.frames, (std::vector<ImageHandle>{-1, -1}));
  missing.Draw();  // draws nothing, no crash
}
