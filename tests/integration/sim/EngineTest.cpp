// The simulated engine's answers, read back with an independent XML reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "RStreamProbe.h"
#include "SimRequests.h"
#include "sim/SimEngine.h"

namespace {

// The element children every CmdResponse must have, in exactly this order and with nothing else.
const std::vector<std::string> kCmdResponseOrder = {"ResponseOrigin", "ZELXReturnCode", "CmdStatus",
                                                    "TextResponse", "SequenceNo"};

// The cents pick the answer: .00 approves; .01 and .02 decline, except that .02 approves 5.01 of
// 10.02 when partial authorisation is allowed; .03 is a processor error; .05 approves after a
// delay; and .07 approves in full even with partial allowed.
TEST(SimEngine, TestAmountsPickTheOutcome) {
  struct Case {
    std::string purchase;
    bool partialAllowed;
    std::string status, text, authorize;
  };
  const Case cases[] = {
      {"10.00", false, "Approved", "AP", "10.00"},
      {"10.01", false, "Declined", "DECLINED", "0.00"},
      {"10.02", false, "Declined", "DECLINED", "0.00"},
      {"10.02", true, "Approved", "AP PARTIAL", "5.01"},
      {"10.03", false, "Error", "Processor Error - Host Not Available", "<absent>"},
      {"10.05", false, "Approved", "AP", "10.00" /* replaced below */},
      {"0.07", true, "Approved", "AP", "0.07"},
  };
  // With 20 as the first option here, against 600000 in the slow-amount test, the .05 case
  // completes inside the loop.
  CSimEngine engine(SimEngineOptions{20});
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> more;
    // PartialAuth with value Allow is passed only for the cases that allow a partial approval.
    if (c.partialAllowed) more.emplace_back("PartialAuth", "Allow");
    const RStreamProbe reply(engine.SendTransaction(Payment("EMVSale", c.purchase, more)));
    ASSERT_TRUE(reply.WellFormed()) << c.purchase;
    EXPECT_EQ(reply.Children("CmdResponse"), kCmdResponseOrder) << c.purchase;
    EXPECT_EQ(reply.Text("CmdStatus"), c.status) << c.purchase;
    EXPECT_EQ(reply.Text("TextResponse"), c.text) << c.purchase;
    // The .05 amount authorises its full 10.05, so the placeholder in the table is overridden
    // here.
    const std::string authorize = c.purchase == "10.05" ? "10.05" : c.authorize;
    EXPECT_EQ(reply.Text("Authorize"), authorize) << c.purchase;
    const bool approved = c.status == "Approved";
    // RecordNo and AuthCode appear only on approvals. The Line1 receipt line appears on approvals
    // and declines but not on errors.
    EXPECT_EQ(reply.Get("RecordNo").has_value(), approved) << c.purchase;
    EXPECT_EQ(reply.Get("AuthCode").has_value(), approved) << c.purchase;
    EXPECT_EQ(reply.Get("Line1").has_value(), c.status != "Error") << c.purchase;
  }
}

// Every field the console reads is present. Authorize is the total charged: a 12.00 purchase plus
// a 2.00 gratuity plus 0.00 cash back gives 14.00, and RefNo is echoed.
TEST(SimEngine, ApprovedPaymentCarriesEveryFieldTheConsoleReads) {
  CSimEngine engine;
  const RStreamProbe reply(engine.SendTransaction(
      Payment("EMVSale", "12.00", {{"Gratuity", "2.00"}, {"CashBack", "Prompt"}, {"RefNo", "77"}})));
  for (const char* name : {"Purchase", "Gratuity", "CashBack", "Authorize", "RefNo", "AuthCode", "AcqRefData",
                           "ProcessData", "RecordNo", "Line1"}) {
    EXPECT_TRUE(reply.Get(name).has_value()) << name;
  }
  EXPECT_EQ(reply.Text("Gratuity"), "2.00");
  EXPECT_EQ(reply.Text("CashBack"), "0.00");  // the simulated cardholder declines cash back
  EXPECT_EQ(reply.Text("Authorize"), "14.00");
  EXPECT_EQ(reply.Text("RefNo"), "77");
}

