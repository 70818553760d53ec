// Reading files through the file access: text lines from the disk and from an
// archive (with the number of stream reads per file), a whole compressed file
// read as the platform's loaders read it (size first, then the bytes), and
// opening a disk file through the overlay beside a plain disk open.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fileaccess/ArchiveAccess.h"
#include "fileaccess/FileAccess.h"
#include "platform/services/CodePage.h"
#include "platform/services/DiskFile.h"
#include "support/DxaPacker.h"
#include "support/Scratch.h"

namespace {

// Counts the reads that reach the file-access table.
std::uint64_t readCalls = 0;
std::uint64_t (*realRead)(void*, std::uint64_t, std::uint64_t, Stream) = nullptr;
std::uint64_t CountingRead(void* buffer, std::uint64_t size, std::uint64_t count, Stream stream) {
  ++readCalls;
  return realRead(buffer, size, count, stream);
}

// About 31,000 bytes of Shift-JIS script lines ending in CR LF, the size of
// an episode's script.
const std::string& EpisodeText() {
  static const std::string text = [] {
    std::string utf8;
    for (int i = 0; utf8.size() < 40000; ++i)
      utf8 += "<chrw>" + std::to_string(i) + ",店主は帳場の向こうで本を閉じた。\"雨ですね\"\r\n";
    std::string sjis;
    RecodeString(utf8, CodePageUtf8, CodePageShiftJis, sjis);
    return sjis.substr(0, sjis.rfind("\r\n", 31000) + 2);
  }();
  return text;
}

struct Fixture {
  qvtest::Scratch dir{"qv-bench-reads"};
  std::string diskText, archivedText, compressed, deepFile;
  Fixture() {
    StartFileAccess();
    SetArchiveKey("Pw7rnzdKe");
    realRead = fileAccessTable.read;
    fileAccessTable.read = CountingRead;
    diskText = dir.WriteRaw("Data/ScenarioData/Disk/ScenarioData/Episode.txt", EpisodeText());
    std::string big;
    for (int i = 0; big.size() < 1000000; ++i) big += "obj," + std::to_string(i % 977) + ",0,1,map\r\n";
    qvtest::dxapack::Options options;
    options.headTailKiB = 255;
    qvtest::dxapack::PackToFile({{"ScenarioData/Episode.txt", EpisodeText(), qvtest::dxapack::Storage::Raw},
                                 {"ScenarioData/Big.txt", big, qvtest::dxapack::Storage::Lz}},
                                options, dir.File("Data/ScenarioData/Packed.DXA"));
    archivedText = dir.File("Data/ScenarioData/Packed/ScenarioData/Episode.txt");
    compressed = dir.File("Data/ScenarioData/Packed/ScenarioData/Big.txt");
    deepFile = dir.WriteRaw("Data/ScenarioData/Disk/Picture/Chara/face.png", std::string(4096, 'x'));
  }
  ~Fixture() {
    fileAccessTable.read = realRead;
    StopFileAccess();
  }
};

void ReadAllLines(benchmark::State& state, bool fromArchive) {
  Fixture f;
  const std::string& path = fromArchive ? f.archivedText : f.diskText;
  std::uint64_t files = 0, lines = 0;
  readCalls = 0;
  char buffer[2048];
  for (auto _ : state) {
    FileHandle h = OpenFileHandle(path.c_str(), 0);
    while (FileHandleAtEnd(h) == 0) {
      if (ReadTextLine(buffer, sizeof buffer, h) < 0) break;
      ++lines;
    }
    CloseFileHandle(h);
    ++files;
  }
  state.counters["reads/file"] = static_cast<double>(readCalls) / static_cast<double>(files);
  state.counters["lines/file"] = static_cast<double>(lines) / static_cast<double>(files);
  state.SetBytesProcessed(static_cast<std::int64_t>(files * EpisodeText().size()));
}

void BM_TextLinesFromDisk(benchmark::State& state) { ReadAllLines(state, false); }
BENCHMARK(BM_TextLinesFromDisk)->Unit(benchmark::kMicrosecond);

void BM_TextLinesFromArchive(benchmark::State& state) { ReadAllLines(state, true); }
BENCHMARK(BM_TextLinesFromArchive)->Unit(benchmark::kMicrosecond);

// The platform's loaders ask for the size, then open and read the file whole.
void BM_WholeCompressedFile(benchmark::State& state) {
  Fixture f;
  std::vector<char> out;
  for (auto _ : state) {
    std::int64_t size = QueryFileSize(f.compressed.c_str());
    out.resize(static_cast<std::size_t>(size));
    FileHandle h = OpenFileHandle(f.compressed.c_str(), 0);
    benchmark::DoNotOptimize(ReadFileBytes(out.data(), static_cast<int>(size), h));
    CloseFileHandle(h);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_WholeCompressedFile)->Unit(benchmark::kMicrosecond);

void BM_OpenPlainDiskFile(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    DiskFile file = OpenDiskFile(f.deepFile.c_str());
    benchmark::DoNotOptimize(file);
    CloseDiskFile(file);
  }
}
BENCHMARK(BM_OpenPlainDiskFile)->Unit(benchmark::kMicrosecond);

// The same file through a FileHandle: the overlay looks for an archive beside
// each of its folders first.
void BM_OpenDiskFileThroughOverlay(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    FileHandle h = OpenFileHandle(f.deepFile.c_str(), 0);
    benchmark::DoNotOptimize(h);
    CloseFileHandle(h);
  }
}
BENCHMARK(BM_OpenDiskFileThroughOverlay)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
