#pragma once
// CSspiLibrary: the console's TLS provider and its client credentials (an OpenSSL client
// context), loaded once and kept across requests. Load may be called again: the new
// credentials replace the old ones. By default the server certificate is verified against the
// system trust store plus an optional extra CA file; verification can be switched off for lab
// servers. No client certificate is ever offered. TLS 1.2 and 1.3.

#include <memory>
#include <string>

struct ssl_ctx_st;

class CSspiLibrary {
 public:
  CSspiLibrary(bool verifyServer = true, std::string caFile = {});
  virtual ~CSspiLibrary();
  CSspiLibrary(const CSspiLibrary&) = delete;
  CSspiLibrary& operator=(const CSspiLibrary&) = delete;

  // True when the credentials are held; on false LastErrorText() says why.
  bool Load();
  void Unload();
  bool IsLoaded() const { return m_context != nullptr; }

  // The client credentials for new channels; null until loaded.
  ssl_ctx_st* Credentials() const { return m_context.get(); }
  bool VerifiesServer() const { return m_verifyServer; }
  const std::string& LastErrorText() const { return m_lastErrorText; }

 private:
  struct ContextFree {
    void operator()(ssl_ctx_st* context) const;
  };
  bool m_verifyServer;
  std::string m_caFile;
  std::unique_ptr<ssl_ctx_st, ContextFree> m_context;
  std::string m_lastErrorText;
};
