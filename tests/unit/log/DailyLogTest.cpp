#include "log/DailyLog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "state/FileBytes.h"
#include "support/TestConsole.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFlushMs = 10000;

std::tm LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// The file's bytes; empty when it does not exist.
std::string ReadBytes(const fs::path& path) { return ReadWholeFile(path).value_or(""); }

std::size_t CountOccurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    ++count;
  return count;
}

// A working directory of its own with VORLAKE_LOGS in it, removed afterwards.
class DailyLogTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(m_dir / "VORLAKE_LOGS"); }

  fs::path Logs() const { return m_dir / "VORLAKE_LOGS"; }
  static CDailyLog::LocalClock FixedClock(std::tm at) {
    return [at] { return at; };
  }

  TestConsoleDir m_tempDir;
  const fs::path& m_dir = m_tempDir.path;
};

const std::tm kNewYearsEve = LocalTime(2025, 12, 31, 14, 3, 7);

}  // namespace

TEST(DailyLogNames, FileNamesFromDateAndReceiptName) {
  EXPECT_EQ(CDailyLog::DailyFileName(LocalTime(2025, 12, 31, 0, 0, 0)), "VORLAKE_LOGS/USA12312025.log");
  EXPECT_EQ(CDailyLog::DailyFileName(LocalTime(2026, 1, 2, 23, 59, 59)), "VORLAKE_LOGS/USA01022026.log");
  EXPECT_EQ(CDailyLog::ReceiptFileName("Case 7"), "VORLAKE_LOGS/Case 7.txt");
  EXPECT_EQ(CDailyLog::AltReceiptFileName("Receipt"), "VORLAKE_LOGS/ALTReceipt.txt");
}

TEST_F(DailyLogTest, EntryBytesOnDisk) {
  struct Case {
    const char* text;
    const char* onDisk;
  };
  const Case cases[] = {
      {"Startup Ostravelpin Version 1.00", "[14:03:07]Startup Ostravelpin Version 1.00\r\n----------\r\n"},
      // A request with CR LF line ends keeps its CR before the expanded LF.
      {"<TStream>\r\n\t<Admin/>\r\n</TStream>\r\n",
       "[14:03:07]<TStream>\r\r\n\t<Admin/>\r\r\n</TStream>\r\r\n\r\n----------\r\n"},
      {"a\nb", "[14:03:07]a\r\nb\r\n----------\r\n"},
      {"abTranType=Administrative;cd", "[14:03:07]abcd\r\n----------\r\n"},
      // Only the first occurrence goes, with the one character after it.
      {"TranType=Administrative;xTranType=Administrative;y",
       "[14:03:07]xTranType=Administrative;y\r\n----------\r\n"},
      {"endTranType=Administrative", "[14:03:07]end\r\n----------\r\n"},
      {"TranType=Administrative\nnext", "[14:03:07]next\r\n----------\r\n"},
      {"TranType=Administrativ", "[14:03:07]TranType=Administrativ\r\n----------\r\n"},
      {"", "[14:03:07]\r\n----------\r\n"},
  };
  std::string expected;
  {
    CDailyLog log(m_dir, FixedClock(kNewYearsEve));
    for (const Case& c : cases) {
      ASSERT_TRUE(log.Log("%s", c.text));
      expected += c.onDisk;
    }
    ASSERT_TRUE(log.Flush(kFlushMs));
  }
  EXPECT_EQ(ReadBytes(Logs() / "USA12312025.log"), expected);
}

TEST_F(DailyLogTest, FormatsArgumentsLikePrintf) {
  CDailyLog log(m_dir, FixedClock(kNewYearsEve));
  ASSERT_TRUE(log.Log("%s%s\n%s", "TRACE DATA:", "", "<x/>"));
  ASSERT_TRUE(log.Log("ATquest->%s %d%%", "A1", 42));
  ASSERT_TRUE(log.Flush(kFlushMs));
  EXPECT_EQ(ReadBytes(Logs() / "USA12312025.log"),
            "[14:03:07]TRACE DATA:\r\n<x/>\r\n----------\r\n[14:03:07]ATquest->A1 42%\r\n----------\r\n");
}

