#include "response/ReceiptPrintQueue.h"

#include <utility>

#include "response/ReceiptPrinter.h"

CReceiptPrintQueue::CReceiptPrintQueue(std::filesystem::path tool, std::function<void()> prepare,
                                       std::function<void(const std::string&)> failed)
    : m_tool(std::move(tool)),
      m_prepare(std::move(prepare)),
      m_failed(std::move(failed)),
      m_thread([this] { Work(); }) {}

CReceiptPrintQueue::~CReceiptPrintQueue() {
  Drain();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

void CReceiptPrintQueue::Queue(std::filesystem::path receiptFile) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.push_back(std::move(receiptFile));
  }
  m_changed.notify_all();
}

void CReceiptPrintQueue::Drain() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void CReceiptPrintQueue::Work() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
    if (m_jobs.empty()) return;  // stopping, and nothing is left
    const std::filesystem::path file = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_busy = true;
    lock.unlock();
    if (m_prepare) m_prepare();
    std::string error;
    if (!RunReceiptPrintTool(m_tool, file, error) && m_failed) m_failed(error);
    lock.lock();
    m_busy = false;
    m_changed.notify_all();
  }
}
