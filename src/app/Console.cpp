#include "app/Console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ControlIds.h"
#include "app/FileBytes.h"
#include "devices/DeviceTree.h"
#include "transport/PaymentControl.h"
#include "transport/SspiLibrary.h"

namespace {

constexpr const char* kSequenceFileName = "testseqNo.dat";
constexpr const char* kSettingsFileName = "settings.dat";
// Written first and renamed over settings.dat, so the old set-up survives a failed save.
constexpr const char* kSettingsTempFileName = "settings.dat.tmp";
constexpr const char* kDefaultSequenceNumber = "0010010010";
constexpr const char* kResetQuestion = "Reset sequence number to '0010010010'\r\nAre You Sure?";

constexpr const char* kDefaultIpHostName = "127.0.0.1";
constexpr const char* kDefaultIpPort = "9000";
constexpr const char* kDefaultComPort = "1";

// settings.dat holds the cloud password in plain text: only the owner may read it.
constexpr mode_t kSettingsFileMode = 0600;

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

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

void SyncDirectory(const std::filesystem::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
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
  std::ofstream out(m_workDir / kSequenceFileName, std::ios::binary | std::ios::trunc);
  if (!out) return;
  out << m_state.Values().sequenceNumber;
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

  const std::filesystem::path target = m_workDir / kSettingsFileName;
  const std::filesystem::path temp = m_workDir / kSettingsTempFileName;
  // A temporary file left by an earlier crash is replaced, never written through: it might
  // be a link to some other file.
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kSettingsFileMode);
  if (fd < 0) return;  // nothing written: settings.dat keeps the last good set-up
  // A strict umask must not leave the owner unable to read or rewrite the file.
  bool ok = ::fchmod(fd, kSettingsFileMode) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return;
  }
  SyncDirectory(m_workDir);
}

void CConsole::OnResetButton() {
  if (!m_operator.AskYesNo(kResetQuestion)) return;
  ReadSequenceNumber();
  m_state.EditValues([](ConsoleValues& v) { v.sequenceNumber = kDefaultSequenceNumber; });
  m_state.SetText(ctl::kSendingSeqNo, kDefaultSequenceNumber);
  m_state.SetText(ctl::kReceivedSeqNo, kDefaultSequenceNumber);
  WriteSequenceNumber();
}
