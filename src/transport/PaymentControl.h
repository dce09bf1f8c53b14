#pragma once
// CPaymentControl: the console's wrapper around the in-process payment control, a plugin
// loaded through the C interface of PluginAbi.h. Calls are synchronous, on the window thread;
// texts are Latin-1 on this side and UTF-16 at the plugin. A failed call throws
// CAutomationError; a call on an empty wrapper throws it with E_POINTER; an absent reply is the
// empty text. While the plugin waits it pumps the operator's events, and reports a Cancel
// ("QX_CANCEL") pressed since the call began.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

class COperator;

// Shown by the start-up code when the control cannot be loaded or created; the distinct reason
// goes to the daily log.
inline constexpr const char* kPaymentControlCreateFailed =
    "Failed to Create zelEMVX.ocx you may need to reinstall the product - Fatal Error!";

// An automation error: the result code and its description (ComErrorText).
class CAutomationError : public std::runtime_error {
 public:
  explicit CAutomationError(int32_t code);
  int32_t code() const { return m_code; }
  const std::string& description() const { return m_description; }

 private:
  int32_t m_code;
  std::string m_description;
};

class CPaymentControl {
 public:
  // An empty wrapper: every call throws E_POINTER.
  CPaymentControl();
  ~CPaymentControl();
  CPaymentControl(const CPaymentControl&) = delete;
  CPaymentControl& operator=(const CPaymentControl&) = delete;

  // Loads the plugin at pluginPath and creates its control, pumping op's events during calls.
  // Null on failure, with reason set to a text naming the plugin and what failed; the reason is
  // also written to the daily log. op must outlive the control.
  static std::unique_ptr<CPaymentControl> Create(const std::string& pluginPath, COperator& op,
                                                 std::string& reason);

  bool IsCreated() const;

  std::string SendTransaction(const std::string& request);                     // dispatch id 1
  std::string QueryDevices();                                                  // dispatch id 2
  std::string SendCheckout(const std::string& request);                        // dispatch id 3
  std::string CollectCardData(const std::string& request, int16_t flags = 0);  // dispatch id 6

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Latin-1 <-> UTF-16, one unit per byte; units above 0xFF become '?'.
std::u16string Latin1ToUtf16(const std::string& text);
std::string Utf16ToLatin1(const char16_t* text, size_t length);
