// Entering an episode of the shipped sample scenario on the headless platform,
// from the repository root: the whole entry up to the first field frame, and
// each loading step on its own (scripts, maps, pictures, sound lists, start).
// The same entry with the sample as a folder whose music is 30-second or
// 3-minute tracks in MP3, Ogg Vorbis, Opus and 24-bit WAV
// (tests/bench/LongTracks.h): the
// entry, the longest frame of the episode's first 10 seconds, and the resident
// memory in the episode and at the title, each measured in a fresh process.
// A session's first entry: a fresh process started as the viewer starts,
// its screens walked as a user walks them (logo, title, carousel, situation
// screen), and the frame of "エピソードを見る" and the field's first frame
// timed, with the entry's steps timed one by one in another fresh process.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sched.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <thread>
#include <time.h>

#include "LongTracks.h"
#include "ManyPictures.h"
#include "Resident.h"
#include "field/Episode.h"
#include "field/FieldManager.h"
#include "field/FieldMap.h"
#include "field/FieldStates.h"
#include "field/ResourceLoading.h"
#include "framework/Music.h"
#include "framework/ProgramState.h"
#include "framework/SaveData.h"
#include "framework/StateBase.h"
#include "framework/UiSounds.h"
#include "platform/Headless.h"
#include "platform/Keys.h"
#include "platform/Platform.h"
#include "platform/services/DiskFile.h"
#include "script/Command.h"
#include "script/SoundEffects.h"
#include "shell/CarouselState.h"
#include "shell/FrameLoop.h"
#include "shell/GalleryState.h"
#include "shell/GameState.h"
#include "shell/LogoState.h"
#include "shell/PauseStates.h"
#include "shell/ScenarioCatalogue.h"
#include "shell/SectionGraph.h"
#include "shell/SituationState.h"
#include "shell/StartUp.h"
#include "shell/TitleState.h"
#include "support/Scratch.h"
#include "support/ScreenWorld.h"

namespace fs = std::filesystem;

namespace {

// A scratch world holding the sample's archive (or, given a folder, the
// sample as that folder), with the episode chosen as the situation screen
// publishes it (the hoodie, from the first section).
class SampleWorld {
 public:
  explicit SampleWorld(const std::string& folder = "") {
    const fs::path repository = fs::current_path();
    world_.emplace();
    if (folder.empty()) {
      fs::create_symlink(repository / "Data/ScenarioData/RainyAfternoon.DXA", "Data/ScenarioData/RainyAfternoon.DXA");
    } else {
      fs::create_directory_symlink(folder, "Data/ScenarioData/RainyAfternoon");
      std::ofstream("Data/ScenarioData/RainyAfternoon.txt");
    }
    RegisterCommandFactoriesA();
    RegisterCommandFactoriesB();
    PrepareFieldManager();
    ScenarioCatalogue catalogue;
    catalogue.EnumerateScenarios();
    ok_ = catalogue.scenarioCount == 1 && PublishChosenScenario(catalogue, 0);
    if (!ok_) return;
    LoadNodeData();
    fieldManager.costumeId = 1;
    fieldManager.startSection = 0;
  }
  bool ok() const { return ok_; }

 private:
  std::optional<qvtest::ScreenWorld> world_;
  bool ok_ = false;
};

// Return on the situation screen's "エピソードを見る" up to the first field
// frame shown; the viewing is ended (untimed) between entries, as a user ends it.
void BM_EpisodeEntry(benchmark::State& state) {
  SampleWorld sample;
  if (!sample.ok()) {
    state.SkipWithError("the sample scenario is not installed");
    return;
  }
  gStateField field{MakeFieldPauseState};
  using Clock = std::chrono::steady_clock;
  double enterMs = 0, frameMs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    fieldEntryKey = statekey::FieldLoad;
    field.OnEnter();
    const auto t1 = Clock::now();
    qvtest::Press({});
    benchmark::DoNotOptimize(qvtest::RunFrame(field));
    const auto t2 = Clock::now();
    enterMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    frameMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    state.PauseTiming();
    // Every track of the list whole before the viewing ends, as after minutes
    // of a viewing: the next entry does not wait for this one's music.
    for (const auto& [id, sound] : scenarioBgm.tracks) {
      StartSound(sound, PlayLooped, 1);
      HaltSound(sound);
    }
    EndEpisode();
    state.ResumeTiming();
  }
  state.counters["enter_ms"] = benchmark::Counter(enterMs / static_cast<double>(state.iterations()));
  state.counters["first_frame_ms"] = benchmark::Counter(frameMs / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_EpisodeEntry)->Unit(benchmark::kMillisecond);

// The variants: format (0 MP3, 1 Ogg Vorbis, 2 Opus, 3 24-bit WAV, 4 24-bit
// WAV with an extensible header) and seconds per track (0: the sample's own
// 30-second length).
void Variants(benchmark::internal::Benchmark* b) {
  b->ArgNames({"format", "seconds"});
  for (int seconds : {0, 180})
    for (int format : {0, 1, 2, 3, 4}) b->Args({format, seconds});
}

std::string VariantFolder(benchmark::State& state) {
  const std::string folder =
      qvbench::LongTrackScenario(static_cast<qvbench::TrackFormat>(state.range(0)), static_cast<int>(state.range(1)));
  if (folder.empty()) state.SkipWithError("the tracks could not be made (lame, oggenc, opusenc, sox)");
  return folder;
}

// The same entry with the sample as a folder whose tracks are of the variant.
void BM_EpisodeEntryTracks(benchmark::State& state) {
  const std::string folder = VariantFolder(state);
  if (folder.empty()) return;
  SampleWorld sample(folder);
  if (!sample.ok()) {
    state.SkipWithError("the sample scenario is not installed");
    return;
  }
  gStateField field{MakeFieldPauseState};
  using Clock = std::chrono::steady_clock;
  double enterMs = 0, frameMs = 0, longestMs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    fieldEntryKey = statekey::FieldLoad;
    field.OnEnter();
    qvtest::Press({});
    benchmark::DoNotOptimize(qvtest::RunFrame(field));
    const auto t1 = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    enterMs += ms;
    longestMs = std::max(longestMs, ms);
    state.PauseTiming();
    EndEpisode();
    state.ResumeTiming();
  }
  state.counters["enter_to_first_frame_ms"] = benchmark::Counter(enterMs / static_cast<double>(state.iterations()));
  state.counters["longest_entry_ms"] = benchmark::Counter(longestMs);
}
BENCHMARK(BM_EpisodeEntryTracks)->Apply(Variants)->Iterations(3)->Unit(benchmark::kMillisecond);

