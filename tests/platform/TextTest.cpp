// Text: installing fonts from memory, resolving the system's face names, and
// drawing and measuring text on the composed frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "platform/Headless.h"
#include "platform/Platform.h"
#include "platform/services/CodePage.h"
#include "support/FontFiles.h"
#include "support/HeadlessPlatform.h"
#include "support/Scratch.h"

namespace {

class Text : public ::testing::Test {
 protected:
  qvtest::HeadlessPlatform guard;

  void SetUp() override {
    if (!qvtest::InstallFonts()) GTEST_SKIP() << "the system font files are not installed";
  }

  // Bounding box of the lit pixels, and their count.
  struct Ink {
    int left = 640, top = 480, right = -1, bottom = -1, count = 0;
  };
  static Ink InkOf(std::uint32_t mask = 0xFFFFFF) {
    Ink ink;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (headless::PixelAt(x, y) & mask) {
          ink.left = std::min(ink.left, x);
          ink.right = std::max(ink.right, x);
          ink.top = std::min(ink.top, y);
          ink.bottom = std::max(ink.bottom, y);
          ++ink.count;
        }
    return ink;
  }
};

TEST_F(Text, TheTwoSystemFacesAreProportionalAndMonospaced) {
  FontHandle p = CreateTextFont("M+ 1p medium", 18);
  FontHandle m = CreateTextFont("M+ 1m medium", 18);
  ASSERT_GT(p, 0);
  ASSERT_GT(m, 0);
  EXPECT_NE(p, m);
  int pi = MeasureTextWidth("iiii", -1, p), pm = MeasureTextWidth("MMMM", -1, p);
  int mi = MeasureTextWidth("iiii", -1, m), mm = MeasureTextWidth("MMMM", -1, m);
  EXPECT_GT(pi, 0);
  EXPECT_LT(pi, pm);  // proportional: narrow i, wide M
  EXPECT_EQ(mi, mm);  // monospaced
  EXPECT_GT(mi, 0);
  // The faces come from the files, not from whatever the machine has installed.
  EXPECT_NE(headless::PathOf(p), headless::PathOf(m));
}

TEST_F(Text, FaceNamesResolveDeterministically) {
  // The same name always gives the same face, whatever its case.
  FontHandle a = CreateTextFont("M+ 1m medium", 20), b = CreateTextFont("m+ 1M MEDIUM", 20);
  EXPECT_EQ(MeasureTextWidth("iiii", -1, a), MeasureTextWidth("iiii", -1, b));
  // A face by its own family name.
  FontHandle family = CreateTextFont("M PLUS 1 Code", 20);
  EXPECT_EQ(MeasureTextWidth("iiii", -1, family), MeasureTextWidth("iiii", -1, a));
  // Any other face falls back to the first font installed.
  FontHandle other = CreateTextFont("MS Gothic", 20), first = CreateTextFont("M+ 1p medium", 20);
  ASSERT_GT(other, 0);
  EXPECT_EQ(MeasureTextWidth("iiiiMMMM", -1, other), MeasureTextWidth("iiiiMMMM", -1, first));
  EXPECT_GT(CreateTextFont(nullptr, 20), 0);
}

TEST_F(Text, SizeIsTheEmInPixels) {
  FontHandle small = CreateTextFont("M+ 1m medium", 12), large = CreateTextFont("M+ 1m medium", 24);
  int ws = MeasureTextWidth("MMMMMMMMMM", -1, small), wl = MeasureTextWidth("MMMMMMMMMM", -1, large);
  // The code face's Latin letters are half an em wide.
  EXPECT_NEAR(ws, 60, 2);
  EXPECT_NEAR(wl, 120, 2);
  // Full-width Japanese characters are one em wide in both faces.
  EXPECT_NEAR(MeasureTextWidth("あいうえお", -1, CreateTextFont("M+ 1p medium", 20)), 100, 3);
}

TEST_F(Text, DrawsInItsColourAndRecordsTheText) {
  FontHandle f = CreateTextFont("M+ 1p medium", 20);
  ASSERT_EQ(DrawFormattedText(100, 100, MakeColor(255, 0, 0), f, "Score %3d", 7), 0);
  Ink ink = InkOf();
  EXPECT_GT(ink.count, 20);
  EXPECT_GE(ink.left, 100);
  EXPECT_GE(ink.top, 100);
  EXPECT_LT(ink.bottom, 100 + 40);
  EXPECT_LE(ink.right, 100 + MeasureTextWidth("Score   7", -1, f) + 1);
  EXPECT_EQ(InkOf(0x00FFFF).count, 0);  // red only
  const auto& d = headless::Draws().back();
  EXPECT_EQ(d.kind, headless::DrawRecord::Text);
  EXPECT_EQ(d.text, "Score   7");
  EXPECT_EQ(d.handle, f);
  EXPECT_EQ(d.x, 100);
  EXPECT_EQ(d.y, 100);
  EXPECT_EQ(d.color, 0xFF0000u);
  // Anti-aliased: some edge pixels are neither black nor full red.
  bool partial = false;
  for (int i = 0; i < 640 * 480 && !partial; ++i) {
    std::uint32_t r = headless::Pixels()[i] >> 16;
    partial = r > 0 && r < 255;
  }
  EXPECT_TRUE(partial);
}

TEST_F(Text, ALineFeedStartsANewLineBelowAtTheSameX) {
  FontHandle f = CreateTextFont("M+ 1p medium", 16);
  DrawFormattedText(200, 50, MakeColor(255, 255, 255), f, "MMMM");
  Ink one = InkOf();
  ClearDrawTarget(nullptr);
  DrawFormattedText(200, 50, MakeColor(255, 255, 255), f, "MMMM\nMMMM");
  Ink two = InkOf();
  EXPECT_EQ(two.left, one.left);
  EXPECT_EQ(two.right, one.right);
  EXPECT_EQ(two.top, one.top);
  int step = two.bottom - one.bottom;
  EXPECT_GE(step, 16);  // at least the em
  EXPECT_LE(step, 30);
  EXPECT_EQ(two.count, 2 * one.count);
  EXPECT_EQ(headless::Draws().back().y2 - 50, 2 * step);
}

TEST_F(Text, BrightnessAndBlendApplyToText) {
  FontHandle f = CreateTextFont("M+ 1m medium", 24);
  auto brightest = [] {
    std::uint32_t best = 0;
    for (int i = 0; i < 640 * 480; ++i) best = std::max(best, headless::Pixels()[i] >> 8 & 255);
    return best;
  };
  DrawFormattedText(0, 0, MakeColor(0, 200, 0), f, "MMMM");
  EXPECT_EQ(brightest(), 200u);
  ClearDrawTarget(nullptr);
  SetBrightness(255, 128, 255);
  DrawFormattedText(0, 0, MakeColor(0, 200, 0), f, "MMMM");
  EXPECT_EQ(brightest(), 100u);  // round(200 x 128 / 255)
  EXPECT_EQ(headless::Draws().back().brightness[1], 128);
  ClearDrawTarget(nullptr);
  SetBrightness(255, 255, 255);
  SetBlendMode(BlendAlpha, 64);
  DrawFormattedText(0, 0, MakeColor(0, 200, 0), f, "MMMM");
  EXPECT_EQ(brightest(), 50u);  // round(200 x 64 / 255) over black
  EXPECT_EQ(headless::Draws().back().blendOpacity, 64);
}

TEST_F(Text, TextIsClippedToTheFrame) {
  FontHandle f = CreateTextFont("M+ 1p medium", 31);
  for (int x : {-100000, -20, 630, 100000, INT_MIN, INT_MAX})
    for (int y : {-100000, -10, 470, 100000, INT_MIN, INT_MAX})
      EXPECT_EQ(DrawFormattedText(x, y, 0xFFFFFF, f, "クリップ\nclip"), 0);
  std::string longLine(20000, 'W');
  EXPECT_EQ(DrawFormattedText(-5000, 200, 0xFFFFFF, f, longLine.c_str()), 0);
}

TEST_F(Text, MeasureTakesAByteLength) {
  FontHandle f = CreateTextFont("M+ 1p medium", 20);
  EXPECT_EQ(MeasureTextWidth("abcdef", 3, f), MeasureTextWidth("abc", -1, f));
  EXPECT_EQ(MeasureTextWidth("abc", 100, f), MeasureTextWidth("abc", -1, f));
  EXPECT_EQ(MeasureTextWidth("abc", 0, f), 0);
  // A length inside a character stops before it.
  EXPECT_EQ(MeasureTextWidth("aあ", 2, f), MeasureTextWidth("a", -1, f));
  EXPECT_EQ(MeasureTextWidth("aあ", 4, f), MeasureTextWidth("aあ", -1, f));
  // Of several lines, the widest.
  EXPECT_EQ(MeasureTextWidth("ab\nabcd\na", -1, f), MeasureTextWidth("abcd", -1, f));
  EXPECT_EQ(MeasureTextWidth(nullptr, -1, f), -1);
}

TEST(TextWithoutFonts, NoFontMeansNoFace) {
  qvtest::HeadlessPlatform guard;
  EXPECT_EQ(CreateTextFont("M+ 1p medium", 16), -1);
  EXPECT_EQ(DrawFormattedText(0, 0, 0xFFFFFF, -1, "x"), -1);
  EXPECT_EQ(MeasureTextWidth("x", -1, -1), -1);
}

TEST(TextWithoutFonts, GarbageFontDataInstallsNothing) {
  qvtest::HeadlessPlatform guard;
  std::string garbage = "definitely not a font file, just some bytes of text";
  EXPECT_EQ(InstallFontFromMemory(garbage.data(), garbage.size()), 0);
  EXPECT_EQ(InstallFontFromMemory(nullptr, 100), 0);
  EXPECT_EQ(InstallFontFromMemory(garbage.data(), 0), 0);
  // A font file cut short.
  std::string font = qvtest::ReadBytes(qvtest::kDataProportionalFont);
  if (!font.empty()) {
    std::string cut = font.substr(0, 200);
    EXPECT_EQ(InstallFontFromMemory(cut.data(), cut.size()), 0);
  }
  EXPECT_EQ(CreateTextFont("M+ 1p medium", 16), -1);
}

TEST(TextWithoutFonts, InstalledDataIsCopied) {
  qvtest::HeadlessPlatform guard;
  std::string font = qvtest::ReadBytes(qvtest::kDataMonospacedFont);
  if (font.empty()) GTEST_SKIP() << "the system font files are not installed";
  ASSERT_EQ(InstallFontFromMemory(font.data(), font.size()), 1);
  std::fill(font.begin(), font.end(), '\0');  // the caller frees its buffer
  font.clear();
  font.shrink_to_fit();
  FontHandle f = CreateTextFont("M+ 1m medium", 18);
  ASSERT_GT(f, 0);
  EXPECT_GT(MeasureTextWidth("abc", -1, f), 0);
  EXPECT_EQ(DrawFormattedText(0, 0, 0xFFFFFF, f, "abc"), 0);
}

// Glyph fallback: characters the system faces lack come from the Debian
// fallback faces, at the same size and on the same baseline.
constexpr const char* kVlProportional = "/usr/share/fonts/truetype/vlgothic/VL-PGothic-Regular.ttf";
constexpr const char* kVlFixed = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";
constexpr const char* kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

class TextFallback : public Text {
 protected:
  void SetUp() override {
    Text::SetUp();
    if (IsSkipped()) return;
    for (const char* file : {kVlProportional, kVlFixed, kNotoCjk})
      if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is not installed (fonts-vlgothic, fonts-noto-cjk)";
  }
  // The ink of a text drawn alone at (x, y).
  static Ink InkOfText(FontHandle f, const char* text, int x = 100, int y = 100) {
    ClearDrawTarget(nullptr);
    DrawFormattedText(x, y, 0xFFFFFF, f, text);
    return InkOf();
  }
};

TEST_F(TextFallback, CharactersTheFaceLacksComeFromTheChainInOrder) {
  FontHandle p = CreateTextFont("M+ 1p medium", 20), m = CreateTextFont("M+ 1m medium", 18);
  const std::string own = headless::PathOf(p);
  // The face's own characters stay with it.
  for (unsigned cp : {0x41u, 0x3042u, 0x5341u, 0x597Du}) EXPECT_EQ(headless::FaceOfChar(p, cp), own) << cp;
  // Symbols and JIS kanji the face lacks come from VL Gothic (proportional
  // or monospaced after the font), hangul and hanzi beyond JIS from Noto.
  struct Case {
    unsigned cp;
    const char* proportional;
    const char* fixed;
  };
  for (const Case& c : {Case{0x3010, "VL PGothic", "VL Gothic"},                  // 【
                        Case{0x266A, "VL PGothic", "VL Gothic"},                  // ♪
                        Case{0x2460, "VL PGothic", "VL Gothic"},                  // ①
                        Case{0x4E55, "VL PGothic", "VL Gothic"},                  // 乕
                        Case{0x4EEC, "Noto Sans CJK JP", "Noto Sans CJK JP"},     // 们
                        Case{0xC548, "Noto Sans CJK JP", "Noto Sans CJK JP"}}) {  // 안
    SCOPED_TRACE(c.cp);
    EXPECT_EQ(headless::FaceOfChar(p, c.cp), c.proportional);
    EXPECT_EQ(headless::FaceOfChar(m, c.cp), c.fixed);
  }
  // A code point no face has.
  EXPECT_EQ(headless::FaceOfChar(p, 0x10FFFD), "");
  EXPECT_EQ(headless::FaceOfChar(-1, 0x41), "");
}

TEST_F(TextFallback, FallbackCharactersDrawAtTheSizeOnTheBaselineWithinTheirWidth) {
  for (int size : {12, 16, 31}) {
    SCOPED_TRACE(size);
    FontHandle f = CreateTextFont("M+ 1p medium", size);
    // A JIS kanji from the fallback face is one em wide like the face's own.
    EXPECT_NEAR(MeasureTextWidth("乕", -1, f), size, 1);
    EXPECT_NEAR(MeasureTextWidth("们", -1, f), size, 1);
    EXPECT_NEAR(MeasureTextWidth("안", -1, f), size, 1 + size / 10);  // Noto's hangul are a little narrower
    // Its ink sits where the face's own kanji's ink does.
    Ink own = InkOfText(f, "口"), fallback = InkOfText(f, "乕"), hangul = InkOfText(f, "안");
    EXPECT_GT(fallback.count, size);
    EXPECT_NEAR(fallback.bottom, own.bottom, 1 + size / 12);
    EXPECT_NEAR(fallback.top, own.top, 1 + size / 8);
    EXPECT_NEAR(hangul.bottom, own.bottom, 1 + size / 8);
    // Mixed lines: every stretch is drawn, inside the measured width, in order.
    int wa = MeasureTextWidth("a", -1, f), wb = MeasureTextWidth("【", -1, f);
    EXPECT_EQ(MeasureTextWidth("a【a", -1, f), 2 * wa + wb);
    Ink mixed = InkOfText(f, "【十五夜】♪★※①→ 你好 안녕");
    EXPECT_GE(mixed.left, 100);
    EXPECT_LE(mixed.right, 100 + MeasureTextWidth("【十五夜】♪★※①→ 你好 안녕", -1, f));
    // The bracket after an "a" starts at the a's advance: right of x 100 the
    // two frames are the same.
    InkOfText(f, "【");
    std::vector<std::uint32_t> alone(headless::Pixels(), headless::Pixels() + 640 * 480);
    InkOfText(f, "a【", 100 - wa);
    int differ = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 100; x < 640; ++x) differ += headless::PixelAt(x, y) != alone[static_cast<std::size_t>(y) * 640 + x];
    EXPECT_EQ(differ, 0);
  }
}

