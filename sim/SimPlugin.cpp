// The simulated engine as the console's payment control plugin (see transport/PluginAbi.h).
// Only the functions of the interface are exported; nothing throws across it.
//
// Two environment variables shape the engine of each control created:
//   OSTRAVELPIN_SIM_SCENARIO  a scenario file (see SimScenario.h) instead of the test amounts;
//                             a file that does not read fails the creation, the reason on stderr
//   OSTRAVELPIN_SIM_RECORD    a file of JSON lines each exchange is appended to
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "sim/SimEngine.h"
#include "sim/SimRecorder.h"
#include "sim/SimScenario.h"
#include "transport/PluginAbi.h"

#define OPC_EXPORT extern "C" __attribute__((visibility("default")))

struct OpcControl {
  OpcControl(const OpcHost& hostIn, SimEngineOptions options) : host(hostIn), engine(std::move(options)) {}
  OpcHost host;  // copied: the fields this plugin knows of
  CSimEngine engine;
};

namespace {

constexpr const char* kScenarioVariable = "OSTRAVELPIN_SIM_SCENARIO";
constexpr const char* kRecordVariable = "OSTRAVELPIN_SIM_RECORD";

// The engine's options from the environment; throws with the reason when they cannot be had.
SimEngineOptions OptionsFromEnvironment() {
  SimEngineOptions options;
  const char* scenario = std::getenv(kScenarioVariable);
  if (scenario != nullptr && *scenario != '\0')
    options.scenario = std::make_shared<const SimScenario>(SimLoadScenario(scenario));
  const char* record = std::getenv(kRecordVariable);
  if (record != nullptr && *record != '\0') options.recorder = std::make_shared<CSimRecorder>(record, true);
  return options;
}

std::string Narrow(const char16_t* text, size_t length) {
  std::string narrow(length, '\0');
  for (size_t i = 0; i < length; ++i) narrow[i] = text[i] <= 0xFF ? static_cast<char>(text[i]) : '?';
  return narrow;
}

OpcResult Answer(const std::string& text, char16_t** reply, size_t* replyLength) {
  auto wide = std::make_unique<char16_t[]>(text.size() + 1);
  for (size_t i = 0; i < text.size(); ++i) wide[i] = static_cast<unsigned char>(text[i]);
  *replyLength = text.size();
  *reply = wide.release();
  return OPC_S_OK;
}

// Runs one method: checks the pointers, converts, and turns every exception into a code.
template <typename Method>
OpcResult Invoke(OpcControl* control, const char16_t* request, size_t requestLength, char16_t** reply,
                 size_t* replyLength, Method method) noexcept {
  if (reply == nullptr || replyLength == nullptr) return OPC_E_POINTER;
  *reply = nullptr;
  *replyLength = 0;
  if (control == nullptr || (request == nullptr && requestLength != 0)) return OPC_E_POINTER;
  try {
    const std::string text = request != nullptr ? Narrow(request, requestLength) : std::string();
    const SimCancelCheck cancel = [control] {
      return control->host.pumpEvents != nullptr && control->host.pumpEvents(control->host.context) != 0;
    };
    return Answer(method(control->engine, text, cancel), reply, replyLength);
  } catch (const std::bad_alloc&) {
    return OPC_E_OUTOFMEMORY;
  } catch (...) {
    return OPC_E_FAIL;
  }
}

}  // namespace

OPC_EXPORT uint32_t opc_abi_version(void) { return OPC_ABI_VERSION; }

OPC_EXPORT OpcResult opc_control_create(const OpcHost* host, OpcControl** control) {
  if (control == nullptr) return OPC_E_POINTER;
  *control = nullptr;
  if (host == nullptr || host->structSize < sizeof(OpcHost)) return OPC_E_INVALIDARG;
  try {
    *control = std::make_unique<OpcControl>(*host, OptionsFromEnvironment()).release();
    return OPC_S_OK;
  } catch (const std::bad_alloc&) {
    return OPC_E_OUTOFMEMORY;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "simulated engine: %s\n", error.what());
    return OPC_E_INVALIDARG;
  } catch (...) {
    return OPC_E_FAIL;
  }
}

OPC_EXPORT void opc_control_destroy(OpcControl* control) { std::unique_ptr<OpcControl> owned(control); }

OPC_EXPORT OpcResult opc_send_transaction(OpcControl* control, const char16_t* request, size_t requestLength,
                                          char16_t** reply, size_t* replyLength) {
  return Invoke(control, request, requestLength, reply, replyLength,
                [](CSimEngine& engine, const std::string& text, const SimCancelCheck& cancel) {
                  return engine.SendTransaction(text, cancel);
                });
}

OPC_EXPORT OpcResult opc_query_devices(OpcControl* control, char16_t** reply, size_t* replyLength) {
  return Invoke(
      control, nullptr, 0, reply, replyLength,
      [](CSimEngine& engine, const std::string&, const SimCancelCheck&) { return engine.QueryDevices(); });
}

OPC_EXPORT OpcResult opc_send_checkout(OpcControl* control, const char16_t* request, size_t requestLength,
                                       char16_t** reply, size_t* replyLength) {
  return Invoke(control, request, requestLength, reply, replyLength,
                [](CSimEngine& engine, const std::string& text, const SimCancelCheck& cancel) {
                  return engine.SendCheckout(text, cancel);
                });
}

OPC_EXPORT OpcResult opc_collect_card_data(OpcControl* control, const char16_t* request, size_t requestLength,
                                           int16_t flags, char16_t** reply, size_t* replyLength) {
  if (flags != 0) return OPC_E_INVALIDARG;
  return Invoke(control, request, requestLength, reply, replyLength,
                [](CSimEngine& engine, const std::string& text, const SimCancelCheck& cancel) {
                  return engine.CollectCardData(text, cancel);
                });
}

OPC_EXPORT void opc_free_string(char16_t* text) { std::unique_ptr<char16_t[]> owned(text); }