// The music list's loading alone, with the variant's tracks, and the first
// track's start.
void BM_MusicListLoad(benchmark::State& state) {
  const std::string folder = VariantFolder(state);
  if (folder.empty()) return;
  SampleWorld sample(folder);
  if (!sample.ok()) {
    state.SkipWithError("the sample scenario is not installed");
    return;
  }
  const std::string bgm = folder + "/BGM/";
  for (auto _ : state) {
    LoadBgmList(bgm + "BGMList.txt", bgm);
    scenarioBgm.Play(1);
    state.PauseTiming();
    StopScenarioMusic();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MusicListLoad)->Apply(Variants)->Iterations(5)->Unit(benchmark::kMillisecond);

// The main thread's own processor time in milliseconds: its work, which a
// busy machine does not stretch as it stretches the wall clock.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct FirstSeconds {
  double entryMs = 0, entryCpuMs = 0;      // Return to the first frame shown
  double longestMs = 0, longestCpuMs = 0;  // the longest frame after it
};

// Enters the episode and runs its first 10 seconds of frames (60 a second on
// the virtual clock): the entry and the longest frame after it, on the wall
// clock and in the main thread's work (a first start that waits for a decode
// shows on the wall clock).
FirstSeconds RunTheFirstTenSeconds(gStateField& field) {
  using Clock = std::chrono::steady_clock;
  FirstSeconds result;
  const auto t0 = Clock::now();
  const double c0 = ThreadCpuMs();
  fieldEntryKey = statekey::FieldLoad;
  field.OnEnter();
  for (int frame = 0; frame < 600; ++frame) {
    const auto start = frame == 0 ? t0 : Clock::now();
    const double cpuStart = frame == 0 ? c0 : ThreadCpuMs();
    // The viewer keeps no record of its draws; the headless platform does,
    // and ten seconds of them grow to hundreds of thousands, whose moves to a
    // larger store made one frame of the first viewing take 100-200 ms of this
    // program's own work. Each frame's records go, as the frame loop's do.
    headless::ClearDraws();
    qvtest::Press({});
    benchmark::DoNotOptimize(qvtest::RunFrame(field));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double cpu = ThreadCpuMs() - cpuStart;
    if (frame == 0) {
      result.entryMs = ms;
      result.entryCpuMs = cpu;
    } else {
      result.longestMs = std::max(result.longestMs, ms);
      result.longestCpuMs = std::max(result.longestCpuMs, cpu);
    }
    headless::AdvanceClock(16);
  }
  return result;
}

void BM_EpisodeFirstTenSeconds(benchmark::State& state) {
  const std::string folder = VariantFolder(state);
  if (folder.empty()) return;
  SampleWorld sample(folder);
  if (!sample.ok()) {
    state.SkipWithError("the sample scenario is not installed");
    return;
  }
  gStateField field{MakeFieldPauseState};
  FirstSeconds worst;
  for (auto _ : state) {
    const FirstSeconds run = RunTheFirstTenSeconds(field);
    worst.entryMs = std::max(worst.entryMs, run.entryMs);
    worst.entryCpuMs = std::max(worst.entryCpuMs, run.entryCpuMs);
    worst.longestMs = std::max(worst.longestMs, run.longestMs);
    worst.longestCpuMs = std::max(worst.longestCpuMs, run.longestCpuMs);
    state.PauseTiming();
    EndEpisode();
    state.ResumeTiming();
  }
  state.counters["entry_ms"] = benchmark::Counter(worst.entryMs);
  state.counters["entry_cpu_ms"] = benchmark::Counter(worst.entryCpuMs);
  state.counters["longest_frame_ms"] = benchmark::Counter(worst.longestMs);
  state.counters["longest_frame_cpu_ms"] = benchmark::Counter(worst.longestCpuMs);
}
BENCHMARK(BM_EpisodeFirstTenSeconds)->Apply(Variants)->Iterations(3)->Unit(benchmark::kMillisecond);