TEST_F(TextFallback, EachFallbackCharacterIsDrawnInTheRecordAndTheRunCache) {
  FontHandle f = CreateTextFont("M+ 1p medium", 16);
  // The face's missing-glyph box is the same for every character it lacks;
  // the fallback faces draw them apart.
  std::set<std::string> shapes;
  for (const char* c : {"【", "♪", "★", "※", "①", "→", "你", "안"}) {
    Ink ink = InkOfText(f, c);
    EXPECT_GT(ink.count, 10) << c;
    std::ostringstream shape;
    shape << ink.count << "/" << ink.left << "," << ink.top << "," << ink.right << "," << ink.bottom;
    shapes.insert(shape.str());
  }
  EXPECT_GE(shapes.size(), 7u);
  // Drawn again from the run cache, the same pixels.
  InkOfText(f, "【十五夜】♪");
  std::vector<std::uint32_t> first(headless::Pixels(), headless::Pixels() + 640 * 480);
  InkOfText(f, "【十五夜】♪");
  EXPECT_TRUE(std::equal(first.begin(), first.end(), headless::Pixels()));
  EXPECT_EQ(headless::Draws().back().text, "【十五夜】♪");
  // Unsmoothed fonts draw fallback characters unsmoothed too.
  FontHandle plain = CreateTextFont("M+ 1p medium", 16, -1, 0);
  ClearDrawTarget(nullptr);
  DrawFormattedText(0, 0, MakeColor(255, 255, 255), plain, "【♪안】");
  int lit = 0;
  for (int i = 0; i < 640 * 480; ++i) {
    std::uint32_t v = headless::Pixels()[i] & 0xFF;
    EXPECT_TRUE(v == 0 || v == 255);
    lit += v == 255;
  }
  EXPECT_GT(lit, 40);
}

