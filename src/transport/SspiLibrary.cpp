/*
 * Builds and holds the OpenSSL client context that TLS channels are created from, plus a
 * per-server cache of resumable sessions. Load replaces any earlier context, limits it to TLS 1.2
 * and 1.3, sets up verification, registers OnNewSession and stores this object as the context's
 * app data. ResumeSession stores a channel's server key as the connection's app data and offers
 * any remembered session. OnNewSession reads both app-data pointers back to file a new session
 * under that key. m_sessionsMutex guards the map, and Unload clears the back-pointer so callbacks
 * on connections still holding the context find null and do nothing.
 */
#include "transport/SspiLibrary.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <utility>

#include "transport/TcpSocket.h"

namespace {

constexpr const char* kContextFailedText = "Unable to create the TLS client context";
constexpr const char* kTrustStoreFailedText = "Unable to load the system trust store";
constexpr const char* kCaFileFailedText = "Unable to load the CA certificates in '";

// Appends the reason of the earliest queued OpenSSL error, if there is one, and empties the queue
// so a later failure cannot report a stale reason. With nothing queued, the text comes back
// unchanged.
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

void CSspiLibrary::SessionFree::operator()(ssl_session_st* session) const { SSL_SESSION_free(session); }

CSspiLibrary::CSspiLibrary(bool verifyServer, std::string caFile)
    : m_verifyServer(verifyServer), m_caFile(std::move(caFile)) {}

CSspiLibrary::~CSspiLibrary() { Unload(); }

Outcome CSspiLibrary::Load() {
  // Unloading first means a failed reload leaves nothing loaded rather than the previous context.
  // The old sessions, which belong to the old context, are dropped as well.
  Unload();
  // Every failure here carries the uncoded transport number; only the text tells the causes apart.
  const auto failed = [](std::string text) { return Failure{CTcpSocket::kUncodedFailure, std::move(text)}; };
  // The context stays in a local owner until it is fully configured, so each early return frees
  // it.
  std::unique_ptr<ssl_ctx_st, ContextFree> context(SSL_CTX_new(TLS_client_method()));
  if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(context.get(), TLS1_3_VERSION) != 1) {
    return failed(WithOpenSslReason(kContextFailedText));
  }
  if (m_verifyServer) {
    // The request carries the operator's Basic credentials: only a server that proves who it
    // is gets them.
    if (SSL_CTX_set_default_verify_paths(context.get()) != 1) {
      return failed(WithOpenSslReason(kTrustStoreFailedText));
    }
    // The extra CA file is added to the system store, not used instead of it; an empty path skips
    // it.
    if (!m_caFile.empty() && SSL_CTX_load_verify_locations(context.get(), m_caFile.c_str(), nullptr) != 1) {
      return failed(WithOpenSslReason(kCaFileFailedText + m_caFile + "'"));
    }
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  } else {
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
  }
  // Sessions are kept here, per server, rather than in OpenSSL's own client cache, which
  // does not know which server a session belongs to.
  SSL_CTX_set_session_cache_mode(context.get(), SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(context.get(), &CSspiLibrary::OnNewSession);
  // This is the back-pointer the static callbacks use to reach this object's session map.
  SSL_CTX_set_app_data(context.get(), this);
  m_context = std::move(context);
  return {};
}

void CSspiLibrary::Unload() {
  if (m_context) {
    // A channel may still hold the context: it must not reach this object any more.
    SSL_CTX_set_app_data(m_context.get(), nullptr);
  }
  m_context.reset();
  const std::lock_guard lock(m_sessionsMutex);
  m_sessions.clear();
}

void CSspiLibrary::ResumeSession(ssl_st* ssl, const std::string* serverKey) {
  // The key pointer is stored as is, not copied, which is why it must outlive ssl; OnNewSession
  // reads it back.
  SSL_set_app_data(ssl, const_cast<std::string*>(serverKey));
  auto* library = static_cast<CSspiLibrary*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
  if (library == nullptr) {
    return;
  }
  const std::lock_guard lock(library->m_sessionsMutex);
  const auto found = library->m_sessions.find(*serverKey);
  if (found != library->m_sessions.end()) {
    // SSL_set_session takes its own reference, so the map keeps its entry for later connections.
    SSL_set_session(ssl, found->second.get());
  }
}

int CSspiLibrary::OnNewSession(ssl_st* ssl, ssl_session_st* session) {
  auto* library = static_cast<CSspiLibrary*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
  const auto* serverKey = static_cast<const std::string*>(SSL_get_app_data(ssl));
  // Returning 0 leaves the session with OpenSSL. That happens after Unload, for a connection given
  // no key, and for a session that cannot resume.
  if (library == nullptr || serverKey == nullptr || SSL_SESSION_is_resumable(session) != 1) {
    return 0;
  }
  const std::lock_guard lock(library->m_sessionsMutex);
  // The earlier session under the same key is freed by the deleter, so only one session is kept
  // per host and port.
  library->m_sessions[*serverKey].reset(session);
  return 1;  // the session is ours now
}
