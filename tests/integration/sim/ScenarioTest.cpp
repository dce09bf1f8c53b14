// Scenario rules, the batch arithmetic and the recording of the simulated engine.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "RStreamProbe.h"
#include "SimRequests.h"
#include "sim/SimEngine.h"
#include "sim/SimRecorder.h"
#include "sim/SimScenario.h"

namespace {

// Parses scenario JSON under the name test.json, which prefixes every parse error, and shares the
// result read-only with an engine.
std::shared_ptr<const SimScenario> Scenario(const std::string& json) {
  return std::make_shared<const SimScenario>(SimParseScenario(json, "test.json"));
}

// Engine options left at their defaults apart from the scenario.
SimEngineOptions With(const std::string& json) {
  SimEngineOptions options;
  options.scenario = Scenario(json);
  return options;
}

// Sends with no cancel check and returns only the reply's CmdStatus; the face defaults to the
// plugin.
std::string Status(CSimEngine& engine, const std::string& request, SimFace face = SimFace::Plugin) {
  return RStreamProbe(engine.SendTransaction(request, {}, face)).Text("CmdStatus");
}

// Each case installs one rule that declines with NOPE, so seeing NOPE shows that the rule's
// condition held for that request and face.
TEST(SimScenario, EachConditionKindSelectsItsRequests) {
  struct Case {
    std::string match;
    std::string request;
    SimFace face;
    bool declined;
  };
  const std::string sale = Payment("EMVSale", "60.00", {{"SecureDevice", "CloudEMV1"}});
  // An amount matches as the text "60.00" but not as the number 60.01, min and max are inclusive,
  // and cents 0 holds for 60.00. No amount condition holds for a request without a payment. A
  // request with no CardType counts as credit, device matches SecureDevice, transport matches the
  // face passed in, and partialAuth needs PartialAuth Allow.
  const Case cases[] = {
      {R"({"tranCode": "EMVSale"})", sale, SimFace::Plugin, true},
      {R"({"tranCode": ["EMVReturn", "EMVPreAuth"]})", sale, SimFace::Plugin, false},
      {R"({"amount": "60.00"})", sale, SimFace::Plugin, true},
      {R"({"amount": 60.01})", sale, SimFace::Plugin, false},
      {R"({"amount": {"min": "50.01", "max": "60.00"}})", sale, SimFace::Plugin, true},
      {R"({"amount": {"min": "60.01"}})", sale, SimFace::Plugin, false},
      {R"({"amount": {"cents": 0}})", sale, SimFace::Plugin, true},
      {R"({"amount": {"cents": 0}})", TStream("BatchSummary", {}), SimFace::Plugin, false},  // not a payment
      {R"({"cardType": "debit"})", sale, SimFace::Plugin, false},
      {R"({"cardType": "debit"})", Payment("EMVSale", "1.00", {{"CardType", "Debit"}}), SimFace::Plugin, true},
      {R"({"cardType": "credit"})", sale, SimFace::Plugin, true},
      {R"({"device": "CloudEMV1"})", sale, SimFace::Plugin, true},
      {R"({"device": ["EMV_A920PRO_TSYS"]})", sale, SimFace::Plugin, false},
      {R"({"transport": "https"})", sale, SimFace::Https, true},
      {R"({"transport": ["http", "pad"]})", sale, SimFace::Https, false},
      {R"({"partialAuth": true})", Payment("EMVSale", "1.00", {{"PartialAuth", "Allow"}}), SimFace::Plugin, true},
      {R"({"partialAuth": true})", sale, SimFace::Plugin, false},
  };
  for (const Case& c : cases) {
    // The match text is spliced into an otherwise fixed rule.
    CSimEngine engine(With(R"({"rules": [{"match": )" + c.match +
                           R"(, "reply": {"cmdStatus": "Declined", "textResponse": "NOPE"}}]})"));
    const RStreamProbe reply(engine.SendTransaction(c.request, {}, c.face));
    EXPECT_EQ(reply.Text("TextResponse") == "NOPE", c.declined) << c.match << " " << reply.Text("TextResponse");
  }
}

// nth counts only requests that meet the rule's other conditions. The 10.00 sale is below the
// minimum, so the 80.00 sale is the third; it is declined after at least 300 ms, and the next such
// sale approves again because the rule fires once.
TEST(SimScenario, TheThirdSaleOverFiftyDeclinesAfterItsDelay) {
  CSimEngine engine(With(R"({"rules": [{"match": {"tranCode": "EMVSale", "amount": {"min": "50.01"}, "nth": 3},
                                         "latencyMs": 300, "reply": {"cmdStatus": "Declined"}}]})"));
  EXPECT_EQ(Status(engine, Payment("EMVSale", "60.00")), "Approved");
  EXPECT_EQ(Status(engine, Payment("EMVSale", "10.00")), "Approved");  // not counted
  EXPECT_EQ(Status(engine, Payment("EMVSale", "70.00")), "Approved");
  const auto start = std::chrono::steady_clock::now();
  const RStreamProbe third(engine.SendTransaction(Payment("EMVSale", "80.00")));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(third.Text("CmdStatus"), "Declined");
  // A reply that sets only cmdStatus Declined gets the engine's DECLINED text and, as a decline,
  // no RecordNo.
  EXPECT_EQ(third.Text("TextResponse"), "DECLINED");
  EXPECT_FALSE(third.Get("RecordNo").has_value());
  EXPECT_EQ(Status(engine, Payment("EMVSale", "90.00")), "Approved");
}