// Quitting from the title after a session of viewings: the title music
// playing, three viewings of the episode (each left after a second of
// frames, as a user who looks in and leaves), then what the frame loop does on
// quitting (the save, then the platform's shutdown), timed on its own.
void BM_QuitAfterViewings(benchmark::State& state) {
  const std::string folder = VariantFolder(state);
  if (folder.empty()) return;
  using Clock = std::chrono::steady_clock;
  double quitMs = 0, longestMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      SampleWorld sample(folder);
      if (!sample.ok()) {
        state.SkipWithError("the sample scenario is not installed");
        break;
      }
      LoadTitleMusic();
      systemBgm.Play(0);
      systemBgm.SetVolume(255);
      gStateField field{MakeFieldPauseState};
      for (int viewing = 0; viewing < 3; ++viewing) {
        fieldEntryKey = statekey::FieldLoad;
        field.OnEnter();
        for (int frame = 0; frame < 60; ++frame) {
          qvtest::Press({});
          qvtest::RunFrame(field);
          headless::AdvanceClock(16);
        }
        EndEpisode();
      }
      state.ResumeTiming();
      const auto t0 = Clock::now();
      SavePersistentValues();
      ShutdownPlatform();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      state.PauseTiming();
      quitMs += ms;
      longestMs = std::max(longestMs, ms);
    }
    state.ResumeTiming();
  }
  state.counters["quit_ms"] = benchmark::Counter(quitMs / static_cast<double>(state.iterations()));
  state.counters["longest_quit_ms"] = benchmark::Counter(longestMs);
}
BENCHMARK(BM_QuitAfterViewings)->Apply(Variants)->Iterations(3)->Unit(benchmark::kMillisecond);

using qvbench::ResidentKb;

// Resident memory, in a process of its own (memory freed earlier would blur
// it): this program started again with --resident=<what>, which prints the
// resident set in kB.
long ResidentOfAChild(const std::string& what) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = 0;
  FILE* child = popen(("'" + std::string(self) + "' --resident=" + what + " 2>/dev/null").c_str(), "r");
  if (!child) return -1;
  long kb = -1;
  if (std::fscanf(child, "%ld", &kb) != 1) kb = -1;
  pclose(child);
  return kb;
}

// In the episode after its first 10 seconds, every track of the list played
// once as the scenario would over a viewing (started and halted).
int ResidentInTheEpisode(const std::string& variant) {
  int format = 0, seconds = 0;
  if (std::sscanf(variant.c_str(), "episode-%d-%d", &format, &seconds) != 2) return 1;
  const std::string folder = qvbench::LongTrackScenario(static_cast<qvbench::TrackFormat>(format), seconds);
  if (folder.empty()) return 1;
  SampleWorld sample(folder);
  if (!sample.ok()) return 1;
  gStateField field{MakeFieldPauseState};
  RunTheFirstTenSeconds(field);
  for (const auto& [id, sound] : scenarioBgm.tracks) {
    StartSound(sound, PlayLooped, 1);
    headless::AdvanceClock(16);
    HaltSound(sound);
  }
  std::printf("%ld\n", ResidentKb());
  return 0;
}

// At the title of a fresh start: the system's fonts, sounds, music and
// images, the title screen entered and its music playing.
int ResidentAtTheTitle() {
  qvtest::HeadlessPlatformGuard platform;
  SetArchiveKey(QUILLVARN_ARCHIVE_KEY);
  InstallSystemFonts();
  RegisterScriptCommands();
  LoadTitleMusic();
  LoadButtonSounds();
  CreateFonts();
  auto title = CreateTitleState();
  title->OnEnter();
  for (int frame = 0; frame < 120; ++frame) {
    qvtest::Press({});
    qvtest::RunFrame(*title);
    headless::AdvanceClock(16);
  }
  std::printf("%ld\n", ResidentKb());
  return 0;
}

void BM_ResidentInTheEpisode(benchmark::State& state) {
  const std::string folder = VariantFolder(state);
  if (folder.empty()) return;
  long kb = -1;
  for (auto _ : state)
    kb = ResidentOfAChild("episode-" + std::to_string(state.range(0)) + "-" + std::to_string(state.range(1)));
  if (kb < 0) state.SkipWithError("the measuring process failed");
  state.counters["resident_mb"] = benchmark::Counter(static_cast<double>(kb) / 1024.0);
}
BENCHMARK(BM_ResidentInTheEpisode)->Apply(Variants)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ResidentAtTheTitle(benchmark::State& state) {
  long kb = -1;
  for (auto _ : state) kb = ResidentOfAChild("title");
  if (kb < 0) state.SkipWithError("the measuring process failed");
  state.counters["resident_mb"] = benchmark::Counter(static_cast<double>(kb) / 1024.0);
}
BENCHMARK(BM_ResidentAtTheTitle)->Iterations(1)->Unit(benchmark::kMillisecond);

// Pictures of any number and size (tests/bench/ManyPictures.h): the set's
// folder, or an error.
std::string PictureFolder(benchmark::State& state) {
  const std::string folder = qvbench::PictureScenario(static_cast<qvbench::PictureSet>(state.range(0)));
  if (folder.empty()) state.SkipWithError("the pictures could not be made");
  return folder;
}

