#include "log/DailyLog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include "log/AppendFile.h"
#include "log/LogEntries.h"
#include "log/LogText.h"

namespace {

constexpr const char* kDailyFilePrefix = "USA";
constexpr const char* kAltReceiptPrefix = "ALT";
// Bytes collected before they go to the file; bounds the memory of a large batch.
constexpr std::size_t kWriteChunkBytes = 256 * 1024;
// Most entries fit here, so formatting them costs one pass and one allocation.
constexpr std::size_t kFormatStackBytes = 4096;

struct ReceiptLine {
  std::string receiptName;
  std::string text;
};

}  // namespace

struct CDailyLog::Shared {
  explicit Shared(std::filesystem::path directory, LocalClock localClock)
      : baseDirectory(std::move(directory)), clock(std::move(localClock)) {}

  std::mutex lock;
  std::vector<std::string> pendingEntries;
  std::vector<ReceiptLine> pendingReceiptLines;
  std::condition_variable wake;      // the data event and the stop event
  bool dataSignalled = false;        // auto-reset: cleared by the writer when it wakes
  std::atomic<bool> stopped{false};  // manual-reset and final; set under the lock
  bool writerEnded = false;
  std::condition_variable progress;  // a pass finished or the writer ended
  std::uint64_t queuedCount = 0;     // items queued so far
  std::uint64_t handledCount = 0;    // items the writer has finished with
  std::uint64_t dropped = 0;         // items lost so far
  std::uint64_t droppedAtFlush = 0;  // dropped as the last Flush reported it
  std::filesystem::path baseDirectory;
  std::string receiptName = kDefaultReceiptName;
  const LocalClock clock;
};

std::tm CDailyLog::SystemLocalTime() {
  // Every Log call asks for the time; converting it once per second per thread keeps the
  // time-zone conversion off most calls.
  thread_local std::time_t cachedSecond = -1;
  thread_local std::tm cachedLocal{};
  const std::time_t now = std::time(nullptr);
  if (now != cachedSecond) {
    localtime_r(&now, &cachedLocal);
    cachedSecond = now;
  }
  return cachedLocal;
}

std::string CDailyLog::DailyFileName(const std::tm& localDate) {
  char name[64];
  std::snprintf(name, sizeof name, "%s/%s%02d%02d%04d.log", kLogDirectory, kDailyFilePrefix,
                localDate.tm_mon + 1, localDate.tm_mday, localDate.tm_year + 1900);
  return name;
}

std::string CDailyLog::ReceiptFileName(const std::string& receiptName) {
  return std::string(kLogDirectory) + "/" + receiptName + ".txt";
}

std::string CDailyLog::AltReceiptFileName(const std::string& receiptName) {
  return std::string(kLogDirectory) + "/" + kAltReceiptPrefix + receiptName + ".txt";
}

CDailyLog::CDailyLog(std::filesystem::path baseDirectory, LocalClock clock)
    : m_shared(std::make_shared<Shared>(std::move(baseDirectory), std::move(clock))) {
  try {
    m_writer = std::thread(&CDailyLog::RunWriter, m_shared);
  } catch (const std::system_error&) {
    m_shared->stopped = true;  // no writer: logging is off for the whole run
  }
}

CDailyLog::~CDailyLog() { Stop(kExitFlushTimeoutMs); }

namespace {
CDailyLog* g_processLog = nullptr;
void StopProcessLogAtExit() { g_processLog->Stop(CDailyLog::kExitFlushTimeoutMs); }
}  // namespace

CDailyLog& CDailyLog::Instance() {
  // Never destroyed: code running in other objects' destructors at exit may still log. The
  // exit handler writes what is pending; later calls just return false.
  static CDailyLog* const instance = [] {
    g_processLog = new CDailyLog();
    std::atexit(StopProcessLogAtExit);
    return g_processLog;
  }();
  return *instance;
}

bool CDailyLog::Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool queued = LogV(format, args);
  va_end(args);
  return queued;
}

