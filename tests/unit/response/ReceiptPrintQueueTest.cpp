// The background print queue with a stand-in print tool, run as a real process for each job:
// a shell script that records when it starts and ends on a receipt file, the last line of the
// file when it started, and whether another run on the same file was still going.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "response/ReceiptPrintQueue.h"
#include "state/FileBytes.h"
#include "support/TestConsole.h"

namespace {

using namespace std::chrono_literals;

// One line of the tool's record: "start <name> line <n>", "end <name>" or "overlap <name>".
struct Event {
  std::string what;
  std::string name;
  int line = 0;  // start: the number of the file's last line when the run began (0: empty)
};

class ReceiptPrintQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "<file>.busy" is a directory while a run on <file> goes on: mkdir fails for a second one.
    // A file with "<file>.gate" beside it waits (10 s at most) until "<file>.open" appears.
    // Files whose name starts with "fail" print, then fail with status 3.
    std::ofstream(m_tool)
        << "#!/bin/sh\n"
        << "f=$1\n"
        << "name=${f##*/}; name=${name%.txt}\n"
        << "events='" << Events().string() << "'\n"
        << "mkdir \"$f.busy\" 2>/dev/null || echo \"overlap $name\" >> \"$events\"\n"
        << "echo \"start $name $(tail -n 1 \"$f\" 2>/dev/null)\" >> \"$events\"\n"
        << "if [ -e \"$f.gate\" ]; then\n"
        << "  n=0\n"
        << "  while [ ! -e \"$f.open\" ] && [ $n -lt 1000 ]; do sleep 0.01; n=$((n + 1)); done\n"
        << "fi\n"
        << "sleep 0.01\n"
        << "echo \"end $name\" >> \"$events\"\n"
        << "rmdir \"$f.busy\"\n"
        << "case $name in fail*) exit 3;; esac\n";
    std::filesystem::permissions(m_tool, std::filesystem::perms::owner_all);
  }

  std::filesystem::path File(const std::string& name) const { return m_dir / (name + ".txt"); }
  std::filesystem::path Events() const { return m_dir / "events"; }

  void AppendLine(const std::string& name, int n) {
    std::ofstream(File(name), std::ios::app) << "line " << n << "\n";
  }

  std::vector<Event> Recorded() const {
    std::vector<Event> events;
    std::istringstream text(ReadWholeFile(Events()).value_or(""));
    std::string line;
    while (std::getline(text, line)) {
      std::istringstream fields(line);
      Event e;
      std::string word;
      fields >> e.what >> e.name >> word >> e.line;
      events.push_back(e);
    }
    return events;
  }
  std::vector<Event> Recorded(const std::string& name) const {
    std::vector<Event> events;
    for (const Event& e : Recorded())
      if (e.name == name) events.push_back(e);
    return events;
  }
  bool Has(const std::string& what, const std::string& name) const {
    for (const Event& e : Recorded(name))
      if (e.what == what) return true;
    return false;
  }

  static bool WaitFor(const std::function<bool()>& done) {
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return done();
  }

  // The runs on one file: never two at once, each ended before the next started; returns
  // the last line each run saw, in the order they ran.
  std::vector<int> RunsOn(const std::string& name) const {
    std::vector<int> seen;
    bool running = false;
    for (const Event& e : Recorded(name)) {
      EXPECT_NE(e.what, "overlap") << name << ": a run began while another was printing the file";
      if (e.what == "start") {
        EXPECT_FALSE(running) << name << ": started again before the run before it ended";
        running = true;
        seen.push_back(e.line);
      } else if (e.what == "end") {
        EXPECT_TRUE(running) << name << ": ended without a start";
        running = false;
      }
    }
    EXPECT_FALSE(running) << name << ": a run had not ended when the queue drained";
    return seen;
  }

  TestConsoleDir m_tempDir;
  const std::filesystem::path& m_dir = m_tempDir.path;
  const std::filesystem::path m_tool = m_dir / "print tool";
};

TEST_F(ReceiptPrintQueueTest, JobsForOneFileNeverOverlapRunInOrderAndTheLastSeesTheFinalFile) {
  const std::vector<std::string> names = {"a", "b", "c"};
  constexpr int kRounds = 20;
  {
    CReceiptPrintQueue queue(m_tool, {}, {});
    for (int round = 1; round <= kRounds; ++round) {
      for (const std::string& name : names) {
        AppendLine(name, round);
        queue.Queue(File(name));
      }
      // Sometimes the file's job still waits (folded), sometimes it runs (queued behind it).
      std::this_thread::sleep_for(std::chrono::milliseconds(round % 4 * 4));
    }
    queue.Drain();
    for (const std::string& name : names) {
      const std::vector<int> seen = RunsOn(name);
      ASSERT_FALSE(seen.empty()) << name;
      EXPECT_LE(seen.size(), static_cast<std::size_t>(kRounds)) << name;
      // The file only grows, so runs in queue order see ever more of it; the last one all.
      for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]) << name << " run " << i;
      EXPECT_EQ(seen.back(), kRounds) << name << ": the last print missed the end of the file";
    }
  }
}

