// A looped 3-minute 24-bit WAV track stored compressed in a ".DXA" archive
// (tests/bench/LongTracks.h's WAV variant, packed by the test packer), on the
// headless platform: the main thread's cost of the track's load, of its first
// play (the start and the first frame's read), and of the frames' reads around
// its loop point, against the other frames'. Each open of an archived
// compressed file decodes it whole.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "LongTracks.h"
#include "fileaccess/ArchiveAccess.h"
#include "fileaccess/FileAccess.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "support/DxaPacker.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

namespace fs = std::filesystem;
using qvtest::dxapack::Storage;

namespace {

constexpr int kSeconds = 180;

// The archive "<cache>/Music-<storage>.DXA" holding the track and two small
// text files, made once and kept beside the long tracks; "" when it cannot be.
std::string PackedTrack(Storage storage) {
  const std::string folder = qvbench::LongTrackScenario(qvbench::TrackFormat::Wav24, kSeconds);
  if (folder.empty()) return "";
  const fs::path cache = fs::temp_directory_path() / "qv-bench-tracks" / "packed";
  const fs::path archive = cache / ("Music-" + std::to_string(static_cast<int>(storage)) + ".DXA");
  if (!fs::exists(archive)) {
    fs::create_directories(cache);
    const std::string track = qvtest::ReadBytes(folder + "/BGM/AfterTheRain.wav");
    if (track.empty()) return "";
    const fs::path part = archive.string() + ".part";
    if (!qvtest::dxapack::PackToFile({{"AfterTheRain.wav", track, storage},
                                      {"a.txt", std::string(2000, 'a'), Storage::Lz},
                                      {"b.txt", std::string(2000, 'b'), Storage::Lz}},
                                     {}, part.string()))
      return "";
    fs::rename(part, archive);
  }
  return archive.string().substr(0, archive.string().size() - 4);
}

int opens = 0;
Stream (*realOpen)(const char*, int, int, int) = nullptr;
Stream CountingOpen(const char* path, int useCache, int blockRead, int async) {
  ++opens;
  return realOpen(path, useCache, blockRead, async);
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_ArchivedWavLoop(benchmark::State& state) {
  const std::string inside = PackedTrack(static_cast<Storage>(state.range(0)));
  if (inside.empty()) {
    state.SkipWithError("the track could not be made (sox, lame) or packed");
    return;
  }
  qvtest::HeadlessPlatformGuard guard;
  SetArchiveKey("Pw7rnzdKe");  // the packer's
  using Clock = std::chrono::steady_clock;
  // A quarter of a second of the device's samples (16-bit stereo) a frame,
  // so that the play reaches its loop in a few thousand frames.
  constexpr int kPullBytes = 44100 / 4 * 4;
  double load = 0, firstPlay = 0, loopMax = 0, otherMax = 0, otherSum = 0;
  int otherFrames = 0, playOpens = 0;
  for (auto _ : state) {
    Clock::time_point t = Clock::now();
    const SoundHandle track = LoadMusicFile((inside + "/AfterTheRain.wav").c_str(), 1);
    load = Ms(Clock::now() - t);
    if (track <= 0) {
      state.SkipWithError("the track did not load");
      return;
    }
    // The scenario's other files load after it, as its tracks do at entry:
    // the decoded track kept from the load is gone by its first play.
    QueryFileSize((inside + "/a.txt").c_str());
    QueryFileSize((inside + "/b.txt").c_str());
    opens = 0;
    realOpen = fileAccessTable.open;
    fileAccessTable.open = CountingOpen;
    t = Clock::now();
    StartSound(track, PlayLooped, 1);
    ClearDrawTarget(nullptr);
    firstPlay = Ms(Clock::now() - t);
    // Frames on until a second round is well under way; the loop's reading
    // happens some seconds before the round's end sounds (the play's buffer
    // is read ahead).
    for (int frame = 1; frame * 0.25 < kSeconds + 20; ++frame) {
      headless::PullSamples(track, kPullBytes);
      t = Clock::now();
      ClearDrawTarget(nullptr);
      const double ms = Ms(Clock::now() - t);
      const double at = frame * 0.25;
      if (at > kSeconds - 15 && at < kSeconds + 5) {
        loopMax = std::max(loopMax, ms);
      } else {
        otherMax = std::max(otherMax, ms);
        otherSum += ms;
        ++otherFrames;
      }
    }
    fileAccessTable.open = realOpen;
    playOpens = opens;
    if (IsSoundPlaying(track) != 1) state.SkipWithError("the play stopped");
    ReleaseHandle(track);
  }
  state.counters["load_ms"] = load;
  state.counters["first_play_ms"] = firstPlay;
  state.counters["loop_frames_max_ms"] = loopMax;
  state.counters["other_frames_max_ms"] = otherMax;
  state.counters["other_frames_mean_ms"] = otherFrames ? otherSum / otherFrames : 0;
  state.counters["opens_in_play"] = playOpens;
}

}  // namespace

BENCHMARK(BM_ArchivedWavLoop)
    ->Arg(static_cast<int>(Storage::Lz))
    ->Arg(static_cast<int>(Storage::LzHuffman))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
