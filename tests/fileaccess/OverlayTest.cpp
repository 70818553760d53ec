// The overlay: which archive serves a path, archive-before-disk precedence,
// absolute paths, file handles and the working directory.
#include <unistd.h>

#include "support/DxaPacker.h"
#include "support/FileAccessFixture.h"

using namespace qvtest;

namespace {

using qvtest::dxapack::Entry;
using qvtest::dxapack::Storage;

TEST(AbsolutePaths, DrivePathsWithAnExplicitBase) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"Data/SystemFiles/Title.png", "C:\\game\\Data\\SystemFiles\\Title.png"},
      {"Data//ScenarioData\\x/./a.txt", "C:\\game\\Data\\ScenarioData\\x\\a.txt"},
      {"Data/../Data/x.txt", "C:\\game\\Data\\x.txt"},
      {"../../../../x", "C:\\x"},
      {"/Data/x.txt", "C:\\Data\\x.txt"},
      {"D:x/y", "D:\\x\\y"},
      {"//srv/share/a", "\\\\srv\\share\\a"},
      {"Data/x/.", "C:\\game\\Data\\x\\."},
      {"Data/x/", "C:\\game\\Data\\x"},
      {"a/b/..", "C:\\game\\a\\b\\.."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(BuildFullPath(c.path, "C:\\game"), c.expected);
  }
  EXPECT_EQ(BuildFullPath(nullptr, "C:\\game"), "C:\\game");
}

TEST(AbsolutePaths, PosixPaths) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"Data/SystemFiles/Title.png", "/home/q/game/Data/SystemFiles/Title.png"},
      {"Data\\ScenarioData\\S1\\\\ScenarioInfo.txt", "/home/q/game/Data/ScenarioData/S1/ScenarioInfo.txt"},
      {"../../../../../../x", "/x"},  // never above the root
      {"/abs/./p/../q", "/abs/q"},
      {"//abs/q", "/abs/q"},
      {"Data/x/", "/home/q/game/Data/x"},
      {"", "/home/q/game"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(BuildFullPath(c.path, "/home/q/game"), c.expected);
  }
  EXPECT_EQ(BuildFullPath("..", "/"), "/..");
  EXPECT_EQ(BuildFullPath("../a", "/"), "/a");
}

TEST(AbsolutePaths, ArchiveCandidatesFromTheDriveDown) {
  EXPECT_EQ(
      ArchiveCandidates("C:\\GAME\\DATA\\SCENARIODATA\\S1\\BGM\\A.MP3"),
      (std::vector<std::string>{"C:.DXA", "C:\\GAME.DXA", "C:\\GAME\\DATA.DXA", "C:\\GAME\\DATA\\SCENARIODATA.DXA",
                                "C:\\GAME\\DATA\\SCENARIODATA\\S1.DXA", "C:\\GAME\\DATA\\SCENARIODATA\\S1\\BGM.DXA"}));
  EXPECT_EQ(ArchiveCandidates("/W/DATA/X.TXT"), (std::vector<std::string>{"/W.DXA", "/W/DATA.DXA"}));
  EXPECT_EQ(ArchiveCandidates("/X.TXT"), std::vector<std::string>{});
}

// A scenario-like tree, with text, binary and Japanese names.
std::vector<Entry> ScenarioTree() {
  std::string map;
  for (int r = 0; r < 200; ++r) {
    for (int c = 0; c < 40; ++c) map += std::to_string((r * c) % 7) + (c < 39 ? "," : "\r\n");
  }
  std::string image(30000, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * i) >> 3);
  return {
      {"ScenarioInfo.txt", "[Title]\r\nテスト,1\r\n", Storage::Raw},
      {"NodeData.txt", "// graph\r\n0,1,2\r\n", Storage::Lz},
      {"SequenceFile/SequenceFileList.txt", "obj,0\r\n", Storage::Huffman},
      {"MapData/map0.txt", map, Storage::LzHuffman},
      {"Picture/背景.png", image, Storage::Huffman},
      {"BGM/朝露喫煙所.mp3", image.substr(0, 5000), Storage::Raw},
      {"empty.txt", "", Storage::Lz},
  };
}

