// simulate: the simulated engine's listeners and AT pad, until SIGINT or SIGTERM.

#include <csignal>
#include <iostream>
#include <memory>
#include <optional>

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

// Printed by --help before any other option is checked.
constexpr const char* kSimulateHelp =
    "usage: ostravelpin-cli simulate [--http PORT] [--https PORT --cert FILE --key FILE] [--pad LINK]\n"
    "                                [--fault NAME] [--http-fault NAME] [--https-fault NAME] [--pad-fault NAME]\n"
    "                                [--scenario FILE] [--record FILE]\n"
    "       ostravelpin-cli simulate --check FILE\n"
    "Runs the simulated payment engine until interrupted: an HTTP listener, an HTTPS listener with\n"
    "the certificate chain and key given, and an AT PIN pad on a pseudo-terminal linked at LINK.\n"
    "Port 0 picks a free port. Prints where each one listens, one line each:\n"
    "  http 127.0.0.1:PORT\n  https 127.0.0.1:PORT\n  pad PTY LINK\n"
    "--fault NAME makes every face it fits answer wrongly on purpose; --http-fault, --https-fault\n"
    "and --pad-fault choose one face's fault. The faults:\n"
    "  listeners: no-answer close-before-reply close-mid-body wrong-length negative-length\n"
    "             overflow-length error-status huge-body many-headers garbage drip\n"
    "  HTTPS only: tls-alert tls-close-notify\n"
    "  AT pad: silence no-cr garbage flood hang-up\n"
    "--scenario FILE  answers by the JSON rules of FILE instead of the built-in test amounts\n"
    "--record FILE    writes every request and reply as a JSON line to FILE\n"
    "--check FILE     reads the scenario FILE and says whether it is sound; serves nothing\n";

// The scenario of FILE, or a UsageError naming the file, the JSON path and what is wrong.
SimScenario LoadScenarioOption(const std::string& path) {
  try {
    return SimLoadScenario(path);
  } catch (const SimScenarioError& error) {
    // Rethrown as a usage error with the message unchanged.
    throw UsageError(error.what());
  }
}

// A face's faults from the scenario's rules; a fault given on the command line wins. None
// when no rule has a fault, so requests are not read twice for nothing.
SimFaultPicker RuleFaults(CSimEngine& engine, const SimEngineOptions& options, SimFace face) {
  // An empty picker leaves the face without rule faults. The returned lambda holds the engine by
  // reference, so the engine must outlive the server that uses it.
  if (!options.scenario || !options.scenario->HasFaults()) return {};
  return [&engine, face](const std::string& request) { return engine.PickFault(request, face); };
}

SimFault FaultOption(const std::string& option, const std::string& name) {
  const std::optional<SimFault> fault = ParseSimFault(name);
  // An unknown name is always a usage error, for --fault as well as for the per-face options.
  if (!fault) throw UsageError("option " + option + ": unknown fault " + name + " (see --help)");
  return *fault;
}

// The fault of one face: its own option, else --fault when that fits the face.
SimFault FaultOf(const CliArgs& parsed, const std::string& faceOption, SimFaultFace face) {
  if (auto own = parsed.Option(faceOption)) {
    const SimFault fault = FaultOption(faceOption, *own);
    // A face's own fault that does not fit is an error, while a --fault that does not fit simply
    // gives None for that face.
    if (!SimFaultFits(fault, face)) throw UsageError("option " + faceOption + ": the fault " + *own + " does not fit");
    return fault;
  }
  auto common = parsed.Option("--fault");
  if (!common) return SimFault::None;
  const SimFault fault = FaultOption("--fault", *common);
  return SimFaultFits(fault, face) ? fault : SimFault::None;
}

}  // namespace