// Every character of the four East Asian code pages, listed through the
// code-page services, has a glyph in the face or its chain; only private-use
// and control codes may lack one.
TEST_F(TextFallback, EveryCharacterOfTheFourCodePagesHasAGlyph) {
  FontHandle p = CreateTextFont("M+ 1p medium", 16), m = CreateTextFont("M+ 1m medium", 18);
  for (int page : {CodePageShiftJis, CodePageGbk, CodePageUhc, CodePageBig5}) {
    SCOPED_TRACE(page);
    int characters = 0;
    std::vector<unsigned> exceptions, faults;
    for (unsigned code = 0x20; code <= 0xFFFF; ++code) {
      unsigned char bytes[2];
      int n = code < 0x100 ? 1 : 2;
      if (n == 1) {
        bytes[0] = static_cast<unsigned char>(code);
      } else {
        bytes[0] = static_cast<unsigned char>(code >> 8);
        bytes[1] = static_cast<unsigned char>(code & 0xFF);
      }
      int length = 0;
      unsigned decoded = DecodeChar(bytes, n, page, &length);
      if (decoded == 0 || length != n || decoded == 0x7F) continue;
      unsigned cp = RecodeChar(decoded, page, CodePageUtf8);
      if (cp == 0) continue;
      ++characters;
      if (!headless::FaceOfChar(p, cp).empty() && !headless::FaceOfChar(m, cp).empty()) continue;
      bool privateUse = cp >= 0xE000 && cp <= 0xF8FF;
      bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
      (privateUse || control ? exceptions : faults).push_back(cp);
    }
    EXPECT_GT(characters, 9000);
    std::ostringstream list;
    for (unsigned cp : faults) list << " U+" << std::hex << std::uppercase << cp;
    EXPECT_TRUE(faults.empty()) << faults.size() << " characters without a glyph:" << list.str();
    // The exceptions by code point, runs of consecutive codes joined.
    std::ostringstream allowed;
    allowed << std::hex << std::uppercase;
    for (std::size_t i = 0; i < exceptions.size();) {
      std::size_t j = i;
      while (j + 1 < exceptions.size() && exceptions[j + 1] == exceptions[j] + 1) ++j;
      allowed << " U+" << exceptions[i];
      if (j > i) allowed << "..U+" << exceptions[j];
      i = j + 1;
    }
    std::printf("code page %d: %d characters; %zu private-use or control codes without a glyph:%s\n", page, characters,
                exceptions.size(), allowed.str().c_str());
  }
}

