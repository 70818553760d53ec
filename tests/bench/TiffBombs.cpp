// TIFF files that take far more to decode than their size and header say,
// beside ordinary ones: each decoded once in a fresh child process, whose
// peak resident size (from wait4) and decoding time are printed. The bombs
// are a picture of 1 x 1 pixel holding one Deflate tile of zeros, of
// 32768 x 32768 and of 16384 x 16384 grey pixels, and a sliver of 1 x 1.25 Mi
// pixels stored a strip a row; the ordinary files are a 4096 x 4096 RGBA
// picture in strips of 16 rows and the largest file the bounds let through
// (4096 x 4096 RGBA of 16-bit samples in one strip).
//
//   build-bench/tests/bench_TiffBombs [folder to write the files into]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Figures.h"
#include "platform/Internal.h"
#include "support/RawTiff.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// 4096 x 4096 RGBA in strips of 16 rows, each deflated on its own: colour
// ramps with a little noise, as a painted picture compresses.
Bytes OrdinaryTiff() {
  const std::uint32_t w = 4096, h = 4096, rows = 16;
  qvtest::RawTiff t;
  std::vector<std::uint32_t> offsets, counts;
  Bytes strip(static_cast<std::size_t>(w) * rows * 4);
  for (std::uint32_t y0 = 0; y0 < h; y0 += rows) {
    std::size_t at = 0;
    for (std::uint32_t y = y0; y < y0 + rows; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint32_t noise = (x * 2654435761u ^ y * 40503u) >> 29;
        strip[at++] = static_cast<std::uint8_t>(x / 16 + noise);
        strip[at++] = static_cast<std::uint8_t>(y / 16 + noise);
        strip[at++] = static_cast<std::uint8_t>((x + y) / 32);
        strip[at++] = static_cast<std::uint8_t>(255 - (x ^ y) / 64);
      }
    uLongf size = compressBound(static_cast<uLong>(strip.size()));
    Bytes z(size);
    compress2(z.data(), &size, strip.data(), static_cast<uLong>(strip.size()), 6);
    z.resize(size);
    offsets.push_back(t.Add(z));
    counts.push_back(static_cast<std::uint32_t>(z.size()));
  }
  t.Long(qvtest::kImageWidth, {w}).Long(qvtest::kImageLength, {h});
  t.Short(qvtest::kBitsPerSample, {8, 8, 8, 8}).Short(qvtest::kCompression, {qvtest::kDeflate});
  t.Short(qvtest::kPhotometric, {qvtest::kRgb}).Short(qvtest::kSamplesPerPixel, {4});
  t.Short(qvtest::kExtraSamples, {qvtest::kUnassociatedAlpha});
  t.Long(qvtest::kRowsPerStrip, {rows});
  t.Long(qvtest::kStripOffsets, offsets).Long(qvtest::kStripByteCounts, counts);
  return t.Done();
}

qvtest::ZeroTiff OneTile(std::uint32_t side) {
  qvtest::ZeroTiff z;
  z.tileWidth = z.tileLength = side;
  return z;
}

qvtest::ZeroTiff LargestInOneStrip() {
  qvtest::ZeroTiff z;
  z.width = z.height = 4096;
  z.samples = 4;
  z.bits = 16;
  z.alpha = true;
  return z;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

struct Outcome {
  bool ran = false;
  bool decoded = false;
  int width = 0, height = 0;
  double ms = 0;
  long peakKb = 0;
};

// Reads and decodes the file in a child process (nothing at all for an empty
// path: the floor every child starts from).
Outcome DecodeInChild(const std::string& path) {
  Outcome o;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return o;
  const pid_t child = fork();
  if (child < 0) return o;
  if (child == 0) {
    close(pipeEnds[0]);
    Outcome r;
    r.ran = true;
    if (!path.empty()) {
      std::ifstream in(path, std::ios::binary);
      const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const auto t0 = qvbench::Clock::now();
      platform::Image image;
      r.decoded = platform::DecodeImage(bytes, image);
      r.ms = qvbench::MsSince(t0);
      r.width = image.width;
      r.height = image.height;
    }
    const bool sent = write(pipeEnds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    _exit(sent ? 0 : 1);
  }
  close(pipeEnds[1]);
  Outcome got;
  const bool heard = read(pipeEnds[0], &got, sizeof got) == static_cast<ssize_t>(sizeof got);
  close(pipeEnds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) == child && heard) {
    o = got;
    o.peakKb = usage.ru_maxrss;
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : "";
  if (folder.empty()) {
    char pattern[] = "/tmp/qv-tiff-bombs-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    folder = pattern;
  }
  struct File {
    std::string name, what;
    std::function<Bytes()> make;
  };
  const std::vector<File> files = {
      {"bomb-32768.tif", "1 x 1, one 32768 x 32768 grey Deflate tile",
       [] { return qvtest::MakeZeroTiff(OneTile(32768)); }},
      {"bomb-16384.tif", "1 x 1, one 16384 x 16384 grey Deflate tile",
       [] { return qvtest::MakeZeroTiff(OneTile(16384)); }},
      {"ordinary-4096.tif", "4096 x 4096 RGBA 8-bit, Deflate strips of 16 rows", OrdinaryTiff},
      {"sliver-a-strip-a-row.tif", "1 x 1310720 grey, a Deflate strip a row", [] {
         qvtest::ZeroTiff z;
         z.height = 5u << 18;
         z.rowsPerStrip = 1;
         return qvtest::MakeZeroTiff(z);
       }},
      {"largest-4096-rgba16.tif", "4096 x 4096 RGBA 16-bit, one Deflate strip",
       [] { return qvtest::MakeZeroTiff(LargestInOneStrip()); }},
  };
  std::vector<std::string> paths;
  for (const File& f : files) {
    const Bytes bytes = f.make();
    const std::string path = folder + "/" + f.name;
    if (!WriteFile(path, bytes)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%-24s %8.2f MB  %s\n", f.name.c_str(), static_cast<double>(bytes.size()) / 1e6, f.what.c_str());
    paths.push_back(path);
  }
  std::printf("\n%-24s %-10s %-12s %12s %14s\n", "file", "result", "size", "decode ms", "peak RSS MB");
  const Outcome floor = DecodeInChild("");
  std::printf("%-24s %-10s %-12s %12s %14.1f\n", "(empty child)", "-", "-", "-",
              static_cast<double>(floor.peakKb) / 1024.0);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Outcome o = DecodeInChild(paths[i]);
    const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    std::printf("%-24s %-10s %-12s %12s %14.1f\n", files[i].name.c_str(),
                !o.ran ? "crashed" : o.decoded ? "decoded" : "refused", o.decoded ? size.c_str() : "-",
                qvbench::Fixed(o.ms, 1).c_str(), static_cast<double>(o.peakKb) / 1024.0);
  }
  for (const std::string& p : paths) std::remove(p.c_str());
  if (argc <= 1) rmdir(folder.c_str());
  return 0;
}
