// Entering an episode of the shipped sample scenario on the headless platform,
// from the repository root: the whole entry up to the first field frame, and
// each loading step on its own (scripts, maps, pictures, sound lists, start).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "field/Episode.h"
#include "field/FieldManager.h"
#include "field/FieldMap.h"
#include "field/FieldStates.h"
#include "field/ResourceLoading.h"
#include "framework/Music.h"
#include "framework/ProgramState.h"
#include "framework/StateBase.h"
#include "script/Command.h"
#include "shell/GalleryState.h"
#include "shell/PauseStates.h"
#include "shell/ScenarioCatalogue.h"
#include "shell/SectionGraph.h"
#include "support/ScreenWorld.h"

namespace fs = std::filesystem;

namespace {

// A scratch world holding the sample's archive, with the episode chosen as the
// situation screen publishes it (the hoodie, from the first section).
class SampleWorld {
 public:
  SampleWorld() {
    const fs::path repository = fs::current_path();
    world_.emplace();
    fs::create_symlink(repository / "Data/ScenarioData/RainyAfternoon.DXA", "Data/ScenarioData/RainyAfternoon.DXA");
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

BENCHMARK_MAIN();
