// Images: loading through the file access, cutting into cells, and drawing
// into the composed frame with the sticky brightness and blend state.
#include <SDL_image.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fileaccess/FileAccess.h"
#include "platform/ImageHeader.h"
#include "platform/Internal.h"

namespace platform {
namespace {

// round(x / 255) for 0 <= x <= 255 * 255 + 255.
inline unsigned Div255(unsigned x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// How one draw treats its source pixels.
struct Blend {
  bool useAlpha;     // honour the source's per-pixel alpha
  bool copy;         // no alpha, full opacity, full brightness: a plain copy
  bool fullBright;   // brightness 255 on every channel
  bool fullOpacity;  // no blending opacity below 255
  unsigned opacity;
  unsigned bright[3];  // red, green, blue
  const std::uint8_t* brightTable[3];
  const std::uint8_t* opacityTable;  // source alpha -> effective alpha
};

Blend CurrentBlend(bool useAlpha) {
  State& s = S();
  Blend b;
  b.useAlpha = useAlpha;
  b.fullBright = s.brightness[0] == 255 && s.brightness[1] == 255 && s.brightness[2] == 255;
  b.opacity = s.opacityTable[255];
  b.fullOpacity = b.opacity == 255;
  b.copy = !useAlpha && b.fullBright && b.fullOpacity;
  for (int c = 0; c < 3; ++c) {
    b.bright[c] = static_cast<unsigned>(s.brightness[c]);
    b.brightTable[c] = s.brightTable[c];
  }
  b.opacityTable = s.opacityTable;
  return b;
}

// dst := round((src x a + dst x (255 - a)) / 255) per channel of 0x00RRGGBB,
// for any a in 0..255 (0 keeps dst, 255 gives src): red and blue share one
// 32-bit product, green has its own.
inline std::uint32_t Mix(std::uint32_t dst, std::uint32_t src, std::uint32_t a) {
  std::uint32_t inv = 255 - a;
  std::uint32_t rb = (src & 0xFF00FFu) * a + (dst & 0xFF00FFu) * inv;
  std::uint32_t g = ((src >> 8) & 0xFFu) * a + ((dst >> 8) & 0xFFu) * inv;
  // round(x / 255) = (x + 128 + ((x + 128) >> 8)) >> 8, in both lanes of rb at once.
  rb += 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  g += 0x80u;
  g = (g + (g >> 8)) >> 8;
  return rb | (g << 8);
}

// One pixel the general way; the vector kernel below gives the same values.
inline std::uint32_t BlendOne(std::uint32_t dst, std::uint32_t px, const Blend& p) {
  std::uint32_t a = p.opacityTable[p.useAlpha ? (px >> 24) : 255u];
  if (!p.fullBright)
    px = static_cast<std::uint32_t>(p.brightTable[0][(px >> 16) & 255]) << 16 |
         static_cast<std::uint32_t>(p.brightTable[1][(px >> 8) & 255]) << 8 | p.brightTable[2][px & 255];
  return Mix(dst, px, a);
}

#if defined(__SSE2__)
// round(x / 255) in each 16-bit lane, x <= 255 x 255.
inline __m128i Div255x8(__m128i x) {
  x = _mm_add_epi16(x, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// Four pixels at once, the same arithmetic as BlendOne.
inline __m128i Blend4(__m128i d, __m128i s, const Blend& p, __m128i bright, __m128i opacity) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a32 = p.useAlpha ? _mm_srli_epi32(s, 24) : _mm_set1_epi32(255);
  if (!p.fullOpacity) a32 = Div255x8(_mm_mullo_epi16(a32, opacity));  // high halves stay 0
  __m128i a16 = _mm_packs_epi32(a32, a32);                            // a0 a1 a2 a3 a0 a1 a2 a3
  __m128i aa = _mm_unpacklo_epi16(a16, a16);                          // a0 a0 a1 a1 a2 a2 a3 a3
  __m128i aLo = _mm_unpacklo_epi32(aa, aa), aHi = _mm_unpackhi_epi32(aa, aa);
  __m128i sLo = _mm_unpacklo_epi8(s, zero), sHi = _mm_unpackhi_epi8(s, zero);
  if (!p.fullBright) {
    sLo = Div255x8(_mm_mullo_epi16(sLo, bright));
    sHi = Div255x8(_mm_mullo_epi16(sHi, bright));
  }
  __m128i dLo = _mm_unpacklo_epi8(d, zero), dHi = _mm_unpackhi_epi8(d, zero);
  const __m128i c255 = _mm_set1_epi16(255);
  __m128i rLo = Div255x8(_mm_add_epi16(_mm_mullo_epi16(sLo, aLo), _mm_mullo_epi16(dLo, _mm_sub_epi16(c255, aLo))));
  __m128i rHi = Div255x8(_mm_add_epi16(_mm_mullo_epi16(sHi, aHi), _mm_mullo_epi16(dHi, _mm_sub_epi16(c255, aHi))));
  return _mm_and_si128(_mm_packus_epi16(rLo, rHi), _mm_set1_epi32(0x00FFFFFF));
}
#endif

// Blends n source pixels onto dst; when Gathered the source of pixel i is
// src[index[i]] (stretched drawing), else src[i].
template <bool Gathered>
void BlendSpan(std::uint32_t* dst, const std::uint32_t* src, const int* index, int n, const Blend& p) {
  auto source = [&](int i) { return Gathered ? src[index[i]] : src[i]; };
  int i = 0;
  if (p.copy) {
    for (; i < n; ++i) dst[i] = source(i) & 0x00FFFFFFu;
    return;
  }
#if defined(__SSE2__)
  const __m128i bright = _mm_set_epi16(0, static_cast<short>(p.bright[0]), static_cast<short>(p.bright[1]),
                                       static_cast<short>(p.bright[2]), 0, static_cast<short>(p.bright[0]),
                                       static_cast<short>(p.bright[1]), static_cast<short>(p.bright[2]));
  const __m128i opacity = _mm_set1_epi32(static_cast<int>(p.opacity));
  for (; i + 4 <= n; i += 4) {
    __m128i s = Gathered ? _mm_set_epi32(static_cast<int>(source(i + 3)), static_cast<int>(source(i + 2)),
                                         static_cast<int>(source(i + 1)), static_cast<int>(source(i)))
                         : _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if (p.useAlpha && p.fullOpacity && p.fullBright) {
      // Pictures are mostly wholly opaque or wholly clear.
      int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(s, 24), _mm_set1_epi32(255)));
      if (opaque == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_and_si128(s, _mm_set1_epi32(0x00FFFFFF)));
        continue;
      }
      int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(s, 24), _mm_setzero_si128()));
      if (clear == 0xFFFF) continue;
    }
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Blend4(d, s, p, bright, opacity));
  }
