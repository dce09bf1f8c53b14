#pragma once
// CPaymentControl: the console's wrapper around the in-process payment control, a plugin
// loaded through the C interface of PluginAbi.h. Calls are synchronous, on the window thread;
// texts are Latin-1 on this side and UTF-16 at the plugin. A failed call is an automation
// failure: its code is the call's result code and its text that code's description
// (ComErrorText); a call on an empty wrapper fails with E_POINTER, a text that cannot be
// converted for lack of memory with E_OUTOFMEMORY; an absent reply is the empty text. While
// the plugin waits it pumps the operator's events, and reports a Cancel ("QX_CANCEL") pressed
// since the call began.

#include <cstdint>
#include <memory>
#include <string>

#include "state/Outcome.h"

class COperator;

// Shown by the start-up code when the control cannot be loaded or created; the distinct reason
// goes to the daily log.
inline constexpr const char* kPaymentControlCreateFailed =
    "Failed to Create zelEMVX.ocx you may need to reinstall the product - Fatal Error!";

// The automation failure of a call: the result code and its description.
Failure AutomationFailure(int32_t code);
// How an automation failure reads in the daily log: "Automation error 0x80004005: <text>".
std::string AutomationLogText(const Failure& failure);

class CPaymentControl {
 public:
  // Why Create failed, one code for each way (a plugin whose create function fails gives its
  // own result code instead).
  enum LoadFailure : int {
    kNoPluginConfigured = 4001,
    kPluginNotFound,
    kPluginNotLoadable,
    kNotAPlugin,
    kPluginTooNew,
    kPluginFunctionMissing,
    kPluginCreatedNoControl,
  };

  // An empty wrapper: every call fails with E_POINTER.
  CPaymentControl();
  ~CPaymentControl();
  CPaymentControl(const CPaymentControl&) = delete;
  CPaymentControl& operator=(const CPaymentControl&) = delete;

  // Loads the plugin at pluginPath and creates its control, pumping op's events during calls.
  // A failure's text names the plugin and what failed, and is also written to the daily log.
  // op must outlive the control.
  static Result<std::unique_ptr<CPaymentControl>> Create(const std::string& pluginPath, COperator& op);

  bool IsCreated() const;

  Result<std::string> SendTransaction(const std::string& request);                     // dispatch id 1
  Result<std::string> QueryDevices();                                                  // dispatch id 2
  Result<std::string> SendCheckout(const std::string& request);                        // dispatch id 3
  Result<std::string> CollectCardData(const std::string& request, int16_t flags = 0);  // dispatch id 6

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Latin-1 <-> UTF-16, one unit per byte; units above 0xFF become '?'.
std::u16string Latin1ToUtf16(const std::string& text);
std::string Utf16ToLatin1(const char16_t* text, size_t length);
