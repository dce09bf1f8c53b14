// The console's own files survive a kill at any moment: a child rewrites one of them over and
// over, alternating two versions, and is killed at spread moments. Each time the file must be
// one of the two versions whole, never empty or mixed. A receipt file, which only grows, must
// hold whole receipts only.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>

#include "TempDir.h"
#include "console/Console.h"
#include "log/DailyLog.h"
#include "state/ControlIds.h"
#include "state/FileBytes.h"
#include "support/ScriptedOperator.h"

namespace {

constexpr int kRuns = 200;

// write(version) stores version 0 or 1; the file must always read as one of the two results.
void KillDuringRewrites(const std::filesystem::path& file, const std::function<void(int)>& write) {
  write(1);
  const std::string second = ReadWholeFile(file).value_or("");
  write(0);
  const std::string first = ReadWholeFile(file).value_or("");
  ASSERT_NE(first, second);
  std::set<std::string> seen;
  for (int run = 0; run < kRuns; ++run) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 1;; ++i) write(i % 2);
    }
    // Spread over the first few milliseconds of the child's rewrites, in steps of 17 us.
    ::usleep(static_cast<useconds_t>(200 + (run * 17) % 4000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string now = ReadWholeFile(file).value_or("<missing>");
    ASSERT_TRUE(now == first || now == second) << "run " << run << ": " << now.size() << " bytes";
    seen.insert(now);
  }
  // Both versions were caught in place at some point: the kills did land amid the rewrites.
  EXPECT_EQ(seen.size(), 2u);
}

class CrashSafeFiles : public ::testing::Test {
 protected:
  TempDir m_dir;
  ScriptedOperator m_operator;
  CConsole m_console{m_operator, OstravelpinConfig{}, m_dir.Path()};
};

TEST_F(CrashSafeFiles, SettingsAreTheOldOrTheNewSetUp) {
  KillDuringRewrites(m_dir.Path() / "settings.dat", [&](int version) {
    m_console.State().SetText(ctl::kMerchantId, version == 0 ? "old" : std::string(3000, 'M'));
    m_console.State().SetText(ctl::kPassword, version == 0 ? "pw" : "a much longer new password");
    m_console.SaveSettings();
  });
}

TEST_F(CrashSafeFiles, SequenceNumberIsTheOldOrTheNewNumber) {
  KillDuringRewrites(m_dir.Path() / "testseqNo.dat", [&](int version) {
    m_console.State().EditValues(
        [&](ConsoleValues& v) { v.sequenceNumber = version == 0 ? "0010010990" : "0010011000"; });
    m_console.WriteSequenceNumber();
  });
}

TEST_F(CrashSafeFiles, ASavedStateIsTheOldOrTheNewDocument) {
  // The command line's --save-state writes through the same replacement, owner-only.
  const std::filesystem::path file = m_dir.Path() / "state.json";
  const std::string documents[] = {"{\"fields\": {\"1012\": \"old\"}}\n",
                                   "{\"fields\": {\"1012\": \"" + std::string(20000, 'n') + "\"}}\n"};
  KillDuringRewrites(file, [&](int version) {
    // Runs in the child that is killed mid-write: only what the file holds afterwards counts.
    static_cast<void>(
        ReplaceFileContents(file, documents[version], 0600, ".tmp" + std::to_string(::getpid())));
  });
}

TEST(CrashSafeReceipts, AReceiptIsAppendedWholeOrNotAtAll) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path() / CDailyLog::kLogDirectory);
  const std::filesystem::path file = dir.Path() / CDailyLog::ReceiptFileName(CDailyLog::kDefaultReceiptName);
  // A receipt of several pages on disk, so a write cut short would show.
  std::string receipt = "BEGIN";
  for (int line = 0; line < 300; ++line) receipt += "\nLINE " + std::to_string(line) + std::string(40, '.');
  receipt += "\nEND";
  {
    CDailyLog log(dir.Path());
    log.LogReceipt(receipt);
    ASSERT_TRUE(log.Flush(5000));
  }
  const std::string one = ReadWholeFile(file).value_or("");
  ASSERT_GT(one.size(), 3u * 4096u);
  std::filesystem::remove(file);

  for (int run = 0; run < kRuns; ++run) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CDailyLog log(dir.Path());
      for (;;) {
        log.LogReceipt(receipt);
        log.Flush(5000);
      }
    }
    ::usleep(static_cast<useconds_t>(200 + (run * 17) % 4000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  {
    // The next receipt after the last kill takes back a receipt that kill cut short.
    CDailyLog log(dir.Path());
    log.LogReceipt(receipt);
    ASSERT_TRUE(log.Flush(5000));
  }
  const std::string now = ReadWholeFile(file).value_or("");
  ASSERT_GT(now.size(), one.size()) << "the kills never let a receipt through";
  ASSERT_EQ(now.size() % one.size(), 0u) << "a receipt was cut at " << now.size() % one.size();
  for (std::size_t at = 0; at < now.size(); at += one.size())
    ASSERT_EQ(now.compare(at, one.size(), one), 0) << "the receipt at byte " << at << " is mixed";
}

}  // namespace