#endif
  for (; i < n; ++i) dst[i] = BlendOne(dst[i], source(i), p);
}

// Cell k of a sheet cut row by row into cells of cellWidth x cellHeight,
// `across` to a row; false for a cell wholly outside the sheet. A cell that
// sticks out is cut at the sheet's edge.
bool CellBounds(long long sheetWidth, long long sheetHeight, int k, int across, int cellWidth, int cellHeight,
                long long& left, long long& top, int& w, int& h) {
  left = static_cast<long long>(k % across) * cellWidth;
  top = static_cast<long long>(k / across) * cellHeight;
  if (left >= sheetWidth || top >= sheetHeight) return false;
  w = static_cast<int>(std::min<long long>(cellWidth, sheetWidth - left));
  h = static_cast<int>(std::min<long long>(cellHeight, sheetHeight - top));
  return true;
}

// Cell k of a decoded sheet (false for a cell outside it).
bool CutCell(const Image& sheet, int k, int across, int cellWidth, int cellHeight, Image& cell) {
  long long left = 0, top = 0;
  int w = 0, h = 0;
  if (!CellBounds(sheet.width, sheet.height, k, across, cellWidth, cellHeight, left, top, w, h)) return false;
  cell.width = w;
  cell.height = h;
  cell.pixels.resize(static_cast<std::size_t>(w) * h);
  bool alpha = false;
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* src = sheet.pixels.data() + (top + y) * sheet.width + left;
    std::memcpy(cell.pixels.data() + static_cast<std::size_t>(y) * w, src, static_cast<std::size_t>(w) * 4);
    for (int x = 0; x < w && !alpha; ++x) alpha = (src[x] >> 24) != 255;
  }
  cell.hasAlpha = alpha;
  return true;
}