TEST(SimScenario, RuleOrderLatencyCancelAndTheBuiltInAmountsAsFallBack) {
  // The first rule that holds decides; a latency alone keeps the engine's own answer.
  CSimEngine engine(With(R"({"rules": [{"match": {"amount": {"cents": 1}}, "latencyMs": 600000},
                                        {"match": {"amount": {"cents": 1}}, "reply": {"cmdStatus": "Error"}}]})"));
  // The first rule holds for 1.01 and adds only a 600000 latency, so the engine's own answer is
  // kept and the Error rule behind it never applies. The cancel check, returning true on its third
  // poll, cuts the wait short.
  int polls = 0;
  const RStreamProbe cancelled(engine.SendTransaction(Payment("EMVSale", "1.01"), [&] { return ++polls == 3; }));
  EXPECT_EQ(cancelled.Text("TextResponse"), "Transaction Cancelled by POS");
  // A scenario of its own replaces the test amounts: .03 approves here.
  EXPECT_EQ(Status(engine, Payment("EMVSale", "1.03")), "Approved");
}

// A reply can set ZELXReturnCode through returnCode, replace TextResponse, add or replace
// elements, and supply receipt lines as Line1, Line2 and so on. CmdStatus stays Approved when the
// rule does not set it, and the ServerVersion rule turns a non-payment into an Error.
TEST(SimScenario, ReplyOverridesCodesElementsAndReceipt) {
  CSimEngine engine(With(R"({"rules": [
      {"match": {"tranCode": "EMVSale"}, "reply": {"returnCode": "100201", "textResponse": "AP*",
        "elements": {"AuthCode": "XYZ123", "CardType": "M/C", "Surcharge": "0.50"}, "receipt": ["THANK YOU", "COME AGAIN"]}},
      {"match": {"tranCode": "ServerVersion"}, "reply": {"cmdStatus": "Error", "textResponse": "Server Down"}}]})"));
  const RStreamProbe sale(engine.SendTransaction(Payment("EMVSale", "5.00")));
  EXPECT_EQ(sale.Text("CmdStatus"), "Approved");
  EXPECT_EQ(sale.Text("ZELXReturnCode"), "100201");
  EXPECT_EQ(sale.Text("TextResponse"), "AP*");
  EXPECT_EQ(sale.Text("AuthCode"), "XYZ123");
  EXPECT_EQ(sale.Text("CardType"), "M/C");
  EXPECT_EQ(sale.Text("Surcharge"), "0.50");
  EXPECT_EQ(sale.Text("Line1"), "THANK YOU");
  EXPECT_EQ(sale.Text("Line2"), "COME AGAIN");
  EXPECT_FALSE(sale.Get("Line3").has_value());
  const RStreamProbe version(engine.SendTransaction(TStream("ServerVersion", {})));
  EXPECT_EQ(version.Text("CmdStatus"), "Error");
  EXPECT_EQ(version.Text("TextResponse"), "Server Down");
}

