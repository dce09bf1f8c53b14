// The simulated engine under load: 100,000 EMVSale requests from 32 concurrent clients over
// HTTP on loopback to its plain listener, each request on a new connection (HTTP/1.0), with a
// BatchClose after every 1,000th. Side by side in the same run, one client alone sends bare
// round trips: the run goes in rounds, each a short sequential phase and then a tenth of the
// load, so a busy phase of the machine falls on both alike.
//
// Reports the median over the rounds of the replies per second under load and alone (and the
// median round trip of each), and what the process holds: the engine's own counts (open
// records, tokens in the closed batches' index) and the heap in use and resident size, taken
// right after every close. The CPU the load phases took gives the rate two whole cores would
// sustain, which a shared machine cannot show directly. Clients and listener share the
// process, so the heap figures hold both; what shows the engine's state is flat is the heap
// after the index is full (close 20) against the heap after the last close.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BareRoundTrip.h"
#include "sim/SimEngine.h"
#include "sim/SimHttpServer.h"
#include "transport/HttpReply.h"

namespace {

constexpr int kClients = 32;
constexpr int kRequests = 100000;
constexpr int kCloseEvery = 1000;
constexpr int kRounds = 10;
constexpr int kBarePerRound = 200;
constexpr int kIndexFullAtClose = 20;  // past CSimEngine::kClosedBatchesKept: the index no longer grows

std::string Body(const std::string& tranCode, const std::string& amount) {
  std::string body = "<?xml version=\"1.0\"?>\r\n<TStream>\r\n\t<Transaction>\r\n";
  body += "\t\t<MerchantID>700000012345</MerchantID>\r\n";
  body += "\t\t<TranCode>" + tranCode + "</TranCode>\r\n";
  body += "\t\t<SecureDevice>LocalEMV1</SecureDevice>\r\n";
  body += "\t\t<InvoiceNo>10</InvoiceNo>\r\n\t\t<RefNo>10</RefNo>\r\n";
  if (!amount.empty()) {
    body += "\t\t<Amount>\r\n\t\t\t<Purchase>" + amount + "</Purchase>\r\n\t\t</Amount>\r\n";
  }
  return body + "\t\t<SequenceNo>0010010010</SequenceNo>\r\n\t</Transaction>\r\n</TStream>\r\n";
}

bool Has(const std::string& reply, const char* text) { return reply.find(text) != std::string::npos; }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// CPU time of the whole process (clients, listener, engine, and the kernel's work for them).
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident size now and at its peak, in kB, from /proc/self/status.
std::pair<long, long> ResidentKb() {
  long now = 0, peak = 0;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      std::sscanf(line, "VmRSS: %ld", &now);
      std::sscanf(line, "VmHWM: %ld", &peak);
    }
    std::fclose(status);
  }
  return {now, peak};
}

// What the process holds right after each close.
struct Holdings {
  std::mutex mutex;
  int closes = 0;
  size_t heapPeak = 0, heapAtIndexFull = 0, heapLast = 0;
  size_t openRecordsMax = 0;  // left open right after a close: the requests still in flight
  SimEngineStats last;

  void Sample(const CSimEngine& engine) {
    const SimEngineStats stats = engine.Stats();
    const size_t heap = mallinfo2().uordblks;
    std::lock_guard lock(mutex);
    ++closes;
    heapPeak = std::max(heapPeak, heap);
    heapLast = heap;
    if (closes == kIndexFullAtClose) heapAtIndexFull = heap;
    openRecordsMax = std::max(openRecordsMax, stats.openRecords);
    last = stats;
  }
};

