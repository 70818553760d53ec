// Loading a card-sized picture, and refusing pictures too large to hold: a
// 70-byte PNG that claims 65535 x 65535 pixels, one that claims 8000 x 8000,
// and a complete 20000 x 20000 PNG. Run one benchmark per process
// (--benchmark_filter) to read its peak memory: the counter peak_MB is the
// process's largest resident size, rss_growth_MB how far the benchmark itself
// raised it. Also the decoding alone of large palette PNGs held in memory,
// plain and interlaced, whose indices are looked up row by row.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Internal.h"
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

void Append(std::vector<std::uint8_t>& out, const char* type, const std::string& data) {
  std::string chunk;
  Be32(chunk, static_cast<std::uint32_t>(data.size()));
  chunk += type;
  chunk += data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  Be32(chunk, static_cast<std::uint32_t>(crc));
  out.insert(out.end(), chunk.begin(), chunk.end());
}

// A palette PNG of w x h with a full palette of the depth, its indices in
// diagonal bands with a little noise, as a quantised picture holds them;
// interlaced, its rows are written pass by pass.
std::vector<std::uint8_t> PalettePng(std::uint32_t w, std::uint32_t h, int depth, bool interlaced) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::string ihdr;
  Be32(ihdr, w);
  Be32(ihdr, h);
  ihdr += {static_cast<char>(depth), 3, 0, 0, static_cast<char>(interlaced ? 1 : 0)};
  Append(out, "IHDR", ihdr);
  const unsigned entries = 1u << depth;
  std::string palette;
  for (unsigned i = 0; i < entries; ++i)
    palette += {static_cast<char>(i * 37), static_cast<char>(255 - i), static_cast<char>(i * 11)};
  Append(out, "PLTE", palette);
  std::string raw;
  auto rows = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t dx, std::uint32_t dy) {
    if (x0 >= w) return;
    const std::uint32_t columns = (w - x0 + dx - 1) / dx;
    for (std::uint32_t y = y0; y < h; y += dy) {
      std::string row((static_cast<std::size_t>(columns) * depth + 7) / 8 + 1, '\0');
      std::size_t bit = 8;  // after the filter byte: none
      for (std::uint32_t x = x0; x < w; x += dx, bit += depth) {
        const unsigned noise = (x * 2654435761u ^ y * 40503u) >> 29;
        const unsigned index = ((x + y) / 16 + noise) & (entries - 1);
        row[bit / 8] = static_cast<char>(row[bit / 8] | index << (8 - depth - bit % 8));
      }
      raw += row;
    }
  };
  if (interlaced) {
    const std::uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : passes) rows(p[0], p[1], p[2], p[3]);
  } else {
    rows(0, 0, 1, 1);
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string z(size, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 6);
  z.resize(size);
  Append(out, "IDAT", z);
  Append(out, "IEND", "");
  return out;
}

void DecodeEach(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  std::size_t pixels = 0;
  for (auto _ : state) {
    platform::Image image;
    if (!platform::DecodeImage(bytes, image)) state.SkipWithError("not decoded");
    pixels = image.pixels.size();
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.counters["Mpixel_per_s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DecodePalette8Of2048Squared(benchmark::State& state) {
  DecodeEach(state, PalettePng(2048, 2048, 8, false));
}
BENCHMARK(BM_DecodePalette8Of2048Squared)->Unit(benchmark::kMillisecond);

void BM_DecodeInterlacedPalette4Of2048Squared(benchmark::State& state) {
  DecodeEach(state, PalettePng(2048, 2048, 4, true));
}
BENCHMARK(BM_DecodeInterlacedPalette4Of2048Squared)->Unit(benchmark::kMillisecond);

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