// PickFault runs the rule match for a request before it is answered and counts as that request.
// The first pick finds nothing and the sale approves; the second picks CloseMidBody, and the sale
// that follows gets the same rule's Declined instead of counting as a third.
TEST(SimScenario, AFaultPickedForARequestDecidesItsAnswerOnce) {
  CSimEngine engine(With(R"({"rules": [{"match": {"nth": 2}, "fault": "close-mid-body",
                                         "reply": {"cmdStatus": "Declined"}}]})"));
  const std::string sale = Payment("EMVSale", "5.00");
  EXPECT_EQ(engine.PickFault(sale, SimFace::Http), SimFault::None);
  EXPECT_EQ(Status(engine, sale, SimFace::Http), "Approved");
  EXPECT_EQ(engine.PickFault(sale, SimFace::Http), SimFault::CloseMidBody);
  EXPECT_EQ(Status(engine, sale, SimFace::Http), "Declined");  // the same, second request
  // Afterwards a pad command picks no fault.
  EXPECT_EQ(engine.PickFault("AT&UM104 1 * * * * * 5.00", SimFace::Pad), SimFault::None);
}

// Each error message starts with the scenario name, then a JSON path from $ to the offending
// value, then a reason. Only that prefix is compared, so the reason may go on past it.
TEST(SimScenario, BadScenariosAreRefusedWithTheirPath) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"rules": [)", "test.json: not valid JSON: parse error at line 1, column 12"},
      {R"([])", "test.json: $: expected an object"},
      {R"({"rule": []})", "test.json: $: unknown key \"rule\""},
      {R"({"rules": {}})", "test.json: $.rules: expected an array"},
      {R"({"rules": [{"match": {}}]})", "test.json: $.rules[0]: a rule needs"},
      {R"({"rules": [{"latencyMs": 1}, {"match": {"amount": {"min": "50,00"}}, "latencyMs": 1}]})",
       "test.json: $.rules[1].match.amount.min: not an amount: \"50,00\""},
      {R"({"rules": [{"match": {"amount": {"min": "9.00", "max": "1.00"}}, "latencyMs": 1}]})",
       "test.json: $.rules[0].match.amount: min is above max"},
      {R"({"rules": [{"match": {"transport": ["http", "ftp"]}, "latencyMs": 1}]})",
       "test.json: $.rules[0].match.transport[1]: unknown transport \"ftp\""},
      {R"({"rules": [{"match": {"nth": 0}, "latencyMs": 1}]})", "test.json: $.rules[0].match.nth: out of range"},
      {R"({"rules": [{"reply": {"cmdStatus": "Approve"}}]})", "test.json: $.rules[0].reply.cmdStatus: expected"},
      {R"({"rules": [{"reply": {"elements": {"1bad": "x"}}}]})",
       "test.json: $.rules[0].reply.elements.1bad: not an XML element name"},
      {R"({"rules": [{"reply": {"textResponse": "\u20ac"}}]})", "test.json: $.rules[0].reply.textResponse: a character"},
      {R"({"rules": [{"fault": "meltdown"}]})", "test.json: $.rules[0].fault: unknown fault \"meltdown\""},
      {R"({"rules": [], "unmatchedVoids": "maybe"})", "test.json: $.unmatchedVoids: expected"},
  };
  // A case that parses is itself a failure, and any error must be a SimScenarioError.
  for (const auto& [json, message] : cases) {
    try {
      SimParseScenario(json, "test.json");
      ADD_FAILURE() << "accepted: " << json;
    } catch (const SimScenarioError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(message, 0), 0u) << error.what();
    }
  }
  // A scenario file that cannot be read throws the same error type.
  EXPECT_THROW(SimLoadScenario("/nonexistent/scenario.json"), SimScenarioError);
}