// Decodes and cuts counted on the main thread (tests read it through headless).
std::atomic<int> mainThreadDecodes{0};

}  // namespace

// The file's bytes on their way to decoded pixels on an image decoder: the
// whole image, or the cells of a sheet. Between Submit and Done only the
// thread running the job touches bytes, results and ok; `wanted` and `stage`
// are guarded by the decoders' lock.
struct ImageDecodeJob {
  enum Stage { Queued, Running, Done };
  std::vector<std::uint8_t> bytes;
  // While the file is still being read (on the main thread, a piece each
  // frame) it stays open here, and the job is not yet with the decoders.
  FileHandle file = 0;
  int cells = 0;  // 0: the whole image; else the number of cells cut
  int across = 1, cellWidth = 0, cellHeight = 0;
  std::vector<Image> results;  // the whole image, or cell k at k (empty outside the sheet)
  bool ok = false;
  Stage stage = Queued;
  int wanted = 0;  // handles still waiting for its pixels

  // Runs on whichever thread took the job; touches nothing else.
  void Run() {
    Image sheet;
    ok = DecodeImage(bytes, sheet);
    bytes = std::vector<std::uint8_t>();
    if (!ok) return;
    if (cells == 0) {
      results.push_back(std::move(sheet));
      return;
    }
    results.resize(static_cast<std::size_t>(cells));
    for (int k = 0; k < cells; ++k) CutCell(sheet, k, across, cellWidth, cellHeight, results[k]);
  }
};

namespace {

// A few threads that decode the images loaded in the background, in the order
// they were loaded. They live for the process and sleep while there is
// nothing to decode. The main thread takes each result over at the image's
// first draw.
class ImageDecoders {
 public:
  void Submit(const std::shared_ptr<ImageDecodeJob>& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (threads_ == 0) {
      // Leave a core for the main thread, and some for the music's decoder.
      threads_ = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, 4);
      for (int i = 0; i < threads_; ++i) std::thread([this] { Run(); }).detach();
    }
    queue_.push_back(job);
    wake_.notify_all();  // a decoder held with its job waits on the same signal
  }

  // Leaves the job done: one that no decoder has taken is decoded here, one
  // that a decoder runs is waited for. True when there was anything to do.
  bool Finish(const std::shared_ptr<ImageDecodeJob>& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (job->stage == ImageDecodeJob::Done) return false;
    if (job->stage == ImageDecodeJob::Queued) {
      queue_.erase(std::find(queue_.begin(), queue_.end(), job));
      job->stage = ImageDecodeJob::Running;
      ++running_;
      lock.unlock();
      job->Run();
      lock.lock();
      Complete(*job);
      return true;
    }
    done_.wait(lock, [&] { return job->stage == ImageDecodeJob::Done; });
    return true;
  }

