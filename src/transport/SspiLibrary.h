#pragma once
// CSspiLibrary: the console's TLS provider and its client credentials (an OpenSSL client
// context), loaded once and kept across requests. Load may be called again: the new
// credentials replace the old ones. By default the server certificate is verified against the
// system trust store plus an optional extra CA file; verification can be switched off for lab
// servers. No client certificate is ever offered. TLS 1.2 and 1.3. Like the credentials of
// the first platform's provider, the context keeps the last session per server so the next
// connection to it resumes instead of running a full handshake.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "state/Outcome.h"

struct ssl_ctx_st;
struct ssl_st;
struct ssl_session_st;

class CSspiLibrary {
 public:
  CSspiLibrary(bool verifyServer = true, std::string caFile = {});
  virtual ~CSspiLibrary();
  CSspiLibrary(const CSspiLibrary&) = delete;
  CSspiLibrary& operator=(const CSspiLibrary&) = delete;

  // Success when the credentials are held; a failure's text says why (no number of its own).
  Outcome Load();
  void Unload();
  bool IsLoaded() const { return m_context != nullptr; }

  // The client credentials for new channels; null until loaded.
  ssl_ctx_st* Credentials() const { return m_context.get(); }
  bool VerifiesServer() const { return m_verifyServer; }

  // For CTlsChannel: offers the remembered session for serverKey (host and port) on ssl, and
  // has the sessions the server grants on ssl remembered under serverKey. serverKey must
  // outlive ssl.
  static void ResumeSession(ssl_st* ssl, const std::string* serverKey);

 private:
  struct SessionFree {
    void operator()(ssl_session_st* session) const;
  };
  static int OnNewSession(ssl_st* ssl, ssl_session_st* session);

  struct ContextFree {
    void operator()(ssl_ctx_st* context) const;
  };
  bool m_verifyServer;
  std::string m_caFile;
  std::unique_ptr<ssl_ctx_st, ContextFree> m_context;
  std::mutex m_sessionsMutex;
  std::map<std::string, std::unique_ptr<ssl_session_st, SessionFree>> m_sessions;
};