// A ten-digit sequence number starting 001 comes back advanced by 10, and 0019999990 wraps to
// 0010000000. An empty, short, differently prefixed or non-digit number is replaced by 0010010020.
TEST(SimEngine, SequenceNumberIsAdvancedAndAlwaysWellFormed) {
  const std::pair<std::string, std::string> cases[] = {
      {"0010010010", "0010010020"}, {"0010000090", "0010000100"}, {"0019999990", "0010000000"},
      {"", "0010010020"},           {"12345", "0010010020"},      {"0020010010", "0010010020"},
      {"00100A0010", "0010010020"},
  };
  CSimEngine engine;
  for (const auto& [received, expected] : cases) {
    const RStreamProbe reply(engine.SendTransaction(TStream("EMVPadReset", {}, received)));
    EXPECT_EQ(reply.Text("SequenceNo"), expected) << received;
  }
}

// Every unparsable request still gets a well-formed RStream, with status Error, a text starting
// with the parser's line position and a ten-character SequenceNo.
TEST(SimEngine, MalformedRequestsGetAnErrorRStream) {
  // The cases are empty input, plain text, an unclosed root, mismatched tags, a bare ampersand in
  // otherwise sound markup, and raw bytes including a NUL that the explicit length keeps.
  const std::string cases[] = {
      "",
      "not xml at all",
      "<TStream><Transaction><TranCode>EMVSale</TranCode></Transaction>",  // truncated
      "<TStream><TranCode>EMVSale</Tran></TStream>",
      "<TStream><InvoiceNo>A&B</InvoiceNo><SequenceNo>0010000050</SequenceNo></TStream>",
      std::string("<TStream>\0\x01\xff</TStream>", 15),
  };
  CSimEngine engine;
  for (const std::string& request : cases) {
    const RStreamProbe reply(engine.SendTransaction(request));
    ASSERT_TRUE(reply.WellFormed()) << request;
    EXPECT_EQ(reply.Text("CmdStatus"), "Error") << request;
    EXPECT_EQ(reply.Text("TextResponse").rfind("Invalid XML: line ", 0), 0u) << reply.Text("TextResponse");
    EXPECT_EQ(reply.Text("SequenceNo").size(), 10u);
  }
  // The sequence number is still advanced when the request carried a readable one.
  const RStreamProbe reply(engine.SendTransaction(cases[4]));
  // The bare ampersand sinks the request, yet its SequenceNo 0010000050 is read, so the reply
  // carries 0010000060.
  EXPECT_EQ(reply.Text("SequenceNo"), "0010000060");
}

// Three refusals: no TranCode element, a TranCode the engine does not know, and a purchase amount
// with a comma as its decimal separator.
TEST(SimEngine, RequestsWithoutOrWithAForeignTranCodeAreRefused) {
  CSimEngine engine;
  const RStreamProbe missing(engine.SendTransaction("<TStream><Transaction/></TStream>"));
  EXPECT_EQ(missing.Text("TextResponse"), "Invalid Request - No TranCode");
  const RStreamProbe foreign(engine.SendTransaction(TStream("EMVTeleport", {})));
  EXPECT_EQ(foreign.Text("CmdStatus"), "Error");
  EXPECT_EQ(foreign.Text("TextResponse"), "TranCode Not Supported");
  const RStreamProbe badAmount(engine.SendTransaction(Payment("EMVSale", "12,00")));
  EXPECT_EQ(badAmount.Text("TextResponse"), "Invalid Purchase Amount");
}

