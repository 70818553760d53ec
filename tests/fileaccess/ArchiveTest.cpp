// The archive reader: keys, names, look-ups, storage modes, streams, and
// damaged archives.
#include <functional>
#include <random>

#include "support/DxaPacker.h"
#include "support/FileAccessFixture.h"

using namespace qvtest;

namespace {

using qvtest::dxapack::Entry;
using qvtest::dxapack::Storage;

TEST(ArchiveKeys, DerivationOfKnownKeyStrings) {
  struct Case {
    std::string keyString;
    std::array<std::uint8_t, 7> key;
  };
  const Case cases[] = {
      {"Pw7rnzdKe", {0x90, 0x25, 0xCD, 0xED, 0x63, 0xF2, 0x07}},
      {"abc", {0xF0, 0x68, 0x3B, 0x3B, 0xFC, 0xA7, 0x45}},  // padded with the default key
      {"", {0xD0, 0xAB, 0xD1, 0xA7, 0x2D, 0xC7, 0x87}},     // the default key alone
      {"Pw7rnzdKeSEQUENCEFILELIST.TXTSEQUENCEFILE", {0x9F, 0xD0, 0xDC, 0x76, 0xE0, 0xF0, 0x03}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyString);
    ArchiveKey key;
    // DeriveArchiveKey takes the string and its length and fills a seven-byte key.
    DeriveArchiveKey(c.keyString.c_str(), c.keyString.size(), key);
    EXPECT_EQ(std::vector<std::uint8_t>(key, key + 7), std::vector<std::uint8_t>(c.key.begin(), c.key.end()));
  }
  ArchiveKey fromDefault;
  DeriveArchiveKey(defaultArchiveKey, 0, fromDefault);
  EXPECT_EQ(std::vector<std::uint8_t>(fromDefault, fromDefault + 7),
            std::vector<std::uint8_t>(cases[2].key.begin(), cases[2].key.end()));
  // 0xCBF43926 is the standard CRC-32 check value for the nine ASCII digits.
  EXPECT_EQ(ComputeCrc32("123456789", 9), 0xCBF43926u);
}

TEST(ArchiveKeys, XorFollowsTheKeyPosition) {
  ArchiveKey key = {1, 2, 4, 8, 16, 32, 64};
  std::uint8_t data[3] = {0, 0, 0};
  // The byte at position p is XORed with key[p % 7]: position 10 uses key[3] = 8, and position 12
  // uses key[5] = 32.
  XorWithKey(data, 3, 10, key);
  EXPECT_EQ(data[0], 8);  // position 10 uses k[3]
  EXPECT_EQ(data[2], 32);
  // XOR undoes itself, so a second pass at the same position restores the zeros.
  XorWithKey(data, 3, 10, key);
  EXPECT_EQ(data[0] | data[1] | data[2], 0);
}

// An archive opened straight from a file, without the overlay.
struct OpenedArchive {
  Archive archive;
  explicit OpenedArchive(const std::string& path, const char* key = "Pw7rnzdKe") {
    // OpenArchiveFile returns 0 on success.
    ok = OpenArchiveFile(archive, path.c_str(), key) == 0;
  }
  // Shutting down in the destructor frees each archive's blocks, which the block count checks at
  // the ends of the damage tests rely on.
  ~OpenedArchive() { ShutDownArchive(archive); }
  bool ok = false;
  std::string Read(const std::string& inside) {
    ArchiveStream s;
    std::string page;
    // Paths are written in UTF-8 and recoded to the archive's code page before the lookup.
    RecodeString(inside, CodePageUtf8, archive.codePage, page);
    if (OpenArchiveStream(s, archive, page, 0) != 0) return "<none>";
    std::string out(static_cast<std::size_t>(s.head.size), '\0');
    std::uint64_t n = ReadArchiveStream(s, out.data(), out.size());
    // Trimming to the bytes actually read makes a short read show as a shorter string.
    out.resize(static_cast<std::size_t>(n));
    CloseArchiveStream(s);
    return out;
  }
};

// The text is fixed by the seed and built from repeated words, including multibyte ones and CRLF,
// so the compressors find repetition. The final resize may cut a word in half.
std::string RandomText(unsigned seed, std::size_t n) {
  std::mt19937 rng(seed);
  const std::string words[] = {"<chrw>", ",", "Scenario", "\r\n", "テキスト", "0x", "12", "map", " "};
  std::string s;
  while (s.size() < n) s += words[rng() % 9];
  s.resize(n);
  return s;
}

TEST(ArchiveReader, EveryStorageModeKeyAndTableForm) {
  const Storage storages[] = {Storage::Raw, Storage::Lz, Storage::Huffman, Storage::LzHuffman};
  std::vector<Entry> entries;
  int n = 0;
  // Seven sizes × four storage modes make 28 files spread over three directories by n % 3. 2047
  // and 2049 sit either side of the 2 KiB that a 1 KiB head plus a 1 KiB tail cover.
  for (std::size_t size : {0u, 1u, 9u, 2047u, 2049u, 6000u, 100000u}) {
    for (Storage st : storages) {
      entries.push_back({"dir" + std::to_string(n % 3) + "/sub/file" + std::to_string(n) + ".bin",
                         RandomText(static_cast<unsigned>(n), size), st});
      ++n;
    }
  }
  ScratchDir dir;
  for (bool useKey : {true, false}) {
    for (bool plainTable : {true, false}) {
      for (int k : {255, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "key " << useKey << " plain table " << plainTable << " K " << k);
        qvtest::dxapack::Options options;
        options.useKey = useKey;
        options.plainTable = plainTable;
        options.headTailKiB = k;
        // The same entries are repacked in all 12 combinations of key, table form and head-tail
        // size, and every file must read back exactly.
        ASSERT_TRUE(qvtest::dxapack::PackToFile(entries, options, dir / "a.dxa"));
        OpenedArchive a(dir / "a.dxa");
        ASSERT_TRUE(a.ok);
        for (const Entry& e : entries) {
          SCOPED_TRACE(e.path);
          EXPECT_EQ(a.Read(e.path), e.data);
        }
      }
    }
  }
}

// A file with K = 1: the Huffman stream holds the first and the last KiB,
// the middle follows raw.
TEST(ArchiveReader, HeadAndTailSizes) {
  ScratchDir dir;
  const std::string data = RandomText(5, 100 * 1024);
  struct Case {
    int k;
    bool headAndTail;
  };
  // For a 100 KiB file a head and tail of 50 KiB each cover it all, so, like 255, K = 50 encodes
  // the whole file; only K = 1 splits it.
  for (Case c : {Case{255, false}, Case{1, true}, Case{50, false}}) {
    SCOPED_TRACE(c.k);
    qvtest::dxapack::Options options;
    options.headTailKiB = c.k;
    options.useKey = false;
    qvtest::dxapack::PackToFile({{"f.txt", data, Storage::Huffman}}, options, dir / "h.dxa");
    OpenedArchive a(dir / "h.dxa");
    ArchiveFileHead head;
    // The lookup takes the upper-case name and fills the file head, whose huffmanSize is compared
    // below.
    ASSERT_TRUE(FindArchiveFile(a.archive, "F.TXT", &head, nullptr));
    // The expected stored size is the Huffman encoding of the first 1024 and last 1024 bytes
    // joined when split, and of the whole data otherwise.
    std::uint64_t stored =
        qvtest::dxapack::EncodeHuffman(c.headAndTail ? data.substr(0, 1024) + data.substr(data.size() - 1024) : data)
            .size();
    EXPECT_EQ(head.huffmanSize, stored);
    EXPECT_EQ(a.Read("f.txt"), data);
  }
}

TEST(ArchiveReader, WrongKeyGivesWrongBytesNoKeyArchiveReadsWithAnyKey) {
  ScratchDir dir;
  const std::vector<Entry> entries = {{"a.txt", "plain text file\r\n", Storage::Raw}};
  qvtest::dxapack::Options options;
  options.plainTable = true;
  qvtest::dxapack::PackToFile(entries, options, dir / "k.dxa");
  OpenedArchive wrong(dir / "k.dxa", "another key");
  // With the wrong key the open may fail outright; if it succeeds, the file's bytes must differ.
  if (wrong.ok) {
    EXPECT_NE(wrong.Read("a.txt"), entries[0].data);
  }
  options.useKey = false;
  qvtest::dxapack::PackToFile(entries, options, dir / "n.dxa");
  // An archive packed without the key ignores whatever key is passed.
  OpenedArchive any(dir / "n.dxa", "another key");
  ASSERT_TRUE(any.ok);
  EXPECT_EQ(any.Read("a.txt"), entries[0].data);
}

TEST(ArchiveReader, NamePackingAndLookup) {
  ScratchDir dir;
  const std::vector<Entry> entries = {
      {"SequenceFile/SequenceFileList.txt", "list", Storage::Raw},
      {"SequenceFile/Obj/a.txt", "obj a", Storage::Lz},
      {"Obj", "a file named like a directory elsewhere", Storage::Raw},
      {"café.txt", "accent", Storage::Raw},
      {"ａｂ.txt", "full width", Storage::Raw},
      {"abcd", "four", Storage::Raw},
  };
  qvtest::dxapack::Options utf8Names;
  utf8Names.codePage = CodePageUtf8;
  qvtest::dxapack::PackToFile(entries, utf8Names, dir / "n.dxa");
  OpenedArchive a(dir / "n.dxa");
  ASSERT_TRUE(a.ok);

  PackedName name;
  PackName(a.archive, "abcd", name);
  // Names are packed in four-byte units and need at least one zero byte, so four letters take two
  // units and three letters take one.
  EXPECT_EQ(name.units, 2);  // four bytes and at least one zero byte
  PackName(a.archive, "abc", name);
  EXPECT_EQ(name.units, 1);
  // Packing upper-cases the letters.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name.bytes), 4), std::string("ABC\0", 4));

  struct Case {
    const char* path;
    const char* expected;
  };
  // Only the ASCII letters a to z fold, and a backslash works as a separator. Directories are not
  // readable as files, and a path only resolves through real parent directories.
  const Case cases[] = {
      {"sequencefile/sequencefilelist.txt", "list"},  // a to z fold
      {"SEQUENCEFILE\\SEQUENCEFILELIST.TXT", "list"},
      {"SequenceFile", "<none>"},  // a directory is no file
      {"SequenceFile/", "<none>"},
      {"SequenceFile/Obj/A.TXT", "obj a"},
      {"Missing/Obj/a.txt", "<none>"},  // middle directory missing
      {"Obj/a.txt", "<none>"},          // Obj is a file at the top
      {"obj", "a file named like a directory elsewhere"},
      {"CAFé.TXT", "accent"},
      {"CAFÉ.TXT", "<none>"},  // only a to z fold
      {"ａｂ.TXT", "full width"},
      {"ＡＢ.txt", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(a.Read(c.path), c.expected);
  }
}

TEST(ArchiveReader, StreamReadsSeeksAndAtEnd) {
  ScratchDir dir;
  qvtest::dxapack::PackToFile({{"ten.bin", "0123456789", Storage::Raw}, {"z.bin", std::string(5000, 'z'), Storage::Lz}},
                              {}, dir / "s.dxa");
  OpenedArchive a(dir / "s.dxa");
  ArchiveStream s;
  ASSERT_EQ(OpenArchiveStream(s, a.archive, "ten.bin", 0), 0);
  char buf[8];
  EXPECT_EQ(ReadArchiveStream(s, buf, 4), 4u);
  EXPECT_EQ(ReadArchiveStream(s, buf, 4), 4u);
  EXPECT_EQ(ArchiveStreamAtEnd(s), 0);
  // Only two bytes remain, but reading exactly to the end does not yet set the end state.
  EXPECT_EQ(ReadArchiveStream(s, buf, 4), 2u);
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_EQ(ArchiveStreamAtEnd(s), 0);  // ending exactly at the end is not the end state
  EXPECT_EQ(ReadArchiveStream(s, buf, 4), 0u);
  // The end state, -1, appears only after a read finds nothing left.
  EXPECT_EQ(ArchiveStreamAtEnd(s), -1);
  SeekArchiveStream(s, 0, 0);
  EXPECT_EQ(ArchiveStreamAtEnd(s), 0);
  EXPECT_EQ(ReadArchiveStream(s, buf, 4), 4u);
  // Origin 0 counts from the start and 2 from the end. Positions are clamped to 0 through the
  // size, so -5 gives 0 and 5 past the end gives 10.
  SeekArchiveStream(s, -5, 0);
  EXPECT_EQ(TellArchiveStream(s), 0);
  SeekArchiveStream(s, 5, 2);
  EXPECT_EQ(TellArchiveStream(s), 10);
  EXPECT_EQ(ArchiveStreamAtEnd(s), 0);
  // Two halves unscramble as one piece.
  SeekArchiveStream(s, 3, 0);
  char half[7];
  ReadArchiveStream(s, half, 3);
  // The unscrambling follows the byte position, so a read split in two gives the same bytes as one
  // read.
  ReadArchiveStream(s, half + 3, 4);
  EXPECT_EQ(std::string(half, 7), "3456789");

  // Another stream of the same archive interleaves without disturbing it.
  ArchiveStream z;
  // Each stream keeps its own position; reads on z do not move s.
  ASSERT_EQ(OpenArchiveStream(z, a.archive, "z.bin", 0), 0);
  SeekArchiveStream(s, 0, 0);
  char zb[3];
  ReadArchiveStream(s, buf, 2);
  ReadArchiveStream(z, zb, 3);
  ReadArchiveStream(s, buf + 2, 2);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(std::string(zb, 3), "zzz");
  CloseArchiveStream(z);
  CloseArchiveStream(s);
}

TEST(ArchiveReader, ShiftJisNamesWithTrailBytesLikeSeparatorsOrLetters) {
  ScratchDir dir;
  // ソ, 表 and 能 end in 0x5C ("\"), ヂ in 0x61 ("a"), ア in 0x41 ("A").
  const std::vector<Entry> entries = {
      {"ソ表/能力.txt", "nested", Storage::Raw},
      {"ヂア.txt", "letters", Storage::Huffman},
      {"BGM/朝露喫煙所.mp3", "music", Storage::Lz},
  };
  qvtest::dxapack::PackToFile(entries, {}, dir / "j.dxa");
  OpenedArchive a(dir / "j.dxa");
  ASSERT_TRUE(a.ok);
  // Default options store the names in Shift_JIS.
  EXPECT_EQ(a.archive.codePage, CodePageShiftJis);
  // Name parsing must step over each two-byte character whole, or a trail byte would be taken as a
  // separator or folded as a letter.
  for (const Entry& e : entries) EXPECT_EQ(a.Read(e.path), e.data) << e.path;
  // The ASCII parts fold while the Japanese characters must match exactly.
  EXPECT_EQ(a.Read("bgm/朝露喫煙所.MP3"), "music");
}

// Damaged archives: the open fails, or the one file does; nothing is read or
// written outside a buffer, nothing hangs.
TEST(ArchiveReader, DamagedArchivesFailCleanly) {
  ScratchDir dir;
  const std::vector<Entry> entries = {{"d/a.txt", RandomText(1, 3000), Storage::LzHuffman},
                                      {"d/b.txt", RandomText(2, 500), Storage::Raw}};
  qvtest::dxapack::Options plain;
  plain.plainTable = true;
  plain.useKey = false;
  const std::string good = qvtest::dxapack::Pack(entries, plain);
  const std::string coded = qvtest::dxapack::Pack(entries, {});
  auto set64 = [](std::string s, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  // The header fields at 24, 16 and 32 are read as little-endian 64-bit values.
  const std::uint64_t headBase = [&] {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t(std::uint8_t(good[24 + i])) << (8 * i);
    return v;
  }();
  const std::uint64_t tableStart = [&] {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t(std::uint8_t(good[16 + i])) << (8 * i);
    return v;
  }();
  const std::uint64_t dirBase = [&] {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t(std::uint8_t(good[32 + i])) << (8 * i);
    return v;
  }();
  struct Case {
    const char* name;
    std::string bytes;
    bool opens;
  };
  std::string wrongMagic = good;
  wrongMagic[0] = 'Z';
  std::string v7 = good, v9 = good;
  v7[2] = 7;
  v9[2] = 9;
  // The head of "d" (second head): point its directory entry far away; make
  // the sub-directory its own parent; give a file an address past the end.
  const std::size_t dHead = tableStart + headBase + 72;
  const std::size_t dDirEntry = tableStart + dirBase + 32;
  const std::size_t aHead = tableStart + headBase + 2 * 72;
  const Case cases[] = {
      {"wrong magic", wrongMagic, false},
      {"version 7", v7, false},
      {"version 9", v9, false},
      {"header cut short", good.substr(0, 40), false},
      {"plain table cut short", good.substr(0, good.size() - 10), false},
      {"coded table cut short", coded.substr(0, coded.size() - 30), false},
      {"table offsets past the table", set64(good, 32, 1u << 20), false},
      {"directory offset past the table", set64(good, dHead + 40, 1u << 30), true},
      {"cyclic directory chain", set64(set64(good, dDirEntry + 8, 32), dDirEntry + 0, 72), true},
      {"file data past the end", set64(good, aHead + 40, 1ull << 40), true},
      {"huge head count", set64(good, dDirEntry + 16, 0xFFFFFFFFull), true},
      {"name offset past the table", set64(good, aHead, 1ull << 31), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.Write("bad.dxa", c.bytes);
    OpenedArchive a(path);
    // Header-level damage makes the open fail. Deeper damage still opens, and then each read
    // either fails or gives the right bytes.
    EXPECT_EQ(a.ok, c.opens);
    if (a.ok) {
      std::string got = a.Read("d/a.txt");
      EXPECT_TRUE(got == "<none>" || got == entries[0].data);
      a.Read("d/b.txt");
      a.Read("x/y/z");
    }
  }
  // No block may stay allocated after every damaged archive has been shut down.
  EXPECT_EQ(TrackedBlockCount(), 0u);
}

// A raw file's key comes from the names up its folder chain; with the chain
// broken the key would be wrong and no check would notice, so such a file is
// refused, whether read from the archive itself or through a file handle.
TEST_F(FileAccessTest, BrokenFolderChainNeverServesWrongBytes) {
  const std::vector<Entry> entries = {{"A/B/file.txt", RandomText(4, 900), Storage::Raw},
                                      {"A/top.txt", RandomText(5, 700), Storage::Raw},
                                      {"root.txt", RandomText(6, 500), Storage::Raw}};
  // The directory table: the root at 0, A at 32, B at 64; a parent is at +8.
  auto setParent = [](std::string& dirs, std::size_t entry, std::uint64_t parent) {
    for (int i = 0; i < 8; ++i) dirs[entry + 8 + i] = static_cast<char>((parent >> (8 * i)) & 0xFF);
  };
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    bool topReadable;  // A/top.txt's own chain is whole
  };
  const Case cases[] = {
      {"two folders each other's parent",
       [&](std::string& d) {
         setParent(d, 32, 64);
         setParent(d, 64, 32);
       },
       false},
      {"a folder its own parent", [&](std::string& d) { setParent(d, 64, 64); }, true},
      {"a folder without a parent", [&](std::string& d) { setParent(d, 32, ArchiveNone); }, false},
      {"a parent past the table", [&](std::string& d) { setParent(d, 64, 1u << 20); }, true},
      {"a parent that skips a folder", [&](std::string& d) { setParent(d, 64, 0); }, true},
  };
  for (bool plainTable : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (plainTable ? ", plain table" : ", coded table"));
      qvtest::dxapack::Options options;
      options.plainTable = plainTable;
      options.editDirectories = c.damage;
      // The archive file Data/X.DXA is also reached through the folder path Data/X, as the handle
      // reads below show.
      const std::string archivePath = dir.File("Data/X.DXA");
      ASSERT_TRUE(qvtest::dxapack::PackToFile(entries, options, archivePath));
      {
        OpenedArchive a(archivePath);
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.Read("A/B/file.txt"), "<none>");
        // A folder that is its own parent, or whose parent skips a level, breaks only B's chain,
        // so A/top.txt still reads. A cycle through A, or a missing parent of A, breaks A's chain
        // too.
        EXPECT_EQ(a.Read("A/top.txt"), c.topReadable ? entries[1].data : "<none>");
        EXPECT_EQ(a.Read("root.txt"), entries[2].data);
      }
      EXPECT_EQ(ReadWholeFileThroughHandle(dir.File("Data/X/A/B/file.txt")), "<no file>");
      EXPECT_EQ(ReadWholeFileThroughHandle(dir.File("Data/X/root.txt")), entries[2].data);
      // The cached archive is dropped so the next case's repacked file is opened anew.
      ReleaseUnusedArchives();  // the next case packs the archive anew
    }
  }
  EXPECT_EQ(TrackedBlockCount(), 0u);
}

TEST(ArchiveReader, FileCutShortAfterOpening) {
  ScratchDir dir;
  const std::string data = RandomText(3, 4000);
  qvtest::dxapack::Options options;
  options.plainTable = true;
  std::string bytes = qvtest::dxapack::Pack({{"r.txt", data, Storage::Raw}, {"c.txt", data, Storage::Lz}}, options);
  std::string path = dir.Write("cut.dxa", bytes);
  OpenedArchive a(path);
  ASSERT_TRUE(a.ok);
  ArchiveStream s;
  ASSERT_EQ(OpenArchiveStream(s, a.archive, "r.txt", 0), 0);
  // The cut leaves 1000 bytes of r.txt, its data starting at byte 64, as the 1000-byte read shows.
  std::filesystem::resize_file(path, 64 + 1000);
  std::string out(4000, '?');
  std::uint64_t n = ReadArchiveStream(s, out.data(), out.size());
  EXPECT_EQ(n, 1000u);
  EXPECT_EQ(out.substr(0, 1000), data.substr(0, 1000));
  CloseArchiveStream(s);
  // c.txt's stored bytes lie beyond the cut, so opening it fails.
  EXPECT_EQ(a.Read("c.txt"), "<none>");  // its stored bytes are gone
}

}  // namespace
