// A 1,000-case Script.csv run by the real ostravelpin-cli over the local listener against the
// simulated engine (receipts, PDFs, log and JUnit report included), beside the bare round trip
// of the same engine in the same run. Each of the runs starts in a fresh working directory;
// reports the median milliseconds per case, the bare round trip's median, and their ratio.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NetBench.h"
#include "transport/HttpReply.h"

namespace {

constexpr int kCases = 1000;
constexpr int kPlanRuns = 3;
constexpr int kBareRoundTrips = 300;

const std::string kBareSale =
    "<?xml version=\"1.0\"?>\r\n<TStream>\r\n\t<Transaction>\r\n\t\t<TranCode>EMVSale</TranCode>\r\n"
    "\t\t<SecureDevice>LocalEMV1</SecureDevice>\r\n\t\t<RefNo>10</RefNo>\r\n\t\t<Amount>\r\n"
    "\t\t\t<Purchase>1.00</Purchase>\r\n\t\t</Amount>\r\n\t\t<SequenceNo>0010010010</SequenceNo>\r\n"
    "\t</Transaction>\r\n</TStream>\r\n";

std::filesystem::path ExecutableDir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

// A plan of approved sales, each with its own receipt file name.
std::string Plan() {
  std::string plan = "Run,Amount,Tip,CashBack,RefNo,AuthCode,TranType,Flags,Expect,Name\n";
  for (int i = 1; i <= kCases; ++i)
    plan += "Run," + std::to_string(1 + i % 50) + ".00,,,1,Skip,Sale,0,Approved,case " + std::to_string(i) + "\n";
  return plan;
}

// Runs the CLI in dir with its output in dir/out.txt; its exit status, -1 when it did not exit.
int RunCli(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  const std::string program = (ExecutableDir() / "ostravelpin-cli").string();
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    execv(program.c_str(), raw.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_ScriptPlan_VsBare(benchmark::State& state) {
  const int port = SharedPlainListenerPort();
  const std::string bareRequest = ComposeHttpRequest("lanes:terminal", "127.0.0.1", kBareSale, false);
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("ostravelpin-bench-script-" + std::to_string(getpid()));
  const std::string plan = Plan();
  std::vector<double> bareMs;
  std::vector<double> perCaseMs;
  int run = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBareRoundTrips; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const std::string reply = BareRoundTrip(bareRequest, port);
      bareMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      if (reply.find("<CmdStatus>Approved</CmdStatus>") == std::string::npos) {
        state.SkipWithError("bare round trip failed");
        return;
      }
    }
    const std::filesystem::path dir = root / std::to_string(++run);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "Script.csv", std::ios::binary) << plan;
    std::ofstream(dir / "ostravelpin.conf") << "local_listener_port = " << port << "\n";
    const auto start = std::chrono::steady_clock::now();
    const int status = RunCli(dir, {"script", "--set", "transport=1080", "--junit", "report.xml"});
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
      state.SkipWithError(("the plan did not pass; see " + (dir / "out.txt").string()).c_str());
      return;
    }
    perCaseMs.push_back(ms / kCases);
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  state.counters["script_ms_per_case"] = Median(perCaseMs);
  state.counters["bare_round_trip_ms"] = Median(bareMs);
  state.counters["script_vs_bare"] = Median(perCaseMs) / Median(bareMs);
}

}  // namespace

BENCHMARK(BM_ScriptPlan_VsBare)->Iterations(kPlanRuns)->UseRealTime()->Unit(benchmark::kMillisecond);