// Each code is sent with a 1.00 amount, whether or not it uses one, and must get the standard
// CmdResponse layout and a status other than Error.
TEST(SimEngine, EveryCodeTheConsoleSendsGetsAWellFormedAnswer) {
  const char* codes[] = {"EMVSale",
                         "EMVSaleWithSplit",
                         "EMVPreAuth",
                         "EMVReturn",
                         "EMVVoiceAuth",
                         "EMVZeroAuth",
                         "EMVIssue",
                         "GetAnswer",
                         "EMVAdd",
                         "EMVSubtract",
                         "EMVBalance",
                         "TransactionCancel",
                         "EMVVoidSale",
                         "EMVVoidReturn",
                         "EMVVoidIssue",
                         "EMVVoidAdd",
                         "EMVVoidSubtract",
                         "VoidByInvoiceNo",
                         "EMVCashOut",
                         "EMVVoucher",
                         "PrintReceipt",
                         "GetPrePaidStripe",
                         "GetPhoneNumber",
                         "GetID",
                         "GetCollectedCardData",
                         "SetTerms",
                         "DisplayTerms",
                         "GetSuggestiveTip",
                         "GetYesNo",
                         "GetMultipleChoice",
                         "GetCustomPrompt",
                         "GetLastName",
                         "SetSmartTapLongTermPrivateKey",
                         "EMVPadReset",
                         "EMVParamDownload",
                         "ServerVersion",
                         "BatchSummary",
                         "BatchClose",
                         "GetDevicesInfo",
                         "GetSignature",
                         "SaleFromBatchByRecordNo",
                         "TestMode",
                         "LoadParams",
                         "LoadApps",
                         "SAF_ForwardAll",
                         "SAF_Statistics",
                         "SAF_Declines",
                         "ClientVersion",
                         "DeviceVersion",
                         "EMVKeyChange",
                         "GetVASData",
                         "GetSmartTapPublicKeyCertificate"};
  CSimEngine engine;
  for (const char* code : codes) {
    const RStreamProbe reply(engine.SendTransaction(Payment(code, "1.00")));
    ASSERT_TRUE(reply.WellFormed()) << code;
    EXPECT_EQ(reply.Children("CmdResponse"), kCmdResponseOrder) << code;
    EXPECT_NE(reply.Text("CmdStatus"), "Error") << code << ": " << reply.Text("TextResponse");
  }
}

// A sale's RecordNo token works for an adjustment, a new sale and one void. A second void of the
// same token is declined as already voided, yet the token still authorises new sales.
TEST(SimEngine, RecordNumberTokensDriveTheByRecordFamily) {
  CSimEngine engine;
  const RStreamProbe sale(engine.SendTransaction(Payment("EMVSale", "10.00")));
  const std::string token = sale.Text("RecordNo");

  auto byRecord = [&](const std::string& code, const std::string& record) {
    return RStreamProbe(engine.SendTransaction(Payment(code, "10.00", {{"RecordNo", record}})));
  };
  EXPECT_EQ(byRecord("AdjustByRecordNo", token).Text("CmdStatus"), "Approved");
  EXPECT_EQ(byRecord("SaleByRecordNo", token).Text("CmdStatus"), "Approved");
  EXPECT_EQ(byRecord("VoidSaleByRecordNo", token).Text("CmdStatus"), "Approved");
  const RStreamProbe again = byRecord("VoidSaleByRecordNo", token);
  EXPECT_EQ(again.Text("CmdStatus"), "Declined");
  EXPECT_EQ(again.Text("TextResponse"), "ALREADY VOIDED");
  // The card stays on file: a new sale by the voided sale's token goes through.
  EXPECT_EQ(byRecord("SaleByRecordNo", token).Text("CmdStatus"), "Approved");

  // An unknown token, an empty one and the literal RecordNumberRequested are each declined, with
  // no RecordNo returned.
  for (const std::string& unknown :
       {std::string("SIMDEADBEEF00000001"), std::string(), std::string("RecordNumberRequested")}) {
    const RStreamProbe reply = byRecord("PreAuthCaptureByRecordNo", unknown);
    EXPECT_EQ(reply.Text("CmdStatus"), "Declined") << unknown;
    EXPECT_EQ(reply.Text("TextResponse"), "INVALID RECORD NUMBER") << unknown;
    EXPECT_FALSE(reply.Get("RecordNo").has_value());
  }
}