// Enters the episode and runs `frames` frames paced at 60 a second on the
// wall clock, as the frame loop paces them (the decoders get the time they get
// in the viewer): the entry up to its first frame, and the longest frame after;
// the entry's main-thread processor time in `entryCpuMs` if given.
std::pair<double, double> RunPaced(gStateField& field, int frames, double* entryCpuMs = nullptr) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::microseconds(16667);
  const auto t0 = Clock::now();
  const double c0 = ThreadCpuMs();
  fieldEntryKey = statekey::FieldLoad;
  field.OnEnter();
  qvtest::Press({});
  ClearDrawTarget(nullptr);
  qvtest::RunFrame(field);
  const double entryMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (entryCpuMs) *entryCpuMs = ThreadCpuMs() - c0;
  double longestMs = 0;
  auto next = t0 + period;
  for (int frame = 1; frame < frames; ++frame) {
    std::this_thread::sleep_until(next);
    next += period;
    headless::AdvanceClock(frame % 3 == 2 ? 16 : 17);
    headless::ClearDraws();
    qvtest::Press({});
    const int decodes = headless::MainThreadImageDecodes();
    const auto start = Clock::now();
    ClearDrawTarget(nullptr);
    const auto read = Clock::now();
    qvtest::RunFrame(field);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (std::getenv("QV_BENCH_TRACE") && ms > 30)
      std::fprintf(stderr, "frame %d: %.1f ms (reading %.1f ms), main-thread decodes %d\n", frame, ms,
                   std::chrono::duration<double, std::milli>(read - start).count(),
                   headless::MainThreadImageDecodes() - decodes);
    longestMs = std::max(longestMs, ms);
  }
  return {entryMs, longestMs};
}

// Every set: 0 the sample, 1 +200 of 640 x 480, 2 x3 and +200, 3 +60 unused of
// 1920 x 1440, 4 x3, 5 x3 with 20 different 1920 x 1440 pictures shown, 6 x3
// with a 4096 x 4096 picture shown twice, 7 + a 6000 x 6000 picture over the
// pixel cap, 8 + 2,000 entries whose files are missing.
void PictureSets(benchmark::internal::Benchmark* b) {
  b->ArgNames({"set"});
  for (int set = 0; set <= 8; ++set) b->Args({set});
}

// The sets whose pictures the first seconds show differ (0 to 6): 7 and 8 add
// only entries never shown, whose cost falls in the entry and the situation
// screen, measured there; leaving them out here keeps the default run shorter.
void ShownPictureSets(benchmark::internal::Benchmark* b) {
  b->ArgNames({"set"});
  for (int set = 0; set <= 6; ++set) b->Args({set});
}

// Return on "エピソードを見る" up to the first field frame.
void BM_EpisodeEntryPictures(benchmark::State& state) {
  const std::string folder = PictureFolder(state);
  if (folder.empty()) return;
  SampleWorld sample(folder);
  if (!sample.ok()) {
    state.SkipWithError("the sample scenario is not installed");
    return;
  }
  gStateField field{MakeFieldPauseState};
  double sumMs = 0, longestMs = 0;
  for (auto _ : state) {
    const double ms = RunPaced(field, 1).first;
    sumMs += ms;
    longestMs = std::max(longestMs, ms);
    state.PauseTiming();
    EndEpisode();
    state.ResumeTiming();
  }
  state.counters["entry_ms"] = benchmark::Counter(sumMs / static_cast<double>(state.iterations()));
  state.counters["longest_entry_ms"] = benchmark::Counter(longestMs);
}
BENCHMARK(BM_EpisodeEntryPictures)->Apply(PictureSets)->Iterations(5)->Unit(benchmark::kMillisecond);

// The first 10 seconds of the episode, paced: the longest frame after the entry.
void BM_PicturesFirstTenSeconds(benchmark::State& state) {
  const std::string folder = PictureFolder(state);
  if (folder.empty()) return;
  SampleWorld sample(folder);
  if (!sample.ok()) {
    state.SkipWithError("the sample scenario is not installed");
    return;
  }
  gStateField field{MakeFieldPauseState};
  double entryMs = 0, longestMs = 0;
  for (auto _ : state) {
    const auto [entry, longest] = RunPaced(field, 600);
    entryMs = std::max(entryMs, entry);
    longestMs = std::max(longestMs, longest);
    state.PauseTiming();
    EndEpisode();
    state.ResumeTiming();
  }
  state.counters["entry_ms"] = benchmark::Counter(entryMs);
  state.counters["longest_frame_ms"] = benchmark::Counter(longestMs);
}
BENCHMARK(BM_PicturesFirstTenSeconds)->Apply(ShownPictureSets)->Iterations(2)->Unit(benchmark::kMillisecond);

// In a process of its own: the resident set after 12 seconds of paced frames.
int ResidentWithPictures(const std::string& variant) {
  int set = 0;
  if (std::sscanf(variant.c_str(), "pictures-%d", &set) != 1) return 1;
  const std::string folder = qvbench::PictureScenario(static_cast<qvbench::PictureSet>(set));
  if (folder.empty()) return 1;
  SampleWorld sample(folder);
  if (!sample.ok()) return 1;
  gStateField field{MakeFieldPauseState};
  RunPaced(field, 720);
  std::printf("%ld\n", ResidentKb());
  return 0;
}

void BM_ResidentWithPictures(benchmark::State& state) {
  const std::string folder = PictureFolder(state);
  if (folder.empty()) return;
  long kb = -1;
  for (auto _ : state) kb = ResidentOfAChild("pictures-" + std::to_string(state.range(0)));
  if (kb < 0) state.SkipWithError("the measuring process failed");
  state.counters["resident_mb"] = benchmark::Counter(static_cast<double>(kb) / 1024.0);
}
BENCHMARK(BM_ResidentWithPictures)->Apply(ShownPictureSets)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- The episode reached from the situation screen, as a user reaches it ----
// The situation screen of the chosen scenario shown for a second of paced
// frames (a user choosing a costume and a section), then Return on
// "エピソードを見る" and the screen's own fade-out, then the field and its first
// 10 seconds, paced: the longest frame of the situation screen, the field's
// entry, and its longest frame after the entry. Besides: the main thread's
// processor time over all the situation screen's frames and over the entry,
// and the disk files opened while the screen is shown and from Return's entry
// through the first 10 seconds (a picture that one of them has looked at and
// the other looks at again opens its file in both).
struct FromTheSituation {
  double situationLongestMs = 0, entryMs = 0, longestMs = 0;
  double situationCpuMs = 0, entryCpuMs = 0;
  long long situationFilesOpened = 0, entryFilesOpened = 0;
};

