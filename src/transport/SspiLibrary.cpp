#include "transport/SspiLibrary.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <utility>

namespace {

constexpr const char* kContextFailedText = "Unable to create the TLS client context";
constexpr const char* kTrustStoreFailedText = "Unable to load the system trust store";
constexpr const char* kCaFileFailedText = "Unable to load the CA certificates in '";

std::string WithOpenSslReason(std::string text) {
  const unsigned long error = ERR_get_error();
  ERR_clear_error();
  if (error != 0) {
    char reason[256] = {};
    ERR_error_string_n(error, reason, sizeof reason);
    text += ": ";
    text += reason;
  }
  return text;
}

}  // namespace

void CSspiLibrary::ContextFree::operator()(ssl_ctx_st* context) const { SSL_CTX_free(context); }

CSspiLibrary::CSspiLibrary(bool verifyServer, std::string caFile)
    : m_verifyServer(verifyServer), m_caFile(std::move(caFile)) {}

CSspiLibrary::~CSspiLibrary() { Unload(); }

bool CSspiLibrary::Load() {
  Unload();
  m_lastErrorText.clear();
  std::unique_ptr<ssl_ctx_st, ContextFree> context(SSL_CTX_new(TLS_client_method()));
  if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(context.get(), TLS1_3_VERSION) != 1) {
    m_lastErrorText = WithOpenSslReason(kContextFailedText);
    return false;
  }
  if (m_verifyServer) {
    // The request carries the operator's Basic credentials: only a server that proves who it
    // is gets them.
    if (SSL_CTX_set_default_verify_paths(context.get()) != 1) {
      m_lastErrorText = WithOpenSslReason(kTrustStoreFailedText);
      return false;
    }
    if (!m_caFile.empty() && SSL_CTX_load_verify_locations(context.get(), m_caFile.c_str(), nullptr) != 1) {
      m_lastErrorText = WithOpenSslReason(kCaFileFailedText + m_caFile + "'");
      return false;
    }
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  } else {
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
  }
  m_context = std::move(context);
  return true;
}

void CSspiLibrary::Unload() { m_context.reset(); }
