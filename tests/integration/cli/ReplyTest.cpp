// reply hands a reply to the console and reports what it did as one JSON object.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CliRunner.h"
#include "support/ChildProcess.h"

namespace {

// A canned console reply in CRLF and tab layout. Its values reappear in the expected fields below,
// for example RefNo 77 as 1031, AuthCode A1B2 as 1030 and Purchase 9.99 as 1002.
constexpr const char* kReply =
    "<?xml version=\"1.0\"?>\r\n<RStream>\r\n\t<CmdResponse>\r\n\t\t<CmdStatus>Approved</CmdStatus>\r\n"
    "\t\t<TextResponse>AP</TextResponse>\r\n\t\t<SequenceNo>0010010110</SequenceNo>\r\n\t</CmdResponse>\r\n"
    "\t<TranResponse>\r\n\t\t<RefNo>77</RefNo>\r\n\t\t<AuthCode>A1B2</AuthCode>\r\n"
    "\t\t<Amount>\r\n\t\t\t<Purchase>9.99</Purchase>\r\n\t\t\t<Gratuity>0.00</Gratuity>\r\n"
    "\t\t\t<CashBack>0.00</CashBack>\r\n\t\t</Amount>\r\n"
    "\t\t<Line1>THANK YOU</Line1>\r\n\t</TranResponse>\r\n</RStream>\r\n";

TEST_F(CliTest, ReplyReportsFieldsSequenceAndReceiptAndWritesTheReceiptFile) {
  Write("reply.xml", kReply);
  // The sequence file is seeded with a value that differs from the reply's SequenceNo. That lets
  // the check below tell that reply left the file untouched.
  Write("testseqNo.dat", "0010010020");
  CliResult r = Run({"reply", "reply.xml"});
  ASSERT_EQ(r.status, 0) << r.err;
  // ordered_json keeps the keys in the order the command wrote them, so the key list can be
  // compared in sequence.
  nlohmann::ordered_json j = nlohmann::ordered_json::parse(r.out);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"parsed", "reply", "sequence", "fields", "messages", "tones",
                                            "receipt_windows", "receipt_name", "last_receipt"}));
  EXPECT_TRUE(j["parsed"].get<bool>());
  // The reported sequence is the one taken from the reply (…0110), not the one in the file
  // (…0020).
  EXPECT_EQ(j["sequence"], "0010010110");
  EXPECT_EQ(j["fields"]["1031"], "77");
  EXPECT_EQ(j["fields"]["1030"], "A1B2");
  EXPECT_EQ(j["fields"]["1002"], "9.99");
  EXPECT_EQ(j["fields"]["1174"], "AP");
  EXPECT_FALSE(j["fields"].contains("1012")) << "only changed controls are listed";
  ASSERT_EQ(j["receipt_windows"].size(), 1u);
  EXPECT_NE(j["receipt_windows"][0].get<std::string>().find("THANK YOU"), std::string::npos);
  EXPECT_EQ(j["receipt_name"], "Receipt");
  // The receipt text is also written under VORLAKE_LOGS, using receipt_name as the file name, with
  // CRLF line ends.
  EXPECT_NE(Read("VORLAKE_LOGS/Receipt.txt").find("THANK YOU\r\n"), std::string::npos);
  // The reply command leaves the console's two files alone.
  EXPECT_EQ(Read("testseqNo.dat"), "0010010020");
  EXPECT_FALSE(Exists("settings.dat"));
}

TEST_F(CliTest, ReplyFromStandardInputThatDoesNotParseFailsWithTheConsolesErrorReply) {
  // "-" makes reply read standard input, and the second argument to Run is fed in as that input.
  CliResult r = Run({"reply", "-"}, "not xml at all");
  // A reply that does not parse exits 1 but still prints the JSON object, with parsed false and
  // the console's own Error reply in place of the input.
  EXPECT_EQ(r.status, 1);
  nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_FALSE(j["parsed"].get<bool>());
  EXPECT_NE(j["reply"].get<std::string>().find("<CmdStatus>Error</CmdStatus>"), std::string::npos);
  EXPECT_NE(j["reply"].get<std::string>().find("Error Parsing XML - "), std::string::npos);
}

TEST_F(CliTest, ReplyTextsBeyondAsciiComeOutAsUtf8) {
  std::string reply = kReply;
  // 9 is the length of "THANK YOU". The replacement holds the Latin-1 bytes 0xC0 and 0xD4, which
  // must come out as U+00C0 and U+00D4 in the UTF-8 JSON.
  reply.replace(reply.find("THANK YOU"), 9, "MERCI \xC0 BIENT\xD4T");
  Write("reply.xml", reply);
  CliResult r = Run({"reply", "reply.xml"});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_NE(j["last_receipt"].get<std::string>().find("MERCI \u00C0 BIENT\u00D4T"), std::string::npos);
}

TEST_F(CliTest, ReplyFileThatCannotBeReadIsBadInput) {
  CliResult r = Run({"reply", "missing.xml"});
  // A file that cannot be read is bad input, exit 2, not a failed reply, and the message names the
  // file.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("missing.xml"), std::string::npos) << r.err;
}

// An input without end is refused once past the cap the HTTP path has too, long before it could
// fill the memory it is given (read whole, /dev/zero used it all and crashed in the parser).
TEST_F(CliTest, ReplyInputWithoutEndIsRefusedAtTheCap) {
  if (!kAddressSpaceLimitWorks) GTEST_SKIP() << "a sanitizer reserves the address space a limit would bound";
  // The child gets an address-space limit of 1 << 30, that is 1 GiB. Reading /dev/zero whole would
  // exhaust it, so the command must stop at 16 MiB and exit 2.
  CCliProcess process(m_dir, {"reply", "/dev/zero"}, {}, rlim_t{1} << 30);
  const CliResult r = process.Wait();
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("cannot read /dev/zero: larger than 16 MiB"), std::string::npos) << r.err;
}

}  // namespace