FromTheSituation RunFromTheSituation(gStateSelectSituation& screen, gStateField& field) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::microseconds(16667);
  FromTheSituation result;
  situationPhaseMemory = gStateSelectSituation::kTabRow;  // as from the carousel
  situationTabMemory = gStateSelectSituation::kEpisodeTab;
  situationModeMemory = gStateSelectSituation::kItemList;
  auto next = Clock::now();
  int frame = 0;
  const double cpu0 = ThreadCpuMs();
  const long long opened0 = DiskFilesOpened();
  // One paced frame of the screen as the frame loop runs it; its answer.
  auto paced = [&](std::initializer_list<int> keys) {
    std::this_thread::sleep_until(next);
    next += period;
    headless::AdvanceClock(frame++ % 3 == 2 ? 16 : 17);
    headless::ClearDraws();
    qvtest::Press(keys);
    const auto start = Clock::now();
    ClearDrawTarget(nullptr);
    const int answer = qvtest::RunFrame(screen);
    result.situationLongestMs =
        std::max(result.situationLongestMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    return answer;
  };
  {
    const auto start = Clock::now();
    screen.OnEnter();
    result.situationLongestMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  for (int i = 0; i < 60; ++i) paced({});
  // The tab row's Return, down to "エピソードを見る", Return: one key a frame.
  for (int k : {key::Return, key::Down, key::Down, key::Return}) {
    paced({k});
    paced({});
  }
  int answer = statekey::SelectSituation;
  for (int i = 0; i < 120 && answer == statekey::SelectSituation; ++i) answer = paced({});
  if (answer != statekey::Field) return FromTheSituation{-1, -1, -1};
  // Outside the sleep below: the screen's own work only.
  result.situationCpuMs = ThreadCpuMs() - cpu0;
  result.situationFilesOpened = DiskFilesOpened() - opened0;
  std::this_thread::sleep_until(next);
  const long long opened1 = DiskFilesOpened();
  const auto [entry, longest] = RunPaced(field, 600, &result.entryCpuMs);
  result.entryFilesOpened = DiskFilesOpened() - opened1;
  result.entryMs = entry;
  result.longestMs = longest;
  return result;
}

void BM_PicturesFromTheSituationScreen(benchmark::State& state) {
  const std::string folder = PictureFolder(state);
  if (folder.empty()) return;
  SampleWorld sample(folder);
  if (!sample.ok()) {
    state.SkipWithError("the sample scenario is not installed");
    return;
  }
  gStateSelectSituation screen;
  gStateField field{MakeFieldPauseState};
  FromTheSituation worst;
  for (auto _ : state) {
    const FromTheSituation run = RunFromTheSituation(screen, field);
    if (run.entryMs < 0) {
      state.SkipWithError("the situation screen did not start the episode");
      break;
    }
    worst.situationLongestMs = std::max(worst.situationLongestMs, run.situationLongestMs);
    worst.entryMs = std::max(worst.entryMs, run.entryMs);
    worst.longestMs = std::max(worst.longestMs, run.longestMs);
    worst.situationCpuMs = std::max(worst.situationCpuMs, run.situationCpuMs);
    worst.entryCpuMs = std::max(worst.entryCpuMs, run.entryCpuMs);
    worst.situationFilesOpened = std::max(worst.situationFilesOpened, run.situationFilesOpened);
    worst.entryFilesOpened = std::max(worst.entryFilesOpened, run.entryFilesOpened);
    state.PauseTiming();
    EndEpisode();
    state.ResumeTiming();
  }
  state.counters["situation_longest_frame_ms"] = benchmark::Counter(worst.situationLongestMs);
  state.counters["entry_ms"] = benchmark::Counter(worst.entryMs);
  state.counters["longest_frame_ms"] = benchmark::Counter(worst.longestMs);
  // The largest of the runs, each in the main thread's processor time.
  state.counters["situation_cpu_ms"] = benchmark::Counter(worst.situationCpuMs);
  state.counters["entry_cpu_ms"] = benchmark::Counter(worst.entryCpuMs);
  state.counters["situation_files_opened"] = benchmark::Counter(static_cast<double>(worst.situationFilesOpened));
  state.counters["entry_10s_files_opened"] = benchmark::Counter(static_cast<double>(worst.entryFilesOpened));
}
BENCHMARK(BM_PicturesFromTheSituationScreen)->Apply(PictureSets)->Iterations(2)->Unit(benchmark::kMillisecond);
// ---- end of the episode reached from the situation screen ----

// In a process of its own, pinned with a busy process to one core: a draw of
// a 1920 x 1440 picture that an image decoder (below the main thread's
// priority) has begun, beside the same picture decoded in place. Prints both
// in milliseconds.
int BegunDecode() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(0, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) return 1;  // the decoders, made later, inherit it
  const pid_t busy = fork();
  if (busy == 0) {
    for (;;) asm volatile("");
  }
  qvtest::HeadlessPlatformGuard platform;
  qvtest::Scratch dir;
  const std::string file = dir.File("large.png");
  qvbench::detail::NoisyPng(file, 1920, 1440, 5);
  using Clock = std::chrono::steady_clock;
  auto t0 = Clock::now();
  const ImageHandle inPlace = LoadImageFile(file.c_str());
  const double inPlaceMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  const ImageHandle image = LoadImageFileInBackground(file.c_str());
  for (int tries = 0; tries < 100000 && headless::ImageDecodeStage(image) != 1; ++tries) {
    ClearDrawTarget(nullptr);  // the frames read it and hand it on
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool begun = headless::ImageDecodeStage(image) == 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // well under way
  t0 = Clock::now();
  DrawImage(0, 0, image, 0);
  const double drawMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  kill(busy, SIGKILL);
  waitpid(busy, nullptr, 0);
  if (inPlace <= 0 || !begun) return 1;
  std::printf("%f %f\n", drawMs, inPlaceMs);
  return 0;
}

void BM_DrawOfABegunDecode(benchmark::State& state) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return;
  self[n] = 0;
  double drawMs = -1, inPlaceMs = -1;
  for (auto _ : state) {
    FILE* child = popen(("'" + std::string(self) + "' --begun-decode 2>/dev/null").c_str(), "r");
    if (!child || std::fscanf(child, "%lf %lf", &drawMs, &inPlaceMs) != 2) drawMs = -1;
    if (child) pclose(child);
  }
  if (drawMs < 0) state.SkipWithError("the measuring process failed");
  state.counters["draw_ms"] = benchmark::Counter(drawMs);
  state.counters["in_place_ms"] = benchmark::Counter(inPlaceMs);
}
BENCHMARK(BM_DrawOfABegunDecode)->Iterations(1)->Unit(benchmark::kMillisecond);

