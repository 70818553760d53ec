// The text line reader: line ends, piece sizes, encoding detection and the
// conversion of every encoding to UTF-8 lines.
#include "FileAccessTestUtil.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(FileAccessTest, LinesEndOnlyAtCrLf) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  };
  const Case cases[] = {
      {"crlf, no final end", "abc\r\ndef", {"abc", "def"}},
      {"final crlf", "abc\r\ndef\r\n", {"abc", "def"}},
      {"lone cr stays", "a\rb\r\n", {"a\rb"}},
      {"lone lf stays", "a\nb\r\nc", {"a\nb", "c"}},
      {"cr cr lf keeps all three", "a\r\r\nb\r\nc", {"a\r\r\nb", "c"}},
      {"cr at the very end", "ab\r", {"ab\r"}},
      {"empty lines", "\r\n\r\nx", {"", "", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadLines(dir.Write("t.txt", c.bytes)), c.lines);
  }
}

TEST_F(FileAccessTest, LongLinesComeInPiecesOf2047Units) {
  std::string exact(2047, 'x');
  EXPECT_EQ(ReadLines(dir.Write("a.txt", exact + "\r\nnext\r\n")), (Lines{exact, "", "next"}));
  std::string long3000(3000, 'y');
  EXPECT_EQ(ReadLines(dir.Write("b.txt", long3000 + "\r\n")),
            (Lines{std::string(2047, 'y'), std::string(953, 'y')}));
}

TEST_F(FileAccessTest, MultibyteCharacterThatDoesNotFitIsPushedBack) {
  // 2045 bytes and a character of three UTF-8 bytes: it would end at unit 2048.
  const std::string a = "あ";
  std::string head(2045, 'z');
  for (int page : {CodePageShiftJis, CodePageUtf8}) {
    SCOPED_TRACE(page);
    std::string text = (page == CodePageUtf8 ? "\xEF\xBB\xBF" : "") + Encode(head + a + "b\r\n", page);
    EXPECT_EQ(ReadLines(dir.Write("p.txt", text)), (Lines{head, a + "b"}));
  }
}

