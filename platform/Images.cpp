// Images: loading through the file access, cutting into cells, and drawing
// into the composed frame with the sticky brightness and blend state.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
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

// Decodings on the drawing thread, failed ones included, and draws whose own
// decoding was overtaken by a decoder's (tests read them through headless).
std::atomic<int> mainThreadDecodes{0};
// Bytes read from picture files by the loads (main thread only).
std::size_t imageFileBytesRead = 0;
std::atomic<int> drawDecodingsOvertaken{0};

// What one decoding of a file gives: the whole image, or cell k at k (empty
// outside the sheet).
struct Decoded {
  bool ok = false;
  std::vector<Image> results;
};

Decoded DecodeFile(const std::vector<std::uint8_t>& bytes, int cells, int across, int cellWidth, int cellHeight,
                   const DecodeStop& stop) {
  Decoded d;
  Image sheet;
  d.ok = DecodeImage(bytes, sheet, stop);
  if (!d.ok) return d;
  if (cells == 0) {
    d.results.push_back(std::move(sheet));
    return d;
  }
  d.results.resize(static_cast<std::size_t>(cells));
  for (int k = 0; k < cells; ++k) CutCell(sheet, k, across, cellWidth, cellHeight, d.results[k]);
  return d;
}

}  // namespace

// One file of images loaded in the background, from its path to its decoded
// pixels and back: the frames read it and hand it to the image decoders in
// the order of the loads, as far as the budget of held pixels goes; pixels
// not on screen are dropped when the budget needs them, and read and decoded
// again when drawn. A whole image, or the cells of a sheet, share one.
struct ImageDecodeJob {
  enum Stage { Queued, Running, Done, Waiting };  // Waiting: not with the decoders (unread, being read, or dropped)

  // Set at the load, then only read (also by the decoders).
  std::string path;
  int cells = 0;  // 0: the whole image; else the number of cells cut
  int across = 1, cellWidth = 0, cellHeight = 0;
  std::uint64_t serial = 0;  // the order of the loads
  // Loaded as one of a long list (QueueImageFile): its order among the list's
  // pictures is the order a story shows them. Other loads are few images that
  // are drawn soon (sheets, faces, panels), read and decoded before the list's.
  bool listed = false;

  // The main thread's alone.
  bool headRead = false;  // the header is known (width, height, fileSize)
  bool failed = false;    // the file cannot be read or decoded: its images draw nothing
  std::uint32_t width = 0, height = 0;
  std::int64_t fileSize = 0;
  FileHandle file = 0;                                          // open while the file is being read
  std::vector<std::uint8_t> reading;                            // what has been read of it
  bool readWhole = false;                                       // reading holds the whole file
  bool drawn = false;                                           // drawn since its load
  bool taken = false;                                           // drawn since its last decoding
  long long lastDrawn = -1;                                     // the frame of its last draw
  int shows = 0;                                                // times it came on screen (drawn after frames away)
  bool expectedAgain = false;                                   // its loader knows it is shown again and again
  std::uint64_t soonRound = 0;                                  // of the last call saying it is shown soon
  std::uint64_t soonOrder = 0;                                  // the order of that call in its round
  long long keptBy = -1;                                        // the last schedule that kept it
  int wanted = 0;                                               // live handles (none while queued ahead)

  // Guarded by the decoders' lock. The decoded results are written with
  // stage Done and read by the main thread once it has seen Done.
  Stage stage = Waiting;
  unsigned generation = 0;  // a decoding begun before a drop gives nothing
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  Decoded decoded;
  // Counts the times it was done or taken back (changed under the lock, read
  // without it): a decoding under way stops at its next row once it moves (a
  // TIFF's, decoded whole, only if it has not begun its pixels).
  std::atomic<unsigned> settles{0};
};

namespace {

// A few threads that decode the images loaded in the background, in the order
// they are handed over. They live for the process and sleep while there is
// nothing to decode. They run below the main thread's priority, so a draw
// never just waits for one: a draw that needs a picture decodes it there, on
// the drawing thread, while a decoder that has begun it goes on; whichever
// decoding ends first gives the pixels, and the other stops at its next row
// (a TIFF's, decoded whole, runs to its end once it has begun its pixels, and
// its result is dropped). No thread is started for a draw, and no thread's
// priority is changed by one.
class ImageDecoders {
 public:
  using Job = std::shared_ptr<ImageDecodeJob>;

  void Submit(const Job& job, std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    StartThreads();
    job->bytes = std::move(bytes);
    job->stage = ImageDecodeJob::Queued;
    queue_.push_back(job);
    wake_.notify_all();  // a decoder held with its job waits on the same signal
  }