bool CDailyLog::LogV(const char* format, va_list args) {
  Shared& shared = *m_shared;
  if (shared.stopped.load(std::memory_order_acquire)) return false;

  std::string entry = FormatLogStamp(shared.clock());
  const std::size_t stampLength = entry.size();
  char stackText[kFormatStackBytes];
  va_list retry;
  va_copy(retry, args);
  const int length = std::vsnprintf(stackText, sizeof stackText, format, args);
  if (length < 0) {
    va_end(retry);
    return false;  // an invalid format: nothing sensible to queue
  }
  if (static_cast<std::size_t>(length) < sizeof stackText) {
    entry.append(stackText, static_cast<std::size_t>(length));
  } else {
    entry.resize(stampLength + static_cast<std::size_t>(length));
    std::vsnprintf(entry.data() + stampLength, static_cast<std::size_t>(length) + 1, format, retry);
  }
  va_end(retry);

  {
    std::lock_guard guard(shared.lock);
    if (shared.stopped.load(std::memory_order_relaxed)) return false;
    shared.pendingEntries.push_back(std::move(entry));
    ++shared.queuedCount;
    shared.dataSignalled = true;
  }
  shared.wake.notify_one();
  return true;
}

bool CDailyLog::LogReceipt(const std::string& line) {
  Shared& shared = *m_shared;
  if (shared.stopped.load(std::memory_order_acquire)) return false;
  {
    std::lock_guard guard(shared.lock);
    if (shared.stopped.load(std::memory_order_relaxed)) return false;
    shared.pendingReceiptLines.push_back(ReceiptLine{shared.receiptName, line});
    ++shared.queuedCount;
    shared.dataSignalled = true;
  }
  shared.wake.notify_one();
  return true;
}

void CDailyLog::SetBaseDirectory(std::filesystem::path directory) {
  std::lock_guard guard(m_shared->lock);
  m_shared->baseDirectory = std::move(directory);
}

std::filesystem::path CDailyLog::BaseDirectory() const {
  std::lock_guard guard(m_shared->lock);
  return m_shared->baseDirectory;
}

void CDailyLog::SetReceiptName(std::string name) {
  std::lock_guard guard(m_shared->lock);
  m_shared->receiptName = std::move(name);
}

std::string CDailyLog::ReceiptName() const {
  std::lock_guard guard(m_shared->lock);
  return m_shared->receiptName;
}

bool CDailyLog::Flush(int timeoutMs) {
  Shared& shared = *m_shared;
  std::unique_lock guard(shared.lock);
  const std::uint64_t target = shared.queuedCount;
  shared.progress.wait_for(guard, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                           [&] { return shared.handledCount >= target || shared.writerEnded; });
  const bool nothingLost = shared.dropped == shared.droppedAtFlush;
  shared.droppedAtFlush = shared.dropped;
  return shared.handledCount >= target && nothingLost;
}

void CDailyLog::Stop(int timeoutMs) {
  Shared& shared = *m_shared;
  {
    std::lock_guard guard(shared.lock);
    shared.stopped.store(true, std::memory_order_release);
  }
  shared.wake.notify_all();

  std::lock_guard threadGuard(m_threadMutex);
  if (m_writer.joinable()) {
    std::unique_lock guard(shared.lock);
    const bool ended = shared.progress.wait_for(guard, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                                                [&] { return shared.writerEnded; });
    guard.unlock();
    if (ended) {
      m_writer.join();
    } else {
      m_writer.detach();  // it holds its own reference to the shared state
    }
  }
  std::lock_guard guard(shared.lock);
  shared.dropped += shared.pendingEntries.size() + shared.pendingReceiptLines.size();
  shared.pendingEntries.clear();
  shared.pendingReceiptLines.clear();
}

bool CDailyLog::IsStopped() const { return m_shared->stopped.load(std::memory_order_acquire); }

std::uint64_t CDailyLog::DroppedCount() const {
  std::lock_guard guard(m_shared->lock);
  return m_shared->dropped;
}