// The standard output of this program started again with `argument`.
std::string OutputOfAChild(const std::string& argument) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  self[n] = 0;
  FILE* child = popen(("'" + std::string(self) + "' " + argument + " 2>/dev/null").c_str(), "r");
  if (!child) return "";
  std::string out;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, child)) > 0) out.append(buffer, got);
  pclose(child);  // what it printed is checked by its reader
  return out;
}

// A session of the viewer in this process, from its start to the situation
// screen's menu of the sample: a scratch working folder holding the
// repository's system files, the sample (the archive as shipped, or the
// folder given) and a save folder; the start-up of the viewer's own, in its
// order; then the frame loop, presenting every frame, with the keys of a user
// who watches the logo to its end, takes the title's first item, decides the
// carousel's card, and on the situation screen goes down to "エピソードを見る"
// after waiting for the screen's pictures (as a user reads it).
class Session {
 public:
  explicit Session(const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path repository = repository_;
    const fs::path dir = scratch_.Path();
    fs::create_directories(dir / "Data/ScenarioData");
    fs::create_directories(dir / "Data/SaveData");
    fs::create_directory_symlink(repository / "Data/SystemFiles", dir / "Data/SystemFiles");
    if (folder.empty()) {
      fs::create_symlink(repository / "Data/ScenarioData/RainyAfternoon.DXA",
                         dir / "Data/ScenarioData/RainyAfternoon.DXA");
    } else {
      fs::create_directory_symlink(folder, dir / "Data/ScenarioData/RainyAfternoon");
      std::ofstream(dir / "Data/ScenarioData/RainyAfternoon.txt");
    }
    fs::current_path(dir);

    // What the viewer's start does before its loop, on the headless platform.
    headless::Enable(true);
    SetLogEnabled(0);
    SetWindowedMode(1);
    SetRunInBackground(1);
    if (InitPlatform() == -1) return;
    ResetProgramState();
    SetArchiveKey(QUILLVARN_ARCHIVE_KEY);
    SelectDrawTarget(BackBuffer);
    InstallSystemFonts();
    RegisterScriptCommands();
    LoadTitleMusic();
    LoadOrCreateSaveData();
    LoadButtonSounds();
    CreateFonts();
    PrepareFieldManager();
    top_.Add(statekey::Logo, std::make_unique<mStateLogo>(LoadImageFile(kLogoImagePath)));
    top_.Add(statekey::Title, CreateTitleState());
    top_.Add(statekey::Game, std::make_unique<mStateGame>());
    game_ = static_cast<mStateGame*>(top_.Find(statekey::Game));
    field_ = game_->Table().Find(statekey::Field);
    loop_.emplace(top_, top_.Find(statekey::Logo));
    PresentFrame();

    auto* situation = static_cast<gStateSelectSituation*>(game_->Table().Find(statekey::SelectSituation));
    auto* carousel = static_cast<gStateSelectScenario*>(game_->Table().Find(statekey::SelectScenario));
    if (!RunUntil([&] { return loop_->Current() == top_.Find(statekey::Title); }, 600)) return;
    if (!RunUntil([&] { return static_cast<mStateTitle*>(loop_->Current())->phase == 1; }, 600)) return;
    Press(key::Return);
    if (!RunUntil([&] { return loop_->Current() == game_ && carousel->phase == 1; }, 600)) return;
    Press(key::Return);
    if (!RunUntil([&] { return game_->CurrentSubState() == situation && situation->phase == situation->kTabRow; }, 600))
      return;
    Press(key::Return);
    Press(key::Down);
    Press(key::Down);
    headless::FinishImageDecodes();
    for (int frame = 0; frame < 30; ++frame) Frame({});
    ready_ = situation->phase == situation->kMenu;
  }
  ~Session() {
    ResetProgramState();
    ShutdownPlatform();
    std::filesystem::current_path(repository_);
  }

