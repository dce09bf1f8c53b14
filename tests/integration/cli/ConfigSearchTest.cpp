// Which ostravelpin.conf the command line reads: --config, $OSTRAVELPIN_CONF, the working
// directory, and --verbose saying which one it was.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "CliRunner.h"

namespace {

// Sets an environment variable for the programs a test starts, and takes it away after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : m_name(name) { ::setenv(name, value.c_str(), 1); }
  ~ScopedEnv() { ::unsetenv(m_name); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* m_name;
};

// Each place holds a file of its own; --verbose names the one that was read.
TEST_F(CliTest, VerboseNamesTheFileAndConfigBeatsEveryOtherPlace) {
  Write("ostravelpin.conf", "cloud_port = 1001\n");
  Write("given.conf", "cloud_port = 1002\n");
  Write("env.conf", "cloud_port = 1003\n");
  const std::string dir = std::filesystem::canonical(m_dir).string();

  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* env;  // OSTRAVELPIN_CONF, or nullptr
    std::string file;
  };
  const Case cases[] = {
      {"working directory", {"compose", "--verbose", "EMVSale"}, nullptr, dir + "/ostravelpin.conf"},
      {"environment", {"compose", "EMVSale", "--verbose"}, "env.conf", dir + "/env.conf"},
      {"--config",
       {"compose", "--config", "given.conf", "--verbose", "EMVSale"},
       "env.conf",
       dir + "/given.conf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScopedEnv> env;
    if (c.env) env = std::make_unique<ScopedEnv>("OSTRAVELPIN_CONF", (m_dir / c.env).string());
    CliResult r = Run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "ostravelpin-cli: Configuration: " + c.file + "\n");
    EXPECT_NE(r.out.find("<TranCode>EMVSale</TranCode>"), std::string::npos);
  }
  // Without --verbose nothing is said.
  EXPECT_EQ(Run({"compose", "EMVSale"}).err, "");
}

TEST_F(CliTest, AConfigurationAskedForByNameMustExist) {
  CliResult r = Run({"compose", "--config", "missing.conf", "EMVSale"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("missing.conf: no such file"), std::string::npos) << r.err;

  ScopedEnv env("OSTRAVELPIN_CONF", (m_dir / "gone.conf").string());
  r = Run({"compose", "EMVSale"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("gone.conf: no such file"), std::string::npos) << r.err;

  r = Run({"compose", "EMVSale", "--config"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--config"), std::string::npos) << r.err;
}

}  // namespace