TEST(SimEngine, BatchTotalsFollowSalesReturnsVoidsAndClose) {
  CSimEngine engine;
  engine.SendTransaction(Payment("EMVSale", "10.00", {{"Gratuity", "1.50"}}));
  engine.SendTransaction(Payment("EMVSale", "5.00", {{"CardType", "Debit"}}));
  engine.SendTransaction(Payment("EMVSale", "7.01"));  // declined: not in the batch
  engine.SendTransaction(Payment("EMVReturn", "2.50"));
  const std::string voided =
      RStreamProbe(engine.SendTransaction(Payment("EMVSale", "3.00"))).Text("RecordNo");
  engine.SendTransaction(Payment("VoidSaleByRecordNo", "3.00", {{"RecordNo", voided}}));
  engine.SendTransaction(Payment("EMVPreAuth", "40.00"));  // authorisations are not batch items

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"BatchItemCount", "3"},           {"BatchNo", "1"},
      {"CreditPurchaseAmount", "11.50"}, {"CreditPurchaseCount", "1"},
      {"CreditReturnAmount", "2.50"},    {"CreditReturnCount", "1"},
      {"DebitPurchaseAmount", "5.00"},   {"DebitPurchaseCount", "1"},
      {"DebitReturnAmount", "0.00"},     {"DebitReturnCount", "0"},
      {"NetBatchTotal", "14.00"},
  };
  // BatchSummary and BatchClose report the same totals. The close then empties the batch and moves
  // BatchNo from 1 to 2, as the summary after it shows.
  for (const char* code : {"BatchSummary", "BatchClose"}) {
    const RStreamProbe reply(engine.SendTransaction(TStream(code, {})));
    for (const auto& [name, value] : expected) EXPECT_EQ(reply.Text(name), value) << code << " " << name;
  }
  const RStreamProbe after(engine.SendTransaction(TStream("BatchSummary", {})));
  EXPECT_EQ(after.Text("BatchItemCount"), "0");
  EXPECT_EQ(after.Text("NetBatchTotal"), "0.00");
  EXPECT_EQ(after.Text("BatchNo"), "2");
}

// A token from one engine is unknown to another, and each engine's batch holds only its own sale.
TEST(SimEngine, TwoEnginesShareNoState) {
  CSimEngine first;
  CSimEngine second;
  const std::string token = RStreamProbe(first.SendTransaction(Payment("EMVSale", "10.00"))).Text("RecordNo");
  const RStreamProbe elsewhere(
      second.SendTransaction(Payment("VoidSaleByRecordNo", "10.00", {{"RecordNo", token}})));
  EXPECT_EQ(elsewhere.Text("TextResponse"), "INVALID RECORD NUMBER");
  EXPECT_EQ(RStreamProbe(second.SendTransaction(TStream("BatchSummary", {}))).Text("BatchItemCount"), "0");
  EXPECT_EQ(RStreamProbe(first.SendTransaction(TStream("BatchSummary", {}))).Text("BatchItemCount"), "1");
}

