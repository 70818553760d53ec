// Start-up and scenario entry on the headless platform, from the repository
// root: the system fonts, sounds, music and images, then the carousel's and
// the situation screen's entry with the sample scenario's archive.
#include <benchmark/benchmark.h>

#include "fileaccess/ArchiveAccess.h"
#include "framework/Fonts.h"
#include "framework/Music.h"
#include "framework/UiSounds.h"
#include "platform/Platform.h"
#include "shell/CarouselState.h"
#include "shell/SituationState.h"
#include "shell/StartUp.h"
#include "shell/TitleState.h"
#include "support/TestPlatform.h"

namespace {

void BM_StartUpServices(benchmark::State& state) {
  for (auto _ : state) {
    qvtest::HeadlessPlatformGuard platform;
    SetArchiveKey(QUILLVARN_ARCHIVE_KEY);
    InstallSystemFonts();
    RegisterScriptCommands();
    LoadTitleMusic();
    LoadButtonSounds();
    CreateFonts();
    benchmark::DoNotOptimize(LoadImageFile("Data/SystemFiles/logo.png"));
    auto title = CreateTitleState();
    benchmark::DoNotOptimize(title.get());
  }
}
BENCHMARK(BM_StartUpServices)->Unit(benchmark::kMillisecond);

void BM_EnterScenario(benchmark::State& state) {
  qvtest::HeadlessPlatformGuard platform;
  SetArchiveKey(QUILLVARN_ARCHIVE_KEY);
  InstallSystemFonts();
  CreateFonts();
  gStateSelectScenario carousel;
  gStateSelectSituation situation;
  for (auto _ : state) {
    carousel.OnEnter();  // lists Data/ScenarioData and reads every catalogue entry
    carousel.decided = 1;
    if (carousel.NextState() != 3200) state.SkipWithError("no scenario to enter");
    situation.OnEnter();  // section graph, costume and capture images of the scenario
  }
  state.counters["scenarios"] = carousel.catalogue.scenarioCount;
}
BENCHMARK(BM_EnterScenario)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