class OverlayTest : public FileAccessTest {
 protected:
  void SetUp() override {
    FileAccessTest::SetUp();
    chdir(dir.path().c_str());
  }
};

TEST_F(OverlayTest, ScenarioReadsTheSameFromDiskAndArchive) {
  const std::vector<Entry> tree = ScenarioTree();
  for (const Entry& e : tree) dir.Write("disk/Data/ScenarioData/S1/" + e.path, e.data);
  struct Mode {
    bool useKey, plainTable;
    int k;
  };
  int n = 0;
  for (Mode m : {Mode{true, false, 255}, Mode{true, true, 1}, Mode{false, false, 1}, Mode{false, true, 255}}) {
    SCOPED_TRACE(testing::Message() << "key " << m.useKey << " plain " << m.plainTable << " K " << m.k);
    qvtest::dxapack::Options options;
    options.useKey = m.useKey;
    options.plainTable = m.plainTable;
    options.headTailKiB = m.k;
    const std::string root = "arc" + std::to_string(n++);
    std::filesystem::create_directories(dir / (root + "/Data/ScenarioData"));
    ASSERT_TRUE(qvtest::dxapack::PackToFile(tree, options, dir / (root + "/Data/ScenarioData/S1.DXA")));
    for (const Entry& e : tree) {
      SCOPED_TRACE(e.path);
      const std::string diskPath = "disk/Data/ScenarioData/S1/" + e.path;
      const std::string archivePath = root + "/Data/ScenarioData/S1/" + e.path;
      const std::string fromDisk = ReadWholeFileThroughHandle(diskPath, 777);
      EXPECT_EQ(fromDisk, e.data);
      EXPECT_EQ(ReadWholeFileThroughHandle(archivePath, 777), fromDisk);
      EXPECT_EQ(QueryFileSize(archivePath.c_str()), static_cast<std::int64_t>(e.data.size()));
      FileHandle h = OpenFileHandle(archivePath.c_str(), 0);
      EXPECT_EQ(FileHandleFromArchive(h), 1);
      CloseFileHandle(h);
      if (e.path.ends_with(".txt") && !e.data.empty()) {
        EXPECT_EQ(ReadLines(archivePath), ReadLines(diskPath));
      }
    }
  }
}

TEST_F(OverlayTest, ArchiveFirstThenDisk) {
  dir.Write("Data/ScenarioData/S1/ScenarioInfo.txt", "from disk");
  dir.Write("Data/ScenarioData/S1/extra.txt", "only on disk");
  qvtest::dxapack::PackToFile({{"ScenarioInfo.txt", "from archive", Storage::Lz}}, {},
                              dir / "Data/ScenarioData/S1.DXA");
  EXPECT_EQ(ReadWholeFileThroughHandle("Data/ScenarioData/S1/ScenarioInfo.txt"), "from archive");
  EXPECT_EQ(ReadWholeFileThroughHandle("Data/ScenarioData/S1/extra.txt"), "only on disk");
  EXPECT_EQ(ReadWholeFileThroughHandle("Data/ScenarioData/S1/missing.txt"), "<no file>");
  FileHandle h = OpenFileHandle("Data/ScenarioData/S1/extra.txt", 0);
  EXPECT_EQ(FileHandleFromArchive(h), 0);
  CloseFileHandle(h);
  // Absolute, lower-case and backslashed paths map onto the same archive.
  EXPECT_EQ(ReadWholeFileThroughHandle(dir / "Data/ScenarioData/S1/ScenarioInfo.txt"), "from archive");
  EXPECT_EQ(ReadWholeFileThroughHandle("data/scenariodata/s1/scenarioinfo.txt"), "from archive");
  EXPECT_EQ(ReadWholeFileThroughHandle("Data\\ScenarioData\\S1\\..\\S1\\ScenarioInfo.txt"), "from archive");
  ASSERT_EQ(OverlayArchives().size(), 1u);
}