// The batch adds up over a day of sales, voids by each route, a return, an adjustment, a
// partial reversal and an incremental authorisation, and a close.
TEST(SimBatch, SalesVoidsReturnsAdjustmentsAndCloseAddUp) {
  CSimEngine engine;
  auto send = [&](const std::string& request) { return RStreamProbe(engine.SendTransaction(request)); };
  // Sales a, c and d are credit and b is debit, and c and d share invoice C3.
  const RStreamProbe a = send(Payment("EMVSale", "10.00", {{"InvoiceNo", "A1"}}));
  const RStreamProbe b = send(Payment("EMVSale", "20.00", {{"InvoiceNo", "B2"}, {"CardType", "Debit"}}));
  const RStreamProbe c = send(Payment("EMVSale", "30.00", {{"InvoiceNo", "C3"}}));
  const RStreamProbe d = send(Payment("EMVSale", "40.00", {{"InvoiceNo", "C3"}}));
  send(Payment("EMVReturn", "5.00", {{"InvoiceNo", "R1"}}));
  const RStreamProbe preAuth = send(Payment("EMVPreAuth", "50.00"));

  // An EMVVoidSale by its references, with the token request: the sale's RecordNo comes back.
  const auto voidSale = Payment("EMVVoidSale", "10.00",
                                {{"InvoiceNo", "A1"}, {"RefNo", a.Text("RefNo")}, {"AuthCode", a.Text("AuthCode")},
                                 {"AcqRefData", a.Text("AcqRefData")}, {"ProcessData", a.Text("ProcessData")},
                                 {"RecordNo", "RecordNumberRequested"}});
  // RecordNumberRequested asks for the token, so the void hands back sale a's RecordNo; repeating
  // the void is declined as already voided.
  const RStreamProbe voided = send(voidSale);
  EXPECT_EQ(voided.Text("CmdStatus"), "Approved");
  EXPECT_EQ(voided.Text("RecordNo"), a.Text("RecordNo"));
  EXPECT_EQ(send(voidSale).Text("TextResponse"), "ALREADY VOIDED");
  // References that disagree find nothing: approved as a void the engine never saw.
  EXPECT_EQ(send(Payment("EMVVoidSale", "20.00", {{"InvoiceNo", "B2"}, {"AuthCode", "000000"}})).Text("CmdStatus"),
            "Approved");
  // VoidByInvoiceNo with two matches takes the latest, then the earlier one.
  EXPECT_EQ(send(Payment("VoidByInvoiceNo", "0.00", {{"InvoiceNo", "C3"}})).Text("RecordNo"), d.Text("RecordNo"));
  // By record number: the adjustment replaces the tip of sale c, then c is voided by record.
  const RStreamProbe adjusted =
      send(Payment("AdjustByRecordNo", "30.00", {{"Gratuity", "4.00"}, {"RecordNo", c.Text("RecordNo")}}));
  EXPECT_EQ(adjusted.Text("RecordNo"), c.Text("RecordNo"));
  EXPECT_EQ(adjusted.Text("Authorize"), "34.00");
  // A second adjustment replaces the first gratuity instead of adding to it, so b stands at 20.00
  // + 2.00. The partial reversal of 1.50 then brings it to 20.50.
  send(Payment("AdjustByRecordNo", "20.00", {{"Gratuity", "3.00"}, {"RecordNo", b.Text("RecordNo")}}));
  send(Payment("AdjustByRecordNo", "20.00", {{"Gratuity", "2.00"}, {"RecordNo", b.Text("RecordNo")}}));
  send(Payment("PartialReversalByRecordNo", "0.00", {{"Decrement", "1.50"}, {"RecordNo", b.Text("RecordNo")}}));
  // The pre-auth grows and is captured: only the capture counts.
  const RStreamProbe raised = send(
      Payment("IncrementalAuthByRecordNo", "0.00", {{"Increment", "5.00"}, {"RecordNo", preAuth.Text("RecordNo")}}));
  // The increment raises the 50.00 pre-auth to 55.00, and the capture then books that as a credit
  // purchase.
  EXPECT_EQ(raised.Text("Authorize"), "55.00");
  send(Payment("PreAuthCaptureByRecordNo", "55.00", {{"RecordNo", preAuth.Text("RecordNo")}}));

  // Before the last void the batch holds 4 items: c at 34.00, the 55.00 capture, the 5.00 return
  // and b at 20.50. The net is 89.00 + 20.50 - 5.00 = 104.50.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"BatchItemCount", "4"},           {"BatchNo", "1"},
      {"CreditPurchaseAmount", "89.00"}, {"CreditPurchaseCount", "2"},  // c 34.00, capture 55.00
      {"CreditReturnAmount", "5.00"},    {"CreditReturnCount", "1"},
      {"DebitPurchaseAmount", "20.50"},  {"DebitPurchaseCount", "1"},  // 20.00 + 2.00 - 1.50
      {"DebitReturnAmount", "0.00"},     {"DebitReturnCount", "0"},
      {"NetBatchTotal", "104.50"},
  };
  send(Payment("VoidByInvoiceNo", "0.00", {{"InvoiceNo", "C3"}}));  // now sale c
  // Voiding c removes its 34.00, leaving 3 items, one credit purchase of 55.00 and a net of 55.00
  // + 20.50 - 5.00 = 70.50. Entries 0, 2, 3 and 10 hold the item count, credit amount, credit
  // count and net.
  std::vector<std::pair<std::string, std::string>> afterVoid = expected;
  afterVoid[0].second = "3";
  afterVoid[2].second = "55.00";
  afterVoid[3].second = "1";
  afterVoid[10].second = "70.50";
  for (const char* code : {"BatchSummary", "BatchClose"}) {
    const RStreamProbe totals = send(TStream(code, {}));
    for (const auto& [name, value] : afterVoid) EXPECT_EQ(totals.Text(name), value) << code << " " << name;
  }
  // The close empties the batch and opens number 2.
  const RStreamProbe empty = send(TStream("BatchSummary", {}));
  EXPECT_EQ(empty.Text("BatchItemCount"), "0");
  EXPECT_EQ(empty.Text("BatchNo"), "2");

  // Tokens outlive the close; a voided one stays voided.
  EXPECT_EQ(send(Payment("SaleByRecordNo", "1.00", {{"RecordNo", b.Text("RecordNo")}})).Text("CmdStatus"), "Approved");
  EXPECT_EQ(send(Payment("VoidSaleByRecordNo", "1.00", {{"RecordNo", a.Text("RecordNo")}})).Text("TextResponse"),
            "ALREADY VOIDED");
}

