#include "console/Console.h"

#include <filesystem>
#include <system_error>

#include "devices/DeviceTree.h"
#include "log/DailyLog.h"
#include "response/ReceiptPrintQueue.h"
#include "state/Config.h"
#include "state/ControlIds.h"
#include "transport/PaymentControl.h"
#include "transport/SspiLibrary.h"

// The console's start-up sequence and its orderly shutdown.

namespace {

constexpr const char* kSspiFailed =
    "Could Not Start SSPI \r\nEnsure that 128 bit encryption is installed.- CLOUD Support Disabled!!";
constexpr const char* kLogDirFailed = "Unable to create Log Directory - logging disabled!";
// The start-up entry's fixed text, which log readers look for; the project version
// (--version, About box) is kProjectVersion and does not change it.
constexpr const char* kStartupVersionText = "Ostravelpin Version 1.00";
constexpr const char* kTitleSuffix = " - VC6";

constexpr int kAmountFields[] = {ctl::kAmount,     ctl::kTipAmount,           ctl::kCashBack,
                                 ctl::kTaxAmount,  ctl::kPaymentFee,          ctl::kSurchargeWithLookup,
                                 ctl::kFsaWithLookup, ctl::kPurchaseLimitMax};

}  // namespace

void CConsole::LoadStartupState() {
  for (int id : kAmountFields) m_state.SetText(id, "0");
  ReadSequenceNumber();
  m_state.SetText(ctl::kSendingSeqNo, m_state.Values().sequenceNumber);
  m_state.SetText(ctl::kReceivedSeqNo, m_state.Values().sequenceNumber);
  m_state.SetSelection(ctl::kOperationMode, 0);
  LoadSettings();
  m_state.SetText(ctl::kReferenceNo, "1");
  OnControlClicked(ctl::kPromptTip);
  OnControlClicked(ctl::kPromptCashBack);
}

bool CConsole::Startup() {
  m_logDroppedBefore = CDailyLog::Instance().DroppedCount();
  // The security library for the cloud transport; without it the cloud radios are off.
  auto sspi = std::make_unique<CSspiLibrary>(m_config.tlsVerify, m_config.tlsCaFile);
  const bool sspiLoaded = sspi->Load().ok();
  if (sspiLoaded)
    m_sspi = std::move(sspi);
  else
    m_operator.ShowMessage(kSspiFailed);  // the failed library is released with sspi
  m_state.EditValues([&](ConsoleValues& v) { v.securityLibraryFailed = !sspiLoaded; });
  LoadStartupState();

  std::error_code ec;
  std::filesystem::path logDir = m_workDir / CDailyLog::kLogDirectory;
  if (!std::filesystem::create_directory(logDir, ec) && !std::filesystem::is_directory(logDir)) {
    m_operator.ShowMessage(kLogDirFailed);
    m_logLossTold = true;  // what the stopped log loses from now on is told by this message
  }
  CDailyLog::Instance().SetBaseDirectory(m_workDir);
  Log("Startup %s", kStartupVersionText);
  Log("%s", ConfigSourceText(m_config).c_str());  // which ostravelpin.conf, if any, was read

  // The payment control: a plugin that cannot be loaded or created leaves a working
  // console without it (no device tree, no title suffix).
  Result<std::unique_ptr<CPaymentControl>> control =
      CPaymentControl::Create(m_config.paymentControl, m_operator);
  if (!control) {
    m_operator.ShowMessage(kPaymentControlCreateFailed);  // the reason is already in the log
    WriteSequenceNumber();
    return false;
  }
  m_paymentControl = std::move(*control);

  std::string devices;
  if (Result<std::string> queried = QueryDevicesText(); queried) {
    devices = std::move(*queried);
  } else {
    Log("QueryDevices failed: %s", AutomationLogText(queried.failure()).c_str());
  }
  BuildDeviceTree(DeviceTree(), m_state, m_operator, devices, m_savedSecureDeviceId);

  m_state.SetSelection(ctl::kCardType, 0);
  m_state.EditValues([](ConsoleValues& v) { v.titleSuffix = kTitleSuffix; });
  WriteSequenceNumber();
  return true;
}

Result<std::string> CConsole::QueryDevicesText() { return ControlOrEmpty().QueryDevices(); }

void CConsole::OnDefaultButton() { SaveSettings(); }

void CConsole::OnExit() {
  SaveSettings();
  m_sspi.reset();  // releasing the library unloads it
}

void CConsole::Shutdown() {
  if (m_printQueue) m_printQueue->Drain();
  m_paymentControl.reset();
  CDailyLog::Instance().Flush(10000);
}
