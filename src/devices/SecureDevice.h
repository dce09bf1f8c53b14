#pragma once
// The <SecureDevice> line of a request and the fixed lists of the secure device group. The
// value is a fixed word for every transport but the payment control, whose value is the
// device picked in the tree (or "Invalid" when no device is picked). The transports recognise
// their path by the words "CloudEMV1", "LocalEMV1", "ANDROID_IOS_EMV1" and "VantEMV1" in it.

#include <string>
#include <string_view>
#include <vector>

class COperator;
class ConsoleSnapshot;
class ConsoleState;

inline constexpr std::string_view kAtDeviceWord = "VantEMV1";
inline constexpr std::string_view kCloudDeviceWord = "CloudEMV1";
inline constexpr std::string_view kLocalDeviceWord = "LocalEMV1";
inline constexpr std::string_view kListenerDeviceWord = "ANDROID_IOS_EMV1";
inline constexpr std::string_view kInvalidDevice = "Invalid";

// The value the selected transport's requests name, without the element around it.
std::string SecureDeviceValue(const ConsoleSnapshot& state);
// indent tabs, "<SecureDevice>", the value, "</SecureDevice>", CR LF.
std::string SecureDeviceElement(const ConsoleSnapshot& state, int indent);

// The processors, device makers and device identifiers in their fixed order.
const std::vector<std::string>& ProcessorNames();
const std::vector<std::string>& MakerNames();
const std::vector<std::string>& DeviceIdentifiers();

// The "Sec-Dev" button: the operator picks an identifier for the override field (1126); a
// cancelled pick, or OK without a line picked, leaves the field as it was.
void PickDeviceIdentifier(ConsoleState& state, COperator& op);