TEST_F(OverlayTest, ShallowestArchiveWinsAndMissesGoToTheDisk) {
  qvtest::dxapack::PackToFile({{"ScenarioData/S1/a.txt", "from Data.DXA", Storage::Raw}}, {}, dir / "Data.DXA");
  qvtest::dxapack::PackToFile({{"a.txt", "from S1", Storage::Raw}, {"b.txt", "b from S1", Storage::Raw}}, {},
                              dir / "Data/ScenarioData/S1.DXA");
  dir.Write("Data/ScenarioData/S1/b.txt", "b from disk");
  EXPECT_EQ(ReadWholeFileThroughHandle("Data/ScenarioData/S1/a.txt"), "from Data.DXA");
  EXPECT_EQ(ReadWholeFileThroughHandle("Data/ScenarioData/S1/b.txt"), "b from disk");
}

TEST_F(OverlayTest, ArchiveNamesAreFoundInAnyCase) {
  qvtest::dxapack::PackToFile({{"x.txt", "lower-case archive", Storage::Raw}}, {}, dir / "Data/ScenarioData/s1.dxa");
  EXPECT_EQ(ReadWholeFileThroughHandle("Data/ScenarioData/S1/x.txt"), "lower-case archive");
}

TEST_F(OverlayTest, InvalidCandidateIsSkipped) {
  dir.Write("Data.DXA", "not an archive at all, but 64 bytes or more ......................");
  std::string v9 = qvtest::dxapack::Pack({{"a.txt", "v9", Storage::Raw}});
  v9[2] = 9;
  dir.Write("Data/ScenarioData.DXA", v9);
  qvtest::dxapack::PackToFile({{"a.txt", "deeper archive", Storage::Raw}}, {}, dir / "Data/ScenarioData/S1.DXA");
  EXPECT_EQ(ReadWholeFileThroughHandle("Data/ScenarioData/S1/a.txt"), "deeper archive");
}

TEST_F(OverlayTest, ShiftJisNamesThroughTheOverlay) {
  qvtest::dxapack::PackToFile({{"ソ表/能ヂア.txt", "found", Storage::LzHuffman}}, {}, dir / "Data/S.DXA");
  EXPECT_EQ(ReadWholeFileThroughHandle("Data/S/ソ表/能ヂア.txt"), "found");
  EXPECT_EQ(ReadWholeFileThroughHandle("data/s/ソ表/能ヂア.TXT"), "found");
}

TEST_F(OverlayTest, OpeningAndClosingKeepsOneArchiveAndNoDescriptors) {
  qvtest::dxapack::PackToFile({{"a.txt", std::string(3000, 'a'), Storage::Lz}, {"r.txt", "raw", Storage::Raw}}, {},
                              dir / "Data/S1.DXA");
  // The first open opens the archive, which keeps its own file and table.
  CloseFileHandle(OpenFileHandle("Data/S1/a.txt", 0));
  const int disksBefore = OpenDiskFileCount();
  const std::size_t blocksBefore = TrackedBlockCount();
  for (int i = 0; i < 5000; ++i) {
    FileHandle h = OpenFileHandle(i % 2 ? "Data/S1/a.txt" : "Data/S1/r.txt", 0);
    ASSERT_NE(h, 0) << i;
    char c;
    ASSERT_EQ(ReadFileBytes(&c, 1, h), 1);
    ASSERT_EQ(CloseFileHandle(h), 0);
  }
  auto archives = OverlayArchives();
  ASSERT_EQ(archives.size(), 1u);
  EXPECT_EQ(archives[0].references, 0);
  EXPECT_EQ(OverlayOpenFileCount(), 0);
  EXPECT_EQ(OpenDiskFileCount(), disksBefore);
  EXPECT_EQ(TrackedBlockCount(), blocksBefore);
}

