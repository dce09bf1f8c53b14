/*
 * Generates throwaway PKI with OpenSSL, and each identity gets a fresh P-256 key. MakeTestCa
 * self-signs a CA certificate. MakeServerIdentity issues a leaf whose issuer name and extensions
 * reference a CA and signs it with that CA's key. WritePem and WriteKeyPem save an identity as PEM
 * files, and MakeServerContext builds a TLS server context that presents one.
 */
#include "support/TestPki.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace {

std::unique_ptr<EVP_PKEY, PkeyFree> NewKey() {
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_EC_gen("P-256"));
  if (!key) {
    throw std::runtime_error("cannot generate a test key");
  }
  return key;
}

// Extensions are built from OpenSSL config strings. Issuer and subject are set in the context,
// which values such as the "hash" subject key identifier are derived from. No config database is
// used.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (extension == nullptr) {
    throw std::runtime_error("bad test certificate extension " + value);
  }
  X509_add_ext(cert, extension, -1);
  // X509_add_ext stores a copy, so the built extension is freed here.
  X509_EXTENSION_free(extension);
}

std::unique_ptr<X509, X509Free> NewCert(EVP_PKEY* key, const std::string& commonName, long serial,
                                        long validForSeconds = 24L * 3600) {
  std::unique_ptr<X509, X509Free> cert(X509_new());
  // Version value 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Validity starts an hour back. For a negative validForSeconds such as -60, notBefore is now
  // minus 3660 s and notAfter is now minus 60 s. The certificate has then already expired, while
  // notBefore stays before notAfter.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600 + (validForSeconds < 0 ? validForSeconds : 0));
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), validForSeconds);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  return cert;
}

}  // namespace

TestIdentity MakeTestCa(const std::string& commonName) {
  TestIdentity ca;
  ca.key = NewKey();
  ca.cert = NewCert(ca.key.get(), commonName, 1);
  X509_set_issuer_name(ca.cert.get(), X509_get_subject_name(ca.cert.get()));
  AddExtension(ca.cert.get(), ca.cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(ca.cert.get(), ca.cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(ca.cert.get(), ca.cert.get(), NID_subject_key_identifier, "hash");
  X509_sign(ca.cert.get(), ca.key.get(), EVP_sha256());
  return ca;
}

TestIdentity MakeServerIdentity(const TestIdentity& ca, const std::string& commonName,
                                const std::string& altNames, long validForSeconds) {
  // Counter shared by every call in the process, so leaves get serials 101, 102 and so on,
  // distinct from the CA's serial 1.
  static long serial = 100;
  TestIdentity leaf;
  leaf.key = NewKey();
  leaf.cert = NewCert(leaf.key.get(), commonName, ++serial, validForSeconds);
  // The issuer name comes from the CA's subject and the signature from the CA's key, so the leaf
  // chains to ca.
  X509_set_issuer_name(leaf.cert.get(), X509_get_subject_name(ca.cert.get()));
  AddExtension(leaf.cert.get(), ca.cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(leaf.cert.get(), ca.cert.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(leaf.cert.get(), ca.cert.get(), NID_subject_alt_name, altNames);
  X509_sign(leaf.cert.get(), ca.key.get(), EVP_sha256());
  return leaf;
}

void WritePem(const TestIdentity& identity, const std::filesystem::path& file) {
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (out == nullptr) {
    throw std::runtime_error("cannot write " + file.string());
  }
  PEM_write_X509(out, identity.cert.get());
  std::fclose(out);
}

void WriteKeyPem(const TestIdentity& identity, const std::filesystem::path& file) {
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (out == nullptr) {
    throw std::runtime_error("cannot write " + file.string());
  }
  PEM_write_PrivateKey(out, identity.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(out);
}

SslCtxPtr MakeServerContext(const TestIdentity& identity, int maxVersion) {
  SslCtxPtr ctx(SSL_CTX_new(TLS_server_method()));
  // TLS 1.2 is the floor, and maxVersion lets a test cap the server at 1.2.
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx.get(), maxVersion);
  if (SSL_CTX_use_certificate(ctx.get(), identity.cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx.get(), identity.key.get()) != 1) {
    throw std::runtime_error("cannot set the test server identity");
  }
  return ctx;
}
