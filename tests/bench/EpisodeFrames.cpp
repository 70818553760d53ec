// Frame times of an episode as a user plays it, on the headless platform from
// the repository root: Return on the situation screen's "エピソードを見る" up to
// the first field frame (the entry), every frame of the first 10 seconds after
// it paced at 60 per second as the frame loop paces them (so decoding on other
// threads gets the time it gets in the viewer), then the rest of the episode
// played unpaced to its end (the time-passing strip's first draw included),
// with the main thread's work of every frame measured. A viewing is entered
// and ended once before, untimed, as the screens before an episode have
// loaded pictures and sounds by the time Return is pressed.
//
//   bench_EpisodeFrames [--scenario=PATH | --set=N] [--paced] [--first-viewing]
//                       [benchmark flags]
// The scenario is the shipped sample unless one is named. PATH is a ".DXA"
// archive or a scenario folder with the sample's story (for example a copy of
// the sample with longer tracks); the player knows the sample's places and
// answers. --set=N plays the picture set N of tests/bench/ManyPictures.h
// (made under the temporary folder first if it is not there yet; 4 the
// sample's pictures three times their size, 5 with 20 different large
// pictures shown, 6 with a 4096 x 4096 picture shown twice, ...).
// --paced paces every frame of the story, not only the first 10 seconds, with
// the frame loop's own pacer, as the window shows them: the story takes its
// real length (about a minute for the sample's reader, longer with the sets
// that add waits), and the decoders get the time they get in the viewer.
// --first-viewing leaves out the untimed viewing: the timed one is the
// process's first, as a user's first episode of a session is.
//
// Besides the times, the counters give the frames after the entry whose main
// thread took over 50 ms of processor time, and those over 50 ms of wall-clock
// time (also a draw waiting for a decoding on another thread), the images
// decoded on the main thread (a draw that found its picture not decoded), the
// resident set at the end of the story and its mean over the story's last 10
// seconds (600 frames), the largest resident set of the process, and the
// decoded pixels that the images loaded in the background hold at the end.
// With the environment variable QV_BENCH_TRACE set, each frame over 30 ms of
// the main thread's processor time or of wall-clock time is written to
// stderr: its number, processor and wall-clock ms, the images it decoded on
// the main thread, whether the time-passing strip is shown, and the pictures
// in the layers.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

#include "Figures.h"
#include "ManyPictures.h"
#include "Resident.h"
#include "field/Episode.h"
#include "field/FieldManager.h"
#include "field/FieldMap.h"
#include "field/FieldStates.h"
#include "field/ObjectMovement.h"
#include "framework/Input.h"
#include "framework/Music.h"
#include "framework/ProgramState.h"
#include "framework/StateBase.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "script/Command.h"
#include "script/Condition.h"
#include "script/PictureLayers.h"
#include "script/ScreenCommands.h"
#include "shell/FrameLoop.h"
#include "shell/GalleryState.h"
#include "shell/PauseStates.h"
#include "shell/ScenarioCatalogue.h"
#include "shell/SectionGraph.h"
#include "support/SampleReader.h"
#include "support/ScreenWorld.h"

namespace fs = std::filesystem;
using namespace qvbench;

namespace {

fs::path scenarioPath = "Data/ScenarioData/RainyAfternoon.DXA";
bool firstViewing = false;
bool pacedStory = false;  // --paced: every frame, not only the first 10 seconds

// A scratch world holding the scenario, with the episode chosen as the
// situation screen publishes it (the hoodie, from the first section).
class ScenarioWorld {
 public:
  ScenarioWorld() {
    const fs::path source = fs::absolute(scenarioPath);
    world_.emplace();
    if (fs::is_directory(source)) {
      // A folder is listed through a placeholder entry of its name plus four characters.
      const std::string name = source.filename().string();
      fs::create_directory_symlink(source, "Data/ScenarioData/" + name);
      std::ofstream("Data/ScenarioData/" + name + ".txt");
    } else {
      fs::create_symlink(source, "Data/ScenarioData/" + source.filename().string());
    }
    RegisterCommandFactoriesA();
    RegisterCommandFactoriesB();
    PrepareFieldManager();
    ScenarioCatalogue catalogue;
    catalogue.EnumerateScenarios();
    ok_ = catalogue.scenarioCount == 1 && PublishChosenScenario(catalogue, 0);
    if (!ok_) return;
    ReleaseHandle(catalogue.infoById.begin()->second.imageHandle);  // the carousel's, not the episode's
    LoadNodeData();
    fieldManager.costumeId = 1;
    fieldManager.startSection = 0;
  }
  bool ok() const { return ok_; }

 private:
  std::optional<qvtest::ScreenWorld> world_;
  bool ok_ = false;
};

// The keys a user presses in this frame: the first answer of every choice,
// else as a reader of the sample does.
class Player {
 public:
  void PressKeys() {
    bool decided = false;
    const std::vector<int> keys = qvtest::ReaderKeys(0, sinceReturn_, decided);
    qvtest::Press({});
    for (int k : keys) {
      qvtest::SetKeyState(k, true);
      qvtest::LatchKey(k);
    }
  }

