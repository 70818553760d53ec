// Archive decoding beside zlib's inflate and LZ4 on payloads shaped like the
// viewer's own data: PNG images, MP3 music, Shift-JIS script text, CSV maps
// (all from the sample scenario and the system files), and the small files
// of a scenario decoded one at a time as the archive reader opens them.
// Every decoder benchmark of this system also prints its throughput as a
// ratio to its peers on the same payload (x_lz4, x_inflate, x_inflate_huff:
// above 1 is faster than the peer).
#include <benchmark/benchmark.h>

#include <iconv.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <lz4.h>
#include <string>
#include <vector>

#include "fileaccess/ArchiveInternal.h"
#include "fileaccess/FileAccess.h"
#include "support/DxaPacker.h"

namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// The sample's UTF-8 text as the Shift-JIS (code page 932) that scenarios are
// written in; the byte-order mark is dropped.
std::string ToShiftJis(std::string utf8) {
  if (utf8.rfind("\xEF\xBB\xBF", 0) == 0) utf8.erase(0, 3);
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string out(utf8.size() * 2 + 16, '\0');
  char* in = utf8.data();
  std::size_t inLeft = utf8.size();
  char* o = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
      if (inLeft == 0 || outLeft == 0) break;
      ++in;  // a character without a Shift-JIS form is left out
      --inLeft;
    }
  }
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// Every file of the sample scenario and the system files with one of the
// extensions, sorted by path; text converted to Shift-JIS.
std::vector<std::string> Files(const std::vector<std::string>& extensions, std::size_t maxSize = ~std::size_t{0}) {
  std::vector<fs::path> paths;
  for (const char* root : {"scenarios/RainyAfternoon", "Data/SystemFiles"}) {
    if (!fs::exists(root)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file() || e.file_size() == 0 || e.file_size() > maxSize) continue;
      const std::string ext = e.path().extension().string();
      if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) paths.push_back(e.path());
    }
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> files;
  for (const auto& p : paths) {
    std::string data = ReadWhole(p);
    files.push_back(p.extension() == ".txt" ? ToShiftJis(data) : data);
  }
  return files;
}

std::string Joined(const std::vector<std::string>& files) {
  std::string s;
  for (const auto& f : files) s += f;
  return s;
}

// ---- the peers ------------------------------------------------------------

std::string Deflate(const std::string& data, int strategy) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, strategy);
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

std::string Lz4Compress(const std::string& data) {
  std::string out(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(data.size()))), '\0');
  const int n =
      LZ4_compress_default(data.data(), out.data(), static_cast<int>(data.size()), static_cast<int>(out.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// One codec: how a payload is stored, and how one stored stream is restored
// into an output buffer of the payload's size (returns false on a failure).
struct Codec {
  const char* name;
  std::function<std::string(const std::string&)> encode;
  std::function<bool(const std::string&, std::string&)> decode;
};

const std::vector<Codec>& Codecs() {
  static const std::vector<Codec> codecs = {
      {"Lz", [](const std::string& d) { return qvtest::dxapack::EncodeLz(d); },
       [](const std::string& s, std::string& out) {
         // As the archive reader does: the size first, then the decoding.
         if (DecodeLz(s.data(), s.size(), nullptr, 0) != out.size()) return false;
         bool complete = false;
         DecodeLz(s.data(), s.size(), out.data(), out.size(), &complete);
         return complete;
       }},
      {"Huffman", [](const std::string& d) { return qvtest::dxapack::EncodeHuffman(d); },
       [](const std::string& s, std::string& out) {
         // As the archive reader does: one call, the size it reads checked.
         bool complete = false;
         return DecodeHuffman(s.data(), s.size(), out.data(), out.size(), &complete) == out.size() && complete;
       }},
      {"Lz4", Lz4Compress,
       [](const std::string& s, std::string& out) {
         return LZ4_decompress_safe(s.data(), out.data(), static_cast<int>(s.size()), static_cast<int>(out.size())) ==
                static_cast<int>(out.size());
       }},
      {"InflateDefault", [](const std::string& d) { return Deflate(d, Z_DEFAULT_STRATEGY); },
       [](const std::string& s, std::string& out) {
         uLongf n = out.size();
         return uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()),
                           s.size()) == Z_OK &&
                n == out.size();
       }},
      {"InflateHuffmanOnly", [](const std::string& d) { return Deflate(d, Z_HUFFMAN_ONLY); },
       [](const std::string& s, std::string& out) {
         uLongf n = out.size();
         return uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()),
                           s.size()) == Z_OK &&
                n == out.size();
       }},
  };
  return codecs;
}

const Codec& CodecNamed(const std::string& name) {
  for (const auto& c : Codecs())
    if (name == c.name) return c;
  std::abort();
}

// A payload: one or more files, each stored and restored on its own.
struct Payload {
  const char* name;
  std::vector<std::string> files;
};

const std::vector<Payload>& Payloads() {
  static const std::vector<Payload> payloads = [] {
    std::vector<Payload> p;
    p.push_back({"png", {Joined(Files({".png"}))}});
    p.push_back({"mp3", {Joined(Files({".mp3", ".ogg"}))}});
    p.push_back({"script_sjis", {Joined(Files({".txt"}))}});
    p.push_back({"csv", {Joined(Files({".csv"}))}});
    // The small files (up to 16 KiB), each its own stream, as opened one by
    // one: the scenario's text and maps, and the small images.
    p.push_back({"small_text_files", Files({".txt", ".csv"}, 16 * 1024)});
    p.push_back({"small_png_files", Files({".png"}, 16 * 1024)});
    return p;
  }();
  return payloads;
}

