/* Small plugins that misbehave on purpose, one per TEST_PLUGIN_* definition, to show how the
 * console's loader and wrapper treat them. Written in C from the interface header alone. */
#include <stdlib.h>

#include "transport/PluginAbi.h"

#define EXPORT __attribute__((visibility("default")))

struct OpcControl {
  int unused;
};

EXPORT uint32_t opc_abi_version(void) {
#ifdef TEST_PLUGIN_NEWER
  return OPC_ABI_VERSION + 1u;
#else
  return OPC_ABI_VERSION;
#endif
}

EXPORT OpcResult opc_control_create(const OpcHost* host, OpcControl** control) {
  (void)host;
  *control = NULL;
#ifdef TEST_PLUGIN_CREATE_FAILS
  return OPC_E_FAIL;
#else
  *control = (OpcControl*)calloc(1, sizeof(OpcControl));
  return *control != NULL ? OPC_S_OK : OPC_E_OUTOFMEMORY;
#endif
}

EXPORT void opc_control_destroy(OpcControl* control) { free(control); }

static OpcResult Reply(const char16_t* text, size_t length, char16_t** reply, size_t* replyLength) {
  char16_t* copy = (char16_t*)malloc((length + 1) * sizeof(char16_t));
  if (copy == NULL) return OPC_E_OUTOFMEMORY;
  for (size_t i = 0; i < length; ++i) copy[i] = text[i];
  *reply = copy;
  *replyLength = length;
  return OPC_S_OK;
}

/* A failed call. */
EXPORT OpcResult opc_send_transaction(OpcControl* control, const char16_t* request, size_t requestLength,
                                      char16_t** reply, size_t* replyLength) {
  (void)control, (void)request, (void)requestLength;
  *reply = NULL;
  *replyLength = 0;
  return OPC_E_FAIL;
}

/* An absent reply. */
EXPORT OpcResult opc_query_devices(OpcControl* control, char16_t** reply, size_t* replyLength) {
  (void)control;
  *reply = NULL;
  *replyLength = 0;
  return OPC_S_OK;
}

/* An empty reply. */
EXPORT OpcResult opc_send_checkout(OpcControl* control, const char16_t* request, size_t requestLength,
                                   char16_t** reply, size_t* replyLength) {
  (void)control, (void)request, (void)requestLength;
  return Reply(u"", 0, reply, replyLength);
}

/* A reply with characters outside Latin-1: a euro sign and a surrogate pair, around a NUL. */
EXPORT OpcResult opc_collect_card_data(OpcControl* control, const char16_t* request, size_t requestLength,
                                       int16_t flags, char16_t** reply, size_t* replyLength) {
  static const char16_t kText[] = {u'A', 0x20AC, 0x00E9, 0, 0xD83D, 0xDE00, u'Z'};
  (void)control, (void)request, (void)requestLength, (void)flags;
  return Reply(kText, sizeof kText / sizeof kText[0], reply, replyLength);
}

#ifndef TEST_PLUGIN_NO_FREE
EXPORT void opc_free_string(char16_t* text) { free(text); }
#endif
