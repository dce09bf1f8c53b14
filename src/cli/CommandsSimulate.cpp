// simulate: the simulated engine's listeners and AT pad, until SIGINT or SIGTERM.

#include <csignal>
#include <iostream>
#include <memory>

#include <pthread.h>

#include "cli/CliArgs.h"
#include "cli/CliText.h"
#include "cli/Commands.h"
#include "sim/SimEngine.h"
#include "sim/SimHttpServer.h"
#include "sim/SimPad.h"
#include "sim/SimRecorder.h"
#include "sim/SimScenario.h"

namespace {

constexpr const char* kSimulateHelp =
    "usage: ostravelpin-cli simulate [--http PORT] [--https PORT --cert FILE --key FILE] [--pad LINK]\n"
    "                                [--scenario FILE] [--record FILE]\n"
    "       ostravelpin-cli simulate --check FILE\n"
    "Runs the simulated payment engine until interrupted: an HTTP listener, an HTTPS listener with\n"
    "the certificate chain and key given, and an AT PIN pad on a pseudo-terminal linked at LINK.\n"
    "Port 0 picks a free port. Prints where each one listens, one line each:\n"
    "  http 127.0.0.1:PORT\n  https 127.0.0.1:PORT\n  pad PTY LINK\n"
    "--scenario FILE  answers by the JSON rules of FILE instead of the built-in test amounts\n"
    "--record FILE    writes every request and reply as a JSON line to FILE\n"
    "--check FILE     reads the scenario FILE and says whether it is sound; serves nothing\n";

// The scenario of FILE, or a UsageError naming the file, the JSON path and what is wrong.
SimScenario LoadScenarioOption(const std::string& path) {
  try {
    return SimLoadScenario(path);
  } catch (const SimScenarioError& error) {
    throw UsageError(error.what());
  }
}

}  // namespace

int RunSimulateCommand(const CliArgList& args) {
  CliArgs parsed =
      ParseCliArgs(args, {"--http", "--https", "--cert", "--key", "--pad", "--scenario", "--record", "--check"}, {}, 0);
  if (parsed.help) {
    std::cout << kSimulateHelp;
    return 0;
  }
  if (auto check = parsed.Option("--check")) {
    if (parsed.options.size() > 1) throw UsageError("option --check takes no other option");
    const SimScenario scenario = LoadScenarioOption(*check);
    std::cout << *check << ": " << scenario.rules.size() << (scenario.rules.size() == 1 ? " rule" : " rules")
              << ", sound\n";
    return 0;
  }
  auto http = parsed.Option("--http");
  auto https = parsed.Option("--https");
  auto cert = parsed.Option("--cert");
  auto key = parsed.Option("--key");
  auto pad = parsed.Option("--pad");
  if (!http && !https && !pad) throw UsageError("nothing to run: give --http, --https or --pad");
  if (https && (!cert || !key)) throw UsageError("option --https needs --cert and --key");
  if (!https && (cert || key))
    throw UsageError(std::string("option ") + (cert ? "--cert" : "--key") + " needs --https");
  const int httpPort = http ? ParsePort("--http", *http) : 0;
  const int httpsPort = https ? ParsePort("--https", *https) : 0;
  SimEngineOptions engineOptions;
  if (auto scenario = parsed.Option("--scenario"))
    engineOptions.scenario = std::make_shared<const SimScenario>(LoadScenarioOption(*scenario));
  if (auto record = parsed.Option("--record")) {
    try {
      engineOptions.recorder = std::make_shared<CSimRecorder>(*record);
    } catch (const std::runtime_error& error) {
      throw UsageError(std::string("option --record: ") + error.what());
    }
  }

  // The servers' threads inherit this mask, so the signals reach only the sigwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  CSimEngine engine(engineOptions);
  std::unique_ptr<CSimHttpServer> httpServer;
  std::unique_ptr<CSimHttpServer> httpsServer;
  std::unique_ptr<CSimPad> padFace;
  if (http) {
    httpServer = std::make_unique<CSimHttpServer>(engine);
    if (!httpServer->Start(static_cast<uint16_t>(httpPort)))
      throw OperationFailed("HTTP listener on port " + *http + ": " + httpServer->LastError());
    std::cout << "http 127.0.0.1:" << httpServer->Port() << '\n';
  }
  if (https) {
    SimHttpOptions options;
    options.certificateFile = *cert;
    options.keyFile = *key;
    httpsServer = std::make_unique<CSimHttpServer>(engine, options);
    if (!httpsServer->Start(static_cast<uint16_t>(httpsPort)))
      throw OperationFailed("HTTPS listener on port " + *https + ": " + httpsServer->LastError());
    std::cout << "https 127.0.0.1:" << httpsServer->Port() << '\n';
  }
  if (pad) {
    padFace = std::make_unique<CSimPad>(engine);
    if (!padFace->Start(*pad)) throw OperationFailed("AT pad at " + *pad + ": " + padFace->LastError());
    std::cout << "pad " << padFace->DevicePath() << ' ' << padFace->LinkPath() << '\n';
  }
  std::cout.flush();

  int signal = 0;
  sigwait(&stopSignals, &signal);
  if (padFace) padFace->Stop();
  if (httpsServer) httpsServer->Stop();
  if (httpServer) httpServer->Stop();
  if (engineOptions.recorder && !engineOptions.recorder->LastError().empty())
    throw OperationFailed("recording " + engineOptions.recorder->LastError());
  return 0;
}