// The stored streams of one codec for one payload, and output buffers.
struct Prepared {
  std::vector<std::string> streams;
  std::vector<std::string> outputs;
  std::int64_t bytes = 0;
  std::int64_t stored = 0;
};

Prepared Prepare(const Codec& codec, const Payload& payload) {
  Prepared p;
  for (const auto& f : payload.files) {
    p.streams.push_back(codec.encode(f));
    p.outputs.emplace_back(f.size(), '\0');
    p.bytes += static_cast<std::int64_t>(f.size());
    p.stored += static_cast<std::int64_t>(p.streams.back().size());
  }
  return p;
}

bool DecodeAll(const Codec& codec, Prepared& p) {
  bool ok = true;
  for (std::size_t i = 0; i < p.streams.size(); ++i) ok &= codec.decode(p.streams[i], p.outputs[i]);
  return ok;
}

// Decoded bytes a second: the best of a few timed rounds of about 50 ms.
double MeasureRate(const Codec& codec, const Payload& payload) {
  Prepared p = Prepare(codec, payload);
  double best = 0;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    std::int64_t runs = 0;
    double seconds = 0;
    do {
      DecodeAll(codec, p);
      ++runs;
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (seconds < 0.05);
    best = std::max(best, static_cast<double>(runs * p.bytes) / seconds);
  }
  return best;
}

void RunDecoding(benchmark::State& state, const Codec& codec, const Payload& payload,
                 const std::vector<const char*>& peers) {
  Prepared p = Prepare(codec, payload);
  if (!DecodeAll(codec, p)) {
    state.SkipWithError("decoding failed");
    return;
  }
  for (std::size_t i = 0; i < p.outputs.size(); ++i) {
    if (p.outputs[i] != payload.files[i]) {
      state.SkipWithError("decoded bytes differ");
      return;
    }
  }
  for (auto _ : state) {
    DecodeAll(codec, p);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * p.bytes);
  state.counters["stored_pct"] = 100.0 * static_cast<double>(p.stored) / static_cast<double>(p.bytes);
  if (!peers.empty()) {
    const double own = MeasureRate(codec, payload);
    for (const char* peer : peers) {
      const std::string label = std::string(peer) == "Lz4"              ? "x_lz4"
                                : std::string(peer) == "InflateDefault" ? "x_inflate"
                                                                        : "x_inflate_huff";
      state.counters[label] = own / MeasureRate(CodecNamed(peer), payload);
    }
  }
}

void RegisterCodecBenchmarks() {
  for (const auto& payload : Payloads()) {
    for (const auto& codec : Codecs()) {
      std::vector<const char*> peers;
      if (std::string(codec.name) == "Lz") peers = {"Lz4", "InflateDefault"};
      if (std::string(codec.name) == "Huffman") peers = {"InflateDefault", "InflateHuffmanOnly"};
      const std::string name = std::string("Decode/") + payload.name + "/" + codec.name;
      benchmark::RegisterBenchmark(name.c_str(), [&codec, &payload, peers](benchmark::State& state) {
        RunDecoding(state, codec, payload, peers);
      })->Unit(benchmark::kMicrosecond);
    }
  }
}

// A whole compressed file read through a FileHandle from an archive.
void BM_ReadCompressedFileHandle(benchmark::State& state) {
  const std::string dir = "/tmp/qv-bench-" + std::to_string(getpid());
  const std::string& data = Payloads()[0].files[0];
  qvtest::dxapack::Options options;
  options.headTailKiB = 255;
  qvtest::dxapack::PackToFile({{"payload.bin", data, qvtest::dxapack::Storage::LzHuffman}}, options, dir + "/Data.DXA");
  StartFileAccess();
  SetArchiveKey("Pw7rnzdKe");
  const std::string path = dir + "/Data/payload.bin";
  std::vector<char> out(data.size());
  for (auto _ : state) {
    FileHandle h = OpenFileHandle(path.c_str(), 0);
    int n = ReadFileBytes(out.data(), static_cast<int>(out.size()), h);
    CloseFileHandle(h);
    if (n != static_cast<int>(out.size())) state.SkipWithError("short read");
    benchmark::DoNotOptimize(out.data());
  }
  StopFileAccess();
  fs::remove_all(dir);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}
BENCHMARK(BM_ReadCompressedFileHandle)->Unit(benchmark::kMillisecond);

// The same payload deflated in a plain file, read and inflated.
void BM_ReadDeflatedFile(benchmark::State& state) {
  const std::string path = "/tmp/qv-bench-" + std::to_string(getpid()) + ".z";
  const std::string& data = Payloads()[0].files[0];
  const std::string stream = Deflate(data, Z_DEFAULT_STRATEGY);
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(stream.data(), 1, stream.size(), f);
    std::fclose(f);
  }
  std::string in(stream.size(), '\0'), out(data.size(), '\0');
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::size_t got = std::fread(in.data(), 1, in.size(), f);
    std::fclose(f);
    in.resize(got);
    CodecNamed("InflateDefault").decode(in, out);
    benchmark::DoNotOptimize(out.data());
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}
BENCHMARK(BM_ReadDeflatedFile)->Unit(benchmark::kMillisecond);

}  // namespace

// Run from the source tree, so that the sample's files are found.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RegisterCodecBenchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
