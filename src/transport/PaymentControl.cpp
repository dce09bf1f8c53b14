/*
 * Loads the payment control plugin with dlopen, checks its interface version, resolves every
 * exported function and creates one control, keeping the library handle, the function pointers and
 * the control together in Impl. Each public method checks that a control exists, then goes through
 * Impl::Call. Call converts the Latin-1 request to UTF-16, clears the operator's cancel flag,
 * invokes the plugin function, converts the reply back and hands it to the plugin's free function.
 * While a call waits, the plugin calls PumpEvents through the OpcHost, whose context is the Impl
 * itself.
 */
#include "transport/PaymentControl.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <new>
#include <utility>

#include "log/DailyLog.h"
#include "response/XmlDocument.h"
#include "state/Operator.h"
#include "transport/PluginAbi.h"

namespace {

// The cast to unsigned prints a negative code as its two's-complement bits, so OPC_E_FAIL reads
// "0x80004005".
std::string Hex32(int32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(code));
  return buffer;
}

struct LibraryCloser {
  void operator()(void* handle) const {
    if (handle != nullptr) dlclose(handle);
  }
};

// Carries the plugin's own free function, so a reply always goes back to the allocator that made
// it.
struct ReplyFreer {
  OpcFreeStringFn freeString = nullptr;
  void operator()(char16_t* text) const {
    if (text != nullptr && freeString != nullptr) freeString(text);
  }
};

// Yields null when the library does not export name; Create checks every result before use.
template <typename Fn>
Fn Lookup(void* library, const char* name) {
  // dlsym returns an object pointer; POSIX guarantees it converts to a function pointer.
  return reinterpret_cast<Fn>(dlsym(library, name));
}

}  // namespace

Failure AutomationFailure(int32_t code) { return Failure{code, ComErrorText(code)}; }

std::string AutomationLogText(const Failure& failure) {
  return "Automation error " + Hex32(failure.code) + ": " + failure.text;
}

// Each byte is zero-extended into one unit, e.g. 0xE9 becomes U+00E9; no byte can fail.
std::u16string Latin1ToUtf16(const std::string& text) {
  std::u16string wide;
  wide.reserve(text.size());
  for (unsigned char c : text) wide.push_back(static_cast<char16_t>(c));
  return wide;
}

std::string Utf16ToLatin1(const char16_t* text, size_t length) {
  std::string narrow;
  narrow.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const char16_t unit = text[i];
    // A high surrogate is above 0xFF and already became '?', so U+1F600 (D83D DE00) comes out as a
    // single '?'.
    if (unit >= 0xDC00 && unit <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF) {
      continue;  // second half of a surrogate pair: the pair became one '?'
    }
    narrow.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
  }
  return narrow;
}

struct CPaymentControl::Impl {
  // Declared first so it is released last: the control must be destroyed before its code goes.
  std::unique_ptr<void, LibraryCloser> library;
  COperator* op = nullptr;
  OpcHost host{};
  OpcControlDestroyFn destroy = nullptr;
  OpcSendTransactionFn sendTransaction = nullptr;
  OpcQueryDevicesFn queryDevices = nullptr;
  OpcSendCheckoutFn sendCheckout = nullptr;
  OpcCollectCardDataFn collectCardData = nullptr;
  OpcFreeStringFn freeString = nullptr;
  OpcControl* control = nullptr;

  ~Impl() {
    if (control != nullptr && destroy != nullptr) destroy(control);
  }

  // The host side of the cancel protocol; never lets an exception reach the plugin.
  static int32_t PumpEvents(void* context) noexcept {
    auto* self = static_cast<Impl*>(context);
    try {
      self->op->PumpEvents();
      // Call resets the cancel flag before invoking the plugin, so this reports only a Cancel
      // posted during the current call.
      return self->op->CancelPosted() ? 1 : 0;
    } catch (...) {
      return 0;
    }
  }