  // One handle fewer waits for the job; a job that none waits for and no
  // decoder has taken is dropped. Never waits.
  void Drop(const std::shared_ptr<ImageDecodeJob>& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--job->wanted > 0 || job->stage != ImageDecodeJob::Queued) return;
    queue_.erase(std::find(queue_.begin(), queue_.end(), job));
    job->stage = ImageDecodeJob::Done;
    job->bytes = std::vector<std::uint8_t>();
  }

  void AddWanted(const std::shared_ptr<ImageDecodeJob>& job, int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    job->wanted += n;
  }

  int StageOf(const ImageDecodeJob& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(job.stage);
  }

  void Hold(bool hold) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = hold;
    wake_.notify_all();
  }

  void WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return queue_.empty() && running_ == 0; });
  }

 private:
  void Run() {
    // Below the main thread and the music's decoder: pictures decode in the
    // time those leave, and never hold up a frame or a sound.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !queue_.empty() && !AllHolding(); });
      std::shared_ptr<ImageDecodeJob> job = queue_.front();
      queue_.pop_front();
      job->stage = ImageDecodeJob::Running;
      ++running_;
      if (held_) {
        ++holding_;
        wake_.wait(lock, [&] { return !held_; });
        --holding_;
      }
      lock.unlock();
      job->Run();
      lock.lock();
      Complete(*job);
      job.reset();  // a result that no handle wanted any more goes here
    }
  }

  // While held, each decoder takes at most one job.
  bool AllHolding() const { return held_ && holding_ >= threads_; }

  void Complete(ImageDecodeJob& job) {
    job.stage = ImageDecodeJob::Done;
    --running_;
    done_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<std::shared_ptr<ImageDecodeJob>> queue_;
  int threads_ = 0, running_ = 0, holding_ = 0;
  bool held_ = false;
};

ImageDecoders& Decoders() {
  static ImageDecoders* decoders = new ImageDecoders();  // never destroyed: its threads outlive exit's destructors
  return *decoders;
}

// Files of pictures loaded in the background are read on the main thread (the
// file access is not shared with other threads), but not whole at the load: a
// scenario's picture list names tens of megabytes, and the first touch of that
// much fresh memory alone took hundreds of milliseconds. The load reads the
// head, for the size; the start of each frame reads on, a bounded amount, in
// the order of the loads; a draw before the bytes have all come reads the
// rest at once, so what a frame shows does not change.
constexpr std::size_t kHeadBytes = 64 * 1024;
constexpr std::size_t kBytesPerFrame = 256 * 1024;
constexpr std::size_t kReadPiece = 64 * 1024;
// Files held open while they are read: beyond this many, the oldest is read
// to its end at once, so that a long picture list cannot use up descriptors.
constexpr std::size_t kMaxOpenReads = 64;

// Jobs whose files are still being read, oldest first (main thread only).
std::deque<std::shared_ptr<ImageDecodeJob>>& Reading() {
  static auto* reading = new std::deque<std::shared_ptr<ImageDecodeJob>>();
  return *reading;
}

void CloseImageFile(ImageDecodeJob& job) {
  if (job.file) CloseFileHandle(job.file);
  job.file = 0;
}

// Reads up to `budget` more bytes of the job's file, and closes it at its
// end. Bytes read; a file that fails or grows past what a decoder takes is
// left with no bytes (its decoding then fails).
std::size_t ReadImageFileOn(ImageDecodeJob& job, std::size_t budget) {
  std::size_t read = 0;
  while (job.file && read < budget) {
    const std::size_t old = job.bytes.size();
    const std::size_t n = std::min(kReadPiece, budget - read);
    job.bytes.resize(old + n);
    const int got = ReadFileBytes(job.bytes.data() + old, static_cast<int>(n), job.file);
    job.bytes.resize(old + static_cast<std::size_t>(std::max(got, 0)));
    if (got < 0 || job.bytes.size() > 0x7FFFFFFF) job.bytes = std::vector<std::uint8_t>();
    if (got <= 0 || job.bytes.empty()) CloseImageFile(job);
    read += static_cast<std::size_t>(std::max(got, 0));
  }
  return read;
}

