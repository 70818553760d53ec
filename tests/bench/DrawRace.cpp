// Pictures drawn while a decoder is decoding them, one after another, on the
// headless platform: eight noisy 2880 x 2160 pictures (PNG files of about
// 20 MiB that take long to decode), each queued as a list's picture, the
// frames run at 60 a second until a decoder has begun it, then about 85% of a
// decoder's time for such a picture waited (the frames still running), then
// the picture drawn. What a draw does then, and what it leaves behind, is
// what this measures:
// - the draw's wall time, beside a decoder's whole time for the same kind of
//   picture and the picture loaded in place (LoadImageFile, read and decode);
// - after each show: the threads of the process (and their nice values),
//   those of them at work (running or waiting for a processor), the
//   resident set beside its level before the first picture was queued (the
//   shown picture's 24 MiB of pixels still in it), and the main thread's nice;
// - after the last show: how long until the process is back to the threads
//   it had before the shows, and until no thread but the main one is at
//   work (watched for 60 s at most), and its resident set then.
// Both timings are taken first in the same process, under the same load, so
// that the wait before each draw is a share of what a decoder takes here.
// The in-place loads come first: a decoder's timings taken before any of
// them came out about twice as long as the shows' decodings, so that the
// draws found their pictures decoded already. To see the pictures of a busy
// machine, pin the process beside busy loops:
//
//   for i in 1 2 3; do taskset -c 0,1 sh -c 'while :; do :; done' & done
//   taskset -c 0,1 build-bench/tests/bench_DrawRace
//   kill %1 %2 %3
//
//   bench_DrawRace [--at=FRACTION]   (0.85 by default)
//
// The pictures are made once per machine under the temporary folder.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sched.h>
#include <sstream>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

#include "Figures.h"
#include "ManyPictures.h"
#include "Resident.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "support/HeadlessPlatform.h"

namespace fs = std::filesystem;
using namespace qvbench;

namespace {

constexpr int kWidth = 2880, kHeight = 2160;
constexpr int kShows = 8;
constexpr int kTimings = 3;  // timed decodings of each kind, after one not timed
constexpr double kFrameMs = 1000.0 / 60;
// A picture not begun by a decoder by then is reported as failed.
constexpr double kBeginDeadlineMs = 60000;
constexpr double kDecodeDeadlineMs = 120000;
constexpr double kSettleMs = 60000;
// No thread but the main one at work for this long: the work is over.
constexpr double kQuietMs = 250;

// ---------------------------------------------------------------------------
// The pictures, made once per machine

fs::path CacheFolder() { return fs::temp_directory_path() / ("quillvarn-bench-draw-race-" + std::to_string(getuid())); }

fs::path PicturePath(int k) {
  return CacheFolder() /
         ("noisy-" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + "-" + std::to_string(k) + ".png");
}

// Each is written under a passing name and renamed when whole, so a broken
// run leaves no half file.
bool MakePictures() {
  std::error_code ec;
  fs::create_directories(CacheFolder(), ec);
  std::vector<std::function<bool()>> makers;
  for (int k = 1; k <= kShows; ++k) {
    if (fs::exists(PicturePath(k))) continue;
    makers.push_back(qvbench::detail::CachedPicture(PicturePath(k), [k](const std::string& path) {
      return qvbench::detail::NoisyPng(path, kWidth, kHeight, 7001u * static_cast<unsigned>(k));
    }));
  }
  if (makers.empty()) return true;
  std::fprintf(stderr, "making %zu pictures under %s (once per machine)...\n", makers.size(),
               CacheFolder().string().c_str());
  return qvbench::detail::MakeAll(makers);
}

// ---------------------------------------------------------------------------
// The process

// The threads of this process now, and how many at each nice value.
// `busy`: those besides this one that run or wait for a processor (or for
// the disk) rather than sleep: a decoder at work, or a decoding whose pixels
// nobody takes any more.
struct Threads {
  int count = 0;
  int busy = 0;
  std::map<int, int> byNice;
};

Threads ProcessThreads() {
  Threads t;
  const std::string self = std::to_string(syscall(SYS_gettid));
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;  // ended while being read
    ++t.count;
    // After the name: the state (field 3), then fields 4 to 19; nice is field 19.
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    int nice = 0;
    for (int i = 3; i <= 19 && fields >> field; ++i) {
      if (i == 3 && (field == "R" || field == "D") && entry.path().filename() != self) ++t.busy;
      if (i == 19) nice = std::atoi(field.c_str());
    }
    ++t.byNice[nice];
  }
  return t;
}

std::string NiceText(const Threads& t) {
  std::string out;
  for (const auto& [nice, n] : t.byNice)
    out += (out.empty() ? "" : ", ") + std::to_string(n) + " at " + std::to_string(nice);
  return out;
}

int MainNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); }

// The largest resident set (VmHWM), in kB, since it was last reset.
long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Makes VmHWM start again from the resident set now (false where the kernel
// does not let it).
bool ResetPeakResident() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string line;
  std::getline(in, line);
  return line;
}

// ---------------------------------------------------------------------------
// Frames

// The frames of a viewer at 60 a second, on the wall clock: each begins with
// ClearDrawTarget (where the frames read the pictures' files and hand them to
// the decoders), draws the picture shown, if any, and presents.
class Frames {
 public:
  void Frame(ImageHandle shown = -1) {
    headless::AdvanceClock(count_++ % 3 == 2 ? 16 : 17);
    ClearDrawTarget(nullptr);
    if (shown > 0) DrawImage(0, 0, shown, 0);
    PresentFrame();
    headless::ClearDraws();
    next_ += std::chrono::microseconds(16667);
  }

  // Runs the frames that fall due until `done` holds, looking at it every
  // millisecond, or until `deadlineMs` has passed: the milliseconds taken,
  // negative when the deadline came first.
  double Until(const std::function<bool()>& done, double deadlineMs) {
    const auto t0 = Clock::now();
    for (;;) {
      if (done()) return MsSince(t0);
      if (MsSince(t0) > deadlineMs) return -MsSince(t0);
      if (Clock::now() >= next_) {
        // A frame that fell far behind is not made up for.
        if (Clock::now() - next_ > std::chrono::milliseconds(100)) next_ = Clock::now();
        Frame();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }

  void For(double ms) {
    const auto t0 = Clock::now();
    Until([&] { return MsSince(t0) >= ms; }, ms + 1000);
  }

  // The frame in which the picture is drawn, its draw timed.
  struct Show {
    double ms = 0, cpuMs = 0;
    int ownDecodes = 0;  // 1 when the pixels are the draw's own decoding
  };
  Show ShowFrame(ImageHandle image) {
    headless::AdvanceClock(count_++ % 3 == 2 ? 16 : 17);
    ClearDrawTarget(nullptr);
    Show show;
    const int decodes0 = headless::MainThreadImageDecodes();
    const auto t0 = Clock::now();
    const double c0 = ThreadCpuMs();
    DrawImage(0, 0, image, 0);
    show.ms = MsSince(t0);
    show.cpuMs = ThreadCpuMs() - c0;
    show.ownDecodes = headless::MainThreadImageDecodes() - decodes0;
    PresentFrame();
    headless::ClearDraws();
    next_ = Clock::now() + std::chrono::microseconds(16667);
    return show;
  }

 private:
  int count_ = 0;
  Clock::time_point next_ = Clock::now();
};

bool Begun(ImageHandle image) { return headless::ImageDecodeStage(image) == 1; }

std::string StageName(int stage) {
  switch (stage) {
    case 0: return "queued";
    case 1: return "decoding";
    case 2: return "decoded";
    case 3: return "not with a decoder";
    case -1: return "held drawn";
    default: return "?";
  }
}

// ---------------------------------------------------------------------------
// The report

std::string AllOf(const std::vector<double>& v) {
  std::string out;
  for (double x : v) out += (out.empty() ? "" : ", ") + Fixed(x, 0);
  return out;
}

double Mb(long kb) { return static_cast<double>(kb) / 1024.0; }

// A decoder's whole time for each picture: queued, the frames run until a
// decoder has begun it, then until it is decoded (the picture not drawn
// meanwhile). Empty when one was not decoded in time. The first is not
// counted: the first decoding in a process also pays for fresh memory.
std::vector<double> DecoderTimes(Frames& frames) {
  std::vector<double> times;
  for (int k = 0; k <= kTimings; ++k) {
    const ImageHandle image = QueueImageFile(PicturePath(std::max(k, 1)).c_str());
    if (frames.Until([&] { return Begun(image); }, kBeginDeadlineMs) < 0) return {};
    const double ms = frames.Until([&] { return headless::ImageDecodeStage(image) == 2; }, kDecodeDeadlineMs);
    if (ms < 0) return {};
    if (k > 0) times.push_back(ms);
    frames.Frame(image);  // its pixels taken over, as a show takes them
    ReleaseHandle(image);
    frames.Frame();
  }
  return times;
}

// The same for the picture loaded in place; the first not counted either.
std::vector<double> InPlaceTimes() {
  std::vector<double> times;
  for (int k = 0; k <= kTimings; ++k) {
    const auto t0 = Clock::now();
    const ImageHandle image = LoadImageFile(PicturePath(std::max(k, 1)).c_str());
    if (k > 0) times.push_back(MsSince(t0));
    if (image <= 0) return {};
    ReleaseHandle(image);
  }
  return times;
}

struct ShowRecord {
  bool ok = false;
  double beganAfterMs = 0;     // from the queueing to a decoder's beginning
  double waitedMs = 0;         // from that beginning to the draw
  double decodedAfterMs = -1;  // from that beginning to the decoder's end, when before the draw
  int stage = -2;              // the decoding's stage just before the draw
  Frames::Show draw;
  Threads threads;
  long residentKb = 0;
  int mainNice = 0;
};

}  // namespace

int main(int argc, char** argv) {
  double at = 0.85;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--at=", 0) == 0 && std::atof(arg.c_str() + 5) > 0) {
      at = std::atof(arg.c_str() + 5);
    } else {
      std::fprintf(stderr, "usage: %s [--at=FRACTION]  (of a decoder's time waited before each draw; 0.85)\n", argv[0]);
      return 2;
    }
  }
  if (!MakePictures()) {
    std::fprintf(stderr, "the pictures could not be made under %s\n", CacheFolder().string().c_str());
    return 1;
  }
  const auto start = Clock::now();
  std::error_code ec;
  std::printf("# bench_DrawRace: %d noisy %d x %d pictures (PNG, %.1f MiB each), each drawn %.0f%% into its decoding\n",
              kShows, kWidth, kHeight, static_cast<double>(fs::file_size(PicturePath(1), ec)) / (1024.0 * 1024.0),
              at * 100);
  std::printf("# %u cores, %d usable by this process, load average at start: %s\n", std::thread::hardware_concurrency(),
              UsableCores(), LoadAverage().c_str());
  std::fflush(stdout);

  headless::Enable(true);
  int status = 0;
  {
    qvtest::HeadlessPlatform platform;
    Frames frames;

    const std::vector<double> inPlace = InPlaceTimes();
    if (inPlace.empty()) {
      std::fprintf(stderr, "a picture could not be loaded in place\n");
      return 1;
    }
    const std::vector<double> decoder = DecoderTimes(frames);
    if (decoder.empty()) {
      std::fprintf(stderr, "a picture was not decoded in the background in time\n");
      return 1;
    }
    const double decoderMs = SpreadOf(decoder).median;
    std::printf("\n## timings, before the shows\n| figure | ms, each | min / median / max |\n|---|---|---|\n");
    std::printf("| a decoder's time for one picture (begun to decoded) | %s | %s |\n", AllOf(decoder).c_str(),
                Spreads(decoder, 0).c_str());
    std::printf("| loaded in place (LoadImageFile) | %s | %s |\n", AllOf(inPlace).c_str(), Spreads(inPlace, 0).c_str());
    std::printf("| waited before each draw: %.0f%% of the median decoder time | %.0f | |\n", at * 100, at * decoderMs);
    std::fflush(stdout);

    // The level the process comes back to: its decoders started, no picture held.
    frames.For(500);
    const Threads before = ProcessThreads();
    const long residentBefore = qvbench::ResidentKb();
    const bool peakReset = ResetPeakResident();
    const int niceBefore = MainNice();
    std::printf("\n## before the shows\nthreads: %d (%s); resident: %.1f MB; main thread's nice: %d\n", before.count,
                NiceText(before).c_str(), Mb(residentBefore), niceBefore);

    std::printf(
        "\n## the shows\n"
        "| show | decoder began after, ms | waited, ms | stage at the draw | draw, ms | draw, main-thread cpu ms | "
        "pixels from | threads | threads by nice | busy threads | resident, MB over before | main thread's nice |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    std::vector<ShowRecord> shows;
    Clock::time_point lastShow = Clock::now();
    for (int k = 1; k <= kShows; ++k) {
      ShowRecord r;
      const ImageHandle image = QueueImageFile(PicturePath(k).c_str());
      r.beganAfterMs = frames.Until([&] { return Begun(image); }, kBeginDeadlineMs);
      if (r.beganAfterMs >= 0) {
        const auto began = Clock::now();
        frames.Until(
            [&] {
              if (r.decodedAfterMs < 0 && headless::ImageDecodeStage(image) == 2) r.decodedAfterMs = MsSince(began);
              return MsSince(began) >= at * decoderMs;
            },
            at * decoderMs + 1000);
        r.waitedMs = MsSince(began);
        r.stage = headless::ImageDecodeStage(image);
        r.draw = frames.ShowFrame(image);
        lastShow = Clock::now();
        r.threads = ProcessThreads();
        r.residentKb = qvbench::ResidentKb() - residentBefore;
        r.mainNice = MainNice();
        r.ok = true;
      }
      ReleaseHandle(image);
      shows.push_back(r);
      if (!r.ok) {
        std::printf("| %d | FAILED: no decoder began it within %.0f s | | | | | | | | | | |\n", k,
                    kBeginDeadlineMs / 1000);
        status = 1;
        continue;
      }
      std::printf("| %d | %.0f | %.0f | %s | %.0f | %.1f | %s | %d | %s | %d | %+.1f | %d |\n", k, r.beganAfterMs,
                  r.waitedMs,
                  r.decodedAfterMs < 0 ? StageName(r.stage).c_str()
                                       : ("decoded " + Fixed(r.decodedAfterMs, 0) + " ms after it began").c_str(),
                  r.draw.ms, r.draw.cpuMs, r.draw.ownDecodes > 0 ? "the draw's decoding" : "the decoder",
                  r.threads.count, NiceText(r.threads).c_str(), r.threads.busy, Mb(r.residentKb), r.mainNice);
      std::fflush(stdout);
    }

    // Back to the threads before the shows, and no thread but this one at
    // work for a while (a decoding nobody takes is work too), the frames
    // running meanwhile: when each came, from the last draw.
    Threads now;
    double threadsBackMs = -1, quietFromMs = -1;
    const double settledMs = frames.Until(
        [&] {
          now = ProcessThreads();
          const double t = MsSince(lastShow);
          if (threadsBackMs < 0 && now.count <= before.count) threadsBackMs = t;
          if (now.busy > 0 || now.count > before.count) quietFromMs = -1;
          else if (quietFromMs < 0) quietFromMs = t;
          return quietFromMs >= 0 && t - quietFromMs >= kQuietMs;
        },
        kSettleMs);
    const long residentAfter = qvbench::ResidentKb() - residentBefore;
    std::printf("\n## after the last show (watched for %.0f s at most)\n", kSettleMs / 1000);
    if (threadsBackMs >= 0)
      std::printf("threads back to %d: %.1f s after the last draw\n", before.count, threadsBackMs / 1000);
    else std::printf("threads NOT back: %d (%s)\n", now.count, NiceText(now).c_str());
    if (settledMs >= 0)
      std::printf("no thread but the main one at work: from %.1f s after the last draw\n", quietFromMs / 1000);
    else std::printf("threads still at work: %d\n", now.busy);
    std::printf("resident then: %+.1f MB over before the shows (%.1f MB); main thread's nice: %d\n", Mb(residentAfter),
                Mb(residentAfter + residentBefore), MainNice());
    if (peakReset)
      std::printf("largest resident set from before the shows on: %+.1f MB over before\n",
                  Mb(PeakResidentKb() - residentBefore));

    std::vector<double> draws, underway, cpus, extra, busy, resident;
    int own = 0;
    for (const ShowRecord& r : shows) {
      if (!r.ok) continue;
      draws.push_back(r.draw.ms);
      if (r.stage == 1) underway.push_back(r.draw.ms);
      cpus.push_back(r.draw.cpuMs);
      extra.push_back(r.threads.count - before.count);
      busy.push_back(r.threads.busy);
      resident.push_back(Mb(r.residentKb));
      own += r.draw.ownDecodes > 0;
    }
    const std::string notWithin = "not within " + Fixed(kSettleMs / 1000, 0);
    std::printf(
        "\n## summary\n| figure | min / median / max |\n|---|---|\n"
        "| draw, ms (%zu shows) | %s |\n"
        "| draw, ms, of the %zu that found their decoding under way | %s |\n"
        "| draw, main-thread cpu ms | %s |\n"
        "| loaded in place, ms | %s |\n"
        "| a decoder's time, ms | %s |\n"
        "| threads over before, after each show | %s |\n"
        "| busy threads besides the main one, after each show | %s |\n"
        "| resident, MB over before, after each show | %s |\n"
        "| draws whose pixels were their own decoding | %d of %zu |\n"
        "| after the last show: threads back to before, s | %s |\n"
        "| after the last show: no thread but the main one at work, from s | %s |\n"
        "| after the last show: resident then, MB over before | %+.1f |\n",
        draws.size(), Spreads(draws, 0).c_str(), underway.size(), Spreads(underway, 0).c_str(),
        Spreads(cpus, 1).c_str(), Spreads(inPlace, 0).c_str(), Spreads(decoder, 0).c_str(), Spreads(extra, 0).c_str(),
        Spreads(busy, 0).c_str(), Spreads(resident, 1).c_str(), own, draws.size(),
        threadsBackMs >= 0 ? Fixed(threadsBackMs / 1000).c_str() : notWithin.c_str(),
        settledMs >= 0 ? Fixed(quietFromMs / 1000).c_str() : notWithin.c_str(), Mb(residentAfter));
    std::printf("\n# done in %.0f s, load average at the end: %s\n", MsSince(start) / 1000, LoadAverage().c_str());
    std::fflush(stdout);
  }
  return status;
}