 private:
  int sinceReturn_ = 10;
};

bool StripShown() {
  auto layer = pictureLayers.find(kTimePassingLayer);
  auto strip = pictures.find(kTimePassingPicture);
  return layer != pictureLayers.end() && strip != pictures.end() && layer->second.get() == strip->second.get();
}

long MaxResidentMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

using qvbench::ResidentKb;

// The ids of the pictures in the layers, for a trace line ("1:3" is picture 3 in layer 1).
std::string LayerPictures() {
  std::string out;
  for (const auto& [layer, shown] : pictureLayers) {
    const auto* picture = dynamic_cast<const PictureManage*>(shown.get());
    if (!picture) continue;
    if (!out.empty()) out += ' ';
    out += std::to_string(layer) + ":" + std::to_string(picture->id);
  }
  return out.empty() ? "-" : out;
}

void BM_EpisodeFrames(benchmark::State& state) {
  constexpr int kPacedFrames = 600;    // 10 seconds at 60 frames per second
  constexpr int kFrameLimit = 30000;   // the sample ends within 20000
  constexpr int kSettledFrames = 600;  // the story's last 10 seconds
  constexpr int kResidentEvery = 6;    // frames between two readings of the resident set
  constexpr double kLongCpuMs = 50, kTraceCpuMs = 30;
  const auto kFramePeriod = std::chrono::microseconds(16667);
  const bool trace = std::getenv("QV_BENCH_TRACE") != nullptr;
  for (auto _ : state) {
    ScenarioWorld world;
    if (!world.ok()) {
      state.SkipWithError("the scenario is not installed");
      return;
    }
    gStateField field{MakeFieldPauseState};
    Player player;

    // One viewing entered and ended first, untimed: the libraries load their
    // decoders and the allocator its first pages on the screens before an
    // episode, not when Return enters it.
    if (!firstViewing) {
      fieldEntryKey = statekey::FieldLoad;
      field.OnEnter();
      qvtest::Press({});
      qvtest::RunFrame(field);
      for (const auto& [id, sound] : scenarioBgm.tracks) {  // its music whole, as after minutes of a viewing
        StartSound(sound, PlayLooped, 1);
        HaltSound(sound);
      }
      EndEpisode();
    }

    // With --paced, the frame loop's own pacer on the wall clock, in ms from here.
    FramePacer pacer;
    const auto origin = Clock::now();
    auto pacerNow = [&] { return static_cast<int>(MsSince(origin)); };

    // Return: the field is entered and shows its first frame.
    if (pacedStory) pacer.WaitBefore(pacerNow());  // the first pass does not wait
    auto t0 = Clock::now();
    const double c0 = ThreadCpuMs();
    const int entryDecodes0 = headless::MainThreadImageDecodes();
    fieldEntryKey = statekey::FieldLoad;
    field.OnEnter();
    const double enterMs = MsSince(t0);
    qvtest::Press({});
    ClearDrawTarget(nullptr);
    qvtest::RunFrame(field);
    const double entryMs = MsSince(t0), entryCpuMs = ThreadCpuMs() - c0;
    const int entryDecodes = headless::MainThreadImageDecodes() - entryDecodes0;
    if (pacedStory) pacer.AfterStates(pacerNow());
    auto nextFrame = t0 + kFramePeriod;

    double longestPaced = 0, longestPlay = 0, stripFirstDraw = -1, sumMs = 0;
    double longestPacedCpu = 0, longestPlayCpu = 0, stripFirstDrawCpu = -1;
    int frames = 0, longestPlayFrame = 0, longestPlayCpuFrame = 0, answered = statekey::Field;
    int framesOverLongCpu = 0, framesOverLong = 0;
    const int playDecodes0 = headless::MainThreadImageDecodes();
    std::deque<std::pair<int, long>> resident;  // (frame, kB), the last kSettledFrames frames' readings
    bool stripSeen = false;
    while (frames < kFrameLimit && answered == statekey::Field) {
      const bool paced = pacedStory || frames < kPacedFrames;
      if (pacedStory) {
        const int wait = pacer.WaitBefore(pacerNow());
        if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
      } else if (paced) {
        std::this_thread::sleep_until(nextFrame);  // the frame loop's wait for the next frame
      }
      headless::AdvanceClock(frames % 3 == 2 ? 16 : 17);
      headless::ClearDraws();
      player.PressKeys();
      const int decodes0 = headless::MainThreadImageDecodes();
      const auto start = Clock::now();
      const double startCpu = ThreadCpuMs();
      ClearDrawTarget(nullptr);
      answered = qvtest::RunFrame(field);
      const double ms = MsSince(start), cpuMs = ThreadCpuMs() - startCpu;
      if (pacedStory) pacer.AfterStates(pacerNow());
      nextFrame += kFramePeriod;
      ++frames;
      sumMs += ms;
      if (frames <= kPacedFrames) {
        longestPaced = std::max(longestPaced, ms);
        longestPacedCpu = std::max(longestPacedCpu, cpuMs);
      }
      if (ms > longestPlay) {
        longestPlay = ms;
        longestPlayFrame = frames;
      }
      if (cpuMs > longestPlayCpu) {
        longestPlayCpu = cpuMs;
        longestPlayCpuFrame = frames;
      }
      if (cpuMs > kLongCpuMs) ++framesOverLongCpu;
      // A draw may wait for a decoding on another thread: the frame's own
      // processor time does not show that, its wall-clock time does.
      if (ms > kLongCpuMs) ++framesOverLong;
      const bool strip = StripShown();
      if (!stripSeen && strip) {
        stripSeen = true;
        stripFirstDraw = ms;
        stripFirstDrawCpu = cpuMs;
      }
      if (trace && (cpuMs > kTraceCpuMs || ms > kTraceCpuMs))
        std::fprintf(stderr, "frame %d: cpu %.1f ms, wall %.1f ms, main-thread decodes %d, strip %s, layers %s\n",
                     frames, cpuMs, ms, headless::MainThreadImageDecodes() - decodes0, strip ? "shown" : "no",
                     LayerPictures().c_str());
      // Outside the frame's timing: the resident set, now and then.
      if (frames % kResidentEvery == 0) {
        resident.emplace_back(frames, ResidentKb());
        while (resident.front().first <= frames - kSettledFrames) resident.pop_front();
      }
    }
    if (answered == statekey::Field) {
      state.SkipWithError("the episode did not end");
      return;
    }
    if (!stripSeen) state.SkipWithError("the time-passing strip was never shown");
    const long residentEnd = ResidentKb();
    const int playDecodes = headless::MainThreadImageDecodes() - playDecodes0;
    const double decodedEnd = static_cast<double>(headless::DecodedImageBytes());
    double settled = static_cast<double>(residentEnd);
    if (!resident.empty()) {
      settled = 0;
      for (const auto& [frame, kb] : resident) settled += static_cast<double>(kb);
      settled /= static_cast<double>(resident.size());
    }
    // Wall-clock times (what the user sees, waits included) and the main
    // thread's processor time (its own work) of the same spans.
    state.counters["entry_ms"] = entryMs;
    state.counters["entry_cpu_ms"] = entryCpuMs;
    state.counters["entry_enter_ms"] = enterMs;  // the loading, before the first frame
    state.counters["entry_main_thread_decodes"] = entryDecodes;
    state.counters["first_10s_longest_ms"] = longestPaced;
    state.counters["first_10s_longest_cpu_ms"] = longestPacedCpu;
    state.counters["play_longest_ms"] = longestPlay;
    state.counters["play_longest_cpu_ms"] = longestPlayCpu;
    state.counters["play_longest_frame"] = longestPlayFrame;
    state.counters["play_longest_cpu_frame"] = longestPlayCpuFrame;
    state.counters["frames_over_50ms_cpu"] = framesOverLongCpu;
    state.counters["frames_over_50ms"] = framesOverLong;
    state.counters["play_main_thread_decodes"] = playDecodes;
    state.counters["strip_first_frame_ms"] = stripFirstDraw;
    state.counters["strip_first_frame_cpu_ms"] = stripFirstDrawCpu;
    state.counters["frame_mean_ms"] = sumMs / frames;
    state.counters["frames"] = frames;
    state.counters["max_rss_mb"] = static_cast<double>(MaxResidentMb());
    state.counters["rss_end_mb"] = static_cast<double>(residentEnd) / 1024.0;
    state.counters["rss_settled_mb"] = settled / 1024.0;
    state.counters["decoded_end_mb"] = decodedEnd / (1024.0 * 1024.0);
  }
}
BENCHMARK(BM_EpisodeFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // --scenario=PATH, --set=N, --paced and --first-viewing are ours; the rest is the benchmark library's.
  std::vector<char*> rest;
  int set = -1;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strncmp(argv[i], "--scenario=", 11) == 0) scenarioPath = argv[i] + 11;
    else if (i > 0 && std::strncmp(argv[i], "--set=", 6) == 0) set = std::atoi(argv[i] + 6);
    else if (i > 0 && std::strcmp(argv[i], "--paced") == 0) pacedStory = true;
    else if (i > 0 && std::strcmp(argv[i], "--first-viewing") == 0) firstViewing = true;
    else rest.push_back(argv[i]);
  }
  if (set >= 0) {
    // Made from the repository's sample folder, before the scratch world changes the working folder.
    const std::string folder = qvbench::PictureScenario(static_cast<qvbench::PictureSet>(set));
    if (folder.empty()) {
      std::fprintf(stderr, "picture set %d could not be made\n", set);
      return 1;
    }
    scenarioPath = folder;
  }
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 1;
  benchmark::AddCustomContext("scenario", scenarioPath.string());
  benchmark::AddCustomContext("paced", pacedStory ? "every frame" : "the first 600 frames");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