// The cancel check is polled while the sale waits; returning true on its second call ends the wait
// with the cancel text and the ZELXReturnCode shown.
TEST(SimEngine, SlowAmountIsCutShortByACancelCheckOrATransactionCancel) {
  CSimEngine engine(SimEngineOptions{600000});
  int polls = 0;
  const RStreamProbe cancelled(
      engine.SendTransaction(Payment("EMVSale", "1.05"), [&] { return ++polls == 2; }));
  EXPECT_EQ(cancelled.Text("TextResponse"), "Transaction Cancelled by POS");
  EXPECT_EQ(cancelled.Text("ZELXReturnCode"), "003329");

  // A TransactionCancel from another caller (the listener's cancel) ends a waiting sale.
  std::atomic<bool> started{false};
  std::string reply;
  // The waiting thread's check sets started and always returns false, so only the
  // TransactionCancel sent from this thread can end its sale.
  std::thread waiting([&] {
    reply = engine.SendTransaction(Payment("EMVSale", "1.05"), [&] {
      started = true;
      return false;
    });
  });
  while (!started) std::this_thread::yield();
  const RStreamProbe cancel(engine.SendTransaction(TStream("TransactionCancel", {})));
  EXPECT_EQ(cancel.Text("CmdStatus"), "Success");
  // join makes the thread's write of reply complete before it is read.
  waiting.join();
  EXPECT_EQ(RStreamProbe(reply).Text("TextResponse"), "Transaction Cancelled by POS");
}

// The signature is a list of x,y tokens, each followed by a colon, with #,# marking a pen lift.
// There must be exactly two lifts and more than 10 points, each with x at least 0 and y at least
// 1.
TEST(SimEngine, SignatureIsAColonEndedPointList) {
  CSimEngine engine;
  const std::string track =
      RStreamProbe(engine.SendTransaction(TStream("GetSignature", {}))).Text("Signature");
  ASSERT_FALSE(track.empty());
  EXPECT_EQ(track.back(), ':');
  int points = 0, penUps = 0;
  // Because the track ends with a colon, every find succeeds, and start lands exactly on size()
  // after the last token.
  for (size_t start = 0; start < track.size();) {
    const size_t end = track.find(':', start);
    const std::string token = track.substr(start, end - start);
    start = end + 1;
    if (token == "#,#") {
      ++penUps;
      continue;
    }
    const size_t comma = token.find(',');
    ASSERT_NE(comma, std::string::npos) << token;
    EXPECT_GE(std::stoi(token.substr(0, comma)), 0);
    EXPECT_GT(std::stoi(token.substr(comma + 1)), 0) << "a point on row 0 falls outside the drawn bitmap";
    ++points;
  }
  EXPECT_GT(points, 10);
  EXPECT_EQ(penUps, 2);
}

// Both QueryDevices and the GetDevicesInfo request must list numbered devices, read as
// SecureDeviceID1, Description1 and so on until the first missing number. The first word of a
// description names the maker, and a listed processor name anywhere in it files the device.
TEST(SimEngine, DeviceListSpansProcessorsAndMakersWithOneUnfiled) {
  const char* processors[] = {"BluePay", "Vorlake",  "Elavon",     "EVO",  "FDMS",   "Global",  "Heartland",
                              "Mercury", "Monetary", "Paymentech", "TSYS", "Vantiv", "WorldPay"};
  const char* makers[] = {"Equinox", "IDTech", "Ingenico", "PAX", "Verifone", "Datecs"};
  CSimEngine engine;
  for (const std::string& text :
       {engine.QueryDevices(), engine.SendTransaction(TStream("GetDevicesInfo", {}))}) {
    const RStreamProbe list(text);
    ASSERT_TRUE(list.WellFormed());
    std::set<std::string> filedProcessors, seenMakers;
    int unfiled = 0, n = 1;
    for (; list.Get("SecureDeviceID" + std::to_string(n)); ++n) {
      const std::string description = list.Text("Description" + std::to_string(n));
      seenMakers.insert(description.substr(0, description.find(' ')));
      const char* processor = nullptr;
      // The first processor name found in the description wins; a description with none counts as
      // unfiled.
      for (const char* p : processors) {
        if (description.find(p) != std::string::npos) {
          processor = p;
          break;
        }
      }
      processor != nullptr ? static_cast<void>(filedProcessors.insert(processor))
                           : static_cast<void>(++unfiled);
    }
    // n stops one past the last device, so n - 1 is the count: at least 5 devices, at least 4
    // distinct processors and exactly one unfiled.
    EXPECT_GE(n - 1, 5);
    EXPECT_GE(filedProcessors.size(), 4u);
    EXPECT_EQ(unfiled, 1);
    for (const std::string& maker : seenMakers) {
      EXPECT_TRUE(std::find(std::begin(makers), std::end(makers), maker) != std::end(makers)) << maker;
    }
  }
}

