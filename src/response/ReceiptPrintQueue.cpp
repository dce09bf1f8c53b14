#include "response/ReceiptPrintQueue.h"

#include <algorithm>
#include <utility>

#include "response/ReceiptPrinter.h"

CReceiptPrintQueue::CReceiptPrintQueue(std::filesystem::path tool, std::function<void()> prepare,
                                       std::function<void(const std::string&)> failed, int workers)
    : m_tool(std::move(tool)), m_prepare(std::move(prepare)), m_failed(std::move(failed)) {
  const int count = std::max(1, workers);
  try {
    for (int i = 0; i < count; ++i) m_threads.emplace_back([this] { Work(); });
  } catch (...) {
    // A thread that could not be started: the ones that did are stopped before this throws.
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads) thread.join();
    throw;
  }
}

CReceiptPrintQueue::~CReceiptPrintQueue() {
  Drain();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  for (std::thread& thread : m_threads) thread.join();
}

void CReceiptPrintQueue::Queue(std::filesystem::path receiptFile) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::filesystem::path key = receiptFile.lexically_normal();
    // A job for the file that has not started yet reads the file when it does: it prints
    // all this job would, so this one adds nothing. A job that has started may have read the
    // file already, so one that waits for it is queued.
    if (m_waitingKeys.count(key) != 0) return;
    m_waitingKeys.insert(key);
    m_waiting.push_back(Job{std::move(receiptFile), std::move(key)});
  }
  m_changed.notify_all();
}

void CReceiptPrintQueue::Drain() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [this] { return m_waiting.empty() && m_printing.empty(); });
}

std::deque<CReceiptPrintQueue::Job>::iterator CReceiptPrintQueue::NextRunnable() {
  // Each file waits at most once and prints at most once, so at most as many jobs as there are
  // workers are passed over here.
  return std::find_if(m_waiting.begin(), m_waiting.end(),
                      [this](const Job& job) { return m_printing.count(job.key) == 0; });
}

void CReceiptPrintQueue::Work() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    std::deque<Job>::iterator next;
    m_changed.wait(lock, [&] {
      next = NextRunnable();
      return next != m_waiting.end() || (m_stop && m_waiting.empty());
    });
    if (next == m_waiting.end()) return;  // stopping, and nothing is left
    Job job = std::move(*next);
    m_waiting.erase(next);
    m_waitingKeys.erase(job.key);
    m_printing.insert(job.key);
    lock.unlock();
    {
      std::lock_guard<std::mutex> callbacks(m_callbackMutex);
      if (m_prepare) m_prepare();
    }
    const Outcome printed = RunReceiptPrintTool(m_tool, job.file);
    if (!printed && m_failed) {
      std::lock_guard<std::mutex> callbacks(m_callbackMutex);
      m_failed(printed.failure().text);
    }
    lock.lock();
    m_printing.erase(job.key);
    m_changed.notify_all();
  }
}