// Opens the file and reads its head (the whole of a small file), with its
// header; false when LoadImageFile would fail before decoding. A header not
// found in the head is looked for in the whole file, read at once.
bool StartImageFile(const char* path, ImageDecodeJob& job, ImageHeader& header) {
  const std::int64_t size = path && *path ? QueryFileSize(path) : -1;
  if (size <= 0 || size > 0x7FFFFFFF) return false;
  job.file = OpenFileHandle(path, 0);
  if (!job.file) return false;
  job.bytes.reserve(static_cast<std::size_t>(size));  // reserved, not yet touched
  ReadImageFileOn(job, kHeadBytes);
  if (job.file && ReadImageHeaderFromHead(job.bytes.data(), job.bytes.size(), header) && ImageSizeAccepted(header))
    return true;
  ReadImageFileOn(job, SIZE_MAX);
  if (!job.bytes.empty() && ReadImageHeader(job.bytes.data(), job.bytes.size(), header) && ImageSizeAccepted(header))
    return true;
  CloseImageFile(job);
  return false;
}

// Hands a job whose file is read whole to the decoders.
void SubmitRead(const std::shared_ptr<ImageDecodeJob>& job) {
  auto& reading = Reading();
  reading.erase(std::remove(reading.begin(), reading.end(), job), reading.end());
  Decoders().Submit(job);
}

// A job with bytes still to read: to the decoders at once when it is whole,
// else among the files read a piece each frame.
void SubmitOrRead(const std::shared_ptr<ImageDecodeJob>& job) {
  if (!job->file) {
    Decoders().Submit(job);
    return;
  }
  auto& reading = Reading();
  reading.push_back(job);
  if (reading.size() > kMaxOpenReads) {
    std::shared_ptr<ImageDecodeJob> oldest = reading.front();
    ReadImageFileOn(*oldest, SIZE_MAX);
    SubmitRead(oldest);
  }
}

// Reads the rest of a job's file at once and hands it to the decoders.
void FinishRead(const std::shared_ptr<ImageDecodeJob>& job) {
  if (!job->file) return;
  ReadImageFileOn(*job, SIZE_MAX);
  SubmitRead(job);
}

}  // namespace

void ReadImageFilesForFrame() {
  std::size_t budget = kBytesPerFrame;
  auto& reading = Reading();
  while (!reading.empty() && budget > 0) {
    std::shared_ptr<ImageDecodeJob> job = reading.front();
    budget -= std::min(budget, ReadImageFileOn(*job, budget));
    if (job->file) break;  // the budget is spent
    SubmitRead(job);
  }
}

Image::~Image() {
  if (!pending) return;
  if (pending->file) {
    // Not yet with the decoders: only this thread knows the job.
    if (--pending->wanted > 0) return;
    CloseImageFile(*pending);
    auto& reading = Reading();
    reading.erase(std::remove(reading.begin(), reading.end(), pending), reading.end());
    pending->bytes = std::vector<std::uint8_t>();
    pending->stage = ImageDecodeJob::Done;
    return;
  }
  Decoders().Drop(pending);
}

Image* ReadyImage(int handle) {
  Image* image = FindImage(handle);
  if (!image) return nullptr;
  if (image->pending) {
    std::shared_ptr<ImageDecodeJob> job = std::move(image->pending);
    FinishRead(job);
    if (Decoders().Finish(job)) ++mainThreadDecodes;
    Decoders().Drop(job);
    Image* result = job->ok && image->part < static_cast<int>(job->results.size())
                        ? &job->results[static_cast<std::size_t>(image->part)]
                        : nullptr;
    if (result && result->width > 0) {
      image->width = result->width;
      image->height = result->height;
      image->pixels = std::move(result->pixels);
      image->hasAlpha = result->hasAlpha;
    } else {
      image->failed = true;
    }
  }
  return image->failed ? nullptr : image;
}

void RebuildDrawTables(State& s) {
  for (int c = 0; c < 3; ++c)
    for (unsigned v = 0; v < 256; ++v)
      s.brightTable[c][v] = static_cast<std::uint8_t>(Div255(v * static_cast<unsigned>(s.brightness[c])));
  unsigned opacity = s.blendMode == BlendAlpha ? static_cast<unsigned>(s.blendOpacity) : 255u;
  for (unsigned a = 0; a < 256; ++a) s.opacityTable[a] = static_cast<std::uint8_t>(Div255(a * opacity));
}

