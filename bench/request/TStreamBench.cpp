// BuildTStream of a fully loaded EMV sale: every option that adds an element is set and the
// dialogs (manual entry, bin list, hotel) are answered once, before the timed builds, as the
// console gathers them before it builds. Target: under 20 us per call.

#include <benchmark/benchmark.h>

#include "request/TStreamBuilder.h"
#include "support/RequestScenarios.h"
#include "support/TestConsole.h"

namespace {

// Answers every dialog of the loaded sale at once, without queues.
class InstantOperator : public ScriptedOperator {
 public:
  std::optional<ManualEntryValues> AskManualEntry(const ManualEntryValues&) override {
    return LoadedManualEntry();
  }
  HotelInfo AskHotelInfo() override { return LoadedHotelInfo(); }
  std::optional<std::string> AskBinList(const std::string& preset) override { return preset; }
};

void BM_BuildTStreamLoadedSale(benchmark::State& bench) {
  TestConsoleDir dir;
  InstantOperator op;
  CConsole console(op, TestConsoleConfig(), dir.path);
  LoadEverySaleOption(console.State());
  const TranRequestArgs args = LoadedSaleArgs();
  const GatheredAnswers answers = GatherTStreamAnswers(console.Access(), args);
  std::size_t bytes = 0;
  for (auto _ : bench) {
    std::string document = BuildTStream(console.State(), console.Config(), args, answers);
    bytes = document.size();
    benchmark::DoNotOptimize(document);
  }
  bench.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildTStreamLoadedSale)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
