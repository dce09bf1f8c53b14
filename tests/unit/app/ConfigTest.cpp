// ostravelpin.conf: built-in defaults, the key = value reader and its error reports, and
// where the file is looked for.

#include "state/Config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempDir.h"

namespace {

// True when every character is a decimal digit or an upper-case A to F. An empty string also
// passes, because find_first_not_of then returns npos. The default keys are checked for length and
// form only, never for their value.
bool IsUpperHex(const std::string& text) {
  return text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// The two places the console read before the search grew: the working directory, then the
// executable's directory.
std::vector<ConfigCandidate> WorkThenExe(const std::filesystem::path& work,
                                         const std::filesystem::path& exe) {
  // Both candidates are optional (required is false), so a missing file at either place is passed
  // over. The working directory comes first, which is what lets its file win in the test below.
  return {{work / "ostravelpin.conf", false}, {exe / "ostravelpin.conf", false}};
}

// The lengths match the two key lengths the reader demands. kHex512 is made of lower-case 'b', so
// the parse test also shows that lower-case digits are accepted in a file, even though the
// defaults are upper case.
const std::string kHex608(608, 'A');
const std::string kHex512(512, 'b');

// paymentControl is the given directory joined with kSimulatorPluginName. ComDevice(n) gives
// /dev/ttyS(n-1) for n from 1 to 255, so 1 gives ttyS0 and 255 gives ttyS254. Both 0 and 256 give
// an empty string.
TEST(Config, DefaultsCoverEveryKey) {
  const OstravelpinConfig config = DefaultConfig("/opt/ostravelpin/bin");
  EXPECT_EQ(config.cloudHost, "cloud.ostravelpin.test");
  EXPECT_EQ(config.cloudAltHost, "cloud-alt.ostravelpin.test");
  EXPECT_EQ(config.cloudPort, 443);
  EXPECT_EQ(config.localListenerPort, 80);
  EXPECT_TRUE(config.tlsVerify);
  EXPECT_EQ(config.tlsCaFile, "");
  EXPECT_EQ(config.paymentControl, std::string("/opt/ostravelpin/bin/") + kSimulatorPluginName);
  EXPECT_EQ(config.longTermPrivateKey.size(), 608u);
  EXPECT_TRUE(IsUpperHex(config.longTermPrivateKey));
  EXPECT_EQ(config.aesKeyEncrypted.size(), 512u);
  EXPECT_TRUE(IsUpperHex(config.aesKeyEncrypted));
  EXPECT_EQ(config.ComDevice(1), "/dev/ttyS0");
  EXPECT_EQ(config.ComDevice(255), "/dev/ttyS254");
  EXPECT_EQ(config.ComDevice(0), "");  // "0" means no serial port
  EXPECT_EQ(config.ComDevice(256), "");
}

// One text covers every reader rule: a byte order mark before the first comment, CRLF and LF line
// ends, blank lines, an indented comment, spaces around key and value, and a last line with no
// line feed. Overriding com3 leaves com4 at its default /dev/ttyS3.
TEST(Config, ParsesEveryKeyWithCommentsBlanksCrLfAndAByteOrderMark) {
  const std::string text =
      "\xEF\xBB\xBF# installation set-up\r\n"
      "\r\n"
      "cloud_host = pay.example.test\r\n"
      "  cloud_alt_host=alt.example.test  \n"
      "cloud_port = 8443\n"
      "local_listener_port = 65535\n"
      "\t# indented comment\n"
      "tls_verify = no\n"
      "tls_ca_file = /etc/ostravelpin/ca.pem\n"
      "payment_control = /opt/plugin.so\n"
      "com3 = /dev/ttyUSB0\n"
      "com255 = /dev/ttyACM1\n"
      "long_term_private_key = " +
      kHex608 +
      "\n"
      "aes_key_encrypted = " +
      kHex512;  // last line without LF
  // The defaults are passed in as the base, and the file's keys are laid over them. That is why
  // the com4 default checked below survives the parse.
  const OstravelpinConfig config = ParseConfig(text, "x.conf", DefaultConfig("/bin"));
  EXPECT_EQ(config.cloudHost, "pay.example.test");
  EXPECT_EQ(config.cloudAltHost, "alt.example.test");
  EXPECT_EQ(config.cloudPort, 8443);
  EXPECT_EQ(config.localListenerPort, 65535);
  EXPECT_FALSE(config.tlsVerify);
  EXPECT_EQ(config.tlsCaFile, "/etc/ostravelpin/ca.pem");
  EXPECT_EQ(config.paymentControl, "/opt/plugin.so");
  EXPECT_EQ(config.ComDevice(3), "/dev/ttyUSB0");
  EXPECT_EQ(config.ComDevice(255), "/dev/ttyACM1");
  EXPECT_EQ(config.ComDevice(4), "/dev/ttyS3");
  EXPECT_EQ(config.longTermPrivateKey, kHex608);
  EXPECT_EQ(config.aesKeyEncrypted, kHex512);
}

TEST(Config, BadLinesNameFileLineAndProblem) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"# ok\ncloud_hots = a\n", "site.conf:2: unknown key \"cloud_hots\""},
      {"\n\ncloud_host\n", "site.conf:3: expected \"key = value\", found \"cloud_host\""},
      {" = value\n", "site.conf:1: missing key before \"=\""},
      {"cloud_port = 0\n", "site.conf:1: cloud_port must be a port number from 1 to 65535, not \"0\""},
      {"cloud_port = 65536\n",
       "site.conf:1: cloud_port must be a port number from 1 to 65535, not \"65536\""},
      {"local_listener_port = 8o\n",
       "site.conf:1: local_listener_port must be a port number from 1 to 65535, not \"8o\""},
      {"cloud_port =\n", "site.conf:1: cloud_port must be a port number from 1 to 65535, not \"\""},
      {"tls_verify = true\n", "site.conf:1: tls_verify must be \"yes\" or \"no\", not \"true\""},
      {"com0 = /dev/ttyS9\n", "site.conf:1: unknown key \"com0\": COM numbers run from com1 to com255"},
      {"com256 = /dev/ttyS9\n", "site.conf:1: unknown key \"com256\": COM numbers run from com1 to com255"},
      {"com07 = /dev/ttyS9\n", "site.conf:1: unknown key \"com07\": COM numbers run from com1 to com255"},
      {"com2 =\n", "site.conf:1: com2 needs a value"},
      {"cloud_host = \n", "site.conf:1: cloud_host needs a value"},
      {"long_term_private_key = " + kHex608.substr(1) + "\n",
       "site.conf:1: long_term_private_key must be exactly 608 hexadecimal digits (found 607 characters)"},
      {"aes_key_encrypted = " + kHex512.substr(1) + "G\n",
       "site.conf:1: aes_key_encrypted must be exactly 512 hexadecimal digits (found 512 characters)"},
  };
  // ParseConfig's return value is ignored. The only pass is a ConfigError whose text matches, and
  // returning normally counts as a failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseConfig(c.text, "site.conf", DefaultConfig("/bin"));
      ADD_FAILURE() << "accepted";
    } catch (const ConfigError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// LoadConfig takes the search places plus the executable directory, which is used for the default
// plugin path. The first file found is used alone, with no merging: once the working-directory
// file exists, the executable directory's cloud_port=1001 and its payment_control are both gone.
TEST(Config, WorkingDirectoryFileWinsOverTheExecutableDirectory) {
  TempDir work;
  TempDir exe;
  // Neither file: the defaults, with the plugin beside the executable.
  OstravelpinConfig config = LoadConfig(WorkThenExe(work.Path(), exe.Path()), exe.Path());
  EXPECT_EQ(config.cloudPort, 443);
  EXPECT_EQ(config.paymentControl, (exe.Path() / kSimulatorPluginName).string());

  exe.Write("ostravelpin.conf", "cloud_port = 1001\npayment_control = plugins/engine.so\n");
  config = LoadConfig(WorkThenExe(work.Path(), exe.Path()), exe.Path());
  EXPECT_EQ(config.cloudPort, 1001);
  // A relative path in the file names a place beside that file.
  EXPECT_EQ(config.paymentControl, (exe.Path() / "plugins/engine.so").string());

  work.Write("ostravelpin.conf", "local_listener_port = 8080\n");
  config = LoadConfig(WorkThenExe(work.Path(), exe.Path()), exe.Path());
  EXPECT_EQ(config.cloudPort, 443);  // the executable directory's file is not read at all
  EXPECT_EQ(config.localListenerPort, 8080);
  EXPECT_EQ(config.paymentControl, (exe.Path() / kSimulatorPluginName).string());
}

TEST(Config, LoadReportsTheFilesPath) {
  TempDir work;
  work.Write("ostravelpin.conf", "cloud_port = 443\ntls_verify = maybe\n");
  const std::string path = (work.Path() / "ostravelpin.conf").string();
  try {
    LoadConfig(WorkThenExe(work.Path(), work.Path()), work.Path());
    ADD_FAILURE() << "accepted";
  } catch (const ConfigError& e) {
    EXPECT_EQ(std::string(e.what()), path + ":2: tls_verify must be \"yes\" or \"no\", not \"maybe\"");
  }

  std::filesystem::remove(work.Path() / "ostravelpin.conf");
  std::filesystem::create_directory(work.Path() / "ostravelpin.conf");
  EXPECT_THROW(LoadConfig(WorkThenExe(work.Path(), work.Path()), work.Path()), ConfigError);
}

// An environment made of a table: a variable absent from it is unset.
EnvLookup Env(std::map<std::string, std::string> table) {
  // The table is moved into the closure. The returned c_str therefore points into the closure's
  // own map and stays valid for as long as the lookup object lives. A name not in the table reads
  // as unset (nullptr).
  return [table = std::move(table)](const char* name) -> const char* {
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second.c_str();
  };
}

// Flattens the candidates to strings, marking required ones with a leading "!", so a whole search
// order compares in one EXPECT_EQ.
std::vector<std::string> Files(const std::vector<ConfigCandidate>& candidates) {
  std::vector<std::string> files;
  for (const ConfigCandidate& c : candidates) files.push_back((c.required ? "!" : "") + c.file.string());
  return files;
}

// The order checked is: the --config file (required), OSTRAVELPIN_CONF (required), the working
// directory, the executable directory, then XDG_CONFIG_HOME/ostravelpin (or
// HOME/.config/ostravelpin when XDG_CONFIG_HOME is unset), then the system file. In the first case
// HOME is ignored because XDG_CONFIG_HOME is set. An empty OSTRAVELPIN_SYSTEM_CONF removes the
// system file, and a non-empty one replaces /etc/ostravelpin/ostravelpin.conf.
TEST(ConfigSearch, PlacesInOrderWithTheirEnvironment) {
  const std::filesystem::path work = "/w", exe = "/opt/o/bin";
  struct Case {
    const char* name;
    std::optional<std::filesystem::path> explicitFile;
    std::map<std::string, std::string> env;
    std::vector<std::string> files;  // "!" marks a file that must exist
  };
  const Case cases[] = {
      {"everything set",
       "/c/given.conf",
       {{"OSTRAVELPIN_CONF", "/e/env.conf"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}},
       {"!/c/given.conf", "!/e/env.conf", "/w/ostravelpin.conf", "/opt/o/bin/ostravelpin.conf",
        "/x/ostravelpin/ostravelpin.conf", "/etc/ostravelpin/ostravelpin.conf"}},
      {"HOME stands in for XDG_CONFIG_HOME",
       std::nullopt,
       {{"HOME", "/h"}},
       {"/w/ostravelpin.conf", "/opt/o/bin/ostravelpin.conf", "/h/.config/ostravelpin/ostravelpin.conf",
        "/etc/ostravelpin/ostravelpin.conf"}},
      {"empty or relative values count as unset; the system file can be switched off",
       std::nullopt,
       {{"OSTRAVELPIN_CONF", ""}, {"XDG_CONFIG_HOME", "rel"}, {"OSTRAVELPIN_SYSTEM_CONF", ""}},
       {"/w/ostravelpin.conf", "/opt/o/bin/ostravelpin.conf"}},
      {"another system file",
       std::nullopt,
       {{"OSTRAVELPIN_SYSTEM_CONF", "/s/site.conf"}},
       {"/w/ostravelpin.conf", "/opt/o/bin/ostravelpin.conf", "/s/site.conf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Files(ConfigCandidates(c.explicitFile, work, exe, Env(c.env))), c.files);
  }
}

// OSTRAVELPIN_SYSTEM_CONF is set empty so that a file under /etc on the test machine cannot be
// found. A relative payment_control resolves beside the XDG file that named it. Writing the
// executable-directory file later makes it win, since it comes earlier in the order than the XDG
// place.
TEST(ConfigSearch, FirstFoundWinsAndSaysWhichFileItWas) {
  TempDir work, exe, xdg;
  std::filesystem::create_directories(xdg.Path() / "ostravelpin");
  xdg.Write("ostravelpin/ostravelpin.conf", "cloud_port = 1003\npayment_control = engine.so\n");
  EnvLookup env = Env({{"XDG_CONFIG_HOME", xdg.Path().string()}, {"OSTRAVELPIN_SYSTEM_CONF", ""}});

  OstravelpinConfig config =
      LoadConfig(ConfigCandidates(std::nullopt, work.Path(), exe.Path(), env), exe.Path());
  EXPECT_EQ(config.cloudPort, 1003);
  EXPECT_EQ(config.paymentControl, (xdg.Path() / "ostravelpin" / "engine.so").string());
  EXPECT_EQ(ConfigSourceText(config),
            "Configuration: " + (xdg.Path() / "ostravelpin/ostravelpin.conf").string());

  exe.Write("ostravelpin.conf", "cloud_port = 1002\n");
  config = LoadConfig(ConfigCandidates(std::nullopt, work.Path(), exe.Path(), env), exe.Path());
  EXPECT_EQ(config.cloudPort, 1002);

  // --config beats every other place; one that does not exist is an error, not a fallback.
  work.Write("given.conf", "cloud_port = 1001\n");
  config = LoadConfig(ConfigCandidates(work.Path() / "given.conf", work.Path(), exe.Path(), env), exe.Path());
  EXPECT_EQ(config.cloudPort, 1001);
  try {
    LoadConfig(ConfigCandidates(work.Path() / "missing.conf", work.Path(), exe.Path(), env), exe.Path());
    ADD_FAILURE() << "accepted";
  } catch (const ConfigError& e) {
    EXPECT_EQ(std::string(e.what()), (work.Path() / "missing.conf").string() + ": no such file");
  }

  // No file anywhere: the built-in defaults, said so.
  config = LoadConfig(
      ConfigCandidates(std::nullopt, work.Path(), work.Path(), Env({{"OSTRAVELPIN_SYSTEM_CONF", ""}})),
      work.Path());
  // An empty source is how a configuration built purely from defaults is marked. ConfigSourceText
  // turns that into the "built-in defaults" wording.
  EXPECT_TRUE(config.source.empty());
  EXPECT_EQ(ConfigSourceText(config), "Configuration: built-in defaults (no ostravelpin.conf found)");
}

// The lookup tries dir/name, then dir/relative/name, and falls back to dir/name when neither
// exists. The second result compares equal to root/lib/o/p.so, so the ".." step does not stay in
// the returned path.
TEST(InstallPaths, ShippedFilesBesideTheProgramElseInTheInstalledLayout) {
  TempDir root;
  const std::filesystem::path bin = root.Path() / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(root.Path() / "lib/o");
  // Neither: the place beside the program, for the message that names it.
  EXPECT_EQ(FindShippedFile(bin, "p.so", "../lib/o"), bin / "p.so");
  root.Write("lib/o/p.so", "");
  EXPECT_EQ(FindShippedFile(bin, "p.so", "../lib/o"), root.Path() / "lib/o/p.so");
  root.Write("bin/p.so", "");  // the build tree's layout wins
  EXPECT_EQ(FindShippedFile(bin, "p.so", "../lib/o"), bin / "p.so");
}

// XDG_DATA_HOME/ostravelpin is used when set, even if HOME points somewhere nonexistent. Otherwise
// HOME/.local/share/ostravelpin is used. The directory is created with its parents, and an
// existing one is accepted. A regular file in the path, or neither variable set, throws
// std::runtime_error.
TEST(InstallPaths, MenuLaunchesWorkInTheUsersDataDirectory) {
  TempDir home;
  // Made when missing, with its parents, for the owner alone.
  std::filesystem::path dir = MenuWorkingDirectory(Env({{"HOME", home.Path().string()}}));
  EXPECT_EQ(dir, home.Path() / ".local/share/ostravelpin");
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  // Masking with perms::all keeps only the rwx bits for owner, group and others, so the check is
  // exactly 0700.
  EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  dir = MenuWorkingDirectory(
      Env({{"HOME", "/nonexistent"}, {"XDG_DATA_HOME", (home.Path() / "data").string()}}));
  EXPECT_EQ(dir, home.Path() / "data/ostravelpin");
  EXPECT_NO_THROW(MenuWorkingDirectory(Env({{"XDG_DATA_HOME", (home.Path() / "data").string()}})));  // exists

  home.Write("file", "");
  EXPECT_THROW(MenuWorkingDirectory(Env({{"XDG_DATA_HOME", (home.Path() / "file").string()}})),
               std::runtime_error);
  EXPECT_THROW(MenuWorkingDirectory(Env({})), std::runtime_error);
}

TEST(Config, ExecutableDirIsWhereTheTestProgramLives) {
  // Both sides are canonicalised, so symlinks or a differently spelled path to the same directory
  // still compare equal.
  EXPECT_EQ(std::filesystem::canonical(ExecutableDir()), std::filesystem::canonical(OSTRAVELPIN_BIN_DIR));
}

}  // namespace