  // One call with request (Latin-1) as UTF-16; invoke(wide, reply, replyLength) makes it.
  template <typename Invoke>
  Result<std::string> Call(const std::string& request, Invoke invoke) {
    if (control == nullptr) return AutomationFailure(OPC_E_POINTER);
    try {
      const std::u16string wide = Latin1ToUtf16(request);
      // Must run before invoke, or a Cancel left over from an earlier call would cancel this one.
      op->ResetCancel();
      char16_t* reply = nullptr;
      size_t replyLength = 0;
      const OpcResult result = invoke(wide, &reply, &replyLength);
      // Ownership is taken before the result is checked, so a reply is freed on failure and on a
      // later bad_alloc as well.
      std::unique_ptr<char16_t, ReplyFreer> owned(reply, ReplyFreer{freeString});
      if (result < 0) return AutomationFailure(result);
      if (reply == nullptr) return std::string();
      return Utf16ToLatin1(reply, replyLength);
    } catch (const std::bad_alloc&) {
      return AutomationFailure(OPC_E_OUTOFMEMORY);
    }
  }
};

CPaymentControl::CPaymentControl() = default;
CPaymentControl::~CPaymentControl() = default;

bool CPaymentControl::IsCreated() const { return m_impl && m_impl->control != nullptr; }

Result<std::unique_ptr<CPaymentControl>> CPaymentControl::Create(const std::string& pluginPath,
                                                                 COperator& op) {
  const std::string plugin = "Payment control plugin '" + pluginPath + "'";
  auto fail = [](int code, std::string why) -> Failure {
    // Every load failure is logged here, so callers only need to show the generic message.
    Log("%s", why.c_str());
    return Failure{code, std::move(why)};
  };

  if (pluginPath.empty()) {
    return fail(kNoPluginConfigured, "No payment control plugin is configured (payment_control is empty)");
  }
  std::error_code error;
  // The error_code overload does not throw; an unreadable path is reported as not found.
  if (!std::filesystem::exists(pluginPath, error)) return fail(kPluginNotFound, plugin + " not found");

  auto impl = std::make_unique<Impl>();
  // Clears any earlier error, so the text read after a failed dlopen belongs to that dlopen.
  dlerror();
  impl->library.reset(dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!impl->library) {
    const char* text = dlerror();
    return fail(kPluginNotLoadable,
                plugin + " cannot be loaded: " + (text != nullptr ? text : "unknown reason"));
  }
  void* library = impl->library.get();

  auto abiVersion = Lookup<OpcAbiVersionFn>(library, OPC_SYMBOL_ABI_VERSION);
  if (abiVersion == nullptr) {
    return fail(kNotAPlugin, plugin + " is not a payment control plugin (no " OPC_SYMBOL_ABI_VERSION ")");
  }
  const uint32_t version = abiVersion();
  // An older or equal version is accepted; only a newer plugin is refused, before any other export
  // is called.
  if (version > OPC_ABI_VERSION) {
    return fail(kPluginTooNew, plugin + " needs plugin interface version " + std::to_string(version) +
                                   "; this console supports up to version " +
                                   std::to_string(OPC_ABI_VERSION));
  }

  auto create = Lookup<OpcControlCreateFn>(library, OPC_SYMBOL_CONTROL_CREATE);
  impl->destroy = Lookup<OpcControlDestroyFn>(library, OPC_SYMBOL_CONTROL_DESTROY);
  impl->sendTransaction = Lookup<OpcSendTransactionFn>(library, OPC_SYMBOL_SEND_TRANSACTION);
  impl->queryDevices = Lookup<OpcQueryDevicesFn>(library, OPC_SYMBOL_QUERY_DEVICES);
  impl->sendCheckout = Lookup<OpcSendCheckoutFn>(library, OPC_SYMBOL_SEND_CHECKOUT);
  impl->collectCardData = Lookup<OpcCollectCardDataFn>(library, OPC_SYMBOL_COLLECT_CARD_DATA);
  impl->freeString = Lookup<OpcFreeStringFn>(library, OPC_SYMBOL_FREE_STRING);
  // Each export is checked by name, so the failure names the first missing function.
  const std::pair<const char*, bool> required[] = {
      {OPC_SYMBOL_CONTROL_CREATE, create != nullptr},
      {OPC_SYMBOL_CONTROL_DESTROY, impl->destroy != nullptr},
      {OPC_SYMBOL_SEND_TRANSACTION, impl->sendTransaction != nullptr},
      {OPC_SYMBOL_QUERY_DEVICES, impl->queryDevices != nullptr},
      {OPC_SYMBOL_SEND_CHECKOUT, impl->sendCheckout != nullptr},
      {OPC_SYMBOL_COLLECT_CARD_DATA, impl->collectCardData != nullptr},
      {OPC_SYMBOL_FREE_STRING, impl->freeString != nullptr},
  };
  for (const auto& [name, present] : required) {
    if (!present) return fail(kPluginFunctionMissing, plugin + " lacks the function " + name);
  }

  impl->op = &op;
  impl->host.structSize = sizeof(OpcHost);
  // impl points at heap memory that moves into the wrapper unchanged, so this context stays valid
  // for the control's lifetime.
  impl->host.context = impl.get();
  impl->host.pumpEvents = &Impl::PumpEvents;
  OpcControl* control = nullptr;
  const OpcResult result = create(&impl->host, &control);
  if (result < 0) {
    // A plugin that fails yet hands back a control still gets it destroyed here, before the
    // library closes.
    if (control != nullptr) impl->destroy(control);
    return fail(result,
                plugin + " failed to create its control: " + Hex32(result) + " " + ComErrorText(result));
  }
  // Success without a control would leave IsCreated false, so it is treated as a load failure.
  if (control == nullptr)
    return fail(kPluginCreatedNoControl, plugin + " reported success but created no control");
  impl->control = control;

  auto wrapper = std::make_unique<CPaymentControl>();
  wrapper->m_impl = std::move(impl);
  return wrapper;
}