  // Leaves the job done, decoding it here unless it is; `bytes` are the
  // file's when it was not with the decoders. A decoder that has begun the
  // job goes on beside this decoding: the first of the two to end gives the
  // pixels, and the other stops at its next row (a TIFF's runs to its end).
  // So the draw never costs more than decoding here, and gains what the
  // decoder had done. True when the pixels are this draw's own decoding.
  bool DecodeHere(const Job& job, std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (job->stage == ImageDecodeJob::Done) return false;
    const bool decoderBegun = job->stage == ImageDecodeJob::Running;
    if (job->stage == ImageDecodeJob::Queued) queue_.erase(std::find(queue_.begin(), queue_.end(), job));
    if (job->stage == ImageDecodeJob::Waiting) job->bytes = std::move(bytes);
    if (!job->bytes) {
      (void)Complete(*job, Decoded());  // nothing to decode (it failed), and no bytes to free
      return false;
    }
    job->stage = ImageDecodeJob::Running;
    const unsigned generation = job->generation;
    auto settled = [job, generation] { return job->stage != ImageDecodeJob::Running || job->generation != generation; };
    const std::shared_ptr<const std::vector<std::uint8_t>> own = job->bytes;
    DecodeStop stop = StopWhenSettled(job);
    if (decoderBegun && drawsGiveWay_) {
      // The draw's own decoding begins, and at its first ask waits for the
      // decoder's to end: it is sure to lose.
      stop = DecodeStop([this, settled, stop, waited = false]() mutable {
        if (!waited) {
          waited = true;
          std::unique_lock<std::mutex> held(mutex_);
          done_.wait(held, settled);
        }
        return stop();
      });
    }
    lock.unlock();
    Decoded d = DecodeFile(*own, job->cells, job->across, job->cellWidth, job->cellHeight, stop);
    lock.lock();
    std::shared_ptr<const std::vector<std::uint8_t>> spent;
    const bool mine = !settled();  // else a decoder's decoding ended first: its pixels
    if (mine) spent = Complete(*job, std::move(d));
    lock.unlock();
    if (!mine) ++drawDecodingsOvertaken;
    // The file's bytes and a loser's pixels are freed here, outside the lock.
    return mine;
  }

  // Takes the job back from the decoders, with whatever it holds (encoded
  // bytes, decoded pixels); a decoding under way gives nothing, and stops.
  // Never waits.
  void TakeBack(const Job& job) {
    Decoded dropped;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (job->stage == ImageDecodeJob::Waiting) return;
      if (job->stage == ImageDecodeJob::Queued) queue_.erase(std::find(queue_.begin(), queue_.end(), job));
      ++job->generation;
      ++job->settles;
      job->stage = ImageDecodeJob::Waiting;
      dropped = std::move(job->decoded);
      job->decoded = Decoded();
      bytes = std::move(job->bytes);
    }
    // The memory goes here, outside the lock.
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

  // While set, a draw's own decoding of a picture that a decoder has begun
  // does not begin before that decoder ends: the decoder is sure to end first.
  void DrawsGiveWay(bool giveWay) { drawsGiveWay_ = giveWay; }

  // While set, no decoder thread can be started, as on a machine out of them.
  void RefuseThreads(bool refuse) { refuseThreads_ = refuse; }

  int Threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

  // Until nothing is queued or decoding; at once when no decoder could be
  // started (the draws decode what is queued).
  void WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return threads_ == 0 || (queue_.empty() && running_ == 0); });
  }

 private:
  // Starts the decoders not yet running (the lock held). A thread the system
  // refuses is asked for again at the next hand-over; with none at all, the
  // pictures are decoded where they are drawn.
  void StartThreads() {
    // Leave a core for the main thread, and some for the music's decoder.
    static const int wanted = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, 4);
    while (threads_ < wanted) {
      try {
        if (refuseThreads_) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        std::thread([this] { Run(); }).detach();
      } catch (const std::system_error&) {
        return;
      }
      ++threads_;
    }
  }

  void Run() {
    // Below the main thread and the music's decoder: pictures decode in the
    // time those leave, and never hold up a frame or a sound.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !queue_.empty() && !AllHolding(); });
      Job job = queue_.front();
      queue_.pop_front();
      job->stage = ImageDecodeJob::Running;
      const unsigned generation = job->generation;
      std::shared_ptr<const std::vector<std::uint8_t>> bytes = job->bytes;
      const DecodeStop stop = StopWhenSettled(job);
      ++running_;
      if (held_) {
        ++holding_;
        wake_.wait(lock, [&] { return !held_; });
        --holding_;
      }
      lock.unlock();
      Decoded d = DecodeFile(*bytes, job->cells, job->across, job->cellWidth, job->cellHeight, stop);
      bytes.reset();
      lock.lock();
      // Taken back, or decoded where it was drawn first: this result is not wanted.
      std::shared_ptr<const std::vector<std::uint8_t>> spent;
      if (job->generation == generation && job->stage == ImageDecodeJob::Running) spent = Complete(*job, std::move(d));
      --running_;
      done_.notify_all();
      // What is freed is freed outside the lock: a draw may be waiting for it.
      lock.unlock();
      spent.reset();
      d = Decoded();
      job.reset();
      lock.lock();
    }
  }

  // Stops a decoding of the job begun now (the lock held) once it is done by
  // another decoding or taken back.
  static DecodeStop StopWhenSettled(const Job& job) {
    const unsigned begun = job->settles.load();
    return DecodeStop([settles = &job->settles, begun] { return settles->load(std::memory_order_relaxed) != begun; });
  }

  // While held, each decoder takes at most one job.
  bool AllHolding() const { return held_ && holding_ >= threads_; }

  // Settles the job with its pixels (the lock held), and gives back the
  // file's bytes for the caller to free once it has unlocked.
  [[nodiscard]] std::shared_ptr<const std::vector<std::uint8_t>> Complete(ImageDecodeJob& job, Decoded&& d) {
    job.decoded = std::move(d);
    std::shared_ptr<const std::vector<std::uint8_t>> bytes = std::move(job.bytes);
    job.stage = ImageDecodeJob::Done;
    ++job.settles;
    done_.notify_all();
    return bytes;
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Job> queue_;
  int threads_ = 0, running_ = 0, holding_ = 0;
  bool held_ = false;
  std::atomic<bool> drawsGiveWay_{false}, refuseThreads_{false};
};