TEST(TextFallbackMissing, AMissingOrBrokenFallbackFaceIsSkippedSilently) {
  qvtest::HeadlessPlatform guard;
  if (!qvtest::InstallFonts()) GTEST_SKIP() << "the system font files are not installed";
  qvtest::Scratch dir;
  std::string broken = dir.File("broken.ttf");
  qvtest::WriteBytes(broken, "not a font at all, only some text bytes");
  // No usable face: the characters the face lacks draw as today (its box).
  headless::SetFallbackFaces({{"/nonexistent/fallback.ttf", 0}, {broken, 0}, {broken, 7}});
  FontHandle f = CreateTextFont("M+ 1p medium", 16);
  ASSERT_GT(f, 0);
  EXPECT_EQ(headless::FaceOfChar(f, 0x3010), "");
  int box = MeasureTextWidth("【", -1, f);
  EXPECT_GT(box, 0);
  EXPECT_EQ(DrawFormattedText(10, 10, 0xFFFFFF, f, "【十五夜】♪ 안녕"), 0);
  EXPECT_EQ(MeasureTextWidth("【】", -1, f), 2 * box);
  EXPECT_TRUE(headless::MessageBoxes().empty());
  // A usable face after missing ones still serves.
  if (!std::filesystem::exists(kVlProportional)) return;
  headless::SetFallbackFaces({{"/nonexistent/fallback.ttf", 0}, {kVlProportional, 0}});
  FontHandle g = CreateTextFont("M+ 1p medium", 16);
  EXPECT_EQ(headless::FaceOfChar(g, 0x3010), "VL PGothic");
  EXPECT_EQ(headless::FaceOfChar(g, 0xC548), "");  // VL Gothic has no hangul
}

}  // namespace
