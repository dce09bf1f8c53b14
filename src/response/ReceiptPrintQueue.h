#pragma once
// Receipt printing off the console's thread, so a run of many transactions does not wait for
// the text-to-PDF tool after each one. Jobs run on worker threads of the queue's own (two by
// default), so the receipts of different files print side by side. What holds per receipt
// file: its jobs never run at the same time and start in the order they were queued (a
// receipt file that a later job appends to is printed again after it, so the last print of
// every file is complete and matches the final file). A job queued for a file that already has
// a job waiting to start is folded into that one: the waiting job reads the file when it
// starts, so it prints everything on disk when this job was queued.
// Each job first runs the caller's prepare step (the caller may put what it has buffered for
// the file on disk there). Drain() returns once the queue is idle, so every job queued before
// it has ended; the destructor drains.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class CReceiptPrintQueue {
 public:
  static constexpr int kDefaultWorkers = 2;

  // tool: the printing program; prepare runs before each job; failed receives the error text
  // of a print that failed (printing stays best effort). Both run on the queue's threads, but
  // never two at the same time: the queue calls them one at a time, so they need no locking of
  // their own against each other. workers: threads that print (at least one).
  CReceiptPrintQueue(std::filesystem::path tool, std::function<void()> prepare,
                     std::function<void(const std::string&)> failed, int workers = kDefaultWorkers);
  ~CReceiptPrintQueue();
  CReceiptPrintQueue(const CReceiptPrintQueue&) = delete;
  CReceiptPrintQueue& operator=(const CReceiptPrintQueue&) = delete;

  void Queue(std::filesystem::path receiptFile);
  void Drain();

 private:
  struct Job {
    std::filesystem::path file;  // as the caller gave it: what the tool receives
    std::filesystem::path key;   // the file's lexically normal form: what "the same file" means
  };

  void Work();
  // The first waiting job whose file is not being printed, or m_waiting.end().
  std::deque<Job>::iterator NextRunnable();

  const std::filesystem::path m_tool;
  const std::function<void()> m_prepare;
  const std::function<void(const std::string&)> m_failed;
  std::mutex m_callbackMutex;  // prepare and failed run one at a time
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Job> m_waiting;                      // not started, in queue order; a file at most once
  std::set<std::filesystem::path> m_waitingKeys;  // the files of m_waiting
  std::set<std::filesystem::path> m_printing;     // the files whose job runs now
  bool m_stop = false;
  std::vector<std::thread> m_threads;  // last: started once everything above exists
};
