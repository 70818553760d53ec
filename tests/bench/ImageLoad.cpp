// Loading a card-sized picture, and refusing pictures too large to hold: a
// 70-byte PNG that claims 65535 x 65535 pixels, one that claims 8000 x 8000,
// and a complete 20000 x 20000 PNG. Run one benchmark per process
// (--benchmark_filter) to read its peak memory: the counter peak_MB is the
// process's largest resident size, rss_growth_MB how far the benchmark itself
// raised it.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "platform/Platform.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

namespace {

double PeakMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void Be32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift & 0xFF));
}

void Chunk(std::FILE* f, const char* type, const std::string& data) {
  std::string out;
  Be32(out, static_cast<std::uint32_t>(data.size()));
  out += type;
  out += data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  Be32(out, static_cast<std::uint32_t>(crc));
  std::fwrite(out.data(), 1, out.size(), f);
}

// A grey PNG of w x h written row by row, so that even a picture of hundreds
// of megapixels costs this process no memory to make. With complete = false,
// only the header and one row are written: a file that claims the size.
bool WriteGreyPng(const std::string& path, std::uint32_t w, std::uint32_t h, bool complete) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite("\x89PNG\r\n\x1a\n", 1, 8, f);
  std::string ihdr;
  Be32(ihdr, w);
  Be32(ihdr, h);
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);
  Chunk(f, "IHDR", ihdr);
  z_stream z{};
  deflateInit(&z, 1);
  std::string row(w + 1, '\x60');
  row[0] = 0;
  std::string out(1 << 20, '\0'), idat;
  std::uint32_t rows = complete ? h : 1;
  for (std::uint32_t y = 0; y < rows; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(row.data());
    z.avail_in = static_cast<uInt>(row.size());
    int flush = y + 1 == rows ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      idat.append(out.data(), out.size() - z.avail_out);
      if (idat.size() >= (1 << 20)) {
        Chunk(f, "IDAT", idat);
        idat.clear();
      }
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  if (!idat.empty()) Chunk(f, "IDAT", idat);
  Chunk(f, "IEND", "");
  return std::fclose(f) == 0;
}

void LoadEach(benchmark::State& state, const std::string& path, bool expectLoaded) {
  qvtest::HeadlessPlatformGuard guard;
  double before = PeakMb();
  for (auto _ : state) {
    ImageHandle h = LoadImageFile(path.c_str());
    if ((h > 0) != expectLoaded) state.SkipWithError("unexpected load result");
    if (h > 0) ReleaseHandle(h);
  }
  state.counters["peak_MB"] = PeakMb();
  state.counters["rss_growth_MB"] = PeakMb() - before;
}

const qvtest::Scratch& Dir() {
  static const qvtest::Scratch dir("qv-bench-image");
  return dir;
}

void BM_LoadCardPicture(benchmark::State& state) {
  std::string path = Dir() / "card.png";
  WriteGreyPng(path, 400, 300, true);
  LoadEach(state, path, true);
}
BENCHMARK(BM_LoadCardPicture)->Unit(benchmark::kMicrosecond);

void BM_RefuseClaimed65535Squared(benchmark::State& state) {
  std::string path = Dir() / "claims-65535.png";
  WriteGreyPng(path, 65535, 65535, false);
  LoadEach(state, path, false);
}
BENCHMARK(BM_RefuseClaimed65535Squared)->Unit(benchmark::kMicrosecond);

void BM_RefuseClaimed8000Squared(benchmark::State& state) {
  std::string path = Dir() / "claims-8000.png";
  WriteGreyPng(path, 8000, 8000, false);
  LoadEach(state, path, false);
}
BENCHMARK(BM_RefuseClaimed8000Squared)->Unit(benchmark::kMicrosecond);

void BM_RefuseComplete20000Squared(benchmark::State& state) {
  std::string path = Dir() / "complete-20000.png";
  WriteGreyPng(path, 20000, 20000, true);
  LoadEach(state, path, false);
}
BENCHMARK(BM_RefuseComplete20000Squared)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