ImageDecoders& Decoders() {
  static ImageDecoders* decoders = new ImageDecoders();  // never destroyed: its threads outlive exit's destructors
  return *decoders;
}

// Files of pictures loaded in the background are read on the main thread (the
// file access is not shared with other threads), a bounded amount at the
// start of each frame, in the order of the loads: a scenario's picture list
// names tens of megabytes, and the first touch of that much fresh memory
// alone took hundreds of milliseconds. A draw before the bytes have all come
// reads the rest at once, so what a frame shows does not change.
constexpr std::size_t kHeadBytes = 64 * 1024;
constexpr std::size_t kBytesPerFrame = 256 * 1024;
// The next pictures have a reading of their own, faster: a scene may show
// one a second or two after it says so, and the largest picture accepted can
// come in a file of tens of megabytes.
constexpr std::size_t kNextBytesPerFrame = 1024 * 1024;
constexpr std::size_t kReadPiece = 64 * 1024;
// What looking a file up costs a frame's reading at least, also for a file
// that is missing or refused at its header: a list may name thousands.
constexpr std::size_t kLookUpBytes = 8 * 1024;
// The bytes of pixels (and of files waiting for a decoder) that images loaded
// in the background hold besides those on screen: the ones shown before are
// kept in what the pictures ahead leave of it, so that memory does not grow
// with the number of pictures a scenario ships.
constexpr std::size_t kDefaultBudget = 64u * 1024 * 1024;
constexpr std::size_t kAheadShare = 3;  // of 4: the most the pictures ahead take
// A picture drawn in one of the last frames is on screen: its pixels stay.
constexpr long long kOnScreenFrames = 2;

struct Schedule {
  std::map<std::uint64_t, std::shared_ptr<ImageDecodeJob>> jobs;  // live ones, by serial
  std::uint64_t nextSerial = 1;
  std::uint64_t cursor = 0;  // the serial of the listed picture drawn first most lately
  std::uint64_t soonRound = 1;  // the round of ExpectImageSoon calls that counts
  std::uint64_t soonCalls = 0;
  long long frame = 0;
  long long run = 0;
  std::size_t budget = kDefaultBudget;
  // Pictures queued ahead of the list that will load them, by path, until a
  // load takes them over or they are released.
  std::map<std::string, std::shared_ptr<ImageDecodeJob>> ahead;
};

// Main thread only.
Schedule& Sched() {
  static auto* schedule = new Schedule();
  return *schedule;
}

void CloseImageFile(ImageDecodeJob& job) {
  if (job.file) CloseFileHandle(job.file);
  job.file = 0;
}

// Forgets what has been read of the file (its header stays known).
void ForgetReading(ImageDecodeJob& job) {
  CloseImageFile(job);
  job.reading = std::vector<std::uint8_t>();
  job.readWhole = false;
}

