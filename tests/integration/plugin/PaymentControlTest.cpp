// The payment control wrapper against real plugins loaded with dlopen: the simulated engine and
// small C plugins that fail in one way each.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "response/XmlDocument.h"
#include "support/ScriptedOperator.h"
#include "support/Succeeded.h"
#include "transport/PaymentControl.h"
#include "transport/PluginAbi.h"

namespace {

// Plugins are looked up in the build directory given by OSTRAVELPIN_BIN_DIR, so
// TestPlugin("newer") resolves to ".../libostravelpin_test_plugin_newer.so" next to the test
// binary.
std::string BinPath(const std::string& name) { return std::string(OSTRAVELPIN_BIN_DIR) + "/" + name; }
std::string SimPlugin() { return BinPath("libostravelpin_sim_plugin.so"); }
std::string TestPlugin(const std::string& variant) {
  return BinPath("libostravelpin_test_plugin_" + variant + ".so");
}

// Finds the first <name> element by plain string search rather than XML parsing, and returns
// "<absent>" when the opening tag is missing so a test can tell an empty element from a missing
// one. If the closing tag is missing, end is npos and substr returns everything after the opening
// tag.
std::string TagText(const std::string& xml, const std::string& name) {
  const std::string open = "<" + name + ">";
  const size_t start = xml.find(open);
  if (start == std::string::npos) return "<absent>";
  const size_t end = xml.find("</" + name + ">", start);
  return xml.substr(start + open.size(), end - start - open.size());
}

// Builds a CRLF-terminated, tab-indented EMVSale stream. The amount and invoice are spliced in
// unescaped, so a raw Latin-1 byte in the invoice reaches the plugin as that byte.
std::string Sale(const std::string& amount, const std::string& invoice = "1001") {
  return "<?xml version=\"1.0\"?>\r\n<TStream>\r\n\t<Transaction>\r\n\t\t<MerchantID>M1</MerchantID>\r\n"
         "\t\t<TranCode>EMVSale</TranCode>\r\n\t\t<SecureDevice>EMV_LANE3000_VORLAKE_E2E</SecureDevice>\r\n"
         "\t\t<InvoiceNo>" +
         invoice +
         "</InvoiceNo>\r\n"
         "\t\t<Amount>\r\n\t\t\t<Purchase>" +
         amount +
         "</Purchase>\r\n\t\t</Amount>\r\n"
         "\t\t<SequenceNo>0010010010</SequenceNo>\r\n\t</Transaction>\r\n</TStream>\r\n";
}

// Each test builds a fresh control on the simulator plugin with its own ScriptedOperator, so
// counters such as pumps and flags such as cancelPosted start clean.
class SimulatorPlugin : public ::testing::Test {
 protected:
  // An ASSERT failure here skips the test body, so bodies can dereference control without checking
  // it.
  void SetUp() override {
    Result<std::unique_ptr<CPaymentControl>> created = CPaymentControl::Create(SimPlugin(), op);
    ASSERT_TRUE(Succeeded(created));
    control = std::move(*created);
    ASSERT_TRUE(control);
  }
  ScriptedOperator op;
  std::unique_ptr<CPaymentControl> control;
};

// The amount is expected back unchanged. The sequence number sent as 0010010010 is expected back
// as 0010010020. RecordNo only has to be present.
TEST_F(SimulatorPlugin, SaleIsApprovedWithTheAdvancedSequenceNumber) {
  const std::string reply = ValueOf(control->SendTransaction(Sale("10.00")));
  EXPECT_EQ(TagText(reply, "CmdStatus"), "Approved");
  EXPECT_EQ(TagText(reply, "Purchase"), "10.00");
  EXPECT_EQ(TagText(reply, "SequenceNo"), "0010010020");
  EXPECT_NE(TagText(reply, "RecordNo"), "<absent>");
}

TEST_F(SimulatorPlugin, Latin1TextSurvivesTheWideBoundary) {
  // The engine echoes the invoice number, writing the byte as a character reference.
  const std::string reply = ValueOf(control->SendTransaction(Sale("10.00", "Caf\xE9")));
  // 0xE9 is 233 in decimal, so seeing &#233; shows the byte reached the engine as U+00E9 rather
  // than as '?'.
  EXPECT_EQ(TagText(reply, "InvoiceNo"), "Caf&#233;");
}

TEST_F(SimulatorPlugin, QueryDevicesListsNumberedDevices) {
  const std::string devices = ValueOf(control->QueryDevices());
  EXPECT_EQ(TagText(devices, "SecureDeviceID1"), "EMV_LANE3000_VORLAKE_E2E");
  EXPECT_EQ(TagText(devices, "Description1"), "Ingenico Lane 3000 Vorlake E2E");
}

TEST_F(SimulatorPlugin, CheckoutAndCollectCardDataAnswer) {
  std::string checkout = Sale("20.00");
  // The checkout request is the sale with its TranCode swapped; 7 is the length of "EMVSale", so
  // replace puts "Checkout" exactly in its place.
  checkout.replace(checkout.find("EMVSale"), 7, "Checkout");
  const std::string reply = ValueOf(control->SendCheckout(checkout));
  EXPECT_EQ(TagText(reply, "CmdStatus"), "Approved");
  EXPECT_NE(TagText(reply, "CustLine1"), "<absent>");

  const std::string card = ValueOf(
      control->CollectCardData("<?xml version=\"1.0\"?>\r\n<TStream>\r\n\t\t<MerchantID>M1</MerchantID>\r\n"
                               "\t\t\t<PlaceHolderAmount>1.00</PlaceHolderAmount>\r\n</TStream>\r\n"));
  EXPECT_EQ(TagText(card, "TextResponse"), "Card Data Collected");
}

// The cancel flag is already set before the call, and the hook sets it again on the third pump. A
// pump count of exactly 3 together with the cancelled reply shows the stale flag was discarded at
// the start and only the new one ended the wait.
TEST_F(SimulatorPlugin, CancelDuringTheSlowAmountAnswersCancelled) {
  op.cancelPosted = true;  // left over from an earlier call: must not cancel this one
  op.onPump = [this] {
    if (op.pumps == 3) op.cancelPosted = true;
  };
  const std::string reply = ValueOf(control->SendTransaction(Sale("10.05")));
  EXPECT_EQ(TagText(reply, "CmdStatus"), "Error");
  EXPECT_EQ(TagText(reply, "TextResponse"), "Transaction Cancelled by POS");
  EXPECT_EQ(op.pumps, 3);
}

// A default-constructed wrapper holds no plugin. Every entry point must fail with OPC_E_POINTER
// and its ComErrorText rather than crash, and AutomationLogText prefixes the text with "Automation
// error" and the code in hex.
TEST(PaymentControl, EmptyWrapperFailsWithInvalidPointer) {
  CPaymentControl empty;
  EXPECT_FALSE(empty.IsCreated());
  const Result<std::string> calls[] = {empty.SendTransaction("x"), empty.QueryDevices(),
                                       empty.SendCheckout("x"), empty.CollectCardData("x")};
  for (const Result<std::string>& call : calls) {
    ASSERT_FALSE(call);
    EXPECT_EQ(call.failure().code, OPC_E_POINTER);
    EXPECT_EQ(call.failure().text, ComErrorText(OPC_E_POINTER));
  }
  EXPECT_EQ(AutomationLogText(calls[0].failure()),
            "Automation error 0x80004003: " + ComErrorText(OPC_E_POINTER));
}

// In the "scripted" variant, send fails, query returns a null reply, checkout returns a
// zero-length one, and card data returns seven UTF-16 units. Null and zero-length replies both
// come back as empty strings, not as failures. The seven units become six bytes because the
// surrogate pair collapses to a single '?'.
TEST(PaymentControl, FailedCallsAndAbsentRepliesFromAPlugin) {
  ScriptedOperator op;
  Result<std::unique_ptr<CPaymentControl>> created = CPaymentControl::Create(TestPlugin("scripted"), op);
  ASSERT_TRUE(Succeeded(created));
  CPaymentControl& control = **created;
  const Result<std::string> failed = control.SendTransaction("request");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.failure().code, OPC_E_FAIL);
  EXPECT_EQ(failed.failure().text, ComErrorText(OPC_E_FAIL));
  EXPECT_EQ(ValueOf(control.QueryDevices()), "");     // absent
  EXPECT_EQ(ValueOf(control.SendCheckout("x")), "");  // empty
  // Units outside Latin-1 become '?', a surrogate pair one '?', and an embedded NUL stays.
  EXPECT_EQ(ValueOf(control.CollectCardData("x")), std::string("A?\xE9\0?Z", 6));
}

