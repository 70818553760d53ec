// The text line reader: line ends, piece sizes, encoding detection and the
// conversion of every encoding to UTF-8 lines.

#include "support/DxaPacker.h"
#include "support/FileAccessFixture.h"

using namespace qvtest;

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
  EXPECT_EQ(ReadLines(dir.Write("b.txt", long3000 + "\r\n")), (Lines{std::string(2047, 'y'), std::string(953, 'y')}));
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
  // E3 82 A2 E3 82 A4 is "アイ" in UTF-8, and also valid Shift-JIS: the kanji
  // E3 82, the half-width corner bracket A2, the kanji again, the half-width
  // comma A4. CR LF rules out UTF-32 and UTF-16, and Shift-JIS is scored
  // before UTF-8.
  int page = 0;
  EXPECT_EQ(ReadLines(dir.Write("amb.txt", Bytes({0xE3, 0x82, 0xA2, 0xE3, 0x82, 0xA4, '\r', '\n'})), 2048, &page),
            (Lines{"繧｢繧､"}));
  EXPECT_EQ(page, CodePageShiftJis);
}

// No page decodes the file cleanly (0xFF is invalid in every byte page and
// CR LF rules out UTF-16 and UTF-32): the page with the most valid characters
// wins, Shift-JIS here (GBK reads the same pairs, but ties go to the earlier).
TEST_F(FileAccessTest, WithoutACleanPageTheMostValidCharactersWin) {
  int page = 0;
  Lines lines = ReadLines(dir.Write("dirty.txt", Bytes({0x93, 0xFA, 0x96, 0x7B, '\r', '\n', 0xFF, 'x'})), 2048, &page);
  EXPECT_EQ(page, CodePageShiftJis);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "日本");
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
      Bytes({0xFF, 0xFE, 'a', 0, 'b'}),         // UTF-16 with one odd byte
      Bytes({0xFF, 0xFE, 'a', 0, 0x3D, 0xD8}),  // a high surrogate without its pair
      "\xEF\xBB\xBF"
      "ab\xE3\x81",                                 // UTF-8 cut inside a character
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

// The lines as the data loaders read them: the limit counts the file's own
// code units, so a Shift-JIS or UTF-16 line of up to 2047 units is one line,
// though its UTF-8 form is longer than 2047 bytes.
Lines ReadDataLines(const std::string& path) {
  Lines lines;
  FileHandle h = OpenFileHandle(path.c_str(), 0);
  if (h == 0) return {"<no file>"};
  std::string line;
  for (int guard = 0; FileHandleAtEnd(h) == 0 && guard < 100000; ++guard) {
    if (ReadTextLine(line, 2048, h) < 0) break;
    lines.push_back(line);
  }
  CloseFileHandle(h);
  return lines;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(FileAccessTest, DataLinesAreLimitedInTheFilesOwnCodeUnits) {
  const std::string kanji = "漢";   // 2 bytes in Shift-JIS, 1 UTF-16 unit, 3 UTF-8 bytes
  const std::string astral = "𠀋";  // a surrogate pair: 2 UTF-16 units
  struct Case {
    const char* name;
    int page;
    const char* mark;
    std::string text;
    Lines lines;
  };
  const Case cases[] = {
      {"Shift-JIS, 2000 bytes", CodePageShiftJis, "", Repeat(kanji, 1000) + "\r\nnext", {Repeat(kanji, 1000), "next"}},
      {"Shift-JIS, 2047 bytes",
       CodePageShiftJis,
       "",
       Repeat(kanji, 1023) + "x\r\nnext",
       {Repeat(kanji, 1023) + "x", "", "next"}},
      {"Shift-JIS, a character past unit 2047 is pushed back",
       CodePageShiftJis,
       "",
       Repeat(kanji, 1024) + "\r\n",
       {Repeat(kanji, 1023), kanji}},
      {"UTF-16, 2047 units",
       CodePageUtf16Le,
       "\xFF\xFE",
       Repeat(kanji, 2047) + "\r\nnext",
       {Repeat(kanji, 2047), "", "next"}},
      {"UTF-16, 2048 units", CodePageUtf16Be, "\xFE\xFF", Repeat(kanji, 2048) + "\r\n", {Repeat(kanji, 2047), kanji}},
      {"UTF-16, a pair that would end at unit 2048",
       CodePageUtf16Le,
       "\xFF\xFE",
       Repeat(kanji, 2046) + astral + "\r\n",
       {Repeat(kanji, 2046), astral}},
      {"UTF-8, as before", CodePageUtf8, "\xEF\xBB\xBF", Repeat(kanji, 683) + "\r\n", {Repeat(kanji, 682), kanji}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadDataLines(dir.Write("long.txt", c.mark + Encode(c.text, c.page))), c.lines);
  }
  // The buffer form still never writes past its buffer.
  Lines pieces = ReadLines(dir.Write("sj.txt", Encode(Repeat(kanji, 1000) + "\r\n", CodePageShiftJis)));
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0] + pieces[1], Repeat(kanji, 1000));
}