// Reads up to `budget` more bytes of the job's file, and closes it at its
// end. The bytes go into what was reserved for the size the file had at its
// open, and the end is seen by a read past that size into a buffer of its
// own: growing the reserved buffer would copy the whole file once more. Bytes
// read; a file that fails or grows past what a decoder takes fails the job.
std::size_t ReadImageFileOn(ImageDecodeJob& job, std::size_t budget) {
  std::size_t read = 0;
  const std::size_t expected = job.fileSize > 0 ? static_cast<std::size_t>(job.fileSize) : 0;
  while (job.file && read < budget) {
    const std::size_t old = job.reading.size();
    int got = 0;
    if (old < expected) {
      const std::size_t n = std::min({kReadPiece, budget - read, expected - old});
      job.reading.resize(old + n);
      got = ReadFileBytes(job.reading.data() + old, static_cast<int>(n), job.file);
      job.reading.resize(old + static_cast<std::size_t>(std::max(got, 0)));
    } else {
      // Past its size at the open: the end, or a file that has grown since.
      std::uint8_t more[4096];
      got = ReadFileBytes(more, static_cast<int>(std::min(sizeof more, budget - read)), job.file);
      if (got > 0) job.reading.insert(job.reading.end(), more, more + got);
    }
    read += static_cast<std::size_t>(std::max(got, 0));
    imageFileBytesRead += static_cast<std::size_t>(std::max(got, 0));
    if (got < 0 || job.reading.size() > 0x7FFFFFFF) {
      ForgetReading(job);
      job.failed = true;
    } else if (got == 0) {
      CloseImageFile(job);
      job.readWhole = !job.reading.empty();
      job.failed = job.reading.empty();
    }
  }
  return read;
}

// Looks for the header of a file whose head did not hold it, reading only
// what the header takes: a TIFF's first directory wherever its offset points,
// a JPEG's markers up to its first frame header (a file that is no picture at
// all is settled by its first bytes). The file is then put back where the
// reading stands.
bool FindHeaderInFile(ImageDecodeJob& job, ImageHeader& header) {
  const ImageFileReader read = [&job](std::uint64_t pos, std::uint8_t* buffer, std::size_t n) -> std::size_t {
    if (pos <= job.reading.size() && n <= job.reading.size() - pos) {  // in the head
      std::memcpy(buffer, job.reading.data() + pos, n);
      return n;
    }
    if (pos > static_cast<std::uint64_t>(INT64_MAX) || n > 0x7FFFFFFF ||
        SeekFileHandle(job.file, static_cast<std::int64_t>(pos), 0) != 0)
      return 0;
    const int got = ReadFileBytes(buffer, static_cast<int>(n), job.file);
    if (got <= 0) return 0;
    imageFileBytesRead += static_cast<std::size_t>(got);
    return static_cast<std::size_t>(got);
  };
  const bool found = ReadImageHeaderFromFile(read, static_cast<std::uint64_t>(job.fileSize), header);
  return SeekFileHandle(job.file, static_cast<std::int64_t>(job.reading.size()), 0) == 0 && found;
}

// Opens the file and reads its head (the whole of a small file), with its
// header; false (the job failed) when LoadImageFile would fail before
// decoding. A file larger than any picture is refused from its size, before
// any of it is read (or decoded from an archive); a header not in the head
// is looked for where it lies, and nothing more is read for it.
bool ReadHead(ImageDecodeJob& job) {
  if (job.headRead) return !job.failed;
  job.headRead = true;
  const std::int64_t size = job.path.empty() ? -1 : QueryFileSize(job.path.c_str());
  if (size > 0 && size <= kMaxPictureFileBytes) job.file = OpenFileHandle(job.path.c_str(), 0);
  if (!job.file) {
    job.failed = true;
    return false;
  }
  job.fileSize = size;
  job.reading.reserve(static_cast<std::size_t>(size));  // reserved, touched only as it is read
  ReadImageFileOn(job, kHeadBytes);
  ImageHeader header;
  bool found = false;
  if (!job.failed && !job.file) {
    // A file read whole in its head is checked whole.
    found = ReadImageHeader(job.reading.data(), job.reading.size(), header);
  } else if (!job.failed) {
    found = ReadImageHeaderFromHead(job.reading.data(), job.reading.size(), header) ||
            FindHeaderInFile(job, header);
  }
  if (!found || !ImageSizeAccepted(header)) {
    ForgetReading(job);
    job.failed = true;
    return false;
  }
  job.width = header.width;
  job.height = header.height;
  return true;
}

// A picture file read whole for a decoding in place, refused as the loads in
// the background refuse it: from its size, or from a header it lacks or
// whose size is not decoded, before the rest of it is read.
bool ReadPictureFile(const char* path, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (!path || !*path) return false;
  ImageDecodeJob job;
  job.path = path;
  if (!ReadHead(job)) return false;
  ReadImageFileOn(job, SIZE_MAX);
  if (job.failed || !job.readWhole) {
    ForgetReading(job);
    return false;
  }
  bytes = std::move(job.reading);
  return true;
}

