// The hostile inputs the console met before it bounded its readers, fed once each: how long
// each takes and the peak bytes held while it runs (beyond the input, which is made first),
// beside the input's size.
// Hand-edited state files of 20 MB of empty lines, a 16 MB Script.csv line of commas, a
// signature padded with a million tags (alone and inside a whole reply), and an input without
// end for the command line's reply reader.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <system_error>

#include "state/Config.h"
#include "console/Console.h"
#include "cli/CliText.h"
#include "fuzz/SilentOperator.h"
#include "response/Signature.h"
#include "console/ScriptRunner.h"

namespace {

// Every C++ allocation of the program is counted: the bytes held now and the most held since
// the last reset. libxml2 allocates with malloc, which this does not see: the resident
// high-water mark covers it.
std::atomic<long long> g_heldBytes{0};
std::atomic<long long> g_peakBytes{0};

long long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::char_traits<char>::length(key));
  return 0;
}

// Runs work once; reports the most bytes it held through operator new above what was held
// before, and the rise of the resident high-water mark (reset first) over the resident size.
void Measure(benchmark::State& state, std::size_t inputBytes, const std::function<void()>& work) {
  long long heapPeak = 0;
  long long residentPeak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream("/proc/self/clear_refs") << "5";  // VmHWM := VmRSS
    const long long residentBefore = StatusKb("VmRSS:");
    const long long heldBefore = g_heldBytes.load();
    g_peakBytes.store(heldBefore);
    state.ResumeTiming();
    work();
    heapPeak = std::max(heapPeak, g_peakBytes.load() - heldBefore);
    residentPeak = std::max(residentPeak, (StatusKb("VmHWM:") - residentBefore) * 1024);
  }
  state.counters["input_bytes"] = static_cast<double>(inputBytes);
  state.counters["peak_new_bytes"] = static_cast<double>(heapPeak);
  state.counters["peak_resident_rise"] = static_cast<double>(residentPeak);
  state.counters["peak_per_input_byte"] =
      static_cast<double>(std::max(heapPeak, residentPeak)) / static_cast<double>(inputBytes);
}

struct WorkDir {
  WorkDir() {
    path = std::filesystem::temp_directory_path() / ("ostravelpin-bench-hostile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
  }
  ~WorkDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

const std::string& EmptyLines() {
  static const std::string lines(20u << 20, '\n');
  return lines;
}

void BM_SettingsOfEmptyLines(benchmark::State& state) {
  WorkDir dir;
  std::ofstream(dir.path / "settings.dat", std::ios::binary) << "1080\n" << EmptyLines();
  CSilentOperator op;
  CConsole console(op, OstravelpinConfig{}, dir.path);
  Measure(state, EmptyLines().size(), [&] { console.LoadSettings(); });
}

void BM_SequenceFileOfEmptyLines(benchmark::State& state) {
  WorkDir dir;
  std::ofstream(dir.path / "testseqNo.dat", std::ios::binary) << EmptyLines();
  CSilentOperator op;
  CConsole console(op, OstravelpinConfig{}, dir.path);
  Measure(state, EmptyLines().size(), [&] { console.ReadSequenceNumber(); });
}

void BM_ScriptLineOfCommas(benchmark::State& state) {
  const std::string line = "Run,12.00,EMVSale" + std::string(16u << 20, ',');
  Measure(state, line.size(), [&] { benchmark::DoNotOptimize(ScriptCaseFields(line)); });
}

std::string PaddedTrack(int tags) {
  std::string text;
  text.reserve(static_cast<std::size_t>(tags) * 11 + 16);
  for (int i = 0; i < tags; ++i) text += "<Signature>";
  return text + "10,20:30,40:";
}

void BM_SignatureOfAMillionTags(benchmark::State& state) {
  const std::string track = PaddedTrack(1000000);
  Measure(state, track.size(), [&] { benchmark::DoNotOptimize(DecodeSignature(track)); });
}

// The reply the window met: a well-formed reply whose Signature element holds comments with
// the tag's text 1.35 million times.
void BM_ReplyWithACommentedSignature(benchmark::State& state) {
  WorkDir dir;
  std::string reply = "<RStream><CmdResponse><CmdStatus>Approved</CmdStatus></CmdResponse><Signature>";
  reply.reserve(16u << 20);
  for (int i = 0; i < 1350000; ++i) reply += "<!--<Signature>-->";
  reply += "10,20:30,40:</Signature></RStream>";
  CSilentOperator op;
  CConsole console(op, OstravelpinConfig{}, dir.path);
  Measure(state, reply.size(), [&] {
    std::string copy = reply;
    console.HandleResponse(copy);
  });
}

void BM_ReplyInputWithoutEnd(benchmark::State& state) {
  Measure(state, 16u << 20, [&] {
    try {
      benchmark::DoNotOptimize(ReadInputFile("/dev/zero"));
    } catch (const UsageError&) {
      // refused at the cap, as it should be
    }
  });
}

}  // namespace

void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  const long long held = g_heldBytes += static_cast<long long>(malloc_usable_size(block));
  for (long long peak = g_peakBytes.load(); held > peak && !g_peakBytes.compare_exchange_weak(peak, held);) {
  }
  return block;
}
void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  g_heldBytes -= static_cast<long long>(malloc_usable_size(block));
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

BENCHMARK(BM_SettingsOfEmptyLines)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequenceFileOfEmptyLines)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptLineOfCommas)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignatureOfAMillionTags)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplyWithACommentedSignature)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplyInputWithoutEnd)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
