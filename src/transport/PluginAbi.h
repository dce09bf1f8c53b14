#pragma once
/*
 * The payment control plugin interface.
 *
 * The console's default transport is a payment control hosted in the console's own process.
 * On this platform the control is a shared library (a "plugin") that exports the plain C
 * functions declared below; the console loads it with dlopen(RTLD_NOW | RTLD_LOCAL), looks the
 * functions up by the names in the OPC_SYMBOL_* macros and calls them on its window thread.
 * This header is all a third party needs to write a plugin; it compiles as C11 and C++.
 *
 * Versioning. The plugin exports opc_abi_version(), returning the OPC_ABI_VERSION it was built
 * against. A host refuses a plugin that reports a newer version than its own, and refuses it
 * before calling anything else. A later version only adds functions or appends fields at the
 * end of OpcHost (whose first field is its own size), so an older plugin keeps working.
 *
 * Strings. Every text crossing the boundary is UTF-16 (char16_t code units, host byte order)
 * with an explicit length in code units; nothing is NUL-terminated by contract and a text may
 * hold NUL units. The host converts its 8-bit Latin-1 texts unit by unit; a reply unit above
 * 0xFF reaches the console as '?'.
 *
 * Replies. A method writes its reply through (reply, replyLength). A NULL *reply after success
 * is an absent reply (the console reads it as the empty text); a non-NULL *reply with length 0
 * is an empty one. A non-NULL reply is owned by the plugin's allocator: the host hands it back
 * with opc_free_string() exactly once, and never frees it otherwise. On failure the plugin
 * leaves *reply NULL.
 *
 * Results. Every function that can fail returns a 32-bit automation result code (HRESULT
 * style): OPC_S_OK on success, a negative value on failure. The host reports a failure to the
 * operator with the code's standard description, so plugins should use the codes below.
 *
 * Exceptions and threads. No C++ exception may leave any function of this interface, in either
 * direction: the host's callbacks do not throw either. All calls for one control are made on
 * one thread (the console's window thread), one at a time; the host's pump callback must be
 * called only from inside a method call, on that same thread.
 *
 * Cancel. While a SendTransaction or CollectCardData call waits for the card or the processor,
 * the plugin calls host->pumpEvents(host->context) every few tens of milliseconds. The host
 * dispatches its pending window events (so its Cancel button can be pressed) and returns
 * nonzero when the operator posted "QX_CANCEL" since the current method call began. The
 * plugin then abandons the pending transaction and returns success with its cancelled reply.
 *
 * A minimal plugin, built with -shared -fPIC and -fvisibility=hidden:
 *
 *   struct OpcControl { OpcHost host; };
 *   #define EXPORT __attribute__((visibility("default")))
 *   EXPORT uint32_t opc_abi_version(void) { return OPC_ABI_VERSION; }
 *   EXPORT OpcResult opc_control_create(const OpcHost* host, OpcControl** control) {
 *     *control = calloc(1, sizeof **control);
 *     if (*control == NULL) return OPC_E_OUTOFMEMORY;
 *     (*control)->host = *host;
 *     return OPC_S_OK;
 *   }
 *   EXPORT void opc_control_destroy(OpcControl* control) { free(control); }
 *   EXPORT void opc_free_string(char16_t* text) { free(text); }
 *   EXPORT OpcResult opc_query_devices(OpcControl* control, char16_t** reply, size_t* replyLength) {
 *     *reply = NULL;          (no devices: an absent reply)
 *     *replyLength = 0;
 *     return OPC_S_OK;
 *   }
 *   ... and opc_send_transaction, opc_send_checkout, opc_collect_card_data, each allocating
 *   its reply with malloc so that opc_free_string can release it.
 *
 * The host loads the plugin named by payment_control in ostravelpin.conf.
 */

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface. */
#define OPC_ABI_VERSION 1u

