#pragma once
// Receipt printing off the console's thread, so a run of many transactions does not wait for
// the text-to-PDF tool after each one. Jobs run one after another on a thread of their own, in
// the order they were queued (a receipt file that a later job appends to is printed again
// after it, so the last print of every file is complete); each job first runs the caller's
// prepare step (the console makes the log writer put every queued receipt line on disk).
// Drain() returns once every job queued before it has ended; the destructor drains.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CReceiptPrintQueue {
 public:
  // tool: the printing program; prepare runs before each job; failed receives the error text
  // of a print that failed (printing stays best effort). Both run on the queue's thread.
  CReceiptPrintQueue(std::filesystem::path tool, std::function<void()> prepare,
                     std::function<void(const std::string&)> failed);
  ~CReceiptPrintQueue();
  CReceiptPrintQueue(const CReceiptPrintQueue&) = delete;
  CReceiptPrintQueue& operator=(const CReceiptPrintQueue&) = delete;

  void Queue(std::filesystem::path receiptFile);
  void Drain();

 private:
  void Work();

  const std::filesystem::path m_tool;
  const std::function<void()> m_prepare;
  const std::function<void(const std::string&)> m_failed;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::filesystem::path> m_jobs;
  bool m_busy = false;
  bool m_stop = false;
  std::thread m_thread;  // last: started once everything above exists
};