  bool ready() const { return ready_; }
  mStateGame& game() { return *game_; }
  StateBase* field() const { return field_; }

  // A frame with no key down (a key is taken only after it was seen up),
  // then one with the key down.
  void Press(int k) {
    Frame({});
    Frame({k});
  }

  // One pass of the loop and its present, with these keys down (each for one
  // frame: the next frame releases them).
  void Frame(std::initializer_list<int> keys) {
    headless::ReleaseAllKeys();
    for (int k : keys) headless::SetKey(k, true);
    loop_->RunFrame();
    PresentFrame();
    headless::ReleaseAllKeys();
    headless::ClearDraws();
  }

 private:
  template <class Done>
  bool RunUntil(Done done, int limit) {
    for (int n = 0; n < limit; ++n) {
      if (done()) return true;
      Frame({});
    }
    return done();
  }

  std::filesystem::path repository_ = std::filesystem::current_path();
  qvtest::Scratch scratch_{"qv_session"};
  StateTable top_;
  mStateGame* game_ = nullptr;
  StateBase* field_ = nullptr;
  std::optional<FrameLoop> loop_;
  bool ready_ = false;
};

// The sample's folder for a first-entry variant "first-entry-<format>-<seconds>"
// (format -1: the archive as shipped, ""); false for a variant that cannot be made.
bool FirstEntryFolder(const std::string& variant, const char* prefix, std::string& folder) {
  int format = 0, seconds = 0;
  if (std::sscanf(variant.c_str(), (std::string(prefix) + "%d-%d").c_str(), &format, &seconds) != 2) return false;
  folder.clear();
  if (format < 0) return true;
  folder = qvbench::LongTrackScenario(static_cast<qvbench::TrackFormat>(format), seconds);
  return !folder.empty();
}

// Return on "エピソードを見る" in a fresh session: the frame that enters the
// field and the field's first frame, each on the wall clock and in the main
// thread's work, and the images each of them decoded on the main thread.
// Prints "<entry ms> <entry cpu ms> <frame ms> <frame cpu ms> <entry decodes>
// <frame decodes>".
int FirstEntry(const std::string& variant) {
  std::string folder;
  if (!FirstEntryFolder(variant, "first-entry-", folder)) return 1;
  Session session(folder);
  if (!session.ready()) return 1;
  using Clock = std::chrono::steady_clock;
  // Return starts the screen's fade out; the frame that ends it enters the field.
  session.Frame({key::Return});  // the frame before has seen it up
  double entryMs = 0, entryCpuMs = 0;
  int entryDecodes = 0;
  for (int frame = 0; frame < 600 && session.game().CurrentSubState() != session.field(); ++frame) {
    const auto t0 = Clock::now();
    const double c0 = ThreadCpuMs();
    const int d0 = headless::MainThreadImageDecodes();
    session.Frame({});
    entryMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    entryCpuMs = ThreadCpuMs() - c0;
    entryDecodes = headless::MainThreadImageDecodes() - d0;
  }
  if (session.game().CurrentSubState() != session.field()) return 1;
  const auto t0 = Clock::now();
  const double c0 = ThreadCpuMs();
  const int d0 = headless::MainThreadImageDecodes();
  session.Frame({});
  const double frameMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  const double frameCpuMs = ThreadCpuMs() - c0;
  const int frameDecodes = headless::MainThreadImageDecodes() - d0;
  std::printf("%.3f %.3f %.3f %.3f %d %d\n", entryMs, entryCpuMs, frameMs, frameCpuMs, entryDecodes, frameDecodes);
  return 0;
}

// The same session, with the entry's steps taken one by one at the moment of
// Return, each timed (the first use of anything falls in the step that uses
// it first); then the field's first frame after an entry. Prints one line
// "<step> <ms> <cpu ms>" per step.
int FirstEntrySteps(const std::string& variant) {
  std::string folder;
  if (!FirstEntryFolder(variant, "first-entry-steps-", folder)) return 1;
  Session session(folder);
  if (!session.ready()) return 1;
  const std::string scenario = fieldManager.scenarioFolder;
  using Clock = std::chrono::steady_clock;
  auto timed = [](const char* name, auto&& step) {
    const auto t0 = Clock::now();
    const double c0 = ThreadCpuMs();
    step();
    std::printf("%s %.3f %.3f\n", name, std::chrono::duration<double, std::milli>(Clock::now() - t0).count(),
                ThreadCpuMs() - c0);
  };
  timed("scripts", [&] { LoadSequenceFiles(scenario); });
  timed("map_files", [&] { LoadMapDataFiles(scenario); });
  timed("map_chips", [&] { LoadMapChips(scenario); });
  timed("pictures", [&] { LoadPictures(scenario); });
  timed("music_list", [&] {
    const std::string bgm = ResourceFolder(scenario, "BGM");
    LoadBgmList(ResourceListPath(bgm, "BGMList.txt"), bgm);
  });
  timed("effect_list", [&] {
    const std::string sound = ResourceFolder(scenario, "Sound");
    LoadSoundEffectList(ResourceListPath(sound, "SoundFileList.txt"), sound);
  });
  timed("start", [&] { fieldManager.StartEpisode(); });
  // The field's first frame, after an entry of its own (untimed).
  gStateField field{MakeFieldPauseState};
  fieldEntryKey = statekey::FieldLoad;
  field.OnEnter();
  timed("first_frame", [&] {
    headless::ClearDraws();
    qvtest::Press({});
    qvtest::RunFrame(field);
  });
  return 0;
}