TEST_F(OverlayTest, FileHandleRules) {
  dir.Write("ten.bin", "0123456789");
  dir.Write("empty.bin", "");
  FileHandle e = OpenFileHandle("empty.bin", 0);
  EXPECT_EQ(FileHandleAtEnd(e), 1);
  FileHandle h = OpenFileHandle("ten.bin", 0);
  char buf[16];
  EXPECT_EQ(ReadFileBytes(buf, 9, h), 9);
  EXPECT_EQ(FileHandleAtEnd(h), 0);
  EXPECT_EQ(ReadFileBytes(buf, 9, h), 1);
  EXPECT_EQ(FileHandleAtEnd(h), 1);
  EXPECT_EQ(ReadFileBytes(buf, 9, h), 0);  // a read at the end sets the end state...
  EXPECT_EQ(FileHandleAtEnd(h), 1);        // ...which this clears
  EXPECT_EQ(QueryFileSize("ten.bin"), 10);
  EXPECT_EQ(QueryFileSize("none.bin"), -1);
  EXPECT_EQ(OpenFileHandle("none.bin", 0), 0);
  EXPECT_EQ(CloseFileHandle(h), 0);
  EXPECT_EQ(CloseFileHandle(h), -1);
  EXPECT_EQ(ReadFileBytes(buf, 1, h), -1);
  EXPECT_EQ(FileHandleAtEnd(h), -1);
  EXPECT_EQ(ReadTextLine(buf, 16, h), -1);
  EXPECT_EQ(ReadFileBytes(buf, 1, 0), -1);
  EXPECT_EQ(ReadFileBytes(buf, 1, -1), -1);
  CloseFileHandle(e);
  // A new handle never takes the number of a closed one.
  FileHandle again = OpenFileHandle("ten.bin", 0);
  EXPECT_NE(again, h);
  CloseFileHandle(again);
}

TEST_F(OverlayTest, DiskPathsResolveIgnoringCase) {
  dir.Write("Data/ScenarioData/S1/ScenarioInfo.txt", "info");
  EXPECT_EQ(ReadWholeFileThroughHandle("data/SCENARIODATA/s1/scenarioinfo.TXT"), "info");
  EXPECT_EQ(ReadWholeFileThroughHandle("Data/ScenarioData"), "<no file>");  // a directory is no file
}

TEST_F(OverlayTest, StopReturnsToTheStartDirectory) {
  StopFileAccess();
  const std::string start = GetWorkingDir();
  StartFileAccess();
  std::filesystem::create_directories(dir / "elsewhere");
  StreamChangeDir((dir / "elsewhere").c_str());
  EXPECT_EQ(GetWorkingDir(), dir / "elsewhere");
  StopFileAccess();
  EXPECT_EQ(GetWorkingDir(), start);
  StartFileAccess();
}

// The working directory and paths had fixed buffers of 3072 bytes.
TEST_F(OverlayTest, LongWorkingDirectoryAndPaths) {
  std::string rel;
  while (rel.size() < 3300) rel += std::string(60, 'd') + "/";
  std::filesystem::create_directories(dir / rel);
  dir.Write(rel + "deep.txt", "deep\r\n");
  qvtest::dxapack::PackToFile({{"in.txt", "deep archive", Storage::Raw}}, {}, dir / (rel + "A.DXA"));
  ASSERT_EQ(chdir((dir / rel).c_str()), 0);
  EXPECT_GT(StreamGetCurrentDir().size(), 3072u);
  EXPECT_EQ(ReadLines("deep.txt"), (std::vector<std::string>{"deep"}));
  EXPECT_EQ(ReadWholeFileThroughHandle("A/in.txt"), "deep archive");
  char small[64];
  EXPECT_EQ(StreamGetCurrentDir(small, sizeof small), -1);
  std::string huge(20000, 'x');
  EXPECT_EQ(OpenFileHandle(huge.c_str(), 0), 0);
  EXPECT_EQ(QueryFileSize(("a/" + huge + "/b").c_str()), -1);
  chdir(dir.path().c_str());
}