bool DecodeImage(const std::vector<std::uint8_t>& bytes, Image& out) {
  if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return false;
  // The size comes from the header before any pixel is decoded: a file of a
  // few bytes may claim billions of pixels, and decoding those first would
  // hold gigabytes and stall the viewer for seconds.
  ImageHeader header;
  if (!ReadImageHeader(bytes.data(), bytes.size(), header) || !ImageSizeAccepted(header)) return false;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return false;
  // The decoder of the format whose header was read, and no other.
  SDL_Surface* loaded = nullptr;
  switch (header.format) {
    case ImageFormat::Png: loaded = IMG_LoadPNG_RW(rw); break;
    case ImageFormat::Jpeg: loaded = IMG_LoadJPG_RW(rw); break;
    case ImageFormat::Tiff: loaded = IMG_LoadTIF_RW(rw); break;
  }
  SDL_RWclose(rw);
  if (!loaded) return false;
  // Already straight ARGB (a PNG with an alpha channel): no second copy.
  SDL_Surface* argb = loaded->format->format == SDL_PIXELFORMAT_ARGB8888 && !SDL_HasColorKey(loaded)
                          ? loaded
                          : SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  if (argb != loaded) SDL_FreeSurface(loaded);
  if (!argb) return false;
  bool ok = argb->w > 0 && argb->h > 0 &&
            static_cast<std::uint64_t>(argb->w) * static_cast<std::uint64_t>(argb->h) <= kMaxImagePixels;
  if (ok && SDL_LockSurface(argb) == 0) {
    out.width = argb->w;
    out.height = argb->h;
    out.pixels.resize(static_cast<std::size_t>(argb->w) * argb->h);
    bool alpha = false;
    for (int y = 0; y < argb->h; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                               static_cast<std::size_t>(y) * argb->pitch);
      std::uint32_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * argb->w;
      std::memcpy(dst, row, static_cast<std::size_t>(argb->w) * 4);
      for (int x = 0; x < argb->w && !alpha; ++x) alpha = (row[x] >> 24) != 255;
    }
    out.hasAlpha = alpha;
    SDL_UnlockSurface(argb);
  } else {
    ok = false;
  }
  SDL_FreeSurface(argb);
  return ok;
}

void ReleaseAllImages() { S().images.clear(); }

void BlitCoverage(int x, int y, const RenderedRun& run, unsigned int color) {
  State& s = S();
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = static_cast<int>(std::min<long long>(static_cast<long long>(x) + run.width, kScreenWidth));
  int y1 = static_cast<int>(std::min<long long>(static_cast<long long>(y) + run.height, kScreenHeight));
  if (x0 >= x1 || y0 >= y1) return;
  std::uint32_t rgb = static_cast<std::uint32_t>(s.brightTable[0][(color >> 16) & 255]) << 16 |
                      static_cast<std::uint32_t>(s.brightTable[1][(color >> 8) & 255]) << 8 |
                      s.brightTable[2][color & 255];
  const std::uint8_t* op = s.opacityTable;
  for (int yy = y0; yy < y1; ++yy) {
    const std::uint8_t* cov = run.coverage.data() + static_cast<std::size_t>(yy - y) * run.width + (x0 - x);
    std::uint32_t* dst = s.frame.data() + static_cast<std::size_t>(yy) * kScreenWidth + x0;
    for (int i = 0, n = x1 - x0; i < n; ++i)
      if (cov[i]) dst[i] = Mix(dst[i], rgb, op[cov[i]]);
  }
}

}  // namespace platform

using namespace platform;

ImageHandle LoadImageFile(const char* path, int) {
  State& s = S();
  if (!s.initialized) return -1;
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return -1;
  auto image = std::make_unique<Image>();
  ++mainThreadDecodes;
  if (!DecodeImage(bytes, *image)) return -1;
  int handle = NewHandle();
  if (handle < 0) return -1;
  image->path = path;
  s.images[handle] = std::move(image);
  return handle;
}