namespace {

// Writes entries to the daily file. Returns false only when the file cannot be opened; a
// write error drops the rest of the batch and counts it in dropped.
bool WriteDailyEntries(std::vector<std::string>& entries, const std::filesystem::path& path,
                       std::uint64_t& dropped) {
  CAppendFile file;
  if (!file.Open(path)) return false;
  std::string chunk;
  chunk.reserve(kWriteChunkBytes + 4096);
  std::size_t chunkStart = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    RemoveAdministrativeTranType(entries[i]);
    AppendTextMode(chunk, entries[i]);
    AppendTextMode(chunk, logentry::kEntrySeparator);
    const bool last = i + 1 == entries.size();
    if (chunk.size() >= kWriteChunkBytes || last) {
      if (!file.Write(chunk)) {
        dropped += entries.size() - chunkStart;
        return true;
      }
      chunk.clear();
      chunkStart = i + 1;
    }
  }
  return true;
}

// Appends one run of lines that share a receipt name to that name's file, or to its
// fallback; returns how many lines were lost.
std::size_t WriteReceiptRun(const std::vector<ReceiptLine>& lines, std::size_t begin, std::size_t end,
                            const std::filesystem::path& baseDirectory) {
  const std::string& name = lines[begin].receiptName;
  CAppendFile file;
  if (!file.Open(baseDirectory / CDailyLog::ReceiptFileName(name)) &&
      !file.Open(baseDirectory / CDailyLog::AltReceiptFileName(name)))
    return end - begin;
  std::string text;
  for (std::size_t i = begin; i < end; ++i) {
    AppendTextMode(text, lines[i].text);
    AppendTextMode(text, "\n");
  }
  return file.AppendWhole(text) ? 0 : end - begin;
}

}  // namespace

void CDailyLog::RunWriter(const std::shared_ptr<Shared>& sharedPtr) {
  Shared& shared = *sharedPtr;
  std::vector<std::string> entries;
  std::vector<ReceiptLine> receiptLines;
  for (;;) {
    bool stopping = false;
    std::uint64_t batchEnd = 0;
    std::filesystem::path baseDirectory;
    {
      std::unique_lock guard(shared.lock);
      shared.wake.wait(
          guard, [&] { return shared.dataSignalled || shared.stopped.load(std::memory_order_relaxed); });
      stopping = shared.stopped.load(std::memory_order_relaxed);
      shared.dataSignalled = false;
      entries.swap(shared.pendingEntries);
      receiptLines.swap(shared.pendingReceiptLines);
      batchEnd = shared.queuedCount;
      baseDirectory = shared.baseDirectory;
    }

    std::uint64_t lost = 0;
    if (!entries.empty()) {
      const std::filesystem::path dailyPath = baseDirectory / DailyFileName(shared.clock());
      if (!WriteDailyEntries(entries, dailyPath, lost)) {
        // No daily file (no log directory, no permission): logging stops for good and the
        // batch in hand is lost.
        std::lock_guard guard(shared.lock);
        shared.stopped.store(true, std::memory_order_release);
        shared.dropped += entries.size() + receiptLines.size();
        shared.writerEnded = true;
        shared.progress.notify_all();
        return;
      }
    }
    for (std::size_t begin = 0; begin < receiptLines.size();) {
      std::size_t end = begin + 1;
      while (end < receiptLines.size() && receiptLines[end].receiptName == receiptLines[begin].receiptName)
        ++end;
      lost += WriteReceiptRun(receiptLines, begin, end, baseDirectory);
      begin = end;
    }
    entries.clear();
    receiptLines.clear();

    {
      std::lock_guard guard(shared.lock);
      shared.handledCount = batchEnd;
      shared.dropped += lost;
      if (stopping) shared.writerEnded = true;
    }
    shared.progress.notify_all();
    if (stopping) return;
  }
}

bool Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool queued = CDailyLog::Instance().LogV(format, args);
  va_end(args);
  return queued;
}

bool LogReceipt(const std::string& line) { return CDailyLog::Instance().LogReceipt(line); }
