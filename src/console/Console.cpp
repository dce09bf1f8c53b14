#include "console/Console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "devices/DeviceTree.h"
#include "log/DailyLog.h"
#include "response/ReceiptPrintQueue.h"
#include "state/ControlIds.h"
#include "state/FileBytes.h"
#include "transport/PaymentControl.h"
#include "transport/SspiLibrary.h"

namespace {

constexpr const char* kSequenceFileName = "testseqNo.dat";
constexpr const char* kSettingsFileName = "settings.dat";
constexpr const char* kDefaultSequenceNumber = "0010010010";
constexpr const char* kResetQuestion = "Reset sequence number to '0010010010'\r\nAre You Sure?";

constexpr const char* kDefaultIpHostName = "127.0.0.1";
constexpr const char* kDefaultIpPort = "9000";
constexpr const char* kDefaultComPort = "1";

// settings.dat holds the cloud password in plain text: only the owner may read it.
constexpr unsigned kSettingsFileMode = 0600;
// One message per file and run when the console's own set-up cannot be stored.
constexpr const char* kCouldNotSave = "Could Not Save %s: %s";

// Lines 2-12 of settings.dat, in file order.
constexpr int kSavedTextControls[] = {ctl::kIpHostName,   ctl::kMerchantId,      ctl::kTerminalId,
                                      ctl::kIpPort,       ctl::kComPort,         ctl::kDeviceId,
                                      ctl::kUserName,     ctl::kPassword,        ctl::kPinPadIpAddress,
                                      ctl::kPinPadIpPort, ctl::kPinPadMacAddress};

bool IsTenDigits(const std::string& text) {
  if (text.size() != 10) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The first maxLines lines, ended by LF; a CR right before the LF belongs to the line end, as
// in a text-mode read. A last line without LF still counts. Lines past maxLines are never
// split off, so a file of millions of empty lines costs no more than its bytes.
std::vector<std::string> SplitLines(std::string_view content, std::size_t maxLines) {
  std::vector<std::string> lines;
  while (!content.empty() && lines.size() < maxLines) {
    std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    content.remove_prefix(end + 1);
  }
  return lines;
}

// The leading decimal digits of line 1; 0 when there are none. Values too long to be a
// control identifier also read as 0 rather than overflowing.
int LeadingNumber(const std::string& text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    if (value > 99999) return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool IsTransportRadio(int id) {
  for (int radio : kTransportRadios)
    if (radio == id) return true;
  return false;
}

}  // namespace

CConsole::CConsole(COperator& op, OstravelpinConfig config, std::filesystem::path workDir)
    : m_operator(op),
      m_config(std::move(config)),
      m_workDir(std::move(workDir)),
      m_deviceTree(std::make_unique<CDeviceTree>()) {}

CConsole::~CConsole() = default;

void CConsole::SetPaymentControl(std::unique_ptr<CPaymentControl> control) {
  m_paymentControl = std::move(control);
}

void CConsole::SetSspiLibrary(std::unique_ptr<CSspiLibrary> library) { m_sspi = std::move(library); }

CDeviceTree& CConsole::DeviceTree() { return *m_deviceTree; }

void CConsole::ReadSequenceNumber() {
  std::optional<std::string> content = ReadWholeFile(m_workDir / kSequenceFileName);
  if (!content) return;  // no file yet: the number in memory stands until the next write
  std::vector<std::string> lines = SplitLines(*content, 1);
  std::string line = lines.empty() ? std::string() : std::move(lines.front());
  if (!IsTenDigits(line)) line = kDefaultSequenceNumber;
  m_state.EditValues([&](ConsoleValues& v) { v.sequenceNumber = std::move(line); });
}

void CConsole::WriteSequenceNumber() {
  // Replaced whole: a crash or a full disk must never leave an empty file, whose next read
  // would start the numbers over.
  StoreFile(kSequenceFileName, m_state.Values().sequenceNumber, std::nullopt, m_sequenceWriteTold);
}

void CConsole::StoreFile(const char* name, const std::string& content, std::optional<unsigned> mode, bool& told) {
  const Outcome stored = ReplaceFileContents(m_workDir / name, content, mode);
  if (stored) {
    told = false;
    return;
  }
  // The old file stands and the value in memory is used on the next press.
  char message[512];
  std::snprintf(message, sizeof message, kCouldNotSave, name, stored.failure().text.c_str());
  Log("%s", message);
  if (told) return;
  told = true;
  m_operator.ShowMessage(message);
}

void CConsole::LoadSettings() {
  std::optional<std::string> content = ReadWholeFile(m_workDir / kSettingsFileName);
  const bool cloudUnavailable = m_state.Values().securityLibraryFailed;
  auto disableCloudRadios = [&] {
    for (int radio : {ctl::kRadioCloud, ctl::kRadioCloudSunny}) {
      m_state.SetChecked(radio, false);
      m_state.SetEnabled(radio, false);
    }
  };

  if (!content) {
    m_state.CheckRadio(ctl::kRadioPaymentControl);
    m_state.SetSelectedTransport(ctl::kRadioPaymentControl);
    m_state.SetText(ctl::kIpHostName, kDefaultIpHostName);
    m_state.SetText(ctl::kIpPort, kDefaultIpPort);
    m_state.SetText(ctl::kComPort, kDefaultComPort);
    m_savedSecureDeviceId.clear();
    RunRadioHandler(ctl::kRadioPaymentControl);
    // Without a security library the cloud radios cannot work, whether or not a set-up
    // was saved.
    if (cloudUnavailable) disableCloudRadios();
    return;
  }

  // The transport, the saved texts, the device.
  constexpr std::size_t kSettingsLines = 1 + std::size(kSavedTextControls) + 1;
  std::vector<std::string> lines = SplitLines(*content, kSettingsLines);
  auto line = [&](std::size_t number) -> std::string {
    return number <= lines.size() ? lines[number - 1] : std::string();
  };

  int transport = LeadingNumber(line(1));
  if (cloudUnavailable) {
    if (transport == ctl::kRadioCloud || transport == ctl::kRadioCloudSunny) {
      transport = ctl::kRadioPaymentControl;
      m_state.CheckRadio(transport);
      RunRadioHandler(transport);
    }
    disableCloudRadios();
  }
  if (!IsTransportRadio(transport)) transport = ctl::kRadioPaymentControl;
  m_state.CheckRadio(transport);
  m_state.SetSelectedTransport(transport);
  RunRadioHandler(transport);

  std::size_t number = 2;
  for (int id : kSavedTextControls) m_state.SetText(id, line(number++));
  m_savedSecureDeviceId = line(kSettingsLines);
}

void CConsole::SaveSettings() {
  std::string content = std::to_string(m_state.SelectedTransport()) + '\n';
  for (int id : kSavedTextControls) content += m_state.Text(id) + '\n';
  if (const auto& device = m_state.Values().selectedDevice) content += device->secureDeviceId + '\n';

  StoreFile(kSettingsFileName, content, kSettingsFileMode, m_settingsWriteTold);
}

void CConsole::OnResetButton() {
  if (!m_operator.AskYesNo(kResetQuestion)) return;
  ReadSequenceNumber();
  m_state.EditValues([](ConsoleValues& v) { v.sequenceNumber = kDefaultSequenceNumber; });
  m_state.SetText(ctl::kSendingSeqNo, kDefaultSequenceNumber);
  m_state.SetText(ctl::kReceivedSeqNo, kDefaultSequenceNumber);
  WriteSequenceNumber();
}