// Sends [from, to) of the numbered sales over kClients threads; the sender of every
// kCloseEvery-th closes the batch after it. Returns the first failure, empty when none.
std::string Load(int port, const CSimEngine& engine, int from, int to, Holdings& holdings,
                 std::vector<double>& micros) {
  static const std::string sale =
      ComposeHttpRequest("lanes:terminal", "127.0.0.1", Body("EMVSale", "1.00"), false);
  static const std::string close =
      ComposeHttpRequest("lanes:terminal", "127.0.0.1", Body("BatchClose", ""), false);
  std::atomic<int> next{from};
  std::mutex mutex;
  std::string failure;
  std::vector<std::vector<double>> perClient(kClients);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      perClient[c].reserve(static_cast<size_t>((to - from) / kClients + 1));
      for (int n = next++; n < to; n = next++) {
        const auto start = std::chrono::steady_clock::now();
        const std::string reply = BareRoundTrip(sale, port);
        perClient[c].push_back(Seconds(start) * 1e6);
        std::string wrong;
        if (!Has(reply, "<CmdStatus>Approved</CmdStatus>")) wrong = "sale: " + reply;
        if (wrong.empty() && (n + 1) % kCloseEvery == 0) {
          const std::string closed = BareRoundTrip(close, port);
          if (!Has(closed, "<TextResponse>Batch Closed</TextResponse>")) wrong = "close: " + closed;
          holdings.Sample(engine);
        }
        if (!wrong.empty()) {
          std::lock_guard lock(mutex);
          if (failure.empty()) failure = wrong;
          next = to;
        }
      }
    });
  }
  for (std::thread& client : clients) client.join();
  for (const std::vector<double>& one : perClient) micros.insert(micros.end(), one.begin(), one.end());
  return failure;
}

void BM_Sim_LoadSideBySide(benchmark::State& state) {
  CSimEngine engine;
  CSimHttpServer listener(engine);
  if (!listener.Start()) throw std::runtime_error("cannot start the listener: " + listener.LastError());
  const int port = listener.Port();
  const std::string sale = ComposeHttpRequest("lanes:terminal", "127.0.0.1", Body("EMVSale", "1.00"), false);

  for (auto _ : state) {
    Holdings holdings;
    std::vector<double> bareRate, loadRate, bareMicros, loadMicros;
    double loadCpu = 0;
    for (int round = 0; round < kRounds; ++round) {
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kBarePerRound; ++i) {
        const auto one = std::chrono::steady_clock::now();
        const std::string reply = BareRoundTrip(sale, port);
        bareMicros.push_back(Seconds(one) * 1e6);
        if (!Has(reply, "<CmdStatus>Approved</CmdStatus>")) {
          state.SkipWithError(("bare round trip failed: " + reply).c_str());
          return;
        }
      }
      bareRate.push_back(kBarePerRound / Seconds(start));

      const int from = round * kRequests / kRounds, to = (round + 1) * kRequests / kRounds;
      start = std::chrono::steady_clock::now();
      const double cpuBefore = CpuSeconds();
      const std::string failure = Load(port, engine, from, to, holdings, loadMicros);
      loadRate.push_back((to - from) / Seconds(start));
      loadCpu += CpuSeconds() - cpuBefore;
      if (!failure.empty()) {
        state.SkipWithError(("under load: " + failure).c_str());
        return;
      }
    }
    const auto [rssKb, rssPeakKb] = ResidentKb();
    state.counters["load_replies_per_s"] = Median(loadRate);
    state.counters["bare_replies_per_s"] = Median(bareRate);
    state.counters["load_vs_bare"] = Median(loadRate) / Median(bareRate);
    // On a shared machine the run gets what the others leave of the cores; the CPU each reply
    // costs (both ends of the loopback included) says what two whole cores would sustain.
    state.counters["load_cpu_us_per_reply"] = loadCpu * 1e6 / kRequests;
    state.counters["load_replies_per_s_on_2_cores"] = 2 * kRequests / loadCpu;
    state.counters["load_median_us"] = Median(loadMicros);
    state.counters["bare_median_us"] = Median(bareMicros);
    state.counters["closes"] = holdings.closes;
    state.counters["open_records_after_close_max"] = static_cast<double>(holdings.openRecordsMax);
    state.counters["index_tokens"] = static_cast<double>(holdings.last.indexedTokens);
    state.counters["index_batches"] = static_cast<double>(holdings.last.closedBatchesKept);
    state.counters["heap_peak_bytes"] = static_cast<double>(holdings.heapPeak);
    state.counters["heap_at_close20_bytes"] = static_cast<double>(holdings.heapAtIndexFull);
    state.counters["heap_final_bytes"] = static_cast<double>(holdings.heapLast);
    state.counters["rss_peak_kb"] = static_cast<double>(rssPeakKb);
    state.counters["rss_final_kb"] = static_cast<double>(rssKb);
  }
}

BENCHMARK(BM_Sim_LoadSideBySide)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