// Reads on, up to `budget` bytes, from the start when nothing is read yet.
// Bytes read.
std::size_t ReadOn(ImageDecodeJob& job, std::size_t budget) {
  if (job.failed || job.readWhole) return 0;
  if (!job.file && job.reading.empty()) {
    job.file = OpenFileHandle(job.path.c_str(), 0);
    if (!job.file) {
      job.failed = true;
      return 0;
    }
    job.reading.reserve(static_cast<std::size_t>(job.fileSize));
  }
  return ReadImageFileOn(job, budget);
}

// Hands a job whose file is read whole to the decoders.
void SubmitRead(const std::shared_ptr<ImageDecodeJob>& job) {
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(job->reading));
  job->reading = std::vector<std::uint8_t>();
  job->readWhole = false;
  Decoders().Submit(job, std::move(bytes));
}

std::size_t PixelBytes(const ImageDecodeJob& job) { return static_cast<std::size_t>(job.width) * job.height * 4; }

// A job the decoders have finished: one that failed is marked so.
void NoteDone(ImageDecodeJob& job) {
  if (!job.decoded.ok) job.failed = true;
}

bool OnScreen(const ImageDecodeJob& job, long long frame) {
  return job.drawn && job.lastDrawn >= frame - kOnScreenFrames;
}

// A picture that comes back: its loader knows it is shown again and again,
// or it has come on screen more than once already.
bool Recurring(const ImageDecodeJob& job) { return job.expectedAgain || job.shows >= 2; }

// Said to be shown soon in the latest round of such calls. A round is begun
// by the frames in which the scenes run, so what they said when they stopped
// (the pause menu, say) holds until they run again.
bool Soon(const ImageDecodeJob& job, std::uint64_t round) { return job.soonRound == round; }