TEST_F(FileAccessTest, SizeOneStoresOnlyTheTerminatorAndConsumesNothing) {
  FileHandle h = OpenFileHandle(dir.Write("s.txt", "hello\r\n").c_str(), 0);
  char buf[8] = "zzzzzzz";
  EXPECT_EQ(ReadTextLine(buf, 1, h), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(ReadTextLine(buf, 8, h), 5);
  EXPECT_STREQ(buf, "hello");
  CloseFileHandle(h);
}

TEST_F(FileAccessTest, EmptyFileGivesMinusOne) {
  FileHandle h = OpenFileHandle(dir.Write("e.txt", "").c_str(), 0);
  ASSERT_NE(h, 0);
  EXPECT_EQ(FileHandleAtEnd(h), 1);
  char buf[16];
  EXPECT_EQ(ReadTextLine(buf, 16, h), -1);
  CloseFileHandle(h);
}

TEST_F(FileAccessTest, EveryEncodingGivesTheSameUtf8Lines) {
  struct Case {
    int page;
    const char* bom;
    std::string first, second;
  };
  const std::string ja1 = "日本語のテキスト,42", ja2 = "二行目 ｱ";
  const Case cases[] = {
      {CodePageUtf32Le, "", ja1, ja2},
      {CodePageUtf32Be, "", ja1, ja2},
      {CodePageUtf16Le, "", ja1, ja2},
      {CodePageUtf16Le, "\xFF\xFE", ja1, ja2},
      {CodePageUtf16Be, "", ja1, ja2},
      {CodePageUtf16Be, "\xFE\xFF", ja1, ja2},
      {CodePageShiftJis, "", ja1, ja2},
      {CodePageUtf8, "", ja1, ja2},
      {CodePageUtf8, "\xEF\xBB\xBF", ja1, ja2},
      // Short texts in these pages are often valid Shift-JIS too, and are then
      // read as Shift-JIS; each of these holds a character that only its own
      // page (of the pages scored before it) defines.
      {CodePageGbk, "", "伃中文文本,42", "第二行"},
      {CodePageUhc, "", "죦한국어,42", "둘째 줄"},
      {CodePageBig5, "", "伋繁體中文,42", "第二行"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << (*c.bom ? " with mark" : ""));
    std::string bytes = c.bom + Encode(c.first + "\r\n" + c.second + "\r\n", c.page);
    int page = 0;
    EXPECT_EQ(ReadLines(dir.Write("enc.txt", bytes), 2048, &page), (Lines{c.first, c.second}));
    EXPECT_EQ(page, c.page);
  }
}

TEST_F(FileAccessTest, ValidShiftJisWithoutMarkIsReadAsShiftJis) {
  // "アイ" in UTF-8 is E3 82 A2 E3 82 A4: also two valid Shift-JIS characters
  // and two half-width katakana... the file is taken for Shift-JIS.
  std::string utf8 = "アイ\r\n";
  int allValid = 0;
  std::string sample = utf8 + std::string(4, '\0');
  ScoreEncoding(sample.data(), sample.size(), CodePageShiftJis, &allValid);
  int page = 0;
  ReadLines(dir.Write("amb.txt", utf8), 2048, &page);
  EXPECT_EQ(page, allValid ? CodePageShiftJis : CodePageUtf8);
}

// Without a mark, CR LF line ends rule out UTF-16 and UTF-32; a short text
// without them may decode cleanly as UTF-16 and is then read so.
TEST_F(FileAccessTest, TextWithoutLineEndsMayBeTakenForUtf16) {
  int page = 0;
  ReadLines(dir.Write("u.txt", "yyyyyy"), 2048, &page);
  EXPECT_EQ(page, CodePageUtf16Le);
  ReadLines(dir.Write("v.txt", "yyyyyy\r\n"), 2048, &page);
  EXPECT_EQ(page, CodePageShiftJis);
}

TEST_F(FileAccessTest, MarkNeverReachesALine) {
  EXPECT_EQ(ReadLines(dir.Write("m.txt", Bytes({0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 'b', 0}))), (Lines{"a", "b"}));
  EXPECT_EQ(ReadLines(dir.Write("m8.txt", "\xEF\xBB\xBFx")), (Lines{"x"}));
}

// A file whose size leaves a partial code unit used to make the caller loop
// for ever: the reader returned an empty line without moving, and the file
// was never at its end.
TEST_F(FileAccessTest, PartialCodeUnitAtTheEndEndsTheFile) {
  const std::vector<std::string> files = {
      Bytes({0xFF, 0xFE, 'a', 0, 'b'}),             // UTF-16 with one odd byte
      Bytes({0xFF, 0xFE, 'a', 0, 0x3D, 0xD8}),      // a high surrogate without its pair
      "\xEF\xBB\xBF" "ab\xE3\x81",                  // UTF-8 cut inside a character
      Bytes({'a', 0, 0, 0, 'b', 0, 0, 0, 'c', 0}),  // UTF-32 cut inside a unit
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    Lines lines = ReadLines(dir.Write("cut.txt", files[i]));
    EXPECT_LE(lines.size(), 3u);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].substr(0, 1), "a");
  }
}

// One to three bytes hold no whole UTF-32 unit and are no evidence of UTF-16.
TEST_F(FileAccessTest, TinyFilesAreNotTakenForUtf16Or32) {
  const std::vector<std::string> files = {"a", "ab", "abc", "\r\n"};
  for (const std::string& f : files) {
    SCOPED_TRACE(f.size());
    int page = 0;
    Lines lines = ReadLines(dir.Write("tiny.txt", f), 2048, &page);
    EXPECT_EQ(CodeUnitSize(page), 1);
    EXPECT_EQ(lines, (Lines{f == "\r\n" ? "" : f}));
  }
}

TEST_F(FileAccessTest, DetectionSkippedWhenTheFirstReadIsNotAtTheStart) {
  FileHandle h = OpenFileHandle(dir.Write("d.txt", Bytes({0xFF, 0xFE, 'a', 0})).c_str(), 0);
  char b[4];
  ASSERT_EQ(ReadFileBytes(b, 1, h), 1);
  char line[16];
  ReadTextLine(line, 16, h);
  EXPECT_EQ(FileHandleCodePage(h), 0);  // read on in the program's page
  CloseFileHandle(h);
}

}  // namespace