// The variants of a first entry: the archive as shipped (format -1) and
// 3-minute tracks in each format.
void FirstEntryVariants(benchmark::internal::Benchmark* b) {
  b->ArgNames({"format", "seconds"});
  b->Args({-1, 0});
  for (int format : {0, 1, 2}) b->Args({format, 180});
}

bool MakeFirstEntryVariant(benchmark::State& state) {
  if (state.range(0) < 0) return true;
  return !VariantFolder(state).empty();
}

std::string FirstEntryArgument(benchmark::State& state, const char* prefix) {
  return std::string(prefix) + std::to_string(state.range(0)) + "-" + std::to_string(state.range(1));
}

void BM_FirstEntryOfASession(benchmark::State& state) {
  if (!MakeFirstEntryVariant(state)) return;
  constexpr int kValues = 6;
  double sum[kValues] = {}, worst[kValues] = {};
  int runs = 0;
  for (auto _ : state) {
    const std::string out = OutputOfAChild("--" + FirstEntryArgument(state, "first-entry-"));
    double v[kValues];
    if (std::sscanf(out.c_str(), "%lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != kValues) {
      state.SkipWithError("the measuring process failed");
      return;
    }
    for (int i = 0; i < kValues; ++i) {
      sum[i] += v[i];
      worst[i] = std::max(worst[i], v[i]);
    }
    ++runs;
  }
  const char* names[kValues] = {"entry_ms",           "entry_cpu_ms",        "first_frame_ms",
                                "first_frame_cpu_ms", "entry_image_decodes", "first_frame_image_decodes"};
  for (int i = 0; i < kValues; ++i) {
    state.counters[names[i]] = benchmark::Counter(sum[i] / runs);
    if (i < 4) state.counters[std::string("worst_") + names[i]] = benchmark::Counter(worst[i]);
  }
}
BENCHMARK(BM_FirstEntryOfASession)->Apply(FirstEntryVariants)->Iterations(5)->Unit(benchmark::kMillisecond);

// Where the first entry's work goes, step by step (main-thread cpu ms, the
// mean of the runs).
void BM_FirstEntrySteps(benchmark::State& state) {
  if (!MakeFirstEntryVariant(state)) return;
  std::map<std::string, double> cpu;
  int runs = 0;
  for (auto _ : state) {
    const std::string out = OutputOfAChild("--" + FirstEntryArgument(state, "first-entry-steps-"));
    if (out.empty()) {
      state.SkipWithError("the measuring process failed");
      return;
    }
    std::istringstream lines(out);
    std::string name;
    double ms = 0, cpuMs = 0;
    while (lines >> name >> ms >> cpuMs) cpu[name] += cpuMs;
    ++runs;
  }
  for (const auto& [name, total] : cpu) state.counters[name + "_cpu"] = benchmark::Counter(total / runs);
}
BENCHMARK(BM_FirstEntrySteps)->Apply(FirstEntryVariants)->Iterations(3)->Unit(benchmark::kMillisecond);

// One loading step of the entry, repeated on its own.
template <void (*Step)()>
void BM_EntryStep(benchmark::State& state) {
  SampleWorld sample;
  if (!sample.ok()) {
    state.SkipWithError("the sample scenario is not installed");
    return;
  }
  gStateField field{MakeFieldPauseState};
  fieldEntryKey = statekey::FieldLoad;
  field.OnEnter();  // everything in place once, as the steps find it in an entry
  for (auto _ : state) {
    Step();
    state.PauseTiming();
    for (const auto& [id, sound] : scenarioBgm.tracks) {  // no decoding left over for the next round
      StartSound(sound, PlayLooped, 1);
      HaltSound(sound);
    }
    state.ResumeTiming();
  }
  EndEpisode();
}

void Scripts() { LoadSequenceFiles(fieldManager.scenarioFolder); }
void Maps() {
  LoadMapDataFiles(fieldManager.scenarioFolder);
  LoadMapChips(fieldManager.scenarioFolder);
}
void Pictures() { LoadPictures(fieldManager.scenarioFolder); }
void SoundLists() { LoadSoundLists(fieldManager.scenarioFolder); }
void Start() { fieldManager.StartEpisode(); }

BENCHMARK_TEMPLATE(BM_EntryStep, Scripts)->Name("BM_EntryStep/scripts")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_EntryStep, Maps)->Name("BM_EntryStep/maps")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_EntryStep, Pictures)->Name("BM_EntryStep/pictures")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_EntryStep, SoundLists)->Name("BM_EntryStep/sound_lists")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_EntryStep, Start)->Name("BM_EntryStep/start")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--begun-decode") == 0) return BegunDecode();
    if (std::strncmp(argv[i], "--resident=", 11) != 0) continue;
    const std::string what = argv[i] + 11;
    if (what.rfind("pictures-", 0) == 0) return ResidentWithPictures(what);
    return what == "title" ? ResidentAtTheTitle() : ResidentInTheEpisode(what);
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--first-entry-steps-", 20) == 0) return FirstEntrySteps(argv[i] + 2);
    if (std::strncmp(argv[i], "--first-entry-", 14) == 0) return FirstEntry(argv[i] + 2);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
