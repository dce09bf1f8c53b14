// 500 sequential EMVSale round trips to the simulated engine's listener, each on a new
// connection (HTTP/1.0), through the console's clients and, side by side in the same run,
// through a bare blocking-socket client (the loopback limit) and libcurl; then the same over
// TLS against curl https. Each benchmark reports every client's median round trip in
// microseconds and the ratio the targets are set on.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "NetBench.h"
#include "sim/SimEngine.h"
#include "sim/SimHttpServer.h"
#include "support/TestPki.h"
#include "transport/HttpCloudClient.h"
#include "transport/HttpLocalClient.h"
#include "transport/HttpReply.h"
#include "transport/SspiLibrary.h"

namespace {

constexpr int kRoundTrips = 500;
constexpr const char* kUser = "lanes";
constexpr const char* kPassword = "terminal";

const std::string kSale =
    "<?xml version=\"1.0\"?>\r\n<TStream>\r\n\t<Transaction>\r\n\t\t<MerchantID>700000012345</MerchantID>\r\n"
    "\t\t<TranCode>EMVSale</TranCode>\r\n\t\t<SecureDevice>LocalEMV1</SecureDevice>\r\n"
    "\t\t<InvoiceNo>10</InvoiceNo>\r\n\t\t<RefNo>10</RefNo>\r\n\t\t<Amount>\r\n\t\t\t<Purchase>1.00</"
    "Purchase>\r\n"
    "\t\t</Amount>\r\n\t\t<SequenceNo>0010010010</SequenceNo>\r\n\t</Transaction>\r\n</TStream>\r\n";

// The engine and its two listeners, started once for the whole run.
struct Listeners {
  Listeners() {
    dir = std::filesystem::temp_directory_path() / ("ostravelpin-bench-net-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const TestIdentity ca = MakeTestCa("Bench CA");
    const TestIdentity server = MakeServerIdentity(ca, "localhost", "DNS:localhost");
    WritePem(ca, dir / "ca.pem");
    WritePem(server, dir / "server.pem");
    WriteKeyPem(server, dir / "server.key");
    plain = std::make_unique<CSimHttpServer>(engine);
    SimHttpOptions options;
    options.certificateFile = (dir / "server.pem").string();
    options.keyFile = (dir / "server.key").string();
    tls = std::make_unique<CSimHttpServer>(engine, options);
    if (!plain->Start() || !tls->Start()) {
      throw std::runtime_error("cannot start the simulated listeners");
    }
    library = std::make_unique<CSspiLibrary>(true, (dir / "ca.pem").string());
    if (const Outcome loaded = library->Load(); !loaded) {
      throw std::runtime_error(loaded.failure().text);
    }
  }
  ~Listeners() {
    plain.reset();
    tls.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::filesystem::path dir;
  CSimEngine engine;
  std::unique_ptr<CSimHttpServer> plain;
  std::unique_ptr<CSimHttpServer> tls;
  std::unique_ptr<CSspiLibrary> library;
};

Listeners& Shared() {
  static Listeners listeners;
  return listeners;
}

bool Approved(const std::string& reply) {
  return reply.find("<CmdStatus>Approved</CmdStatus>") != std::string::npos;
}


// Each iteration runs one round trip of every client, so a busy phase of the machine falls on
// all of them alike. Reports each client's median in microseconds and the ratio of
// the console's client to the reference (the first client).
struct Contender {
  const char* name;
  std::function<std::string()> roundTrip;
  std::vector<double> micros;
};

void RunSideBySide(benchmark::State& state, std::vector<Contender>& contenders, const char* ratioName) {
  for (Contender& contender : contenders) {
    contender.micros.reserve(kRoundTrips);
  }
  std::size_t first = 0;
  for (auto _ : state) {
    // The order turns each iteration, so no client always follows the same one.
    for (std::size_t i = 0; i < contenders.size(); ++i) {
      Contender& contender = contenders[(first + i) % contenders.size()];
      const auto start = std::chrono::steady_clock::now();
      const std::string reply = contender.roundTrip();
      contender.micros.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
      if (!Approved(reply)) {
        state.SkipWithError((std::string(contender.name) + " round trip failed: " + reply).c_str());
        return;
      }
    }
    first = (first + 1) % contenders.size();
  }
  for (const Contender& contender : contenders) {
    state.counters[std::string(contender.name) + "_median_us"] = Median(contender.micros);
  }
  state.counters[ratioName] = Median(contenders.back().micros) / Median(contenders.front().micros);
}

// The reply of a client whose connect has been called, or the text of the first failure.
template <typename Client>
std::string ExchangeAfter(Outcome connected, Client& client) {
  const Outcome done = connected ? client.Exchange() : connected;
  return done ? client.Payload() : done.failure().text;
}

std::string LocalClientRoundTrip() {
  CHttpLocalClient client;
  client.SetHost("127.0.0.1");
  client.ComposeRequest(kSale);
  return ExchangeAfter(client.Connect(Shared().plain->Port()), client);
}

struct CurlFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::size_t AppendReply(char* data, std::size_t size, std::size_t count, void* reply) {
  static_cast<std::string*>(reply)->append(data, size * count);
  return size * count;
}

// One easy handle for the whole run, as a curl user would keep it; HTTP/1.0 closes every
// connection, so each round trip connects anew (TLS sessions are resumed by curl).
class CurlClient {
 public:
  explicit CurlClient(const std::string& url) : m_curl(curl_easy_init()) {
    curl_slist* headers = nullptr;
    for (const char* header : {"Format-Response: Please", "Accept: */*", "Content-Type: application/xml",
                               "User-Agent: Ostravelpin:1.27", "Expect:"}) {
      headers = curl_slist_append(headers, header);
    }
    m_headers.reset(headers);
    curl_easy_setopt(m_curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_curl.get(), CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(m_curl.get(), CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(m_curl.get(), CURLOPT_USERNAME, kUser);
    curl_easy_setopt(m_curl.get(), CURLOPT_PASSWORD, kPassword);
    curl_easy_setopt(m_curl.get(), CURLOPT_HTTPHEADER, m_headers.get());
    curl_easy_setopt(m_curl.get(), CURLOPT_POSTFIELDS, kSale.c_str());
    curl_easy_setopt(m_curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(kSale.size()));
    curl_easy_setopt(m_curl.get(), CURLOPT_WRITEFUNCTION, &AppendReply);
    curl_easy_setopt(m_curl.get(), CURLOPT_WRITEDATA, &m_reply);
    curl_easy_setopt(m_curl.get(), CURLOPT_CAINFO, (Shared().dir / "ca.pem").c_str());
  }
  std::string RoundTrip() {
    m_reply.clear();
    if (curl_easy_perform(m_curl.get()) != CURLE_OK) {
      return {};
    }
    return m_reply;
  }

 private:
  std::unique_ptr<CURL, CurlFree> m_curl;
  std::unique_ptr<curl_slist, SlistFree> m_headers;
  std::string m_reply;
};

std::string CloudClientRoundTrip() {
  CHttpCloudClient client(Shared().library->Credentials(), "localhost");
  client.SetPort(Shared().tls->Port());
  client.ComposeRequest(kSale, kUser, kPassword);
  return ExchangeAfter(client.Connect(), client);
}

// HTTP: the bare blocking-socket client (the loopback limit), curl, and the local client.
void BM_Http_SideBySide(benchmark::State& state) {
  const std::string request = ComposeHttpRequest("lanes:terminal", "127.0.0.1", kSale, false);
  const int port = Shared().plain->Port();
  CurlClient curl("http://127.0.0.1:" + std::to_string(port) + "/ProcessEMVTransaction");
  std::vector<Contender> contenders = {
      {"bare", [&] { return BareRoundTrip(request, port); }, {}},
      {"curl", [&] { return curl.RoundTrip(); }, {}},
      {"local_client", LocalClientRoundTrip, {}},
  };
  RunSideBySide(state, contenders, "local_client_vs_bare");
}

// TLS: curl https and the cloud client, both resuming their sessions.
void BM_Tls_SideBySide(benchmark::State& state) {
  CurlClient curl("https://localhost:" + std::to_string(Shared().tls->Port()) + "/ProcessEMVTransaction");
  std::vector<Contender> contenders = {
      {"curl", [&] { return curl.RoundTrip(); }, {}},
      {"cloud_client", CloudClientRoundTrip, {}},
  };
  RunSideBySide(state, contenders, "cloud_client_vs_curl");
}

}  // namespace

int SharedPlainListenerPort() { return Shared().plain->Port(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

namespace {

BENCHMARK(BM_Http_SideBySide)->Iterations(kRoundTrips)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tls_SideBySide)->Iterations(kRoundTrips)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
