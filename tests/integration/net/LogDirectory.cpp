// Everything these tests log goes to a temporary directory of their own, removed at the end,
// rather than into the working directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "log/DailyLog.h"
#include "support/TestConsole.h"

namespace {

class TemporaryLogDirectory : public ::testing::Environment {
 public:
  void SetUp() override {
    m_dir = std::make_unique<TestConsoleDir>();
    std::filesystem::create_directories(m_dir->path / CDailyLog::kLogDirectory);
    CDailyLog::Instance().SetBaseDirectory(m_dir->path);
  }
  void TearDown() override {
    CDailyLog::Instance().Flush(5000);
    m_dir.reset();
  }

 private:
  std::unique_ptr<TestConsoleDir> m_dir;
};

[[maybe_unused]] ::testing::Environment* const kLogDirectory =
    ::testing::AddGlobalTestEnvironment(new TemporaryLogDirectory);

}  // namespace