TEST(PaymentControl, EveryLoadFailureHasItsOwnReason) {
  // The directory name carries the process id, so concurrent runs do not share files.
  const auto dir = std::filesystem::temp_directory_path() / ("opc_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string notElf = (dir / "not_a_plugin.so").string();
  // Gives the loader a file that exists but is not a library, which must be reported as not
  // loadable rather than as not found.
  std::ofstream(notElf) << "not a shared library\n";

  struct Case {
    std::string path;
    std::string expected;
    int code;
  };
  // An executable gets the same code as a text file. For create_fails, the plugin's own OPC_E_FAIL
  // is passed through as the failure code instead of a loader constant.
  const Case cases[] = {
      {"", "No payment control plugin is configured", CPaymentControl::kNoPluginConfigured},
      {(dir / "missing.so").string(), "not found", CPaymentControl::kPluginNotFound},
      {notElf, "cannot be loaded", CPaymentControl::kPluginNotLoadable},
      {BinPath("itest_plugin"), "cannot be loaded", CPaymentControl::kPluginNotLoadable},  // an executable
      {TestPlugin("newer"), "needs plugin interface version 2; this console supports up to version 1",
       CPaymentControl::kPluginTooNew},
      {TestPlugin("no_free"), "lacks the function opc_free_string", CPaymentControl::kPluginFunctionMissing},
      {TestPlugin("create_fails"), "failed to create its control: 0x80004005 " + ComErrorText(OPC_E_FAIL),
       OPC_E_FAIL},
  };
  for (const Case& c : cases) {
    ScriptedOperator op;
    const Result<std::unique_ptr<CPaymentControl>> created = CPaymentControl::Create(c.path, op);
    ASSERT_FALSE(created) << c.path;
    const std::string& reason = created.failure().text;
    EXPECT_NE(reason.find(c.expected), std::string::npos) << c.path << ": " << reason;
    EXPECT_EQ(created.failure().code, c.code) << c.path;
    // Every non-empty path must appear in its reason; the empty-path case has nothing to name.
    if (!c.path.empty()) {
      EXPECT_NE(reason.find(c.path), std::string::npos) << reason;
    }
  }
  std::filesystem::remove_all(dir);
}

// Each of the 256 byte values maps to exactly one UTF-16 unit and back unchanged, for example 0xE9
// to U+00E9, so Latin-1 text round-trips without loss.
TEST(PaymentControl, Latin1AndUtf16Conversions) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  const std::u16string wide = Latin1ToUtf16(all);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(wide[0xE9], u'\u00E9');
  EXPECT_EQ(Utf16ToLatin1(wide.data(), wide.size()), all);
}

}  // namespace
