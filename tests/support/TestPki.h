#pragma once
// Certificates made at test time: a CA, and server certificates it (or another CA) signs for
// the names a test chooses. Nothing is read from or written to the system trust store.

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct SslCtxFree {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;

struct TestIdentity {
  std::unique_ptr<EVP_PKEY, PkeyFree> key;
  std::unique_ptr<X509, X509Free> cert;
};

// A self-signed CA certificate.
TestIdentity MakeTestCa(const std::string& commonName);
// A server certificate signed by ca; altNames like "DNS:localhost,IP:127.0.0.1". It is valid
// from an hour ago until validForSeconds from now (negative: it has expired).
TestIdentity MakeServerIdentity(const TestIdentity& ca, const std::string& commonName,
                                const std::string& altNames, long validForSeconds = 24L * 3600);
// Writes the certificate as PEM.
void WritePem(const TestIdentity& identity, const std::filesystem::path& file);
// Writes the private key as unencrypted PEM.
void WriteKeyPem(const TestIdentity& identity, const std::filesystem::path& file);
// A server context presenting identity, limited to maxVersion (TLS1_2_VERSION, TLS1_3_VERSION).
SslCtxPtr MakeServerContext(const TestIdentity& identity, int maxVersion = TLS1_3_VERSION);
