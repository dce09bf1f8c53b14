/*
 * Maps each transport radio to the console fields it enables or disables, then records that radio
 * as the selected transport. The helpers below clear merchant and terminal IDs and toggle groups
 * of controls.
 */
#include "console/Console.h"
#include "state/ControlIds.h"

#include <initializer_list>

// The transport radios' handlers: each records the selected transport and enables the fields
// that transport uses. An identifier that is not a transport radio changes nothing.

namespace {

// Written into IpPort whenever the listener radio is chosen, replacing whatever port was typed.
constexpr const char* kListenerPort = "8080";

void SetEnabled(ConsoleState& state, std::initializer_list<int> ids, bool enabled) {
  for (int id : ids) state.SetEnabled(id, enabled);
}

void ClearMerchantAndTerminal(ConsoleState& state) {
  state.SetText(ctl::kMerchantId, "");
  state.SetText(ctl::kTerminalId, "");
}

// The cloud and local-listener transports: credentials, PIN pad address and override in use.
void UseHttpTransport(ConsoleState& state) {
  ClearMerchantAndTerminal(state);
  SetEnabled(state,
             {ctl::kIpPort, ctl::kDeviceList, ctl::kDeviceTree, ctl::kBlueToothName, ctl::kOperationMode},
             false);
  SetEnabled(state,
             {ctl::kUserName, ctl::kPassword, ctl::kPinPadIpAddress, ctl::kPinPadIpPort,
              ctl::kPinPadMacAddress, ctl::kSecDevOverride},
             true);
}

}  // namespace

// The two cloud radios differ only in which configured host they store as cloudHost. The
// payment-control radio alone keeps merchant and terminal IDs. The default case returns before
// SetSelectedTransport, so the selection stays unchanged.
void CConsole::RunRadioHandler(int radioId) {
  ConsoleState& state = m_state;
  switch (radioId) {
    case ctl::kRadioCloud:
    case ctl::kRadioCloudSunny: {
      const std::string& host = radioId == ctl::kRadioCloud ? m_config.cloudHost : m_config.cloudAltHost;
      state.EditValues([&](ConsoleValues& v) { v.cloudHost = host; });
      UseHttpTransport(state);
      break;
    }
    case ctl::kRadioLocalIp:
      UseHttpTransport(state);
      break;
    case ctl::kRadioListener:
      state.SetText(ctl::kIpPort, kListenerPort);
      state.SetEnabled(ctl::kIpPort, true);
      ClearMerchantAndTerminal(state);
      SetEnabled(state, {ctl::kBlueToothName, ctl::kOperationMode, ctl::kSecDevOverride}, true);
      SetEnabled(state, {ctl::kDeviceList, ctl::kDeviceTree}, false);
      break;
    case ctl::kRadioAtInterface:
      ClearMerchantAndTerminal(state);
      SetEnabled(state,
                 {ctl::kIpPort, ctl::kDeviceList, ctl::kDeviceTree, ctl::kUserName, ctl::kPassword,
                  ctl::kPinPadIpAddress, ctl::kPinPadIpPort, ctl::kPinPadMacAddress, ctl::kSecDevOverride},
                 false);
      break;
    case ctl::kRadioPaymentControl:
      SetEnabled(state, {ctl::kIpPort, ctl::kDeviceList, ctl::kDeviceTree}, true);
      // The payment control takes no secure-device override, so that field is disabled while the
      // other three are enabled.
      state.SetEnabled(ctl::kSecDevOverride, false);
      break;
    default:
      return;
  }
  state.SetSelectedTransport(radioId);
}
