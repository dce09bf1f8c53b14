// The daily log against spdlog's asynchronous logger doing the same work: one entry per call,
// a 2 KB request text, "[HH:MM:SS]" stamp and a ten-hyphen separator, one file on disk.
//   caller cost:  what one call costs the caller's thread (the queue is drained with the
//                 clock paused every kDrainEvery calls, so neither side measures its disk)
//   throughput:   a burst of entries from the first call until the last one is in the file
// After every run the entries in the file are counted; a run that lost one fails.

#include <benchmark/benchmark.h>

#include <spdlog/async.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "log/DailyLog.h"
#include "state/FileBytes.h"

namespace fs = std::filesystem;

namespace {

// Every this many calls the caller-cost runs pause and wait for the writer; with at most 4096
// entries queued, spdlog's 32768-entry queue never fills, so its blocking policy never stalls a
// timed call.
constexpr int kDrainEvery = 4096;
// Entries per throughput iteration: 20000 requests of 2048 bytes put about 41 MB through each
// logger per iteration.
constexpr int kBurstEntries = 20000;
constexpr std::size_t kSpdlogQueueEntries = 32768;
constexpr int kFlushTimeoutMs = 60000;

// A TStream of about 2 KB with CR LF line ends, as the console logs it.
const std::string& RequestText() {
  // Built once, on first use, so both loggers log the very same bytes.
  static const std::string text = [] {
    std::string request = "<?xml version=\"1.0\"?>\r\n<TStream>\r\n\t<Transaction>\r\n";
    // Fields are appended until the text reaches 2000 bytes, each value being its field number
    // times 7919, e.g. field 3 gives value-23757.
    for (int field = 0; request.size() < 2000; ++field)
      request += "\t\t<Field" + std::to_string(field) + ">value-" + std::to_string(field * 7919) + "</Field" +
                 std::to_string(field) + ">\r\n";
    request += "\t</Transaction>\r\n</TStream>\r\n";
    // Fixes the length at exactly 2048 bytes, padding with spaces when the text is shorter.
    request.resize(2048, ' ');
    return request;
  }();
  return text;
}

// Scratch directory holding VORLAKE_LOGS, where the spdlog sink writes; everything under it is
// removed on destruction, so entries are counted while it still exists.
class CTempDir {
 public:
  CTempDir() {
    std::string pattern = (fs::temp_directory_path() / "bench-log-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in the string's own buffer; the run aborts when no directory can
    // be made.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    m_path = pattern;
    fs::create_directory(m_path / "VORLAKE_LOGS");
  }
  ~CTempDir() { fs::remove_all(m_path); }
  CTempDir(const CTempDir&) = delete;
  CTempDir& operator=(const CTempDir&) = delete;
  const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

// Counts non-overlapping hits of marker in every regular file under dir, resuming just past each
// one; an unreadable file counts as empty.
std::size_t CountInFiles(const fs::path& dir, const std::string& marker) {
  std::size_t count = 0;
  for (const fs::directory_entry& file : fs::recursive_directory_iterator(dir)) {
    if (!file.is_regular_file()) continue;
    const std::string bytes = ReadWholeFile(file.path()).value_or("");
    for (std::size_t at = bytes.find(marker); at != std::string::npos;
         at = bytes.find(marker, at + marker.size()))
      ++count;
  }
  return count;
}

// The counter is clamped at zero: 4096 queued and 4090 written shows 6 lost, while 5000 written
// shows 0 rather than a wrapped unsigned value, yet any mismatch fails the run.
void CheckNothingLost(benchmark::State& state, std::size_t expected, std::size_t written) {
  state.counters["lost"] = static_cast<double>(expected - std::min(expected, written));
  if (written != expected)
    state.SkipWithError(
        ("entries lost: " + std::to_string(expected) + " queued, " + std::to_string(written) + " in the file")
            .c_str());
}

// --- the console's log

constexpr const char* kOurSeparator = "----------\r\n";

// The inner scope ends the log before counting, and the last Flush covers calls past the final
// drain, e.g. 1808 of 10000 calls after the drain at 8192.
void BM_CallerCost_DailyLog(benchmark::State& state) {
  CTempDir dir;
  std::size_t calls = 0;
  {
    CDailyLog log(dir.Path());
    const char* request = RequestText().c_str();
    for (auto _ : state) {
      log.Log("%s%s\n%s", "TRACE DATA:", "", request);
      if (++calls % kDrainEvery == 0) {
        state.PauseTiming();
        log.Flush(kFlushTimeoutMs);
        state.ResumeTiming();
      }
    }
    log.Flush(kFlushTimeoutMs);
  }
  CheckNothingLost(state, calls, CountInFiles(dir.Path(), kOurSeparator));
}

// Flush is timed, so an iteration ends only when its whole burst is written; items processed turns
// the total into entries per second.
void BM_WriterThroughput_DailyLog(benchmark::State& state) {
  CTempDir dir;
  std::size_t calls = 0;
  {
    CDailyLog log(dir.Path());
    const char* request = RequestText().c_str();
    for (auto _ : state) {
      for (int i = 0; i < kBurstEntries; ++i) log.Log("%s%s\n%s", "TRACE DATA:", "", request);
      log.Flush(kFlushTimeoutMs);
      calls += kBurstEntries;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(calls));
  CheckNothingLost(state, calls, CountInFiles(dir.Path(), kOurSeparator));
}

// --- spdlog's asynchronous logger

constexpr const char* kSpdlogSeparator = "----------\n";

// spdlog's own file sink, counting what it has written so a run can wait for the last entry.
class CCountingFileSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit CCountingFileSink(const fs::path& path) : m_file(path.string()) {}
  std::size_t Written() const { return m_written.load(std::memory_order_acquire); }
  void WaitFor(std::size_t count) const {
    while (Written() < count) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }

 protected:
  // Runs on the pool's worker under base_sink's mutex, the only guard the single-threaded inner
  // file sink has; the count rises only after the write.
  void sink_it_(const spdlog::details::log_msg& message) override {
    m_file.log(message);
    m_written.fetch_add(1, std::memory_order_release);
  }
  void flush_() override { m_file.flush(); }
  // Forwarded so the inner file sink formats entries with the logger's pattern.
  void set_formatter_(std::unique_ptr<spdlog::formatter> formatter) override {
    m_file.set_formatter(std::move(formatter));
  }

 private:
  spdlog::sinks::basic_file_sink_st m_file;
  std::atomic<std::size_t> m_written{0};
};

// Members initialize in declaration order, so pool and sink exist before the logger takes them;
// the block policy makes a call wait on a full queue rather than drop its entry.
struct SpdlogSetup {
  explicit SpdlogSetup(const fs::path& dir)
      : pool(std::make_shared<spdlog::details::thread_pool>(kSpdlogQueueEntries, 1)),
        sink(std::make_shared<CCountingFileSink>(dir / "VORLAKE_LOGS" / "spdlog.log")),
        logger(std::make_shared<spdlog::async_logger>("bench", sink, pool,
                                                      spdlog::async_overflow_policy::block)) {
    // Each entry becomes the stamp, the message, a newline and the ten hyphens ending in LF, so
    // one kSpdlogSeparator marks each entry.
    logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "[%H:%M:%S]%v", spdlog::pattern_time_type::local, std::string("\n") + kSpdlogSeparator));
  }
  std::shared_ptr<spdlog::details::thread_pool> pool;
  std::shared_ptr<CCountingFileSink> sink;
  std::shared_ptr<spdlog::async_logger> logger;
};

void BM_CallerCost_Spdlog(benchmark::State& state) {
  CTempDir dir;
  std::size_t calls = 0;
  {
    SpdlogSetup setup(dir.Path());
    const std::string& request = RequestText();
    for (auto _ : state) {
      setup.logger->info("{}{}\n{}", "TRACE DATA:", "", request);
      if (++calls % kDrainEvery == 0) {
        state.PauseTiming();
        setup.sink->WaitFor(calls);
        state.ResumeTiming();
      }
    }
    // Entries the sink has counted may still sit in the file's buffer, hence the flushes before
    // the files are read.
    setup.sink->WaitFor(calls);
    setup.logger->flush();
    setup.sink->flush();
  }
  CheckNothingLost(state, calls, CountInFiles(dir.Path(), kSpdlogSeparator));
}

void BM_WriterThroughput_Spdlog(benchmark::State& state) {
  CTempDir dir;
  std::size_t calls = 0;
  {
    SpdlogSetup setup(dir.Path());
    const std::string& request = RequestText();
    for (auto _ : state) {
      for (int i = 0; i < kBurstEntries; ++i) setup.logger->info("{}{}\n{}", "TRACE DATA:", "", request);
      calls += kBurstEntries;
      setup.sink->WaitFor(calls);
      setup.sink->flush();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(calls));
  CheckNothingLost(state, calls, CountInFiles(dir.Path(), kSpdlogSeparator));
}

}  // namespace

// Wall-clock time, since spdlog writes on the pool's thread, outside the calling thread's CPU
// time.
BENCHMARK(BM_CallerCost_DailyLog)->UseRealTime();
BENCHMARK(BM_CallerCost_Spdlog)->UseRealTime();
BENCHMARK(BM_WriterThroughput_DailyLog)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriterThroughput_Spdlog)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
