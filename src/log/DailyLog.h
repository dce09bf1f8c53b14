#pragma once
// The daily log: one file per local date in VORLAKE_LOGS, written by a thread of its own.
// Callers queue an entry and return at once; the window's thread never touches the files.
//
// On disk every LF becomes CR LF (a CR already in the text is kept, so a CR LF inside a
// request is stored as CR CR LF). A daily entry is "[HH:MM:SS]" (local time when queued),
// the text, a line end and a line of ten hyphens; it lands in "VORLAKE_LOGS/USAmmddyyyy.log"
// named from the local date when the writer opens the file. A receipt line is the text and
// a line end, appended to "VORLAKE_LOGS/<receipt name>.txt" (or "VORLAKE_LOGS/ALT<receipt
// name>.txt" when the first cannot be opened). When the daily file cannot be opened the
// writer stops for good: from then on every Log and LogReceipt returns false.

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Queues one time-stamped entry (printf-style format) on the process-wide log.
// False once the writer has stopped.
bool Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Queues one receipt-file line unchanged (never used as a format) on the process-wide log,
// for the receipt file named when the line is queued. False once the writer has stopped.
bool LogReceipt(const std::string& line);

// The log writer. The process uses one, CDailyLog::Instance(); tests construct their own with
// a base directory and a clock. All members may be called from any thread.
class CDailyLog {
 public:
  // Returns the current local time; called on the caller's thread for the entry's stamp and
  // on the writer's thread for the daily file's date, so it must be thread-safe.
  using LocalClock = std::function<std::tm()>;

  static constexpr int kExitFlushTimeoutMs = 10000;
  static constexpr const char* kLogDirectory = "VORLAKE_LOGS";
  static constexpr const char* kDefaultReceiptName = "Receipt";

  // The system's local time (localtime_r of now).
  static std::tm SystemLocalTime();

  // Starts the writer thread. baseDirectory holds VORLAKE_LOGS; empty means the process's
  // working directory. If the thread cannot be started, logging is off for good.
  explicit CDailyLog(std::filesystem::path baseDirectory = {},
                     LocalClock clock = &CDailyLog::SystemLocalTime);
  // Stop(kExitFlushTimeoutMs): what was queued is written if the writer finishes in time.
  ~CDailyLog();
  CDailyLog(const CDailyLog&) = delete;
  CDailyLog& operator=(const CDailyLog&) = delete;

  // The process-wide log, created (and its writer started) on the first call. It lives until
  // process exit, when pending entries are written within kExitFlushTimeoutMs; a call made
  // after that exit flush simply returns false.
  static CDailyLog& Instance();

  bool Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool LogV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  bool LogReceipt(const std::string& line);

  // The directory that holds VORLAKE_LOGS, for files the writer opens from now on. The
  // directory itself is not created here: the console creates it at start-up.
  void SetBaseDirectory(std::filesystem::path directory);
  std::filesystem::path BaseDirectory() const;

  // Base name of the receipt file (default "Receipt"). Each receipt line keeps the name that
  // was set when it was queued.
  void SetReceiptName(std::string name);
  std::string ReceiptName() const;

  // Waits until everything queued before the call has been handled by the writer. Call it
  // before another program reads a file the log writes (printing a receipt file). True when
  // all of it is on disk; false on time-out, when the writer stopped first, or when anything
  // was dropped since the previous Flush (receipt file and fallback unavailable, a write
  // error), so a caller checking each Flush learns of every loss once.
  bool Flush(int timeoutMs);

  // Stops logging for good. The writer writes what is pending in a last pass; this waits up
  // to timeoutMs for it, then leaves it behind (it owns what it still needs) and discards the
  // rest. Later calls return at once.
  void Stop(int timeoutMs = kExitFlushTimeoutMs);
  bool IsStopped() const;

  // Entries and receipt lines lost so far (write errors, unavailable files, stop).
  std::uint64_t DroppedCount() const;

  // Paths relative to the base directory, with '/' separators.
  static std::string DailyFileName(const std::tm& localDate);             // VORLAKE_LOGS/USA12312025.log
  static std::string ReceiptFileName(const std::string& receiptName);     // VORLAKE_LOGS/Receipt.txt
  static std::string AltReceiptFileName(const std::string& receiptName);  // VORLAKE_LOGS/ALTReceipt.txt

 private:
  struct Shared;  // everything the writer touches; shared so a writer left behind stays valid
  static void RunWriter(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> m_shared;
  std::mutex m_threadMutex;  // serialises Stop
  std::thread m_writer;
};