Result<std::string> CPaymentControl::SendTransaction(const std::string& request) {
  if (!IsCreated()) return AutomationFailure(OPC_E_POINTER);
  Impl& impl = *m_impl;
  return impl.Call(request, [&](const std::u16string& wide, char16_t** reply, size_t* length) {
    return impl.sendTransaction(impl.control, wide.data(), wide.size(), reply, length);
  });
}

Result<std::string> CPaymentControl::QueryDevices() {
  if (!IsCreated()) return AutomationFailure(OPC_E_POINTER);
  Impl& impl = *m_impl;
  // QueryDevices sends no request; the empty text converts to an empty UTF-16 string that the
  // lambda ignores.
  return impl.Call({}, [&](const std::u16string&, char16_t** reply, size_t* length) {
    return impl.queryDevices(impl.control, reply, length);
  });
}

Result<std::string> CPaymentControl::SendCheckout(const std::string& request) {
  if (!IsCreated()) return AutomationFailure(OPC_E_POINTER);
  Impl& impl = *m_impl;
  return impl.Call(request, [&](const std::u16string& wide, char16_t** reply, size_t* length) {
    return impl.sendCheckout(impl.control, wide.data(), wide.size(), reply, length);
  });
}

// flags is passed to the plugin unchanged; the header gives 0 as its default.
Result<std::string> CPaymentControl::CollectCardData(const std::string& request, int16_t flags) {
  if (!IsCreated()) return AutomationFailure(OPC_E_POINTER);
  Impl& impl = *m_impl;
  return impl.Call(request, [&](const std::u16string& wide, char16_t** reply, size_t* length) {
    return impl.collectCardData(impl.control, wide.data(), wide.size(), flags, reply, length);
  });
}
