// Archive decoding beside zlib's inflate on the same payload: the LZ decoder,
// the Huffman decoder, and a whole compressed file read through a FileHandle.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fileaccess/ArchiveInternal.h"
#include "fileaccess/FileAccess.h"
#include "support/DxaPacker.h"

namespace {

// About 2 MiB shaped like scenario data: script lines, map grids, and a
// stretch of image-like bytes.
const std::string& Payload() {
  static const std::string payload = [] {
    std::mt19937 rng(42);
    std::string s;
    const char* words[] = {"<chrw>", "<wait>", "<bgm>", ",", "0", "1", "12", "こんにちは", "テキスト",
                           "Scenario", "\r\n", "map", "obj", "//", " "};
    while (s.size() < 1200000) s += words[rng() % 15];
    for (int r = 0; r < 3000; ++r)
      for (int c = 0; c < 40; ++c) s += std::to_string(rng() % 9) + (c < 39 ? "," : "\r\n");
    for (int i = 0; i < 400000; ++i) s += static_cast<char>((i % 640) / 3 + (rng() % 4));
    return s;
  }();
  return payload;
}

std::string Deflate(const std::string& data, int strategy) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 15, 8, strategy);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void Inflate(const std::string& stream, std::string& out) {
  uLongf n = out.size();
  uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(stream.data()),
             stream.size());
}

// Times decode(stream, out), which restores the whole payload from `stream`
// (the payload as stored) into `out`.
template <typename Decode>
void TimeDecoding(benchmark::State& state, const std::string& stream, Decode decode) {
  std::string out(Payload().size(), '\0');
  for (auto _ : state) {
    decode(stream, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
  state.counters["stored"] = static_cast<double>(stream.size());
}

void BM_DecodeLz(benchmark::State& state) {
  TimeDecoding(state, dxapack::EncodeLz(Payload()), [](const std::string& stream, std::string& out) {
    DecodeLz(stream.data(), stream.size(), out.data(), out.size());
  });
}

void BM_InflateDefault(benchmark::State& state) {
  TimeDecoding(state, Deflate(Payload(), Z_DEFAULT_STRATEGY),
               [](const std::string& stream, std::string& out) { Inflate(stream, out); });
}

void BM_DecodeHuffman(benchmark::State& state) {
  TimeDecoding(state, dxapack::EncodeHuffman(Payload()), [](const std::string& stream, std::string& out) {
    DecodeHuffman(stream.data(), stream.size(), out.data(), out.size());
  });
}

// Inflate of a Huffman-only deflate stream: the like-for-like comparison.
void BM_InflateHuffmanOnly(benchmark::State& state) {
  TimeDecoding(state, Deflate(Payload(), Z_HUFFMAN_ONLY),
               [](const std::string& stream, std::string& out) { Inflate(stream, out); });
}

void BM_ReadCompressedFileHandle(benchmark::State& state) {
  const std::string dir = "/tmp/qv-bench-" + std::to_string(getpid());
  dxapack::Options options;
  options.headTailKiB = 255;
  dxapack::PackToFile({{"payload.bin", Payload(), dxapack::Storage::LzHuffman}}, options, dir + "/Data.DXA");
  StartFileAccess();
  SetArchiveKey("Pw7rnzdKe");
  const std::string path = dir + "/Data/payload.bin";
  std::vector<char> out(Payload().size());
  for (auto _ : state) {
    FileHandle h = OpenFileHandle(path.c_str(), 0);
    int n = ReadFileBytes(out.data(), static_cast<int>(out.size()), h);
    CloseFileHandle(h);
    if (n != static_cast<int>(out.size())) state.SkipWithError("short read");
    benchmark::DoNotOptimize(out.data());
  }
  StopFileAccess();
  std::filesystem::remove_all(dir);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}

// The same payload deflated in a file, read and inflated.
void BM_ReadDeflatedFile(benchmark::State& state) {
  const std::string path = "/tmp/qv-bench-" + std::to_string(getpid()) + ".z";
  const std::string stream = Deflate(Payload(), Z_DEFAULT_STRATEGY);
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(stream.data(), 1, stream.size(), f);
    std::fclose(f);
  }
  std::string in(stream.size(), '\0'), out(Payload().size(), '\0');
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::size_t got = std::fread(in.data(), 1, in.size(), f);
    std::fclose(f);
    in.resize(got);
    Inflate(in, out);
    benchmark::DoNotOptimize(out.data());
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}

BENCHMARK(BM_DecodeLz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeHuffman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateHuffmanOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCompressedFileHandle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDeflatedFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
