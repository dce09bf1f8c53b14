/*
 * Builds the console's settings. DefaultConfig supplies the built-in values, and LoadConfig reads
 * the first candidate file that exists, overlaying its "key = value" lines on those defaults
 * through ParseConfig. Relative paths from that file are then resolved against the file's own
 * directory. Every line is checked by a LineParser that throws ConfigError naming the file and
 * line, so a bad line stops loading and the caller gets no partly applied result. ComDevice maps
 * COM numbers to device names from the comN keys, falling back to a serial-device prefix.
 */
#include "state/Config.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

#include "state/FileBytes.h"

namespace {

constexpr const char* kDefaultCloudHost = "cloud.ostravelpin.test";
constexpr const char* kDefaultCloudAltHost = "cloud-alt.ostravelpin.test";
constexpr int kDefaultCloudPort = 443;
constexpr int kDefaultLocalListenerPort = 80;
constexpr const char* kDefaultSerialDevicePrefix = "/dev/ttyS";
// Bounds both the comN keys ParseConfig accepts and the numbers ComDevice answers.
constexpr int kMaxComNumber = 255;

// Test values of the two key blobs the cloud requests carry; an installation that talks to
// a real service sets its own in ostravelpin.conf.
constexpr std::size_t kLongTermPrivateKeyDigits = 608;
constexpr std::size_t kAesKeyEncryptedDigits = 512;
constexpr const char* kDefaultLongTermPrivateKey =
    "8D593F806D848B70F61C2A61DB90C091067567D14F70C63E64F8DA49D3E8C4363ECD1E7DDFCC"
    "06CB162A8B26E06E48C80ED8593B53B1715216B0AAD3490B9ED11B88D96F8735AD82E3BDA955"
    "CE8D5D9BC1591B020D3DD81ECA21A7F87CD499CF584537D8033C616CA77E8B16A237475D0880"
    "09439DB5F2948747329747688A1AC30FAB56BB7F299B670B97667383CD8C5673A866ED04C0F0"
    "592F4A6B9DBF7828F2DA841E0B48DFF5420FF2FCCB6D8B2D03290C316D3785F08E93DA32C2A5"
    "152F3E061BD0FF2D5D13878C0511EA6A46E5D900BAB65A23F3304763CAF585E23FA7D2C105D9"
    "D440D5698529726DCB70F906BAD21FE0938402E1443112E09C30A2695093AB5049244305AA53"
    "917AFC2448DEA8C182D0CF76867BD803851AF3C1DEF4735F9A0FA1B5DABFCADDB4D7866BB4A4";
constexpr const char* kDefaultAesKeyEncrypted =
    "E54E219F72A08EA7EF39AE31758191C64D245C8844EE6C836C3EA91CB7DE6E8E34D533E2D8E1"
    "B19D4F7EA84A4A77A9E772EA9ADE3A7DE093DC00DA97E5C8D6B53C47B26286129191FE884739"
    "20CC1641632DCB26CFA58B1B72886B430FCBECCB690A5206699E5761E2941B771105C8B29372"
    "F1B10D3DA85C292AC4F895FA53E9B08337E5DFA5E0AB3D3E3CA161782A5AB3AC1DAF8815406E"
    "F4AE1B6F82078923548D4ABD88E685AC56DD69C318DBEB988BC496A957DBBB418FCAB99AD09F"
    "2B74696F9692AE21CC30C4CBB87CBD4F04C3638D3E7FAB0421044A82A7814600C1197BCEB59D"
    "82C32CB8A1F8637FF2B0E0432639E2AEAF9AD69E42653AE71C6E4544";

std::string_view Trim(std::string_view text) {
  // '\n' is not listed because lines are already split on it; '\r' is, so files with CRLF endings
  // parse the same.
  constexpr std::string_view kBlanks = " \t\r\f\v";
  std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// A decimal number without sign or blanks inside; nullopt when it is not one or exceeds max.
std::optional<int> ParseNumber(std::string_view text, int max) {
  // Nine digits at most keeps value * 10 from overflowing int before the max check. Leading zeros
  // are accepted: "080" gives 80.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

bool IsHexDigits(std::string_view text, std::size_t digits) {
  if (text.size() != digits) return false;
  for (char c : text) {
    // Either letter case is accepted, and the length must match exactly.
    bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (!hex) return false;
  }
  return true;
}

class LineParser {
 public:
  LineParser(const std::string& fileName, int lineNumber) : m_fileName(fileName), m_lineNumber(lineNumber) {}

  // Messages read "file:12: reason". Being noreturn lets YesNo end without a return statement.
  [[noreturn]] void Fail(const std::string& reason) const {
    throw ConfigError(m_fileName + ":" + std::to_string(m_lineNumber) + ": " + reason);
  }

  int Port(const std::string& key, std::string_view value) const {
    std::optional<int> port = ParseNumber(value, 65535);
    // "0" and "65536" both land here.
    if (!port || *port == 0)
      Fail(key + " must be a port number from 1 to 65535, not \"" + std::string(value) + "\"");
    return *port;
  }

  bool YesNo(const std::string& key, std::string_view value) const {
    // Only lowercase is accepted: "Yes" fails.
    if (value == "yes") return true;
    if (value == "no") return false;
    Fail(key + " must be \"yes\" or \"no\", not \"" + std::string(value) + "\"");
  }

  std::string NonEmpty(const std::string& key, std::string_view value) const {
    if (value.empty()) Fail(key + " needs a value");
    return std::string(value);
  }

  std::string Hex(const std::string& key, std::string_view value, std::size_t digits) const {
    if (!IsHexDigits(value, digits))
      Fail(key + " must be exactly " + std::to_string(digits) + " hexadecimal digits (found " +
           std::to_string(value.size()) + " characters)");
    return std::string(value);
  }

 private:
  // Held by reference, so a LineParser must not outlive the file name it was given. ParseConfig
  // keeps each one for a single line.
  const std::string& m_fileName;
  int m_lineNumber;
};

// The N of a "comN" key, canonical form only (no leading zero), or nullopt when the key is
// not of that shape at all. A comN with N outside 1-255 is reported by the caller.
std::optional<std::string_view> ComSuffix(std::string_view key) {
  // Plain "com" and "comx" give nullopt and fall through to the unknown-key error. "com007"
  // returns "007" for the caller to reject.
  if (key.size() <= 3 || key.substr(0, 3) != "com") return std::nullopt;
  std::string_view digits = key.substr(3);
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  return digits;
}

void ApplyLine(OstravelpinConfig& config, std::string_view key, std::string_view value, const LineParser& p) {
  const std::string name(key);
  // A key given twice keeps its last value, since each line assigns the field again.
  if (key == "cloud_host") {
    config.cloudHost = p.NonEmpty(name, value);
  } else if (key == "cloud_alt_host") {
    config.cloudAltHost = p.NonEmpty(name, value);
  } else if (key == "cloud_port") {
    config.cloudPort = p.Port(name, value);
  } else if (key == "local_listener_port") {
    config.localListenerPort = p.Port(name, value);
  } else if (key == "tls_verify") {
    config.tlsVerify = p.YesNo(name, value);
  } else if (key == "tls_ca_file") {
    // The only value allowed to be empty.
    config.tlsCaFile = std::string(value);
  } else if (key == "payment_control") {
    config.paymentControl = p.NonEmpty(name, value);
  } else if (key == "long_term_private_key") {
    config.longTermPrivateKey = p.Hex(name, value, kLongTermPrivateKeyDigits);
  } else if (key == "aes_key_encrypted") {
    config.aesKeyEncrypted = p.Hex(name, value, kAesKeyEncryptedDigits);
  } else if (std::optional<std::string_view> digits = ComSuffix(key)) {
    std::optional<int> number = ParseNumber(*digits, kMaxComNumber);
    // com0, com256 and com007 are all refused here; com12 is stored under 12.
    if (!number || *number == 0 || digits->front() == '0')
      p.Fail("unknown key \"" + name + "\": COM numbers run from com1 to com255");
    config.comPorts[*number] = p.NonEmpty(name, value);
  } else {
    p.Fail("unknown key \"" + name + "\"");
  }
}

// Relative paths in a configuration file name places beside that file, wherever the
// console was started from.
void ResolveBeside(std::string& path, const std::filesystem::path& dir) {
  // An empty path stays empty rather than becoming the directory itself.
  if (path.empty()) return;
  std::filesystem::path p(path);
  // "certs/../ca.pem" in a file under /etc/app becomes "/etc/app/ca.pem".
  if (p.is_relative()) path = (dir / p).lexically_normal().string();
}

}  // namespace

std::string OstravelpinConfig::ComDevice(int number) const {
  // Numbers outside 1 to 255 give an empty device name.
  if (number < 1 || number > kMaxComNumber) return {};
  if (auto it = comPorts.find(number); it != comPorts.end()) return it->second;
  // Unconfigured ports count from zero: com1 gives "/dev/ttyS0".
  return kDefaultSerialDevicePrefix + std::to_string(number - 1);
}

OstravelpinConfig DefaultConfig(const std::filesystem::path& exeDir) {
  OstravelpinConfig config;
  config.cloudHost = kDefaultCloudHost;
  config.cloudAltHost = kDefaultCloudAltHost;
  config.cloudPort = kDefaultCloudPort;
  config.localListenerPort = kDefaultLocalListenerPort;
  config.tlsVerify = true;
  config.paymentControl = ShippedPlugin(exeDir).string();
  config.longTermPrivateKey = kDefaultLongTermPrivateKey;
  config.aesKeyEncrypted = kDefaultAesKeyEncrypted;
  return config;
}

// base is taken by value and returned with the file's lines applied on top, so keys the file omits
// keep their earlier values.
OstravelpinConfig ParseConfig(const std::string& text, const std::string& fileName, OstravelpinConfig base) {
  std::string_view rest(text);
  // Editors on some desktops start a UTF-8 file with a byte order mark; it is not part of
  // the first key.
  constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
  // The mark is only recognised at the very start of the text.
  if (rest.substr(0, kUtf8Bom.size()) == kUtf8Bom) rest.remove_prefix(kUtf8Bom.size());
  int lineNumber = 0;
  while (!rest.empty()) {
    // Counted before blank and comment lines are skipped, so reported numbers match the lines an
    // editor shows.
    ++lineNumber;
    std::size_t end = rest.find('\n');
    std::string_view line = Trim(rest.substr(0, end));
    // A last line without '\n' is still parsed, while a trailing '\n' simply ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Only a '#' at the start of the trimmed line marks a comment; a '#' later on is part of the
    // value.
    if (line.empty() || line.front() == '#') continue;

    LineParser parser(fileName, lineNumber);
    // The first '=' splits the line, so a value may itself contain '='.
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      parser.Fail("expected \"key = value\", found \"" + std::string(line) + "\"");
    std::string_view key = Trim(line.substr(0, equals));
    if (key.empty()) parser.Fail("missing key before \"=\"");
    ApplyLine(base, key, Trim(line.substr(equals + 1)), parser);
  }
  return base;
}

OstravelpinConfig LoadConfig(const std::vector<ConfigCandidate>& candidates,
                             const std::filesystem::path& exeDir) {
  OstravelpinConfig defaults = DefaultConfig(exeDir);
  // Candidates are tried in order; the first file that exists is used and the rest are never read.
  for (const ConfigCandidate& candidate : candidates) {
    const std::filesystem::path& file = candidate.file;
    std::error_code ec;
    // The error_code form keeps an unreachable path from throwing, and such a path counts as
    // absent.
    std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status)) {
      if (candidate.required) throw ConfigError(file.string() + ": no such file");
      continue;
    }
    if (!std::filesystem::is_regular_file(status)) throw ConfigError(file.string() + ": not a regular file");
    std::optional<std::string> text = ReadWholeFile(file);
    if (!text) throw ConfigError(file.string() + ": cannot be read (" + std::strerror(errno) + ")");

    // Only a payment_control set by the file is resolved beside it; the default already comes from
    // exeDir.
    const std::string plugin = defaults.paymentControl;
    OstravelpinConfig config = ParseConfig(*text, file.string(), std::move(defaults));
    const std::filesystem::path dir = std::filesystem::absolute(file, ec).parent_path();
    if (config.paymentControl != plugin) ResolveBeside(config.paymentControl, dir);
    ResolveBeside(config.tlsCaFile, dir);
    // Recorded for ConfigSourceText, which names the file that was used.
    config.source = std::filesystem::absolute(file, ec).lexically_normal();
    return config;
  }
  // With no file found, source stays empty and ConfigSourceText reports the built-in defaults.
  return defaults;
}

std::string ConfigSourceText(const OstravelpinConfig& config) {
  if (config.source.empty()) return "Configuration: built-in defaults (no ostravelpin.conf found)";
  return "Configuration: " + config.source.string();
}
