// The kit services under the file access: code pages, disk files and the
// handle table.
#include "support/FileAccessFixture.h"

using namespace qvtest;

namespace {

// Each text is encoded from UTF-8 into its page and back, so it may hold only characters that page
// defines; otherwise the first RecodeString fails and ASSERT_TRUE ends the whole test.
TEST(CodePages, RoundTripsThroughEveryPage) {
  struct Case {
    int page;
    std::string text;
  };
  const Case cases[] = {
      {CodePageShiftJis, "日本語のテキスト ｱｲｳ ソ表能 ABC abc \\ ~"},
      {CodePageGbk, "中文文本，简体 ABC"},
      {CodePageUhc, "한국어 텍스트 ABC"},
      {CodePageBig5, "繁體中文 ABC"},
      {CodePageUtf16Le, "日本語 😀 ABC"},
      {CodePageUtf16Be, "日本語 😀 ABC"},
      {CodePageUtf32Le, "日本語 😀 ABC"},
      {CodePageUtf32Be, "日本語 😀 ABC"},
      {CodePageUtf8, "日本語 😀 ABC"},
      {CodePageWestern, "Grüße € ABC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    std::string encoded, back;
    ASSERT_TRUE(RecodeString(c.text, CodePageUtf8, c.page, encoded));
    ASSERT_TRUE(RecodeString(encoded, c.page, CodePageUtf8, back));
    EXPECT_EQ(back, c.text);
    // Counting in the target page must give the same number as counting the UTF-8 source, so a
    // multibyte sequence or surrogate pair counts as one character.
    EXPECT_EQ(CountChars(encoded.data(), static_cast<int>(encoded.size()), c.page),
              CountChars(c.text.data(), -1, CodePageUtf8));
    int all = 0;
    // The expected score below is at most the character count, so the four zero bytes appended
    // here must add nothing to it.
    std::string sample = encoded + std::string(4, '\0');
    // For a text holding the emoji, the expected score is one less than its character count: "日本語
    // 😀 ABC" has 9 characters and expects 8.
    EXPECT_EQ(ScoreEncoding(sample.data(), sample.size(), c.page, &all),
              c.page == CodePageWestern || c.text.find("😀") == std::string::npos
                  ? CountChars(c.text.data(), -1, CodePageUtf8)
                  : CountChars(c.text.data(), -1, CodePageUtf8) - 1);  // beyond U+FFFF is not scored valid
  }
  std::string missing;
  // Korean has no Shift-JIS form, so RecodeString must return false here.
  EXPECT_FALSE(RecodeString("한국어", CodePageUtf8, CodePageShiftJis, missing));
}

TEST(CodePages, CharacterLengthsAndCodes) {
  EXPECT_EQ(CharByteLength("\x82\xA0", CodePageShiftJis), 2);
  EXPECT_EQ(CharByteLength("\xE0\x40", CodePageShiftJis), 2);
  EXPECT_EQ(CharByteLength("\xA1", CodePageShiftJis), 1);  // half-width katakana
  EXPECT_EQ(CharByteLength("\x80", CodePageGbk), 2);
  EXPECT_EQ(CharByteLength("\x3D\xD8", CodePageUtf16Le), 4);
  EXPECT_EQ(CharByteLength("\xD8\x3D", CodePageUtf16Be), 4);
  // The length comes from the lead byte alone: a lone 0xF0 gives 4 and 0xFC gives 6 though only
  // one byte follows, while a stray continuation byte counts as 1.
  EXPECT_EQ(CharByteLength("\xF0", CodePageUtf8), 4);
  EXPECT_EQ(CharByteLength("\xFC", CodePageUtf8), 6);
  EXPECT_EQ(CharByteLength("\x80", CodePageUtf8), 1);
  int len = 0;
  // DecodeChar gives the page's own code, not a Unicode value; RecodeChar maps 0x82A0 in Shift-JIS
  // to U+3042 and back.
  EXPECT_EQ(DecodeChar("\x82\xA0", 2, CodePageShiftJis, &len), 0x82A0u);
  EXPECT_EQ(RecodeChar(0x82A0, CodePageShiftJis, CodePageUtf8), 0x3042u);
  EXPECT_EQ(RecodeChar(0x3042, CodePageUtf8, CodePageShiftJis), 0x82A0u);
  EXPECT_EQ(RecodeChar(0xD55C, CodePageUtf8, CodePageShiftJis), 0u);  // 한: not in Shift-JIS
  // Recoding within one page returns the code unchanged.
  EXPECT_EQ(RecodeChar(1234, CodePageShiftJis, CodePageShiftJis), 1234u);
  EXPECT_EQ(DecodeChar("\x80", 1, CodePageUtf8, &len), 0u);          // continuation byte
  EXPECT_EQ(DecodeChar("\xC0\x80", 2, CodePageUtf8, &len), 0u);      // over-long
  EXPECT_EQ(DecodeChar("\xED\xA0\x80", 3, CodePageUtf8, &len), 0u);  // surrogate
  EXPECT_EQ(DecodeChar("\xE3\x81", 2, CodePageUtf8, &len), 0u);      // cut short
  char buf[4];
  EXPECT_EQ(EncodeChar(0x41, CodePageShiftJis, buf, 4), 1);
  EXPECT_EQ(EncodeChar(0x82A0, CodePageShiftJis, buf, 4), 2);
  EXPECT_EQ(std::string(buf, 2), "\x82\xA0");
  EXPECT_EQ(EncodeChar(0x3042, CodePageUtf8, buf, 2), 0);  // no room
  const char* text = "aあb";
  // "aあb" is one byte, three bytes, one byte, so character 2 starts at byte 4; an index past the
  // end stops at byte 5, the terminator.
  EXPECT_EQ(CharAddress(text, 2, CodePageUtf8), text + 4);
  EXPECT_EQ(CharAddress(text, 9, CodePageUtf8), text + 5);
  // Selecting the program page also sets programCodePage, which the next line reads.
  EXPECT_EQ(SelectProgramCodePage(), CodePageUtf8);
  EXPECT_EQ(programCodePage, CodePageUtf8);
}

TEST(CodePages, ScoringFlags) {
  struct Case {
    std::string sample;
    int page;
    int allValid;
  };
  const Case cases[] = {
      {std::string("\0\0\0\0", 4), CodePageUtf32Le, 1},        // first unit zero
      {"abc\r\n" + std::string(4, '\0'), CodePageUtf16Le, 0},  // CR LF rule UTF-16 out
      {"abc\r\n" + std::string(4, '\0'), CodePageShiftJis, 1},
      {"\x85\x40" + std::string(4, '\0'), CodePageShiftJis, 0},  // an undefined row
      {"\xE3\x81\x82" + std::string(4, '\0'), CodePageUtf8, 1},
      {"\xE3\x81" + std::string(4, '\0'), CodePageUtf8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // Starting the flag at -1 shows that ScoreEncoding wrote it in every case.
    int all = -1;
    ScoreEncoding(c.sample.data(), c.sample.size(), c.page, &all);
    EXPECT_EQ(all, c.allValid);
    EXPECT_EQ(EncodingAllValid(c.sample.data(), c.sample.size(), c.page), c.allValid == 1);
  }
  // The walk never leaves the sample, whatever its last character claims.
  int all = 0;
  // A lone 0xFC claims six bytes but the sample has one, so nothing scores.
  EXPECT_EQ(ScoreEncoding("\xFC", 1, CodePageUtf8, &all), 0);
  // Two bytes hold no whole four-byte unit.
  EXPECT_EQ(ScoreEncoding("ab", 2, CodePageUtf32Le, &all), 0);
}

TEST(DiskFiles, ReadsClampToWholeElementsAndTrackTheEnd) {
  ScratchDir dir;
  DiskFile f = OpenDiskFile(dir.Write("f.bin", "0123456789").c_str());
  ASSERT_NE(f, nullptr);
  char buf[16];
  EXPECT_EQ(ReadDiskFile(buf, 4, 3, f), 2u);  // two whole elements of four
  EXPECT_EQ(TellDiskFile(f), 8);
  EXPECT_EQ(ReadDiskFile(buf, 4, 1, f), 0u);  // two bytes left: no whole element
  // A failed whole-element read leaves the end flag clear; the one-byte read that finds nothing
  // sets it, and DiskFileAtEnd then gives -1.
  EXPECT_EQ(DiskFileAtEnd(f), 0);
  EXPECT_EQ(ReadDiskFile(buf, 1, 5, f), 2u);
  EXPECT_EQ(ReadDiskFile(buf, 1, 1, f), 0u);
  EXPECT_EQ(DiskFileAtEnd(f), -1);
  // Origin 2 counts from the end of the ten bytes, so -3 lands at 7, and the seek clears the end
  // flag.
  EXPECT_EQ(SeekDiskFile(f, -3, 2), 0);
  EXPECT_EQ(DiskFileAtEnd(f), 0);
  EXPECT_EQ(TellDiskFile(f), 7);
  // A seek before the start fails with -1.
  EXPECT_EQ(SeekDiskFile(f, -1, 0), -1);
  EXPECT_EQ(ReadDiskFile(buf, 0, 5, f), 0u);
  EXPECT_EQ(CloseDiskFile(f), 0);
  EXPECT_EQ(OpenDiskFile(dir.path().c_str()), nullptr);  // a directory
}

// Each path part is matched on disk without regard to A to Z case, backslashes also separate
// parts, and the on-disk spelling comes back; a part that matches nothing gives an empty string.
TEST(DiskFiles, ResolutionIgnoresTheCaseOfAToZ) {
  ScratchDir dir;
  dir.Write("Data/SystemFiles/Logo.PNG", "x");
  EXPECT_EQ(ResolveDiskPath((dir / "DATA/systemfiles/logo.png").c_str()), dir / "Data/SystemFiles/Logo.PNG");
  EXPECT_EQ(ResolveDiskPath((dir / "data\\systemfiles\\LOGO.png").c_str()), dir / "Data/SystemFiles/Logo.PNG");
  EXPECT_EQ(ResolveDiskPath((dir / "Data/Other/logo.png").c_str()), "");
}

// The handle type stays registered across tests in one process, hence the static counter and the
// registration check; registering it again fails with -1.
TEST(HandleTable, HandlesAreNeverReusedAndDiscardCallsTheCallback) {
  static int closed = 0;
  const int type = 90;
  if (!HandleTypeRegistered(type)) {
    ASSERT_EQ(RegisterHandleType(
                  type, 16, 2, [](void*) { ++closed; }, "Test"),
              0);
  }
  EXPECT_EQ(RegisterHandleType(type, 16, 2, nullptr, "Again"), -1);
  int a = AllocateHandle(type), b = AllocateHandle(type);
  EXPECT_GT(a, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(AllocateHandle(type), -1);  // the limit
  EXPECT_NE(HandleRecord(type, a), nullptr);
  // A live handle looked up under another type gives null.
  EXPECT_EQ(HandleRecord(17, a), nullptr);
  EXPECT_EQ(DiscardHandle(type, a), 0);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(DiscardHandle(type, a), -1);
  int c = AllocateHandle(type);
  // Allocating after a was discarded still gives a different number.
  EXPECT_NE(c, a);
  DiscardAllHandles(type);
  EXPECT_EQ(LiveHandleCount(type), 0);
  // DiscardAllHandles runs the callback for each handle still live, here b and c, raising the
  // count from 1 to 3.
  EXPECT_EQ(closed, 3);
  EXPECT_EQ(AsyncLoadEnabled(), 0);
}

}  // namespace