TEST_F(DailyLogTest, LongEntryIsWrittenWhole) {
  // Longer than any buffer the formatting uses, with a line end inside.
  const std::string body = std::string(70000, 'x') + "\n" + std::string(5000, 'y');
  CDailyLog log(m_dir, FixedClock(kNewYearsEve));
  ASSERT_TRUE(log.Log("%s", body.c_str()));
  ASSERT_TRUE(log.Flush(kFlushMs));
  EXPECT_EQ(ReadBytes(Logs() / "USA12312025.log"),
            "[14:03:07]" + std::string(70000, 'x') + "\r\n" + std::string(5000, 'y') + "\r\n----------\r\n");
}

TEST_F(DailyLogTest, AppendsToAnExistingDailyFile) {
  { std::ofstream(Logs() / "USA12312025.log", std::ios::binary) << "earlier\r\n"; }
  CDailyLog log(m_dir, FixedClock(kNewYearsEve));
  ASSERT_TRUE(log.Log("later"));
  ASSERT_TRUE(log.Flush(kFlushMs));
  EXPECT_EQ(ReadBytes(Logs() / "USA12312025.log"), "earlier\r\n[14:03:07]later\r\n----------\r\n");
}

TEST_F(DailyLogTest, ReceiptLineIsNeverAFormat) {
  CDailyLog log(m_dir, FixedClock(kNewYearsEve));
  ASSERT_TRUE(log.LogReceipt("TOTAL %d %s 100%"));
  ASSERT_TRUE(log.LogReceipt("two\r\nlines"));
  ASSERT_TRUE(log.LogReceipt(""));
  ASSERT_TRUE(log.Flush(kFlushMs));
  EXPECT_EQ(ReadBytes(Logs() / "Receipt.txt"), "TOTAL %d %s 100%\r\ntwo\r\r\nlines\r\n\r\n");
  EXPECT_FALSE(fs::exists(Logs() / "USA12312025.log"));  // no stamp, no separator, no daily entry
}

TEST_F(DailyLogTest, TwoQueuesKeepTheirOwnOrder) {
  constexpr int kRounds = 2000;
  std::string expectedLog;
  std::string expectedReceipt;
  {
    CDailyLog log(m_dir, FixedClock(kNewYearsEve));
    for (int i = 0; i < kRounds; ++i) {
      const std::string n = std::to_string(i);
      ASSERT_TRUE(log.LogReceipt("line " + n));
      ASSERT_TRUE(log.Log("entry %d", i));
      expectedReceipt += "line " + n + "\r\n";
      expectedLog += "[14:03:07]entry " + n + "\r\n----------\r\n";
    }
    ASSERT_TRUE(log.Flush(kFlushMs));
  }
  EXPECT_EQ(ReadBytes(Logs() / "USA12312025.log"), expectedLog);
  EXPECT_EQ(ReadBytes(Logs() / "Receipt.txt"), expectedReceipt);
}

TEST_F(DailyLogTest, ReceiptLineKeepsTheNameSetWhenQueued) {
  CDailyLog log(m_dir, FixedClock(kNewYearsEve));
  EXPECT_EQ(log.ReceiptName(), "Receipt");
  log.SetReceiptName("Case1");
  ASSERT_TRUE(log.LogReceipt("one a"));
  ASSERT_TRUE(log.LogReceipt("one b"));
  log.SetReceiptName("Case2");
  ASSERT_TRUE(log.LogReceipt("two"));
  log.SetReceiptName("Case1");
  ASSERT_TRUE(log.LogReceipt("one c"));
  ASSERT_TRUE(log.Flush(kFlushMs));
  EXPECT_EQ(ReadBytes(Logs() / "Case1.txt"), "one a\r\none b\r\none c\r\n");
  EXPECT_EQ(ReadBytes(Logs() / "Case2.txt"), "two\r\n");
}