int RunSimulateCommand(const CliArgList& args) {
  // No flags are accepted here, and the count is 0 where send passes 1 for its BUTTON.
  CliArgs parsed = ParseCliArgs(args,
                                {"--http", "--https", "--cert", "--key", "--pad", "--fault", "--http-fault",
                                 "--https-fault", "--pad-fault", "--scenario", "--record", "--check"},
                                {}, 0);
  if (parsed.help) {
    std::cout << kSimulateHelp;
    return 0;
  }
  if (auto check = parsed.Option("--check")) {
    // Any second option, face or not, makes --check a usage error, since a check serves nothing.
    if (parsed.options.size() > 1) throw UsageError("option --check takes no other option");
    const SimScenario scenario = LoadScenarioOption(*check);
    // A count of one reads "1 rule", and any other count reads "N rules".
    std::cout << *check << ": " << scenario.rules.size() << (scenario.rules.size() == 1 ? " rule" : " rules")
              << ", sound\n";
    return 0;
  }
  auto http = parsed.Option("--http");
  auto https = parsed.Option("--https");
  auto cert = parsed.Option("--cert");
  auto key = parsed.Option("--key");
  auto pad = parsed.Option("--pad");
  // At least one face must run, which also guarantees that the --fault loop below parses the name
  // for some started face.
  if (!http && !https && !pad) throw UsageError("nothing to run: give --http, --https or --pad");
  if (https && (!cert || !key)) throw UsageError("option --https needs --cert and --key");
  if (!https && (cert || key))
    throw UsageError(std::string("option ") + (cert ? "--cert" : "--key") + " needs --https");
  // Ports are parsed only for the faces given; the 0 left for an absent face is never used.
  const int httpPort = http ? ParsePort("--http", *http) : 0;
  const int httpsPort = https ? ParsePort("--https", *https) : 0;
  struct Face {
    const char* faultOption;
    const char* faceOption;
    bool started;
    SimFaultFace face;
  };
  // One entry per face, pairing its fault option with the option that starts it.
  const Face faces[] = {{"--http-fault", "--http", http.has_value(), SimFaultFace::Http},
                        {"--https-fault", "--https", https.has_value(), SimFaultFace::Https},
                        {"--pad-fault", "--pad", pad.has_value(), SimFaultFace::Pad}};
  bool commonFits = false;
  for (const Face& face : faces) {
    if (parsed.Option(face.faultOption) && !face.started)
      throw UsageError(std::string("option ") + face.faultOption + " needs " + face.faceOption);
    // The name is parsed only for started faces, and once one fits, short-circuiting skips the
    // rest. An unknown name therefore fails on the first started face.
    if (auto common = parsed.Option("--fault"))
      commonFits = commonFits || (face.started && SimFaultFits(FaultOption("--fault", *common), face.face));
  }
  // --fault is an error only when it fits none of the started faces; fitting one is enough.
  if (auto common = parsed.Option("--fault"); common && !commonFits)
    throw UsageError("option --fault: the fault " + *common + " fits none of the faces started");
  // Each face resolves its fault on its own; a face that is not started still gets a value, which
  // is then unused.
  const SimFault httpFault = FaultOf(parsed, "--http-fault", SimFaultFace::Http);
  const SimFault httpsFault = FaultOf(parsed, "--https-fault", SimFaultFace::Https);
  const SimFault padFault = FaultOf(parsed, "--pad-fault", SimFaultFace::Pad);
  SimEngineOptions engineOptions;
  if (auto scenario = parsed.Option("--scenario"))
    engineOptions.scenario = std::make_shared<const SimScenario>(LoadScenarioOption(*scenario));
  if (auto record = parsed.Option("--record")) {
    try {
      // A recorder that cannot open its file is reported as a usage error of --record.
      engineOptions.recorder = std::make_shared<CSimRecorder>(*record);
    } catch (const std::runtime_error& error) {
      throw UsageError(std::string("option --record: ") + error.what());
    }
  }

  // The servers' threads inherit this mask, so the signals reach only the sigwait below.
  sigset_t stopSignals;
  // The mask is set only after every option check, so a usage error thrown earlier leaves the
  // signals as they were.
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Declared before the three server pointers, so on any exit they are destroyed before the engine
  // they reference.
  CSimEngine engine(engineOptions);
  std::unique_ptr<CSimHttpServer> httpServer;
  std::unique_ptr<CSimHttpServer> httpsServer;
  std::unique_ptr<CSimPad> padFace;
  if (http) {
    SimHttpOptions options;
    options.faults.fault = httpFault;
    // The rule picker is attached only when the fault is None, which is how a command-line fault
    // overrides the scenario's rules.
    if (httpFault == SimFault::None) options.faults.picker = RuleFaults(engine, engineOptions, SimFace::Http);
    httpServer = std::make_unique<CSimHttpServer>(engine, options);
    // The printed number comes from Port(), not from the option, so it is the port actually bound
    // when 0 was given.
    if (!httpServer->Start(static_cast<uint16_t>(httpPort)))
      throw OperationFailed("HTTP listener on port " + *http + ": " + httpServer->LastError());
    std::cout << "http 127.0.0.1:" << httpServer->Port() << '\n';
  }
  if (https) {
    SimHttpOptions options;
    options.certificateFile = *cert;
    options.keyFile = *key;
    options.faults.fault = httpsFault;
    if (httpsFault == SimFault::None) options.faults.picker = RuleFaults(engine, engineOptions, SimFace::Https);
    httpsServer = std::make_unique<CSimHttpServer>(engine, options);
    if (!httpsServer->Start(static_cast<uint16_t>(httpsPort)))
      throw OperationFailed("HTTPS listener on port " + *https + ": " + httpsServer->LastError());
    std::cout << "https 127.0.0.1:" << httpsServer->Port() << '\n';
  }
  if (pad) {
    SimPadOptions options;
    options.faults.fault = padFault;
    if (padFault == SimFault::None) options.faults.picker = RuleFaults(engine, engineOptions, SimFace::Pad);
    padFace = std::make_unique<CSimPad>(engine, options);
    if (!padFace->Start(*pad)) throw OperationFailed("AT pad at " + *pad + ": " + padFace->LastError());
    // The line gives the pseudo-terminal's device path first, then the link path.
    std::cout << "pad " << padFace->DevicePath() << ' ' << padFace->LinkPath() << '\n';
  }
  // Flushed so a process reading these lines through a pipe sees every address before this one
  // blocks in sigwait.
  std::cout.flush();

  int signal = 0;
  // Blocks until SIGINT or SIGTERM; the signal number is used only to end the wait.
  sigwait(&stopSignals, &signal);
  // The faces stop in the reverse order of their start.
  if (padFace) padFace->Stop();
  if (httpsServer) httpsServer->Stop();
  if (httpServer) httpServer->Stop();
  // A recording error is raised only after every face has stopped, so it does not cut the shutdown
  // short.
  if (engineOptions.recorder && !engineOptions.recorder->LastError().empty())
    throw OperationFailed("recording " + engineOptions.recorder->LastError());
  return 0;
}