// Paths come from scenario lists ("Data/ScenarioData/<folder>/" and a name as
// written): one that climbs out of Data opens nothing, whether the disk or an
// archive would serve it; steps that stay inside Data still work.
TEST_F(OverlayTest, PathsThatClimbOutOfDataOpenNothing) {
  dir.Write("secret.txt", "outside Data");
  dir.Write("Data/ScenarioData/S/in.txt", "inside");
  dir.Write("Data/top.txt", "top of Data");
  qvtest::dxapack::PackToFile({{"inside.txt", "in the archive", Storage::Lz}}, {}, dir / "Data/ScenarioData/Arc.DXA");
  qvtest::dxapack::PackToFile({{"x.txt", "archive outside Data", Storage::Raw}}, {}, dir / "Out.DXA");
  struct Case {
    std::string path;
    std::string contents;
  };
  const Case cases[] = {
      {"Data/ScenarioData/S/../../../secret.txt", "<no file>"},
      {"Data/ScenarioData/S/../../../../../../../etc/passwd", "<no file>"},
      {"data/scenariodata/S/../../../secret.txt", "<no file>"},
      {"Data/../secret.txt", "<no file>"},
      {"./secret.txt", "<no file>"},
      {"Data/ScenarioData/S/..\\..\\..\\secret.txt", "<no file>"},
      {dir / "Data/ScenarioData/S/../../../secret.txt", "<no file>"},
      {"Data/ScenarioData/Arc/../../../secret.txt", "<no file>"},
      {"Data/ScenarioData/Arc/inside.txt/../../../../secret.txt", "<no file>"},
      {"Data/ScenarioData/S/../../../Out/x.txt", "<no file>"},
      {"Data/..", "<no file>"},
      // Inside Data.
      {"Data/ScenarioData/S/./../S/in.txt", "inside"},
      {"Data/ScenarioData/S/../../top.txt", "top of Data"},
      {"./Data/ScenarioData/Arc/../Arc/inside.txt", "in the archive"},
      {dir / "Data/ScenarioData/Arc/./inside.txt", "in the archive"},
      {"Data/ScenarioData/S/in.txt", "inside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ReadWholeFileThroughHandle(c.path), c.contents);
    EXPECT_EQ(QueryFileSize(c.path.c_str()),
              c.contents == "<no file>" ? -1 : static_cast<std::int64_t>(c.contents.size()));
  }
}

// The size of an archived file is its decoded size; a file the archive lacks
// is measured on the disk.
TEST_F(OverlayTest, SizesOfArchivedAndDiskFiles) {
  const std::string big(100000, 'q');
  qvtest::dxapack::PackToFile(
      {{"lz.txt", big, Storage::Lz}, {"huff.txt", big + "h", Storage::LzHuffman}, {"raw.txt", "raw!", Storage::Raw}},
      {}, dir / "Data/ScenarioData/S1.DXA");
  dir.Write("Data/ScenarioData/S1/disk.txt", "on the disk");
  EXPECT_EQ(QueryFileSize("Data/ScenarioData/S1/lz.txt"), 100000);
  EXPECT_EQ(QueryFileSize("Data/ScenarioData/S1/huff.txt"), 100001);
  EXPECT_EQ(QueryFileSize("Data/ScenarioData/S1/raw.txt"), 4);
  EXPECT_EQ(QueryFileSize("Data/ScenarioData/S1/disk.txt"), 11);
  EXPECT_EQ(QueryFileSize("Data/ScenarioData/S1/none.txt"), -1);
  EXPECT_EQ(QueryFileSize("Data/ScenarioData/S1"), -1);  // a directory of the archive, no file
  EXPECT_EQ(ReadWholeFileThroughHandle("Data/ScenarioData/S1/lz.txt"), big);
  EXPECT_EQ(OverlayOpenFileCount(), 0);
  ReleaseUnusedArchives();
  EXPECT_EQ(TrackedBlockCount(), 0u);
}

// The size reported for a path is the number of bytes an open of it serves,
// whichever of archive and disk serves it, and there is none when the open
// fails. A compressed stream whose header is whole but whose data is broken
// does not open from the archive: the disk copy is served, or nothing.
TEST_F(OverlayTest, TheSizeIsThatOfWhatTheOpenServes) {
  std::string text;
  for (int i = 0; text.size() < 60000; ++i) text += "obj," + std::to_string(i * 7919 % 100003) + ",0,1,map\r\n";
  const std::string diskCopy = "the disk copy, of another length\r\n";
  enum Served { Archive, Disk, None };
  struct Case {
    const char* name;
    Storage storage;
    int headTailKiB;
    bool damaged, inArchive, onDisk;
    Served served;
  };
  const Case cases[] = {
      {"stored", Storage::Raw, 255, false, true, false, Archive},
      {"stored, with a disk copy", Storage::Raw, 255, false, true, true, Archive},
      {"LZ", Storage::Lz, 255, false, true, true, Archive},
      {"Huffman", Storage::Huffman, 255, false, true, false, Archive},
      {"LZ and Huffman", Storage::LzHuffman, 255, false, true, false, Archive},
      {"LZ and Huffman, head and tail", Storage::LzHuffman, 1, false, true, true, Archive},
      {"LZ damaged", Storage::Lz, 255, true, true, false, None},
      {"LZ damaged, with a disk copy", Storage::Lz, 255, true, true, true, Disk},
      {"LZ and Huffman damaged", Storage::LzHuffman, 255, true, true, false, None},
      {"LZ and Huffman damaged, with a disk copy", Storage::LzHuffman, 255, true, true, true, Disk},
      {"head and tail damaged, with a disk copy", Storage::LzHuffman, 1, true, true, true, Disk},
      {"disk only", Storage::Raw, 255, false, false, true, Disk},
      {"neither", Storage::Raw, 255, false, false, false, None},
  };
  std::vector<std::string> paths;
  for (const Case& c : cases) {
    const std::string folder = "Data/ScenarioData/S" + std::to_string(paths.size());
    paths.push_back(folder + "/Lines.txt");
    if (c.onDisk) dir.Write(paths.back(), diskCopy);
    if (!c.inArchive) continue;
    qvtest::dxapack::Options options;
    options.headTailKiB = c.headTailKiB;
    if (c.damaged) {
      options.editLzStream = [](const std::string&, std::string& lz) {
        // Literals only after the header: fewer bytes than it announces.
        std::fill(lz.begin() + 9, lz.end(), lz[8] == 'x' ? 'y' : 'x');
      };
    }
    ASSERT_TRUE(qvtest::dxapack::PackToFile({{"Lines.txt", text, c.storage}, {"Other.txt", text + "!", c.storage}},
                                            options, dir / (folder + ".DXA")));
  }
  auto check = [&](const Case& c, const std::string& path, std::int64_t size) {
    SCOPED_TRACE(c.name);
    FileHandle h = OpenFileHandle(path.c_str(), 0);
    if (c.served == None) {
      EXPECT_EQ(h, 0);
      EXPECT_EQ(size, -1);
      CloseFileHandle(h);
      return;
    }
    ASSERT_NE(h, 0);
    EXPECT_EQ(FileHandleFromArchive(h), c.served == Archive ? 1 : 0);
    std::string bytes;
    char buffer[4096];
    for (int n; (n = ReadFileBytes(buffer, sizeof buffer, h)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    CloseFileHandle(h);
    EXPECT_EQ(size, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(bytes, c.served == Archive ? text : diskCopy);
  };
  // Each size just before its open, as the loaders ask.
  for (std::size_t i = 0; i < paths.size(); ++i) check(cases[i], paths[i], QueryFileSize(paths[i].c_str()));
  // Every size first, then every open (start-up asks both fonts' sizes before
  // it opens either); a file of the same archive asked for between them.
  std::vector<std::int64_t> sizes;
  for (const std::string& path : paths) {
    sizes.push_back(QueryFileSize(path.c_str()));
    QueryFileSize((path.substr(0, path.rfind('/')) + "/Other.txt").c_str());
  }
  for (std::size_t i = 0; i < paths.size(); ++i) check(cases[i], paths[i], sizes[i]);
  EXPECT_EQ(OverlayOpenFileCount(), 0);
  // Nothing decoded for a size stays once the archives are let go.
  ReleaseUnusedArchives();
  EXPECT_EQ(TrackedBlockCount(), 0u);
}

// Folders without an archive are remembered, so opening a disk file does not
// look for archives on the disk again; an archive added later is seen once
// the probes are forgotten (the carousel does so when it lists scenarios).
TEST_F(OverlayTest, MissingArchivesAreRememberedUntilForgotten) {
  dir.Write("Data/ScenarioData/New/ScenarioInfo.txt", "from disk");
  EXPECT_EQ(ReadWholeFileThroughHandle("Data/ScenarioData/New/ScenarioInfo.txt"), "from disk");
  std::filesystem::remove_all(dir / "Data/ScenarioData/New");
  qvtest::dxapack::PackToFile({{"ScenarioInfo.txt", "from archive", Storage::Raw}}, {},
                              dir / "Data/ScenarioData/New.DXA");
  EXPECT_EQ(ReadWholeFileThroughHandle("Data/ScenarioData/New/ScenarioInfo.txt"), "<no file>");
  ForgetArchiveProbes();
  EXPECT_EQ(ReadWholeFileThroughHandle("Data/ScenarioData/New/ScenarioInfo.txt"), "from archive");
}

// A size query answers from the file's head: a compressed file is not
// decoded for it, only its stored bytes are checked (the LZ stream walked,
// the Huffman layer decoded), so that a reader can refuse a file too large
// for it before any of it is decoded. The open that follows decodes it once.
TEST_F(OverlayTest, ASizeQueryDecodesNothing) {
  const std::uint64_t size = 48u << 20;
  const std::string zeros(1, '\0');
  const std::vector<Entry> entries = {
      {"lz.bin", "", Storage::Lz, qvtest::dxapack::LzOfRepeats("", zeros, size)},
      {"lz-huffman.bin", "", Storage::LzHuffman, qvtest::dxapack::LzOfRepeats("(", "abc", size, ")")},
      {"huffman.bin", std::string(70000, 'h'), Storage::Huffman},
      {"raw.bin", "raw", Storage::Raw},
  };
  ASSERT_TRUE(qvtest::dxapack::PackToFile(entries, {}, dir / "Data/ScenarioData/S1.DXA"));
  qvtest::dxapack::Options headAndTail;
  headAndTail.headTailKiB = 1;
  ASSERT_TRUE(qvtest::dxapack::PackToFile(entries, headAndTail, dir / "Data/ScenarioData/S2.DXA"));
  for (const char* folder : {"Data/ScenarioData/S1/", "Data/ScenarioData/S2/"}) {
    SCOPED_TRACE(folder);
    const std::string path = std::string(folder);
    const std::uint64_t before = DecodedArchiveBytes();
    EXPECT_EQ(QueryFileSize((path + "lz.bin").c_str()), static_cast<std::int64_t>(size));
    EXPECT_EQ(QueryFileSize((path + "lz-huffman.bin").c_str()), static_cast<std::int64_t>(size));
    EXPECT_EQ(QueryFileSize((path + "raw.bin").c_str()), 3);
    EXPECT_EQ(DecodedArchiveBytes(), before);
    // Huffman alone: the file is its Huffman layer, decoded for the check.
    EXPECT_EQ(QueryFileSize((path + "huffman.bin").c_str()), 70000);
    const std::uint64_t afterQueries = DecodedArchiveBytes();
    FileHandle h = OpenFileHandle((path + "lz-huffman.bin").c_str(), 0);
    ASSERT_NE(h, 0);
    EXPECT_EQ(DecodedArchiveBytes(), afterQueries + size);
    char head[8] = {};
    EXPECT_EQ(ReadFileBytes(head, 7, h), 7);
    EXPECT_STREQ(head, "(abcabc");
    CloseFileHandle(h);
  }
  ReleaseUnusedArchives();
  EXPECT_EQ(TrackedBlockCount(), 0u);
}

// A compressed file that decodes to more than any file the viewer reads (a
// sound or a music track, 512 MiB) is refused from its head, before any of it
// is read or decoded: the archive does not serve it, and the disk copy is
// served instead, as for any file the archive cannot serve.
TEST_F(OverlayTest, AFileLargerThanAnyKindIsRefusedFromItsHead) {
  const std::uint64_t largest = 512u << 20;
  const std::string zeros(1, '\0');
  ASSERT_TRUE(qvtest::dxapack::PackToFile(
      {{"largest.bin", "", Storage::Lz, qvtest::dxapack::LzOfRepeats("", zeros, largest)},
       {"over.bin", "", Storage::Lz, qvtest::dxapack::LzOfRepeats("", zeros, largest + 1)},
       {"over-huffman.bin", "", Storage::LzHuffman, qvtest::dxapack::LzOfRepeats("", zeros, 1u << 30)}},
      {}, dir / "Data/ScenarioData/S1.DXA"));
  dir.Write("Data/ScenarioData/S1/over-huffman.bin", "the disk copy");
  const std::uint64_t before = DecodedArchiveBytes();
  EXPECT_EQ(QueryFileSize("Data/ScenarioData/S1/largest.bin"), static_cast<std::int64_t>(largest));
  EXPECT_EQ(QueryFileSize("Data/ScenarioData/S1/over.bin"), -1);
  EXPECT_EQ(OpenFileHandle("Data/ScenarioData/S1/over.bin", 0), 0);
  EXPECT_EQ(QueryFileSize("Data/ScenarioData/S1/over-huffman.bin"), 13);
  EXPECT_EQ(ReadWholeFileThroughHandle("Data/ScenarioData/S1/over-huffman.bin"), "the disk copy");
  EXPECT_EQ(DecodedArchiveBytes(), before);
  EXPECT_EQ(OverlayOpenFileCount(), 0);
}

}  // namespace

// A handle goes back and forth in its file, from the disk or from an archive
// in each storage, without opening it again.
TEST_F(OverlayTest, AHandleSeeksInItsFile) {
  std::string bytes;
  for (int i = 0; i < 40000; ++i) bytes += static_cast<char>('a' + (i * 7 + i / 300) % 26);
  dir.Write("Data/D/f.bin", bytes);
  std::vector<Entry> entries;
  for (Storage s : {Storage::Raw, Storage::Lz, Storage::Huffman, Storage::LzHuffman})
    entries.push_back({"f" + std::to_string(static_cast<int>(s)) + ".bin", bytes, s});
  qvtest::dxapack::Options options;
  options.headTailKiB = 4;  // the Huffman file in head, raw middle and tail
  ASSERT_TRUE(qvtest::dxapack::PackToFile(entries, options, dir / "Data/A.DXA"));
  std::vector<std::string> paths = {"Data/D/f.bin"};
  for (const Entry& e : entries) paths.push_back("Data/A/" + e.path);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const FileHandle h = OpenFileHandle(path.c_str(), 0);
    ASSERT_NE(h, 0);
    char got[100];
    ASSERT_EQ(ReadFileBytes(got, 100, h), 100);
    struct Step {
      std::int64_t offset;
      int origin;
      std::size_t at;  // where the next read starts
    };
    // After the read of 100 bytes each step reads 100 more.
    for (Step s : {Step{30000, 0, 30000}, Step{-5000, 1, 25100}, Step{-100, 2, 39900}, Step{17, 0, 17}}) {
      SCOPED_TRACE(s.offset);
      ASSERT_EQ(SeekFileHandle(h, s.offset, s.origin), 0);
      ASSERT_EQ(ReadFileBytes(got, 100, h), 100);
      EXPECT_EQ(std::string(got, 100), bytes.substr(s.at, 100));
    }
    // Back to the start from the end, the at-end state cleared.
    ASSERT_EQ(SeekFileHandle(h, 0, 2), 0);
    EXPECT_EQ(ReadFileBytes(got, 100, h), 0);
    ASSERT_EQ(SeekFileHandle(h, 0, 0), 0);
    EXPECT_EQ(FileHandleAtEnd(h), 0);
    ASSERT_EQ(ReadFileBytes(got, 100, h), 100);
    EXPECT_EQ(std::string(got, 100), bytes.substr(0, 100));
    EXPECT_EQ(SeekFileHandle(h, 0, 3), -1);
    CloseFileHandle(h);
    EXPECT_EQ(SeekFileHandle(h, 0, 0), -1);
  }
  EXPECT_EQ(SeekFileHandle(0, 0, 0), -1);
  EXPECT_EQ(SeekFileHandle(-1, 0, 0), -1);
}
