#pragma once
// Installation-level settings from "ostravelpin.conf" (key = value lines, # comments), read
// from the first of the places in InstallPaths.h that holds one. Every key has a built-in
// default; an unknown key or a malformed line is an error naming file and line.

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "state/InstallPaths.h"

struct OstravelpinConfig {
  std::string cloudHost;     // radio "Vant Cloud *"
  std::string cloudAltHost;  // radio "Vant Cloud Sunny"
  int cloudPort = 443;
  int localListenerPort = 80;
  bool tlsVerify = true;
  std::string tlsCaFile;
  std::string paymentControl;           // path of the payment control plugin
  std::map<int, std::string> comPorts;  // explicit comN entries only; see ComDevice
  std::string longTermPrivateKey;       // LongTermPrivateKeyEncryptedWithAES
  std::string aesKeyEncrypted;          // AesKeyEncryptedWithPubCert
  std::filesystem::path source;         // the file these values came from; empty: built-in defaults

  // The tty device behind a COM number: the configured one or /dev/ttyS<N-1>; empty for a
  // number outside 1-255.
  std::string ComDevice(int number) const;
};

class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The built-in defaults; the plugin path defaults to the simulator plugin shipped with the
// program in exeDir.
OstravelpinConfig DefaultConfig(const std::filesystem::path& exeDir);

// Parses one configuration text on top of the defaults; throws ConfigError with
// "<file>:<line>: <reason>" for an unknown key, a line without "=", or a bad value.
OstravelpinConfig ParseConfig(const std::string& text, const std::string& fileName, OstravelpinConfig base);

// Reads the first candidate that exists, else returns the defaults. Relative paths in the
// file (payment_control, tls_ca_file) name places beside that file. A required candidate that
// is missing, or a file that exists but cannot be read, is a ConfigError too.
OstravelpinConfig LoadConfig(const std::vector<ConfigCandidate>& candidates,
                             const std::filesystem::path& exeDir);

// One line for the log and --verbose: which file the configuration came from.
std::string ConfigSourceText(const OstravelpinConfig& config);
