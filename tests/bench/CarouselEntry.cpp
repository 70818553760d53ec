// Entering the scenario carousel with 30 installed scenarios, each an archive
// holding its catalogue entry and its carousel picture (the sample's), as the
// sample is shipped. The carousel is entered again and again, as a user comes
// back to it from the title.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/CarouselState.h"
#include "support/DxaPacker.h"
#include "support/ScreenWorld.h"

namespace fs = std::filesystem;

namespace {

constexpr int kScenarios = 30;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_CarouselEntry(benchmark::State& state) {
  const fs::path sample = fs::current_path() / "scenarios/RainyAfternoon";
  std::string info = ReadFile(sample / "ScenarioInfo.txt");
  const std::string image = ReadFile(sample / "ScenarioData/ScenarioImage.png");
  const std::size_t idLine = info.find("[ScenarioID]");
  if (idLine == std::string::npos || image.empty()) {
    state.SkipWithError("the sample scenario's sources are missing");
    return;
  }
  const std::size_t idStart = info.find('\n', idLine) + 1;
  const std::size_t idEnd = info.find('\n', idStart);

  qvtest::ScreenWorld world;
  for (int i = 0; i < kScenarios; ++i) {
    std::string text = info;
    text.replace(idStart, idEnd - idStart, std::to_string(i) + "\r");
    qvtest::dxapack::PackToFile({{"ScenarioInfo.txt", text, qvtest::dxapack::Storage::Lz},
                                 {"ScenarioData/ScenarioImage.png", image, qvtest::dxapack::Storage::Raw}},
                                {}, world.Path("Data/ScenarioData/Scenario" + std::to_string(100 + i) + ".DXA"));
  }
  gStateSelectScenario carousel;
  for (auto _ : state) carousel.OnEnter();
  state.counters["scenarios"] = carousel.catalogue.scenarioCount;
}
BENCHMARK(BM_CarouselEntry)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
