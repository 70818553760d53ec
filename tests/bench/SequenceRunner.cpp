// The sequence runner on a block of many non-blocking commands: one frame
// fetches the whole block and runs every command once.
#include <benchmark/benchmark.h>

#include <memory>

#include "script/Sequence.h"

namespace {

class InstantCommand : public CommandBase {
 public:
  bool Update() override { return true; }
  int NextBlock() override { return 0; }
};

// A command that finishes only on its second update, so half the list stays
// in progress after the first frame.
class TwoFrameCommand : public CommandBase {
 public:
  bool Update() override { return ++updates >= 2; }
  int NextBlock() override { return 0; }
  int updates = 0;
};

void BM_NonBlockingBlock(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Sequence sequence;
    for (std::size_t i = 0; i < count; ++i) {
      if (i % 2 == 0) sequence.blocks[0].push_back(std::make_shared<InstantCommand>());
      else sequence.blocks[0].push_back(std::make_shared<TwoFrameCommand>());
    }
    PrepareSequence(sequence, nullptr);
    bool serial = false;
    state.ResumeTiming();
    RunSequenceStep(sequence, serial);  // fetches all, finishes half
    RunSequenceStep(sequence, serial);  // finishes the rest
    benchmark::DoNotOptimize(sequence.inProgress.size());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NonBlockingBlock)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