/* Automation result codes. */
typedef int32_t OpcResult;
#ifdef __cplusplus
#define OPC_RESULT(value) static_cast<OpcResult>(value##u)
#else
#define OPC_RESULT(value) ((OpcResult)value##u)
#endif
#define OPC_S_OK OPC_RESULT(0x00000000)
#define OPC_E_NOTIMPL OPC_RESULT(0x80004001)
#define OPC_E_POINTER OPC_RESULT(0x80004003)
#define OPC_E_ABORT OPC_RESULT(0x80004004)
#define OPC_E_FAIL OPC_RESULT(0x80004005)
#define OPC_E_UNEXPECTED OPC_RESULT(0x8000FFFF)
#define OPC_E_OUTOFMEMORY OPC_RESULT(0x8007000E)
#define OPC_E_INVALIDARG OPC_RESULT(0x80070057)

/* Dispatch identifiers of the four methods, as the console has always numbered them. */
#define OPC_DISPID_SEND_TRANSACTION 1
#define OPC_DISPID_QUERY_DEVICES 2
#define OPC_DISPID_SEND_CHECKOUT 3
#define OPC_DISPID_COLLECT_CARD_DATA 6

/* What the host offers the control. The host keeps it alive until opc_control_destroy
 * returns; the plugin may keep the pointer. */
typedef struct OpcHost {
  uint32_t structSize; /* sizeof(OpcHost) as the host compiled it */
  void* context;       /* passed back unchanged to every callback */
  /* Dispatches the host's pending events; nonzero when "QX_CANCEL" was posted since the
   * current method call began. */
  int32_t (*pumpEvents)(void* context);
} OpcHost;

/* One control instance; opaque to the host. */
typedef struct OpcControl OpcControl;

/* --- the functions a plugin exports, with the names the host looks up --------------------- */

#define OPC_SYMBOL_ABI_VERSION "opc_abi_version"
#define OPC_SYMBOL_CONTROL_CREATE "opc_control_create"
#define OPC_SYMBOL_CONTROL_DESTROY "opc_control_destroy"
#define OPC_SYMBOL_SEND_TRANSACTION "opc_send_transaction"
#define OPC_SYMBOL_QUERY_DEVICES "opc_query_devices"
#define OPC_SYMBOL_SEND_CHECKOUT "opc_send_checkout"
#define OPC_SYMBOL_COLLECT_CARD_DATA "opc_collect_card_data"
#define OPC_SYMBOL_FREE_STRING "opc_free_string"

/* OPC_ABI_VERSION as the plugin was built. Never fails. */
typedef uint32_t (*OpcAbiVersionFn)(void);

/* Creates and starts one control. On success *control is the new instance; on failure it is
 * NULL. host must not be NULL. */
typedef OpcResult (*OpcControlCreateFn)(const OpcHost* host, OpcControl** control);

/* Releases a control created by opc_control_create. NULL is ignored. */
typedef void (*OpcControlDestroyFn)(OpcControl* control);

/* Dispatch id 1: one TStream request in, the RStream reply out. */
typedef OpcResult (*OpcSendTransactionFn)(OpcControl* control, const char16_t* request, size_t requestLength,
                                          char16_t** reply, size_t* replyLength);

/* Dispatch id 2: the attached devices, as SecureDeviceID<n> / Description<n> element pairs
 * numbered from 1 without gaps; the description starts with the maker's name and names the
 * processor. */
typedef OpcResult (*OpcQueryDevicesFn)(OpcControl* control, char16_t** reply, size_t* replyLength);

/* Dispatch id 3: a pay-at-the-table request (Checkout, CheckStatus, CancelCheckout). */
typedef OpcResult (*OpcSendCheckoutFn)(OpcControl* control, const char16_t* request, size_t requestLength,
                                       char16_t** reply, size_t* replyLength);

/* Dispatch id 6: a card data collection request; flags is a 16-bit integer, always 0 today. */
typedef OpcResult (*OpcCollectCardDataFn)(OpcControl* control, const char16_t* request, size_t requestLength,
                                          int16_t flags, char16_t** reply, size_t* replyLength);

/* Frees a reply returned by this plugin. NULL is ignored. */
typedef void (*OpcFreeStringFn)(char16_t* text);

#ifdef __cplusplus
}
#endif