// With unmatchedVoids set to decline, a void that finds no transaction is declined instead of
// approved, on every void route.
TEST(SimBatch, UnmatchedVoidsDeclineWhenTheScenarioSaysSo) {
  CSimEngine engine(With(R"({"rules": [], "unmatchedVoids": "decline"})"));
  for (const char* code : {"EMVVoidSale", "EMVVoidReturn", "VoidByInvoiceNo", "EMVVoidIssue"}) {
    const RStreamProbe reply(engine.SendTransaction(Payment(code, "1.00", {{"InvoiceNo", "NONE"}})));
    EXPECT_EQ(reply.Text("CmdStatus"), "Declined") << code;
    EXPECT_EQ(reply.Text("TextResponse"), "NO MATCHING TRANSACTION") << code;
  }
  // A card-program void finds its own kind only.
  const RStreamProbe issue(engine.SendTransaction(Payment("EMVIssue", "25.00", {{"InvoiceNo", "G1"}})));
  // EMVVoidAdd does not match the EMVIssue of G1; EMVVoidIssue does, and returns that issue's
  // RecordNo.
  EXPECT_EQ(Status(engine, Payment("EMVVoidAdd", "25.00", {{"InvoiceNo", "G1"}})), "Declined");
  const RStreamProbe voided(engine.SendTransaction(Payment("EMVVoidIssue", "25.00", {{"InvoiceNo", "G1"}})));
  EXPECT_EQ(voided.Text("RecordNo"), issue.Text("RecordNo"));
}