// Checkout goes through SendCheckout and returns a PayAtTheTableID, and the customer copy's first
// line matches the merchant's. CheckStatus then reports complete, then cancelled after
// CancelCheckout, and an empty ID is unknown.
TEST(SimEngine, CheckoutGetsATableIdAndACustomerCopy) {
  CSimEngine engine;
  const RStreamProbe checkout(engine.SendCheckout(Payment("Checkout", "30.00")));
  EXPECT_EQ(checkout.Text("CmdStatus"), "Approved");
  EXPECT_EQ(checkout.Text("CustLine1"), checkout.Text("Line1"));
  const std::string id = checkout.Text("PayAtTheTableID");

  EXPECT_EQ(RStreamProbe(engine.SendCheckout(TStream("CheckStatus", {{"PayAtTheTableID", id}})))
                .Text("TextResponse"),
            "Checkout Complete");
  engine.SendCheckout(TStream("CancelCheckout", {{"PayAtTheTableID", id}}));
  EXPECT_EQ(RStreamProbe(engine.SendCheckout(TStream("CheckStatus", {{"PayAtTheTableID", id}})))
                .Text("TextResponse"),
            "Checkout Cancelled");
  EXPECT_EQ(RStreamProbe(engine.SendCheckout(TStream("CheckStatus", {{"PayAtTheTableID", ""}})))
                .Text("TextResponse"),
            "Unknown PayAtTheTableID");
}

// The InvoiceNo holds a single Latin-1 byte and escaped markup. The engine must echo them so the
// reply stays well-formed, and the reader returns the byte in UTF-8 with the escapes resolved.
TEST(SimEngine, Latin1ValuesAreEchoedAsCharacterReferences) {
  CSimEngine engine;
  const std::string raw =
      engine.SendTransaction(Payment("EMVSale", "1.00", {{"InvoiceNo", "Caf\xE9 &lt;&amp;&gt;"}}));
  const RStreamProbe reply(raw);
  ASSERT_TRUE(reply.WellFormed()) << raw;
  EXPECT_EQ(reply.Text("InvoiceNo"), "Caf\xC3\xA9 <&>");  // UTF-8 from the reader
}

}  // namespace

namespace {

// l0 is 30 characters and each of l1 to l9 is ten references to the level below, so &l9; would
// expand to 30 × 10^9 characters. The second request declares an external entity on a local file.
// Both must get a short Error reply that contains none of that file's text.
TEST(SimEngine, EntityExpansionAndDocumentTypesAreRefused) {
  std::string laughs =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE TStream [\n<!ENTITY l0 \"lollollollollollollollollollol\">\n";
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">\n";
  }
  laughs += "]>\n<TStream><TranCode>EMVSale</TranCode><InvoiceNo>&l9;</InvoiceNo></TStream>\n";
  const std::string local =
      "<!DOCTYPE TStream [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      "<TStream><TranCode>EMVSale</TranCode><InvoiceNo>&x;</InvoiceNo></TStream>";
  CSimEngine engine;
  for (const std::string& request : {laughs, local}) {
    const std::string raw = engine.SendTransaction(request);
    // A reply under 4096 bytes shows the entities were not expanded into it.
    EXPECT_LT(raw.size(), 4096u);
    const RStreamProbe reply(raw);
    EXPECT_EQ(reply.Text("CmdStatus"), "Error") << raw;
    EXPECT_EQ(raw.find("root:"), std::string::npos);
  }
}

}  // namespace
