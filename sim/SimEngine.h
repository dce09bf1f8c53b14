#pragma once
// CSimEngine: the simulated payment engine behind every transport of the console. It takes a
// TStream request (or an AT command line) and answers a well-formed RStream (or a framed AT
// reply). The cents of the purchase pick the outcome: .01 declines, .02 approves half when
// partial authorisation is allowed (declines otherwise), .03 is a processor error, .05 answers
// after a delay that a cancel can cut short; everything else approves. Approved payments get a
// record number token that later by-record requests present, and sales and returns add to the
// batch that BatchSummary reports and BatchClose clears.
//
// All state lives in memory, per instance; the engine writes no file. Every method may be
// called from any thread; a slow transaction does not block other callers.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct SimEngineOptions {
  int slowDelayMs = 3000;  // how long the .05 amount keeps the caller waiting
};

// Polled every few tens of milliseconds while the slow amount waits; true abandons the
// transaction with the cancelled reply.
using SimCancelCheck = std::function<bool()>;

class CSimEngine {
 public:
  explicit CSimEngine(SimEngineOptions options = {});
  ~CSimEngine();
  CSimEngine(const CSimEngine&) = delete;
  CSimEngine& operator=(const CSimEngine&) = delete;

  // The payment control's methods and the listeners' POST body. Texts are Latin-1.
  std::string SendTransaction(const std::string& tstream, const SimCancelCheck& cancel = {});
  std::string SendCheckout(const std::string& tstream, const SimCancelCheck& cancel = {});
  std::string CollectCardData(const std::string& tstream, const SimCancelCheck& cancel = {});
  std::string QueryDevices() const;

  // The AT PIN pad: one command line without its CR; the reply framed by CR LF at both ends.
  std::string ProcessAtCommand(const std::string& line, const SimCancelCheck& cancel = {});

  // Abandons every transaction waiting on the slow amount (a TransactionCancel does the same).
  void CancelPending();

  // The internal model, shared by the XML and AT faces (SimEngine.cpp, SimEngine_At.cpp).
  struct Request;
  struct Outcome;

 private:
  struct Record {
    enum class Kind { Purchase, Return, Authorization, Other };
    Kind kind = Kind::Other;
    bool debit = false;
    int64_t amountCents = 0;
    bool inBatch = false;
    bool voided = false;
  };
  // Parses the TStream and writes the RStream of its outcome (an error RStream when it does not parse).
  std::string Answer(const std::string& tstream, const SimCancelCheck& cancel, bool collectCardData);
  Outcome Process(const Request& request, const SimCancelCheck& cancel);
  Outcome Payment(const Request& request, const SimCancelCheck& cancel);
  Outcome Administrative(const Request& request);
  Outcome Checkout(const Request& request, const SimCancelCheck& cancel);
  bool WaitSlow(const SimCancelCheck& cancel);
  std::string NewToken();
  std::vector<std::string> ReceiptLines(const Request& request, const Outcome& outcome) const;
  std::vector<std::pair<std::string, std::string>> BatchTotals() const;

  SimEngineOptions m_options;
  std::string m_engineTag;  // keeps tokens of different engines apart
  std::atomic<uint64_t> m_cancelGeneration{0};

  mutable std::mutex m_mutex;  // guards everything below
  uint32_t m_counter = 0;
  int m_batchNo = 1;
  std::map<std::string, Record> m_records;         // by record number token
  std::map<std::string, std::string> m_checkouts;  // PayAtTheTableID -> status text
  std::vector<std::string> m_lastReceipt;          // for the pad's receipt fetch
};