int LoadImageCells(const char* path, int total, int across, int down, int cellWidth, int cellHeight, ImageHandle* out,
                   int) {
  if (!out || total <= 0) return -1;
  for (int k = 0; k < total; ++k) out[k] = -1;
  State& s = S();
  if (!s.initialized || across <= 0 || cellWidth <= 0 || cellHeight <= 0) return -1;
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return -1;
  Image sheet;
  ++mainThreadDecodes;
  if (!DecodeImage(bytes, sheet)) return -1;
  for (int k = 0; k < total; ++k) {
    // A cell that lies wholly outside the sheet stays -1.
    auto cell = std::make_unique<Image>();
    if (!CutCell(sheet, k, across, cellWidth, cellHeight, *cell)) continue;
    cell->path = path;
    int handle = NewHandle();
    if (handle < 0) break;
    s.images[handle] = std::move(cell);
    out[k] = handle;
  }
  return 0;
}

ImageHandle LoadImageFileInBackground(const char* path) {
  State& s = S();
  if (!s.initialized) return -1;
  auto job = std::make_shared<ImageDecodeJob>();
  ImageHeader header;
  if (!StartImageFile(path, *job, header)) return -1;
  int handle = NewHandle();
  if (handle < 0) {
    CloseImageFile(*job);
    return -1;
  }
  auto image = std::make_unique<Image>();
  image->width = static_cast<int>(header.width);
  image->height = static_cast<int>(header.height);
  image->path = path;
  job->wanted = 1;
  image->pending = job;
  s.images[handle] = std::move(image);
  SubmitOrRead(job);
  return handle;
}

int LoadImageCellsInBackground(const char* path, int total, int across, int, int cellWidth, int cellHeight,
                               ImageHandle* out) {
  if (!out || total <= 0) return -1;
  for (int k = 0; k < total; ++k) out[k] = -1;
  State& s = S();
  if (!s.initialized || across <= 0 || cellWidth <= 0 || cellHeight <= 0) return -1;
  auto job = std::make_shared<ImageDecodeJob>();
  ImageHeader header;
  if (!StartImageFile(path, *job, header)) return -1;
  job->cells = total;
  job->across = across;
  job->cellWidth = cellWidth;
  job->cellHeight = cellHeight;
  int made = 0;
  for (int k = 0; k < total; ++k) {
    long long left = 0, top = 0;
    int w = 0, h = 0;
    if (!CellBounds(header.width, header.height, k, across, cellWidth, cellHeight, left, top, w, h)) continue;
    int handle = NewHandle();
    if (handle < 0) break;
    auto cell = std::make_unique<Image>();
    cell->width = w;
    cell->height = h;
    cell->path = path;
    cell->pending = job;
    cell->part = k;
    s.images[handle] = std::move(cell);
    out[k] = handle;
    ++made;
  }
  if (made == 0) {
    CloseImageFile(*job);
    return 0;
  }
  job->wanted = made;  // no other thread knows the job yet
  SubmitOrRead(job);
  return 0;
}

int GetImageSize(ImageHandle handle, int* width, int* height) {
  Image* image = FindImage(handle);
  if (!image || image->failed) return -1;
  if (width) *width = image->width;
  if (height) *height = image->height;
  return 0;
}

int DrawImage(int x, int y, ImageHandle handle, int transparent) {
  Image* image = ReadyImage(handle);
  if (!image) return -1;
  State& s = S();
  RecordDraw(headless::DrawRecord::Image, handle, x, y, SatAdd(x, image->width), SatAdd(y, image->height),
             transparent != 0, {}, 0);
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = static_cast<int>(std::min<long long>(static_cast<long long>(x) + image->width, kScreenWidth));
  int y1 = static_cast<int>(std::min<long long>(static_cast<long long>(y) + image->height, kScreenHeight));
  if (x0 >= x1 || y0 >= y1) return 0;
  Blend p = CurrentBlend(transparent != 0 && image->hasAlpha);
  for (int yy = y0; yy < y1; ++yy) {
    const std::uint32_t* src = image->pixels.data() + static_cast<std::size_t>(yy - y) * image->width + (x0 - x);
    std::uint32_t* dst = s.frame.data() + static_cast<std::size_t>(yy) * kScreenWidth + x0;
    BlendSpan<false>(dst, src, nullptr, x1 - x0, p);
  }
  return 0;
}