// Runs kClosedBatchesKept + 4 batches of five sales and one checkout, closing each, and no records
// stay open after any close. Only the newest kClosedBatchesKept batches stay indexed, so the first
// batch's token and checkout are no longer found while the last checkout still is.
TEST(SimBatch, ClosedBatchesLeaveACompactBoundedIndex) {
  CSimEngine engine;
  std::string firstToken, firstCheckout, lastCheckout;
  for (int batch = 0; batch < static_cast<int>(CSimEngine::kClosedBatchesKept) + 4; ++batch) {
    for (int i = 0; i < 5; ++i) {
      const std::string token = RStreamProbe(engine.SendTransaction(Payment("EMVSale", "1.00"))).Text("RecordNo");
      if (firstToken.empty()) firstToken = token;
    }
    lastCheckout = RStreamProbe(engine.SendCheckout(Payment("Checkout", "30.00"))).Text("PayAtTheTableID");
    if (firstCheckout.empty()) firstCheckout = lastCheckout;
    engine.SendTransaction(TStream("BatchClose", {}));
    EXPECT_EQ(engine.Stats().openRecords, 0u);
  }
  const SimEngineStats stats = engine.Stats();
  EXPECT_EQ(stats.closedBatchesKept, CSimEngine::kClosedBatchesKept);
  // Five sales and one checkout per batch.
  EXPECT_EQ(stats.indexedTokens, 6 * CSimEngine::kClosedBatchesKept);
  EXPECT_EQ(stats.checkouts, CSimEngine::kClosedBatchesKept);
  // The oldest batches have left the index, their checkouts with them.
  EXPECT_EQ(RStreamProbe(engine.SendTransaction(Payment("SaleByRecordNo", "1.00", {{"RecordNo", firstToken}})))
                .Text("TextResponse"),
            "INVALID RECORD NUMBER");
  const auto status = [&](const std::string& id) {
    return RStreamProbe(engine.SendCheckout(TStream("CheckStatus", {{"PayAtTheTableID", id}})))
        .Text("TextResponse");
  };
  EXPECT_EQ(status(firstCheckout), "Unknown PayAtTheTableID");
  EXPECT_EQ(status(lastCheckout), "Checkout Complete");
}

// Each exchange is written as one JSON line with its face, request, reply, matched rule and time.
// The file name carries the process ID so runs in parallel do not share a file.
TEST(SimRecorder, EveryExchangeIsOneJsonLineWithItsRule) {
  const auto path = std::filesystem::temp_directory_path() / ("sim-record-" + std::to_string(::getpid()) + ".jsonl");
  SimEngineOptions options = With(R"({"rules": [{"name": "caf\u00e9 rule", "match": {"tranCode": "EMVReturn"},
                                                 "reply": {"cmdStatus": "Declined"}}]})");
  options.recorder = std::make_shared<CSimRecorder>(path.string());
  {
    // The engine lives only in this block, and its lines are read after it is gone.
    CSimEngine engine(options);
    engine.SendTransaction(Payment("EMVSale", "1.00", {{"InvoiceNo", "Caf\xE9"}}), {}, SimFace::Https);
    engine.SendTransaction(Payment("EMVReturn", "1.00"));
    engine.SendTransaction("not xml");
    engine.ProcessAtCommand("AT&UI9");
  }
  std::ifstream file(path);
  std::vector<nlohmann::json> lines;
  // Each line must parse as JSON on its own.
  for (std::string line; std::getline(file, line);) lines.push_back(nlohmann::json::parse(line));
  std::filesystem::remove(path);
  ASSERT_EQ(lines.size(), 4u);
  // The first record is the https sale: its Latin-1 byte is stored as UTF-8, it was approved, and
  // no rule matched, so rule is null.
  EXPECT_EQ(lines[0]["face"], "https");
  EXPECT_NE(lines[0]["request"].get<std::string>().find("Caf\xC3\xA9"), std::string::npos);
  EXPECT_NE(lines[0]["reply"].get<std::string>().find("<CmdStatus>Approved</CmdStatus>"), std::string::npos);
  EXPECT_TRUE(lines[0]["rule"].is_null());
  // The return matched rule 0, recorded by index and by its name in UTF-8.
  EXPECT_EQ(lines[1]["rule"]["index"], 0);
  EXPECT_EQ(lines[1]["rule"]["name"], "caf\xC3\xA9 rule");
  // A request that is not XML is recorded as sent, and the AT command is recorded as a pad
  // exchange.
  EXPECT_EQ(lines[2]["request"], "not xml");
  EXPECT_EQ(lines[3]["face"], "pad");
  EXPECT_EQ(lines[3]["request"], "AT&UI9");
  // The time is 24 characters: date and time to milliseconds with a trailing Z.
  EXPECT_EQ(lines[0]["time"].get<std::string>().size(), 24u);  // 2026-01-02T03:04:05.678Z
}

}  // namespace