TEST_F(DailyLogTest, EntryQueuedBeforeMidnightLandsInNextDaysFile) {
  // The first reading of the clock stamps the entry; the writer reads it again for the date.
  std::atomic<int> calls{0};
  CDailyLog log(m_dir, [&calls] {
    return calls++ == 0 ? LocalTime(2025, 12, 31, 23, 59, 59) : LocalTime(2026, 1, 1, 0, 0, 1);
  });
  ASSERT_TRUE(log.Log("late"));
  ASSERT_TRUE(log.Flush(kFlushMs));
  EXPECT_FALSE(fs::exists(Logs() / "USA12312025.log"));
  EXPECT_EQ(ReadBytes(Logs() / "USA01012026.log"), "[23:59:59]late\r\n----------\r\n");
}

TEST_F(DailyLogTest, MissingDirectoryStopsLoggingForGood) {
  fs::remove(Logs());
  CDailyLog log(m_dir, FixedClock(kNewYearsEve));
  EXPECT_TRUE(log.Log("first"));  // queued; the writer finds no directory
  EXPECT_FALSE(log.Flush(kFlushMs));
  EXPECT_TRUE(log.IsStopped());
  EXPECT_FALSE(log.Log("second"));
  EXPECT_FALSE(log.LogReceipt("line"));
  // Creating the directory later does not bring logging back.
  fs::create_directory(Logs());
  EXPECT_FALSE(log.Log("third"));
  EXPECT_FALSE(log.Flush(100));
  EXPECT_TRUE(fs::is_empty(Logs()));
  EXPECT_GE(log.DroppedCount(), 1u);
}

TEST_F(DailyLogTest, EntriesQueuedJustBeforeStopAreWritten) {
  constexpr int kEntries = 20000;
  {
    CDailyLog log(m_dir, FixedClock(kNewYearsEve));
    for (int i = 0; i < kEntries; ++i) ASSERT_TRUE(log.Log("entry %d", i));
    ASSERT_TRUE(log.LogReceipt("last receipt line"));
  }  // destruction stops the writer after a last pass
  const std::string written = ReadBytes(Logs() / "USA12312025.log");
  EXPECT_EQ(CountOccurrences(written, "\r\n----------\r\n"), static_cast<std::size_t>(kEntries));
  EXPECT_NE(written.find("[14:03:07]entry 19999\r\n----------\r\n"), std::string::npos);
  EXPECT_EQ(ReadBytes(Logs() / "Receipt.txt"), "last receipt line\r\n");
}

TEST_F(DailyLogTest, StopIsFinal) {
  CDailyLog log(m_dir, FixedClock(kNewYearsEve));
  ASSERT_TRUE(log.Log("before"));
  log.Stop();
  EXPECT_TRUE(log.IsStopped());
  EXPECT_FALSE(log.Log("after"));
  EXPECT_FALSE(log.LogReceipt("after"));
  log.Stop();  // a second stop is harmless
  EXPECT_EQ(ReadBytes(Logs() / "USA12312025.log"), "[14:03:07]before\r\n----------\r\n");
}

TEST_F(DailyLogTest, StopGivesUpOnAStuckWriter) {
  // Opening a FIFO for writing blocks until someone reads it: the writer hangs in its open.
  const fs::path fifo = Logs() / "USA12312025.log";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto log = std::make_unique<CDailyLog>(m_dir, FixedClock(kNewYearsEve));
  ASSERT_TRUE(log->Log("stuck"));
  const auto start = std::chrono::steady_clock::now();
  log->Stop(200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));  // returned, did not hang
  EXPECT_FALSE(log->Log("after"));
  log.reset();  // the writer left behind keeps what it needs

  // Release the writer: it still writes its batch, then closes the pipe.
  const int reader = open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  std::string received;
  char buffer[256];
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
    received.append(buffer, static_cast<std::size_t>(n));
  close(reader);
  EXPECT_EQ(received, "[14:03:07]stuck\r\n----------\r\n");
}