// Decides which images hold pixels, in this order, and reads on and hands to
// the decoders what is kept and not yet decoded, as `readBudget` allows
// (`nextReadBudget` for the next pictures):
// - what is on screen, always;
// - the images not of a list and not drawn yet (sheets, faces, panels: drawn
//   soon), in the order of their loads, within the ahead share;
// - of those said to be shown soon (what the running scenes show further on),
//   in the order they were said, those that fit the budget, up to the first
//   that does not;
// - the next picture, whatever its size (one larger than the share, or the
//   budget, is decoded ahead all the same, in its turn): that first said to be
//   shown soon and not fitting the budget; else the list's next (the first not
//   drawn, in load order from the one first drawn most lately). Only this one
//   is exempt from the budget, however many pictures the scenes announce;
// - the pictures that come back, most lately drawn first, within the budget:
//   kept, or decoded again, in preference to pictures further ahead;
// - the others said to be shown soon, within the budget, nearest first;
// - the list's following pictures, in order, within the ahead share (one
//   larger than the share itself is passed over);
// - the other pictures drawn before, most lately drawn first, while they fit
//   the budget, as long as they are still decoded.
// The others are dropped. Main thread. True when it read or handed on
// anything.
bool ScheduleImages(std::size_t readBudget, std::size_t nextReadBudget) {
  Schedule& s = Sched();
  if (s.jobs.empty()) return false;
  using Job = std::shared_ptr<ImageDecodeJob>;
  const long long run = ++s.run;
  bool worked = false;
  std::size_t used = 0;
  std::vector<const Job*> soon, recurring, shownOnce;
  for (auto it = s.jobs.begin(); it != s.jobs.end();) {
    const Job& job = it->second;
    const int stage = job->failed ? ImageDecodeJob::Waiting : Decoders().StageOf(*job);
    if (stage == ImageDecodeJob::Done) NoteDone(*job);
    if (job->failed) {
      // Missing, refused or broken, it holds nothing and is not looked at
      // again: its handles draw nothing. A list of thousands stays cheap.
      it = s.jobs.erase(it);
      continue;
    }
    ++it;
    if (OnScreen(*job, s.frame)) {
      used += PixelBytes(*job);
      job->keptBy = run;
      continue;
    }
    if (Soon(*job, s.soonRound)) soon.push_back(&job);
    if (Recurring(*job)) {
      recurring.push_back(&job);
    } else if (job->drawn && stage == ImageDecodeJob::Done) {
      shownOnce.push_back(&job);
    }
  }
  // Keeps the job when it fits under `limit` with what is kept already, and
  // reads it on. Later: its size is not known yet (nothing more may be read
  // in this frame); Failed: it cannot be read.
  enum class Fit { Kept, NoRoom, Later, Failed };
  auto keep = [&](const Job& job, std::size_t limit, std::size_t& readBudget) {
    if (job->keptBy == run) return Fit::Kept;
    if (!job->headRead) {
      if (readBudget == 0) return Fit::Later;
      ReadHead(*job);
      readBudget -= std::min(readBudget, std::max(job->reading.size(), kLookUpBytes));
      worked = true;
      if (job->failed) return Fit::Failed;
    }
    const int stage = Decoders().StageOf(*job);
    const std::size_t cost =
        PixelBytes(*job) + (stage == ImageDecodeJob::Done ? 0 : static_cast<std::size_t>(job->fileSize));
    if (cost > limit || used > limit - cost) return Fit::NoRoom;
    used += cost;
    job->keptBy = run;
    if (stage == ImageDecodeJob::Waiting) {
      const std::size_t read = ReadOn(*job, readBudget);
      readBudget -= std::min(readBudget, read);
      worked = worked || read > 0;
      if (job->readWhole) {
        SubmitRead(job);
        worked = true;
      }
    }
    return Fit::Kept;
  };
  const std::size_t aheadLimit = s.budget / 4 * kAheadShare;
  // No job here has failed: those that had left the schedule in the walk above.
  for (auto& [serial, job] : s.jobs)
    if (!job->listed && !job->drawn) keep(job, aheadLimit, readBudget);
  // The list's pictures not drawn yet, from the cursor on, then from the start.
  std::vector<const Job*> listed;
  const auto split = s.jobs.upper_bound(s.cursor);
  for (auto it = split; it != s.jobs.end(); ++it)
    if (it->second->listed && !it->second->drawn) listed.push_back(&it->second);
  for (auto it = s.jobs.begin(); it != split; ++it)
    if (it->second->listed && !it->second->drawn) listed.push_back(&it->second);
  // The next picture, whatever its size: the first of what the running
  // scenes show next that does not fit the budget; else the list's next.
  // The file of a next picture waiting for its decoding is not counted
  // against what the others keep: it is gone once decoded, and pictures
  // kept for later would otherwise be dropped and decoded again for it.
  auto keepNext = [&](const Job& job) {
    const bool waiting = Decoders().StageOf(*job) != ImageDecodeJob::Done;
    const bool kept = job->keptBy == run;
    const Fit fit = keep(job, SIZE_MAX, nextReadBudget);
    if (fit == Fit::Kept && waiting && !kept) used -= std::min(used, static_cast<std::size_t>(job->fileSize));
    return fit;
  };
  std::sort(soon.begin(), soon.end(), [](const Job* a, const Job* b) { return (*a)->soonOrder < (*b)->soonOrder; });
  bool nextTaken = false;
  std::vector<const Job*> laterSoon;
  for (const Job* job : soon) {
    if (nextTaken) {
      laterSoon.push_back(job);
      continue;
    }
    // Nearest first, each is kept within the budget while it fits; the first
    // that does not fit is the next picture, whatever its size. (One whose
    // size is not known yet holds that place until it is.)
    const Fit fit = keep(*job, s.budget, nextReadBudget);
    if (fit == Fit::Kept || fit == Fit::Failed) continue;
    nextTaken = fit == Fit::Later || keepNext(*job) != Fit::Failed;
  }
  std::size_t k = 0;
  while (!nextTaken && k < listed.size()) {
    const Fit fit = keepNext(*listed[k]);
    if (fit == Fit::Later) break;
    ++k;
    nextTaken = fit != Fit::Failed;
  }
  auto latestDrawnFirst = [](const Job* a, const Job* b) { return (*a)->lastDrawn > (*b)->lastDrawn; };
  std::sort(recurring.begin(), recurring.end(), latestDrawnFirst);
  for (const Job* job : recurring) keep(*job, s.budget, readBudget);
  for (const Job* job : laterSoon) keep(*job, s.budget, nextReadBudget);
  // Those after one larger than the share are not held back by it: it is
  // only ever decoded ahead as a next picture. Otherwise the order holds, so
  // that what is kept only grows or shrinks at its end.
  for (; k < listed.size(); ++k) {
    const ImageDecodeJob& job = **listed[k];
    const Fit fit = keep(*listed[k], aheadLimit, readBudget);
    if (fit == Fit::Later) break;
    if (fit == Fit::NoRoom && PixelBytes(job) + static_cast<std::size_t>(job.fileSize) <= aheadLimit) break;
  }
  std::sort(shownOnce.begin(), shownOnce.end(), latestDrawnFirst);
  for (const Job* job : shownOnce) keep(*job, s.budget, readBudget);
  // The rest holds nothing.
  for (auto& [serial, job] : s.jobs) {
    if (job->keptBy == run) continue;
    if (job->file || !job->reading.empty()) ForgetReading(*job);
    if (!job->failed) Decoders().TakeBack(job);
    job->taken = false;
  }
  return worked;
}

// Leaves the job decoded (or failed), reading and decoding here what is not
// done; never waits for a decoder.
void MakeReady(const std::shared_ptr<ImageDecodeJob>& job) {
  if (job->failed) return;
  int stage = Decoders().StageOf(*job);
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  if (stage == ImageDecodeJob::Waiting) {
    if (!ReadHead(*job)) return;
    ReadOn(*job, SIZE_MAX);
    if (job->failed) return;
    bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(job->reading));
    ForgetReading(*job);
  }
  if (Decoders().DecodeHere(job, std::move(bytes))) ++mainThreadDecodes;
  NoteDone(*job);
}

