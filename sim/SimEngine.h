#pragma once
// CSimEngine: the simulated payment engine behind every transport of the console. It takes a
// TStream request (or an AT command line) and answers a well-formed RStream (or a framed AT
// reply). A scenario (SimScenario.h) picks the outcome of each request; the built-in one fixes
// it by the cents of the purchase: .01 declines, .02 approves half when partial authorisation
// is allowed (declines otherwise), .03 is a processor error, .05 answers after a delay that a
// cancel can cut short; everything else approves.
//
// The batch adds up within one engine: approved sales and captures count as purchases,
// returns as returns, by credit or debit; voids find the transaction they void (by the record
// number token this engine issued, else by its references) and take it out; adjustments,
// incremental authorisations and partial reversals change their transaction; BatchSummary
// reports and BatchClose reports and empties. After a close only a compact index of the
// closed batches' tokens is kept (the last kClosedBatchesKept closes), so tokens stay valid;
// the status of a pay-at-the-table checkout is kept as long.
//
// All state lives in memory, per instance; the engine writes no file except the recording
// that its options name. Every method may be called from any thread; a slow transaction does
// not block other callers.

#include <atomic>
#include <cstdint>
#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/SimFault.h"
#include "sim/SimScenario.h"

class CSimRecorder;

struct SimEngineOptions {
  SimEngineOptions() = default;
  explicit SimEngineOptions(int slowDelay) : slowDelayMs(slowDelay) {}
  // 0 or more: replaces the latency of every rule (tests keep the slow amount short).
  int slowDelayMs = -1;
  std::shared_ptr<const SimScenario> scenario;  // null: the built-in test amounts
  std::shared_ptr<CSimRecorder> recorder;       // null: nothing is recorded
};

// What the engine holds, for the load benchmark and its tests.
struct SimEngineStats {
  size_t openRecords = 0;        // transactions since the last close, with their references
  size_t indexedTokens = 0;      // tokens of closed batches in the compact index
  size_t closedBatchesKept = 0;  // closed batches whose tokens the index still knows
  size_t checkouts = 0;          // pay-at-the-table checkouts whose status can still be asked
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
  // face names the transport that carried the request, for the scenario and the recording.
  std::string SendTransaction(const std::string& tstream, const SimCancelCheck& cancel = {},
                              SimFace face = SimFace::Plugin);
  std::string SendCheckout(const std::string& tstream, const SimCancelCheck& cancel = {},
                           SimFace face = SimFace::Plugin);
  std::string CollectCardData(const std::string& tstream, const SimCancelCheck& cancel = {},
                              SimFace face = SimFace::Plugin);
  std::string QueryDevices() const;

  // The AT PIN pad: one command line without its CR; the reply framed by CR LF at both ends.
  std::string ProcessAtCommand(const std::string& line, const SimCancelCheck& cancel = {});

  // Abandons every transaction waiting on the slow amount (a TransactionCancel does the same).
  void CancelPending();

  // The fault that the scenario's rule puts on this request of a listener or the pad; the
  // face's fault picker. The rule chosen here also decides the answer when the same thread
  // hands the same request to the engine next, so a rule's nth counts each request once.
  SimFault PickFault(const std::string& request, SimFace face);
  // A face's fault kept this request from the engine (it never answers it): the recording gets
  // the request, the rule PickFault chose and the fault's name.
  void RecordWithheld(const std::string& request, SimFace face, SimFault fault);

  SimEngineStats Stats() const;
  static constexpr size_t kClosedBatchesKept = 16;

  // The internal model, shared by the XML and AT faces (SimEngine.cpp, SimEngine_At.cpp).
  struct Request;
  struct Outcome;

 private:
  struct Record {
    enum class Kind { Purchase, Return, Authorization, Other };
    Kind kind = Kind::Other;
    std::string tranCode;
    bool debit = false;
    bool inBatch = false;
    bool voided = false;
    int64_t amountCents = 0;  // authorised total, gratuity included
    int64_t gratuityCents = 0;
    std::string invoiceNo, refNo, authCode, acqRefData, processData;
  };
  // Tokens of one closed batch: counters ascending, and whether each was voided.
  struct ClosedBatch {
    std::vector<uint32_t> counters;
    std::vector<uint8_t> voided;
  };
  // A transaction found by its token: the full record of the open batch, or the index entry.
  struct Found {
    uint32_t counter = 0;
    Record* record = nullptr;
    uint8_t* closedVoided = nullptr;
    bool Voided() const { return record != nullptr ? record->voided : *closedVoided != 0; }
  };

  // Parses the TStream and writes the RStream of its outcome (an error RStream when it does not parse).
  std::string Answer(const std::string& tstream, const SimCancelCheck& cancel, bool collectCardData, SimFace face);
  std::string AtExchange(const std::string& line, const SimCancelCheck& cancel, int& rule);
  // decided: the rule that PickFault chose for this request, if it did.
  Outcome Process(const Request& request, const SimCancelCheck& cancel, std::optional<int> decided);
  std::optional<int> TakeDecision(const std::string& text) const;
  Outcome Dispatch(const Request& request, const SimRuleReply* verdict);
  Outcome Payment(const Request& request, const SimRuleReply* verdict);
  Outcome Administrative(const Request& request);
  Outcome Checkout(const Request& request, const SimRuleReply* verdict);
  int ChooseRule(const Request& request);
  void RecordExchange(SimFace face, const std::string& request, const std::string& reply, int rule,
                      SimFault withheldBy = SimFault::None);
  bool Wait(int delayMs, const SimCancelCheck& cancel);
  std::string NewToken();
  std::string TokenText(uint32_t counter) const;
  std::optional<Found> FindToken(const std::string& token);  // m_mutex held
  std::optional<Found> FindByReferences(const Request& request);  // m_mutex held
  void CloseBatch();  // m_mutex held
  std::vector<std::string> ReceiptLines(const Request& request, const Outcome& outcome) const;
  std::vector<std::pair<std::string, std::string>> BatchTotals() const;

  SimEngineOptions m_options;
  std::shared_ptr<const SimScenario> m_scenario;
  std::string m_engineTag;  // keeps tokens of different engines apart
  std::atomic<uint64_t> m_cancelGeneration{0};

  mutable std::mutex m_mutex;  // guards everything below
  uint32_t m_counter = 0;
  int m_batchNo = 1;
  std::vector<uint64_t> m_ruleHits;                // requests that met each rule, for its nth
  std::map<uint32_t, Record> m_records;            // the open batch's transactions, by token counter
  std::deque<ClosedBatch> m_closed;                // oldest first
  // A checkout's status, kept as long as its batch's tokens are (the open batch and the last
  // kClosedBatchesKept closed ones).
  struct CheckoutState {
    std::string status;
    int batchNo = 0;
  };
  std::map<std::string, CheckoutState> m_checkouts;  // by PayAtTheTableID
  std::vector<std::string> m_lastReceipt;          // for the pad's receipt fetch
};