TEST_F(DailyLogTest, ReceiptFallsBackToAltFile) {
  fs::create_directory(Logs() / "Receipt.txt");  // the receipt file's path cannot be opened
  CDailyLog log(m_dir, FixedClock(kNewYearsEve));
  ASSERT_TRUE(log.LogReceipt("first"));
  ASSERT_TRUE(log.LogReceipt("second"));
  ASSERT_TRUE(log.Flush(kFlushMs));
  EXPECT_EQ(ReadBytes(Logs() / "ALTReceipt.txt"), "first\r\nsecond\r\n");
  EXPECT_EQ(log.DroppedCount(), 0u);
}

TEST_F(DailyLogTest, ReceiptBatchDroppedWhenBothFilesUnavailable) {
  fs::create_directory(Logs() / "Held.txt");
  fs::create_directory(Logs() / "ALTHeld.txt");
  CDailyLog log(m_dir, FixedClock(kNewYearsEve));
  log.SetReceiptName("Held");
  ASSERT_TRUE(log.LogReceipt("lost a"));
  ASSERT_TRUE(log.LogReceipt("lost b"));
  EXPECT_FALSE(log.Flush(kFlushMs));  // the loss is reported, not hidden
  EXPECT_EQ(log.DroppedCount(), 2u);

  // Logging goes on: the daily log and another receipt name still work.
  log.SetReceiptName("Free");
  ASSERT_TRUE(log.LogReceipt("kept"));
  ASSERT_TRUE(log.Log("still logging"));
  EXPECT_TRUE(log.Flush(kFlushMs));
  EXPECT_EQ(ReadBytes(Logs() / "Free.txt"), "kept\r\n");
  EXPECT_EQ(ReadBytes(Logs() / "USA12312025.log"), "[14:03:07]still logging\r\n----------\r\n");
}

TEST_F(DailyLogTest, WriteErrorDropsTheBatchButNotTheLog) {
  // A daily file that opens but refuses every write.
  fs::create_symlink("/dev/full", Logs() / "USA12312025.log");
  std::atomic<bool> fullDisk{true};
  CDailyLog log(m_dir, [&fullDisk] { return fullDisk ? kNewYearsEve : LocalTime(2026, 1, 1, 9, 0, 0); });
  ASSERT_TRUE(log.Log("one"));
  ASSERT_TRUE(log.Log("two"));
  EXPECT_FALSE(log.Flush(kFlushMs));
  EXPECT_FALSE(log.IsStopped());
  EXPECT_EQ(log.DroppedCount(), 2u);

  fullDisk = false;  // the next pass opens the next day's file afresh
  ASSERT_TRUE(log.Log("three"));
  EXPECT_TRUE(log.Flush(kFlushMs));
  EXPECT_EQ(ReadBytes(Logs() / "USA01012026.log"), "[09:00:00]three\r\n----------\r\n");
}

TEST_F(DailyLogTest, BaseDirectoryCanBeSetBeforeLogging) {
  const fs::path other = m_dir / "elsewhere";
  fs::create_directories(other / "VORLAKE_LOGS");
  CDailyLog log({}, FixedClock(kNewYearsEve));
  log.SetBaseDirectory(other);
  EXPECT_EQ(log.BaseDirectory(), other);
  ASSERT_TRUE(log.Log("moved"));
  ASSERT_TRUE(log.LogReceipt("moved"));
  ASSERT_TRUE(log.Flush(kFlushMs));
  EXPECT_TRUE(fs::exists(other / "VORLAKE_LOGS" / "USA12312025.log"));
  EXPECT_EQ(ReadBytes(other / "VORLAKE_LOGS" / "Receipt.txt"), "moved\r\n");
}