TEST_F(ReceiptPrintQueueTest, AJobWaitingForItsFileDoesNotHoldUpOtherFiles) {
  std::ofstream(File("a").string() + ".gate");
  CReceiptPrintQueue queue(m_tool, {}, {}, 2);
  AppendLine("a", 1);
  queue.Queue(File("a"));
  ASSERT_TRUE(WaitFor([&] { return Has("start", "a"); }));
  AppendLine("a", 2);
  queue.Queue(File("a"));  // must wait for the run that is going on
  AppendLine("b", 1);
  queue.Queue(File("b"));
  // The other worker passes over the second job for "a" and prints "b" while "a" is held.
  EXPECT_TRUE(WaitFor([&] { return Has("end", "b"); })) << "b waited for a";
  EXPECT_FALSE(Has("end", "a"));
  std::ofstream(File("a").string() + ".open");
  queue.Drain();
  EXPECT_EQ(RunsOn("a"), (std::vector<int>{1, 2}));
  EXPECT_EQ(RunsOn("b"), (std::vector<int>{1}));
}

TEST_F(ReceiptPrintQueueTest, JobsQueuedForAFileWhoseJobHasNotStartedAreFoldedIntoIt) {
  CReceiptPrintQueue queue(m_tool, {}, {}, 2);
  for (const char* name : {"held1", "held2"}) {  // both workers busy
    std::ofstream(File(name).string() + ".gate");
    AppendLine(name, 1);
    queue.Queue(File(name));
  }
  ASSERT_TRUE(WaitFor([&] { return Has("start", "held1") && Has("start", "held2"); }));
  for (int n = 1; n <= 3; ++n) {
    AppendLine("x", n);
    queue.Queue(File("x"));
  }
  for (const char* name : {"held1", "held2"}) std::ofstream(File(name).string() + ".open");
  queue.Drain();
  EXPECT_EQ(RunsOn("x"), (std::vector<int>{3})) << "one print, of the whole file";
}

TEST_F(ReceiptPrintQueueTest, PrepareRunsBeforeEachJob) {
  // The caller's receipt lines wait in a buffer until prepare puts them on disk, as a log
  // writer's would: a job that started before its prepare step would miss the last line.
  std::mutex bufferMutex;
  std::map<std::string, std::string> buffered;
  int prepared = 0;
  auto prepare = [&] {
    std::lock_guard<std::mutex> lock(bufferMutex);
    ++prepared;
    for (auto& [name, text] : buffered) {
      std::ofstream(File(name), std::ios::app) << text;
      text.clear();
    }
  };
  constexpr int kRounds = 10;
  {
    CReceiptPrintQueue queue(m_tool, prepare, {});
    for (int round = 1; round <= kRounds; ++round) {
      for (const char* name : {"p", "q"}) {
        {
          std::lock_guard<std::mutex> lock(bufferMutex);
          buffered[name] += "line " + std::to_string(round) + "\n";
        }
        queue.Queue(File(name));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 * 5));
    }
  }  // the destructor drains
  for (const char* name : {"p", "q"}) {
    const std::vector<int> seen = RunsOn(name);
    ASSERT_FALSE(seen.empty()) << name;
    for (int line : seen) EXPECT_GE(line, 1) << name << ": printed before its first line was put on disk";
    EXPECT_EQ(seen.back(), kRounds) << name;
  }
  std::lock_guard<std::mutex> lock(bufferMutex);
  EXPECT_GE(prepared, static_cast<int>(RunsOn("p").size() + RunsOn("q").size()));
}

TEST_F(ReceiptPrintQueueTest, DrainAndTheDestructorWaitForEveryQueuedJob) {
  {
    CReceiptPrintQueue queue(m_tool, {}, {});
    for (int i = 0; i < 6; ++i) {
      AppendLine("d" + std::to_string(i), 1);
      queue.Queue(File("d" + std::to_string(i)));
    }
    queue.Drain();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(RunsOn("d" + std::to_string(i)), (std::vector<int>{1})) << i;
    for (int i = 0; i < 6; ++i) {
      AppendLine("e" + std::to_string(i), 1);
      queue.Queue(File("e" + std::to_string(i)));
    }
  }
  for (int i = 0; i < 6; ++i) EXPECT_EQ(RunsOn("e" + std::to_string(i)), (std::vector<int>{1})) << i;
}

TEST_F(ReceiptPrintQueueTest, FailuresReachTheCallbackOneCallAtATime) {
  std::vector<std::string> errors;  // no lock of its own: the queue calls one at a time
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  auto failed = [&](const std::string& error) {
    const int now = ++inside;
    if (now > most) most = now;
    std::this_thread::sleep_for(20ms);  // long enough for the other worker's failure to arrive
    errors.push_back(error);
    --inside;
  };
  {
    CReceiptPrintQueue queue(m_tool, {}, failed);
    for (int i = 0; i < 6; ++i) {
      AppendLine("fail" + std::to_string(i), 1);
      queue.Queue(File("fail" + std::to_string(i)));
    }
    AppendLine("fine", 1);
    queue.Queue(File("fine"));
    queue.Drain();
    EXPECT_EQ(errors.size(), 6u);
  }
  for (const std::string& error : errors)
    EXPECT_NE(error.find("exited with status 3"), std::string::npos) << error;
  EXPECT_EQ(most.load(), 1);
}

}  // namespace
