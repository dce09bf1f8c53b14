/*
 * Derives the SecureDevice value used in requests and holds the fixed processor, maker and device
 * identifier lists. The processor and maker lists are used by the device tree. SecureDeviceValue
 * checks the transport radio first; only when none of the listed radios is selected does the
 * tree's selected device decide the value. PickDeviceIdentifier offers the fixed identifiers to
 * the operator and writes the pick into the override field.
 */
#include "devices/SecureDevice.h"

#include "state/ConsoleState.h"
#include "state/ControlIds.h"
#include "state/Operator.h"
#include "state/RequestText.h"

namespace {
// Prefixed to the device id when the "raraZO" box is ticked.
constexpr std::string_view kRarazoPrefix = "rarazo";
}  // namespace

std::string SecureDeviceValue(const ConsoleSnapshot& state) {
  // A transport radio takes precedence, giving its fixed word even when a device is selected in
  // the tree.
  switch (state.SelectedTransport()) {
    case ctl::kRadioAtInterface:
      return std::string(kAtDeviceWord);
    case ctl::kRadioCloud:
    case ctl::kRadioCloudSunny:
      return std::string(kCloudDeviceWord);
    case ctl::kRadioLocalIp:
      return std::string(kLocalDeviceWord);
    case ctl::kRadioListener:
      return std::string(kListenerDeviceWord);
    default:
      break;
  }
  const std::optional<SecureDeviceEntry>& device = state.Values().selectedDevice;
  if (!device) return std::string(kInvalidDevice);
  if (state.IsChecked(ctl::kRarazo)) return std::string(kRarazoPrefix) + device->secureDeviceId;
  return device->secureDeviceId;
}

std::string SecureDeviceElement(const ConsoleSnapshot& state, int indent) {
  std::string line;
  // A negative indent is clamped to zero tabs.
  AppendElement(line, std::string(static_cast<std::size_t>(indent > 0 ? indent : 0), '\t'), "SecureDevice",
                SecureDeviceValue(state));
  return line;
}

const std::vector<std::string>& ProcessorNames() {
  // Order matters here: it sets the tree's processor order, and ReadDeviceList takes the earliest
  // name found in a description.
  static const std::vector<std::string> kNames = {"BluePay", "Vorlake",   "Elavon",  "EVO",      "FDMS",
                                                  "Global",  "Heartland", "Mercury", "Monetary", "Paymentech",
                                                  "TSYS",    "Vantiv",    "WorldPay"};
  return kNames;
}

const std::vector<std::string>& MakerNames() {
  static const std::vector<std::string> kNames = {"Equinox", "IDTech",   "Ingenico",
                                                  "PAX",     "Verifone", "Datecs"};
  return kNames;
}

const std::vector<std::string>& DeviceIdentifiers() {
  static const std::vector<std::string> kIdentifiers = {
      "EMV_LANE3000_VORLAKE_E2E", "EMV_LANE7000_VORLAKE_E2E", "EMV_LINK2500_VORLAKE_E2E",
      "EMV_A30_VORLAKE_E2E",      "EMV_A35_VORLAKE_E2E",      "EMV_A60_VORLAKE_E2E",
      "EMV_A77_VORLAKE_E2E",      "EMV_A920PRO_VORLAKE_E2E",  "EMV_ARIES6_VORLAKE_E2E",
      "EMV_ARIES8_VORLAKE_E2E",   "EMV_IM30_VORLAKE_E2E",     "EMV_VP3300_VORLAKE",
      "EMV_VP8300_VORLAKE",       "EMV_VP3300_VORLAKE_RS232", "EMV_VP3300_MONETARY"};
  return kIdentifiers;
}

void PickDeviceIdentifier(ConsoleState& state, COperator& op) {
  std::optional<std::string> picked = op.PickDeviceIdentifier(DeviceIdentifiers());
  // A cancelled or empty pick leaves the override field unchanged.
  if (picked && !picked->empty()) state.SetText(ctl::kSecDevOverride, *picked);
}