TEST_F(DailyLogTest, ConcurrentCallersLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  {
    CDailyLog log(m_dir, FixedClock(kNewYearsEve));
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t)
      callers.emplace_back([&log, t] {
        for (int i = 0; i < kPerThread; ++i) {
          log.Log("t%d e%d", t, i);
          log.LogReceipt("r");
        }
      });
    for (std::thread& caller : callers) caller.join();
    EXPECT_TRUE(log.Flush(kFlushMs));
  }
  EXPECT_EQ(CountOccurrences(ReadBytes(Logs() / "USA12312025.log"), "----------\r\n"),
            static_cast<std::size_t>(kThreads * kPerThread));
  EXPECT_EQ(ReadBytes(Logs() / "Receipt.txt").size(), static_cast<std::size_t>(kThreads * kPerThread) * 3);
}

// The process-wide log, through the free functions, in a child process of its own: the
// entries queued right before exit must reach the file through the exit flush.
TEST_F(DailyLogTest, ProcessLogWritesPendingEntriesAtExit) {
  // Forked without re-running the program, so the child shares this test's directory; the
  // parent has started no log of its own.
  GTEST_FLAG_SET(death_test_style, "fast");
  const fs::path dir = m_dir;
  EXPECT_EXIT(
      {
        CDailyLog::Instance().SetBaseDirectory(dir);
        CDailyLog::Instance().SetReceiptName("AtExit");
        for (int i = 0; i < 5000; ++i) Log("pending %d", i);
        LogReceipt("receipt %d");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::string written;  // the child may have crossed midnight: read every daily file
  for (const fs::directory_entry& file : fs::directory_iterator(Logs()))
    if (file.path().extension() == ".log") written += ReadBytes(file.path());
  EXPECT_EQ(CountOccurrences(written, "----------\r\n"), 5000u);
  EXPECT_TRUE(std::regex_search(written, std::regex(R"(^\[\d\d:\d\d:\d\d\]pending 0\r\n----------\r\n)")));
  EXPECT_EQ(ReadBytes(Logs() / "AtExit.txt"), "receipt %d\r\n");
}

// The log under load: several threads queue 100,000 entries between them as fast as they can,
// then the process exits as usual. Every entry is on disk, each thread's in the order queued.
TEST_F(DailyLogTest, HundredThousandEntriesFromSeveralThreadsAreAllOnDiskInOrderAfterExit) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 25000;
  GTEST_FLAG_SET(death_test_style, "fast");
  const fs::path dir = m_dir;
  EXPECT_EXIT(
      {
        CDailyLog::Instance().SetBaseDirectory(dir);
        std::vector<std::thread> callers;
        for (int t = 0; t < kThreads; ++t)
          callers.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i) Log("load t%d e%d", t, i);
          });
        for (std::thread& caller : callers) caller.join();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::vector<std::string> files;  // the child may have crossed midnight: every daily file, by date
  for (const fs::directory_entry& file : fs::directory_iterator(Logs()))
    if (file.path().extension() == ".log") files.push_back(file.path().string());
  std::sort(files.begin(), files.end());
  std::string written;
  for (const std::string& file : files) written += ReadBytes(file);
  std::vector<int> next(kThreads, 0);
  int entries = 0;
  bool ordered = true;
  const std::regex entry(R"(\]load t(\d) e(\d+)\r\n----------\r\n)");
  for (auto it = std::sregex_iterator(written.begin(), written.end(), entry); it != std::sregex_iterator(); ++it) {
    const auto thread = static_cast<std::size_t>(std::stoi((*it)[1].str()));
    const int number = std::stoi((*it)[2].str());
    ASSERT_LT(thread, next.size());
    ordered = ordered && number == next[thread];
    next[thread] = number + 1;
    ++entries;
  }
  EXPECT_EQ(entries, kThreads * kPerThread);
  EXPECT_TRUE(ordered) << "a thread's entries are out of order";
  for (std::size_t t = 0; t < next.size(); ++t) EXPECT_EQ(next[t], kPerThread) << "thread " << t;
}
