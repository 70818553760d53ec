// Decoding 4096 x 4096 grey progressive JPEGs whose AC scans are one run of
// empty blocks each, with 6, 1,000 and 10,000 scans: a file of a few hundred
// kilobytes that makes the decoder walk every block once a scan. Prints the
// time of each decoding (min / median / max of five, in ms), whether it gave
// a picture, and each file's time against the 6-scan file's in the same run.
//   build-bench/tests/bench_JpegScans
#include <cstdio>
#include <csetjmp>
#include <cstdlib>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "platform/Internal.h"
#include "Figures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Errors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void Fail(j_common_ptr c) { std::longjmp(reinterpret_cast<Errors*>(c->err)->jump, 1); }

// Nothing with a destructor lives in this frame: an error leaves it by a jump.
bool Compress(jpeg_compress_struct& c, Errors& errors, int side, unsigned char** buffer, unsigned long* size) {
  if (setjmp(errors.jump)) return false;
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, buffer, size);
  c.image_width = static_cast<JDIMENSION>(side);
  c.image_height = static_cast<JDIMENSION>(side);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(side), 128);
  for (int y = 0; y < side; ++y) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  return true;
}

// A flat grey progressive file of side x side, its second scan (the first AC
// band: one run of empty blocks) repeated until it has `scans` scans.
Bytes FlatProgressive(int side, int scans) {
  jpeg_compress_struct c{};
  Errors errors{};
  c.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = Fail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  Bytes b;
  if (Compress(c, errors, side, &buffer, &size)) b.assign(buffer, buffer + size);
  jpeg_destroy_compress(&c);
  std::free(buffer);
  std::vector<std::size_t> markers;
  for (std::size_t i = 2; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xDA) markers.push_back(i);
  if (markers.size() < 3 || static_cast<std::size_t>(scans) < markers.size()) return Bytes();
  const Bytes band(b.begin() + static_cast<std::ptrdiff_t>(markers[1]), b.begin() + static_cast<std::ptrdiff_t>(markers[2]));
  Bytes out(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(markers[2]));
  for (int i = static_cast<int>(markers.size()); i < scans; ++i) out.insert(out.end(), band.begin(), band.end());
  out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(markers[2]), b.end());
  return out;
}

}  // namespace

int main() {
  constexpr int kSide = 4096, kRuns = 5;
  double plainMedian = 0;
  std::printf("%-8s %10s %-10s %-28s %s\n", "scans", "bytes", "result", "decode ms (min/med/max)", "x 6-scan");
  for (int scans : {6, 1000, 10000}) {
    const Bytes file = FlatProgressive(kSide, scans);
    if (file.empty()) {
      std::printf("%-8d the file could not be made\n", scans);
      return 1;
    }
    std::vector<double> ms;
    bool ok = false;
    for (int run = 0; run < kRuns; ++run) {
      platform::Image image;
      const auto t0 = qvbench::Clock::now();
      ok = platform::DecodeImage(file, image);
      ms.push_back(qvbench::MsSince(t0));
    }
    const double median = qvbench::SpreadOf(ms).median;
    if (scans == 6) plainMedian = median;
    std::printf("%-8d %10zu %-10s %-28s %s\n", scans, file.size(), ok ? "decoded" : "refused",
                qvbench::Spreads(ms).c_str(), qvbench::Fixed(median / plainMedian, 2).c_str());
  }
  return 0;
}