// Forgets a job that no handle holds any more: its file closed, what it holds freed.
void ForgetJob(const std::shared_ptr<ImageDecodeJob>& job) {
  ForgetReading(*job);
  Decoders().TakeBack(job);
  Sched().jobs.erase(job->serial);
}

}  // namespace

void ReadImageFilesForFrame() {
  ++Sched().frame;
  ScheduleImages(kBytesPerFrame, kNextBytesPerFrame);
}

Image::~Image() {
  if (!source) return;
  if (--source->wanted > 0) return;
  // Only this thread knows the job besides the decoders, which let go of it
  // by themselves.
  ForgetJob(source);
}

const Image* ReadyImage(int handle) {
  Image* image = FindImage(handle);
  if (!image || image->failed) return nullptr;
  if (!image->source) return image;
  const std::shared_ptr<ImageDecodeJob>& job = image->source;
  Schedule& s = Sched();
  if (!job->drawn && job->listed) s.cursor = job->serial;
  if (!OnScreen(*job, s.frame)) ++job->shows;
  job->drawn = true;
  job->lastDrawn = s.frame;
  MakeReady(job);
  const std::size_t part = static_cast<std::size_t>(image->part);
  const Image* result = !job->failed && part < job->decoded.results.size() ? &job->decoded.results[part] : nullptr;
  if (!result || result->width <= 0) {
    image->failed = true;
    return nullptr;
  }
  job->taken = true;
  return result;
}

void RebuildDrawTables(State& s) {
  for (int c = 0; c < 3; ++c)
    for (unsigned v = 0; v < 256; ++v)
      s.brightTable[c][v] = static_cast<std::uint8_t>(Div255(v * static_cast<unsigned>(s.brightness[c])));
  unsigned opacity = s.blendMode == BlendAlpha ? static_cast<unsigned>(s.blendOpacity) : 255u;
  for (unsigned a = 0; a < 256; ++a) s.opacityTable[a] = static_cast<std::uint8_t>(Div255(a * opacity));
}

void ReleaseAllImages() {
  S().images.clear();
  ReleaseImagesQueuedAhead();
}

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
  if (!ReadPictureFile(path, bytes)) return -1;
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
  if (!ReadPictureFile(path, bytes)) return -1;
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

namespace {

// A new job for the file, known to the schedule from now on.
std::shared_ptr<ImageDecodeJob> NewJob(const char* path) {
  auto job = std::make_shared<ImageDecodeJob>();
  job->path = path ? path : "";
  job->serial = Sched().nextSerial++;
  return job;
}

// After the head read at the load: a file read whole goes to the decoders at
// once; a larger one is closed until the frames read it.
void AfterLoad(const std::shared_ptr<ImageDecodeJob>& job, int wanted) {
  job->wanted = wanted;
  Sched().jobs[job->serial] = job;
  if (job->readWhole) SubmitRead(job);
  else ForgetReading(*job);
}

}  // namespace

ImageHandle LoadImageFileInBackground(const char* path) {
  State& s = S();
  if (!s.initialized || !path) return -1;
  auto job = NewJob(path);
  if (!ReadHead(*job)) return -1;
  int handle = NewHandle();
  if (handle < 0) {
    ForgetReading(*job);
    return -1;
  }
  auto image = std::make_unique<Image>();
  image->width = static_cast<int>(job->width);
  image->height = static_cast<int>(job->height);
  image->path = path;
  image->source = job;
  s.images[handle] = std::move(image);
  AfterLoad(job, 1);
  return handle;
}

ImageHandle QueueImageFile(const char* path) {
  State& s = S();
  if (!s.initialized || !path || !*path) return -1;
  int handle = NewHandle();
  if (handle < 0) return -1;
  std::shared_ptr<ImageDecodeJob> job;
  Schedule& schedule = Sched();
  if (auto queued = schedule.ahead.find(path); queued != schedule.ahead.end()) {
    // With what it holds, also a file found missing or refused then: the
    // list's pictures are looked at once for the list's life.
    job = std::move(queued->second);
    schedule.ahead.erase(queued);
  }
  if (!job) {
    job = NewJob(path);
    job->listed = true;
    schedule.jobs[job->serial] = job;
  }
  job->wanted = 1;
  auto image = std::make_unique<Image>();
  image->path = path;
  image->source = std::move(job);
  s.images[handle] = std::move(image);
  return handle;
}

void QueueImageFileAhead(const char* path) {
  if (!S().initialized || !path || !*path) return;
  Schedule& s = Sched();
  if (s.ahead.count(path)) return;
  auto job = NewJob(path);
  job->listed = true;
  s.jobs[job->serial] = job;
  s.ahead.emplace(path, std::move(job));
}