int DrawImageStretched(int x1, int y1, int x2, int y2, ImageHandle handle, int transparent) {
  Image* image = ReadyImage(handle);
  if (!image) return -1;
  State& s = S();
  RecordDraw(headless::DrawRecord::Stretched, handle, x1, y1, x2, y2, transparent != 0, {}, 0);
  // Reversed corners draw the picture mirrored, as the rectangle's corners
  // are swapped; an empty rectangle draws nothing.
  bool flipX = x2 < x1, flipY = y2 < y1;
  long long left = std::min(x1, x2), right = std::max(x1, x2);
  long long top = std::min(y1, y2), bottom = std::max(y1, y2);
  long long width = right - left, height = bottom - top;
  if (width == 0 || height == 0) return 0;
  long long cx0 = std::max<long long>(left, 0), cx1 = std::min<long long>(right, kScreenWidth);
  long long cy0 = std::max<long long>(top, 0), cy1 = std::min<long long>(bottom, kScreenHeight);
  if (cx0 >= cx1 || cy0 >= cy1) return 0;
  // Nearest source pixel to the centre of each destination pixel.
  static thread_local std::vector<int> columns;
  columns.resize(static_cast<std::size_t>(cx1 - cx0));
  for (long long dx = cx0; dx < cx1; ++dx) {
    long long u = ((2 * (dx - left) + 1) * image->width) / (2 * width);
    if (flipX) u = image->width - 1 - u;
    columns[dx - cx0] = static_cast<int>(u);
  }
  Blend p = CurrentBlend(transparent != 0 && image->hasAlpha);
  for (long long dy = cy0; dy < cy1; ++dy) {
    long long v = ((2 * (dy - top) + 1) * image->height) / (2 * height);
    if (flipY) v = image->height - 1 - v;
    const std::uint32_t* src = image->pixels.data() + static_cast<std::size_t>(v) * image->width;
    std::uint32_t* dst = s.frame.data() + static_cast<std::size_t>(dy) * kScreenWidth + cx0;
    BlendSpan<true>(dst, src, columns.data(), static_cast<int>(cx1 - cx0), p);
  }
  return 0;
}

int SetBlendMode(int mode, int opacity) {
  State& s = S();
  s.blendMode = mode == BlendAlpha ? BlendAlpha : BlendNone;
  s.blendOpacity = std::clamp(opacity, 0, 255);
  RebuildDrawTables(s);
  return 0;
}

int SetBrightness(int red, int green, int blue) {
  State& s = S();
  s.brightness[0] = std::clamp(red, 0, 255);
  s.brightness[1] = std::clamp(green, 0, 255);
  s.brightness[2] = std::clamp(blue, 0, 255);
  RebuildDrawTables(s);
  return 0;
}

unsigned int MakeColor(int red, int green, int blue) {
  return (static_cast<unsigned>(std::clamp(red, 0, 255)) << 16) |
         (static_cast<unsigned>(std::clamp(green, 0, 255)) << 8) | static_cast<unsigned>(std::clamp(blue, 0, 255));
}

namespace headless {

void FinishImageDecodes() {
  while (!Reading().empty()) FinishRead(Reading().front());
  Decoders().WaitIdle();
}
void HoldImageDecodes(bool hold) { Decoders().Hold(hold); }
int ImageDecodeStage(int handle) {
  Image* image = FindImage(handle);
  return image && image->pending ? Decoders().StageOf(*image->pending) : -1;
}
int MainThreadImageDecodes() { return mainThreadDecodes.load(); }

}  // namespace headless