// Lines are read ahead in blocks: a handful of reads per file, from the disk
// and from an archive, with the same lines as before.
std::uint64_t readCalls = 0;
std::uint64_t (*realRead)(void*, std::uint64_t, std::uint64_t, Stream) = nullptr;
std::uint64_t CountingRead(void* buffer, std::uint64_t size, std::uint64_t count, Stream stream) {
  ++readCalls;
  return realRead(buffer, size, count, stream);
}

TEST_F(FileAccessTest, LinesAreReadAheadInBlocksFromDiskAndArchive) {
  std::string utf8;
  for (int i = 0; utf8.size() < 45000; ++i) utf8 += "<chrw>" + std::to_string(i) + ",帳場の向こうで本を閉じた\r\n";
  const std::string sjis = Encode(utf8, CodePageShiftJis);  // about 31,000 bytes
  Lines expected;
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t end = utf8.find("\r\n", at);
    expected.push_back(utf8.substr(at, end - at));
    at = end + 2;
  }
  qvtest::dxapack::PackToFile(
      {{"raw.txt", sjis, qvtest::dxapack::Storage::Raw}, {"lz.txt", sjis, qvtest::dxapack::Storage::Lz}}, {},
      dir.File("Data/A.DXA"));
  const std::string paths[] = {dir.Write("Data/disk.txt", sjis), dir.File("Data/A/raw.txt"), dir.File("Data/A/lz.txt")};
  realRead = fileAccessTable.read;
  fileAccessTable.read = CountingRead;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    readCalls = 0;
    EXPECT_EQ(ReadLines(path), expected);
    EXPECT_LE(readCalls, 4u);  // the mark test, the detection sample, the end
  }
  fileAccessTable.read = realRead;
}

// The cases of the line-end, limit, mark and cut-file tests give the same
// lines from a raw and a compressed archive file as from the disk.
TEST_F(FileAccessTest, ArchivedTextGivesTheSameLinesAsTheDisk) {
  const std::vector<std::string> files = {
      "abc\r\ndef",
      "a\rb\r\n",
      "a\nb\r\nc",
      "a\r\r\nb\r\nc",
      "ab\r",
      "\r\n\r\nx",
      std::string(2047, 'x') + "\r\nnext\r\n",
      std::string(3000, 'y') + "\r\n",
      Encode(std::string(2045, 'z') + "あb\r\n", CodePageShiftJis),
      Bytes({0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 'b', 0}),
      "\xEF\xBB\xBFx",
      Bytes({0xFF, 0xFE, 'a', 0, 'b'}),
      Bytes({0xFF, 0xFE, 'a', 0, 0x3D, 0xD8}),
      "\xEF\xBB\xBF"
      "ab\xE3\x81",
      Bytes({'a', 0, 0, 0, 'b', 0, 0, 0, 'c', 0}),
      "a",
      "abc",
      "yyyyyy",
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string name = "T" + std::to_string(i);
    qvtest::dxapack::PackToFile(
        {{"raw.txt", files[i], qvtest::dxapack::Storage::Raw}, {"lz.txt", files[i], qvtest::dxapack::Storage::Lz}}, {},
        dir.File("Data/" + name + ".DXA"));
    int diskPage = 0, rawPage = 0, lzPage = 0;
    const Lines fromDisk = ReadLines(dir.Write("Data/disk" + std::to_string(i) + ".txt", files[i]), 2048, &diskPage);
    EXPECT_EQ(ReadLines(dir.File("Data/" + name + "/raw.txt"), 2048, &rawPage), fromDisk);
    EXPECT_EQ(ReadLines(dir.File("Data/" + name + "/lz.txt"), 2048, &lzPage), fromDisk);
    EXPECT_EQ(rawPage, diskPage);
    EXPECT_EQ(lzPage, diskPage);
  }
}

// Other reads on the handle see the position the lines reached.
TEST_F(FileAccessTest, BytesAndAtEndFollowTheLinesRead) {
  const std::string path = dir.Write("mix.txt", "first\r\nsecond\r\nthird");
  FileHandle h = OpenFileHandle(path.c_str(), 0);
  std::string line;
  ASSERT_EQ(ReadTextLine(line, 2048, h), 5);
  char bytes[4] = {};
  ASSERT_EQ(ReadFileBytes(bytes, 3, h), 3);
  EXPECT_EQ(std::string(bytes, 3), "sec");
  ASSERT_EQ(ReadTextLine(line, 2048, h), 3);
  EXPECT_EQ(line, "ond");
  EXPECT_EQ(FileHandleAtEnd(h), 0);
  ASSERT_EQ(ReadTextLine(line, 2048, h), 5);
  EXPECT_EQ(line, "third");
  EXPECT_EQ(FileHandleAtEnd(h), 1);
  // FileHandleAtEnd cleared the at-end state: one more empty line sets it.
  EXPECT_EQ(ReadTextLine(line, 2048, h), 0);
  EXPECT_EQ(ReadTextLine(line, 2048, h), -1);
  EXPECT_EQ(ReadFileBytes(bytes, 1, h), 0);
  CloseFileHandle(h);
  EXPECT_EQ(TrackedBlockCount(), 0u);
}

}  // namespace