void ExpectImageAgain(ImageHandle handle) {
  Image* image = FindImage(handle);
  if (image && image->source) image->source->expectedAgain = true;
}

void BeginImagesSoon() { ++Sched().soonRound; }

void ExpectImageSoon(ImageHandle handle) {
  Image* image = FindImage(handle);
  if (!image || !image->source) return;
  Schedule& s = Sched();
  ImageDecodeJob& job = *image->source;
  if (job.soonRound == s.soonRound) return;  // said already in this round: its first place holds
  job.soonRound = s.soonRound;
  job.soonOrder = s.soonCalls++;
}

void ReleaseImagesQueuedAhead() {
  std::map<std::string, std::shared_ptr<ImageDecodeJob>> ahead;
  ahead.swap(Sched().ahead);
  for (auto& [path, job] : ahead) ForgetJob(job);
}

int LoadImageCellsInBackground(const char* path, int total, int across, int, int cellWidth, int cellHeight,
                               ImageHandle* out) {
  if (!out || total <= 0) return -1;
  for (int k = 0; k < total; ++k) out[k] = -1;
  State& s = S();
  if (!s.initialized || !path || across <= 0 || cellWidth <= 0 || cellHeight <= 0) return -1;
  auto job = NewJob(path);
  if (!ReadHead(*job)) return -1;
  job->cells = total;
  job->across = across;
  job->cellWidth = cellWidth;
  job->cellHeight = cellHeight;
  int made = 0;
  for (int k = 0; k < total; ++k) {
    long long left = 0, top = 0;
    int w = 0, h = 0;
    if (!CellBounds(job->width, job->height, k, across, cellWidth, cellHeight, left, top, w, h)) continue;
    int handle = NewHandle();
    if (handle < 0) break;
    auto cell = std::make_unique<Image>();
    cell->width = w;
    cell->height = h;
    cell->path = path;
    cell->source = job;
    cell->part = k;
    s.images[handle] = std::move(cell);
    out[k] = handle;
    ++made;
  }
  if (made == 0) {
    ForgetReading(*job);
    return 0;
  }
  AfterLoad(job, made);
  return 0;
}

int GetImageSize(ImageHandle handle, int* width, int* height) {
  Image* image = FindImage(handle);
  if (!image || image->failed) return -1;
  if (image->source && image->source->cells == 0) {
    ImageDecodeJob& job = *image->source;
    if (!job.headRead) {
      // Asked before the frames came to it: the head is read now, and the
      // file closed again until they do.
      ReadHead(job);
      ForgetReading(job);
    }
    if (job.failed) return -1;
    image->width = static_cast<int>(job.width);
    image->height = static_cast<int>(job.height);
  }
  if (width) *width = image->width;
  if (height) *height = image->height;
  return 0;
}

int DrawImage(int x, int y, ImageHandle handle, int transparent) {
  const Image* image = ReadyImage(handle);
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
  const Image* image = ReadyImage(handle);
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
  // Until the schedule has nothing more to read or hand on within the budget.
  for (int round = 0; round < 100000; ++round) {
    const bool worked = ScheduleImages(SIZE_MAX, SIZE_MAX);
    Decoders().WaitIdle();
    if (!worked) break;
  }
  ScheduleImages(0, 0);  // what the decoders finished is seen, and what is over the budget dropped
}
void HoldImageDecodes(bool hold) { Decoders().Hold(hold); }
void DrawsGiveWayToDecoders(bool giveWay) { Decoders().DrawsGiveWay(giveWay); }
void RefuseImageDecoderThreads(bool refuse) { Decoders().RefuseThreads(refuse); }
int ImageDecodeStage(int handle) {
  Image* image = FindImage(handle);
  if (!image || !image->source || image->failed || image->source->failed) return -1;
  const int stage = Decoders().StageOf(*image->source);
  if (stage == ImageDecodeJob::Done) return image->source->taken ? -1 : 2;
  return stage;
}
int MainThreadImageDecodes() { return mainThreadDecodes.load(); }
std::size_t ImageFileBytesRead() { return imageFileBytesRead; }
int DrawDecodingsOvertaken() { return drawDecodingsOvertaken.load(); }
int ImageDecoderThreads() { return Decoders().Threads(); }
void SetImageBudget(std::size_t bytes) { Sched().budget = bytes ? bytes : kDefaultBudget; }
std::size_t DecodedImageBytes() {
  std::size_t bytes = 0;
  for (auto& [serial, job] : Sched().jobs) {
    if (Decoders().StageOf(*job) != ImageDecodeJob::Done) continue;
    for (const Image& r : job->decoded.results) bytes += r.pixels.size() * 4;
  }
  return bytes;
}

}  // namespace headless
