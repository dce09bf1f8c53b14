// The console's real clients against peers that misbehave on purpose: every fault the simulated
// engine can put into an answer on its HTTP and HTTPS listeners and its AT pad, and TLS peers
// whose certificate or first flight is wrong. For each, an EMV sale is pressed as the operator
// would: what the operator was shown, what the day's log holds, testseqNo.dat, and how long
// the button took (the waits are shortened through the console's setters, so a bound far
// below the default waits shows which wait ended it).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../net/LoopbackServer.h"
#include "console/Console.h"
#include "state/ControlIds.h"
#include "state/FileBytes.h"
#include "log/DailyLog.h"
#include "sim/SimEngine.h"
#include "sim/SimFault.h"
#include "sim/SimHttpServer.h"
#include "sim/SimPad.h"
#include "support/ScriptedOperator.h"
#include "support/TestConsole.h"
#include "support/TestPki.h"

namespace {

constexpr const char* kSequenceBefore = "0010000420";
constexpr int kPadComNumber = 7;

enum class Face { Http, Https, Pad };

// Who answers on the TLS port, when it is not the simulated engine with a trusted certificate.
enum class TlsPeer {
  Trusted,     // the engine, certificate signed by the CA the console trusts, for "localhost"
  SelfSigned,  // the engine, certificate signed by itself
  Expired,     // the engine, trusted CA, expired a day ago
  WrongHost,   // the engine, trusted CA, made out to another host
  PlainTcp,    // the engine without TLS on the port the console reaches with TLS
  Garbage,     // bytes that are no TLS record instead of the ServerHello
  Silent,      // takes the connection and the ClientHello, never answers
};

// How a message or log text is matched.
enum class Match { Exact, Prefix, Contains, ErrorReply };

struct Expected {
  Match match;
  std::string text;
};

// One way the sale may end: what the operator was shown, in order; a text the day's log holds;
// whether the engine's reply got through (then testseqNo.dat holds its new sequence number,
// otherwise the number from before).
struct Outcome {
  std::vector<Expected> messages;
  std::string logged;
  bool answered = false;
};

struct HostileCase {
  std::string name;
  Face face;
  SimFault fault;
  TlsPeer peer;
  int waitMs;   // the reply wait given to the console (AT: the command's)
  int boundMs;  // the button must be done within this
  // Where the bytes' arrival decides (a reply's end in the same read as its last data or in
  // the next), every sound ending is listed; the first whose messages match must hold.
  std::vector<Outcome> outcomes;
};

// Shown after every failed HTTP exchange: the empty reply does not parse, so the console puts
// its own error reply in its place.
const Expected kErrorReplyShown{Match::ErrorReply, "the console's error reply"};
const Expected kApprovedShown{Match::Contains, "<CmdStatus>Approved</CmdStatus>"};

bool Matches(const Expected& expected, const std::string& text) {
  switch (expected.match) {
    case Match::Exact:
      return text == expected.text;
    case Match::Prefix:
      return text.rfind(expected.text, 0) == 0;
    case Match::Contains:
      return text.find(expected.text) != std::string::npos;
    case Match::ErrorReply:
      return CConsole::IsSynthesisedErrorReply(text);
  }
  return false;
}

std::ostream& operator<<(std::ostream& out, const Expected& expected) {
  static const char* const kinds[] = {"exactly", "starting with", "containing", "as"};
  return out << kinds[static_cast<int>(expected.match)] << " \"" << expected.text.substr(0, 200) << "\"";
}

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostilePeer : public ::testing::TestWithParam<HostileCase> {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(m_dir.path / CDailyLog::kLogDirectory);
    CDailyLog::Instance().SetBaseDirectory(m_dir.path);
    std::ofstream(m_dir.path / "testseqNo.dat", std::ios::binary) << kSequenceBefore;
  }
  void TearDown() override { CDailyLog::Instance().Flush(5000); }

  // Starts the peer of the case; the console's configuration points at it.
  void StartPeer(const HostileCase& c, OstravelpinConfig& config) {
    if (c.face == Face::Pad) {
      SimPadOptions options;
      options.faults.fault = c.fault;
      m_pad = std::make_unique<CSimPad>(m_engine, options);
      const std::string link = (m_dir.path / "pad").string();
      ASSERT_TRUE(m_pad->Start(link)) << m_pad->LastError();
      config.comPorts[kPadComNumber] = link;
      return;
    }
    SimHttpOptions options;
    options.faults.fault = c.fault;
    if (c.face == Face::Https) {
      options.user = "merchant";
      options.password = "secret";
      config.cloudHost = "localhost";
      config.tlsCaFile = (m_dir.path / "ca.pem").string();
      const TestIdentity ca = MakeTestCa("Hostile Test CA");
      WritePem(ca, config.tlsCaFile);
      if (c.peer == TlsPeer::Garbage || c.peer == TlsPeer::Silent) {
        const bool silent = c.peer == TlsPeer::Silent;
        m_rawPeer = std::make_unique<LoopbackServer>([silent](ServerConnection& connection) {
          if (silent) {
            connection.ReadRequest(10000);  // no HTTP request ever ends: held for the whole wait
            return;
          }
          std::string noise;
          for (int i = 0; i < 600; ++i) noise += static_cast<char>((i * 37 + 11) % 251);
          connection.SendRaw(noise);
        });
        config.cloudPort = m_rawPeer->Port();
        return;
      }
      if (c.peer != TlsPeer::PlainTcp) {
        const TestIdentity stranger = MakeTestCa("localhost");
        const TestIdentity identity =
            c.peer == TlsPeer::WrongHost ? MakeServerIdentity(ca, "elsewhere.test", "DNS:elsewhere.test")
            : c.peer == TlsPeer::Expired ? MakeServerIdentity(ca, "localhost", "DNS:localhost", -24L * 3600)
                                         : MakeServerIdentity(ca, "localhost", "DNS:localhost");
        const TestIdentity& presented = c.peer == TlsPeer::SelfSigned ? stranger : identity;
        options.certificateFile = (m_dir.path / "server.pem").string();
        options.keyFile = (m_dir.path / "server.key").string();
        WritePem(presented, options.certificateFile);
        WriteKeyPem(presented, options.keyFile);
      }
    }
    m_server = std::make_unique<CSimHttpServer>(m_engine, options);
    ASSERT_TRUE(m_server->Start()) << m_server->LastError();
    if (c.face == Face::Https)
      config.cloudPort = m_server->Port();
    else
      config.localListenerPort = m_server->Port();
  }

  void SelectFace(const HostileCase& c, CConsole& console) {
    ConsoleState& state = console.State();
    if (c.face == Face::Pad) {
      state.SetSelectedTransport(ctl::kRadioAtInterface);
      state.SetText(ctl::kComPort, std::to_string(kPadComNumber));
      AtTimings timings;
      timings.crPauseMs = 5;
      timings.quietWindowMs = 30;
      timings.writeTimeoutMs = 1000;
      timings.padResetReplyMs = timings.dispatchPadResetReplyMs = timings.commandReplyMs = c.waitMs;
      timings.receiptReplyMs = c.waitMs;
      console.SetAtTimings(timings);
      return;
    }
    console.RunRadioHandler(c.face == Face::Https ? ctl::kRadioCloud : ctl::kRadioLocalIp);
    state.SetText(ctl::kUserName, "merchant");
    state.SetText(ctl::kPassword, "secret");
    console.SetNetworkTimeouts(2000, c.waitMs);
  }

  TestConsoleDir m_dir;
  CSimEngine m_engine;
  std::unique_ptr<CSimHttpServer> m_server;
  std::unique_ptr<CSimPad> m_pad;
  std::unique_ptr<LoopbackServer> m_rawPeer;
};

TEST_P(HostilePeer, TheOperatorIsToldTheLogSaysWhyAndTheWaitIsBounded) {
  const HostileCase& c = GetParam();
  OstravelpinConfig config = TestConsoleConfig();
  StartPeer(c, config);
  if (HasFatalFailure()) return;
  ScriptedOperator op;
  op.acceptEditsUnchanged = true;
  CConsole console(op, config, m_dir.path);
  console.LoadStartupState();
  SelectFace(c, console);
  console.State().SetText(ctl::kAmount, "1500");

  const auto start = std::chrono::steady_clock::now();
  console.PressButton(ctl::kBtnEmvSale);
  const long long tookMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();

  EXPECT_LE(tookMs, c.boundMs);
  const auto matches = [&op](const Outcome& outcome) {
    if (op.messages.size() != outcome.messages.size()) return false;
    for (std::size_t i = 0; i < outcome.messages.size(); ++i)
      if (!Matches(outcome.messages[i], op.messages[i])) return false;
    return true;
  };
  const auto outcome = std::find_if(c.outcomes.begin(), c.outcomes.end(), matches);
  ASSERT_NE(outcome, c.outcomes.end()) << "the operator was shown "
                                       << ::testing::PrintToString(op.messages).substr(0, 2000)
                                       << "\nexpected first " << ::testing::PrintToString(c.outcomes[0].messages);
  const std::string log = TodaysLogText(m_dir.path);
  EXPECT_NE(log.find(outcome->logged), std::string::npos) << "the log lacks \"" << outcome->logged << "\":\n"
                                                          << log.substr(0, 3000);
  const std::string sequence = ReadWholeFile(m_dir.path / "testseqNo.dat").value_or("<missing>");
  if (outcome->answered) {
    EXPECT_EQ(sequence.size(), 10u) << sequence;
    EXPECT_EQ(sequence, console.State().Text(ctl::kReceivedSeqNo));
  } else {
    EXPECT_EQ(sequence, kSequenceBefore);
  }
}

// The waits: a fault that should end the exchange by itself gets a long reply wait and a short
// bound; one that holds the line gets a short wait, and the bound is that wait plus slack for
// a loaded machine.
constexpr int kLongWaitMs = 60000;
constexpr int kShortWaitMs = 1500;
constexpr int kPromptBoundMs = 15000;
constexpr int kHeldBoundMs = kShortWaitMs + 15000;

std::vector<HostileCase> ListenerCases(Face face) {
  const std::string replyLog = face == Face::Http ? "Response From Local Listener: " : "Response From Cloud: ";
  const Outcome dropped{{{Match::Exact, "Socket Dropped."}, kErrorReplyShown}, "Exchange Failed: Socket Dropped."};
  const Outcome approved{{kApprovedShown}, replyLog + "HTTP/1.0 200 OK", true};
  // The reply cut short was taken as it came and does not parse.
  const Outcome cutShort{{kErrorReplyShown}, replyLog + "HTTP/1.0 200 OK"};
  std::vector<HostileCase> cases = {
      {"NoAnswer", face, SimFault::NoAnswer, TlsPeer::Trusted, kShortWaitMs, kHeldBoundMs, {dropped}},
      {"CloseBeforeReply", face, SimFault::CloseBeforeReply, TlsPeer::Trusted, kLongWaitMs, kPromptBoundMs, {dropped}},
      {"CloseMidBody", face, SimFault::CloseMidBody, TlsPeer::Trusted, kLongWaitMs, kPromptBoundMs, {dropped}},
      // Half the body announced, all of it sent: the reply ends at the announced length when
      // that is where a read ends, otherwise its size never matches and the close drops it
      // (over TLS a close notice in the same read as the data ends the reply there).
      {"WrongLength", face, SimFault::WrongLength, TlsPeer::Trusted, kLongWaitMs, kPromptBoundMs,
       face == Face::Https ? std::vector<Outcome>{dropped, cutShort, approved} : std::vector<Outcome>{dropped, cutShort}},
      // "-1" reads as no digits, a length of 0: the reply ends at the blank line, with the body
      // that came in the same read.
      {"NegativeLength", face, SimFault::NegativeLength, TlsPeer::Trusted, kLongWaitMs, kPromptBoundMs,
       {approved, {{{Match::Exact, ""}, kErrorReplyShown}, "200 Without Payload:"}}},
      // A length beyond any reply is never reached: a close drops the reply, a close notice on
      // its own expires the context, and one that comes in the same read as the data ends the
      // reply there (the TLS client's rule for a notice with data).
      {"OverflowLength", face, SimFault::OverflowLength, TlsPeer::Trusted, kLongWaitMs, kPromptBoundMs,
       face == Face::Https
           ? std::vector<Outcome>{dropped,
                                  {{{Match::Exact, "Server Context Expired."}, kErrorReplyShown},
                                   "Exchange Failed: Server Context Expired."},
                                  approved}
           : std::vector<Outcome>{dropped}},
      {"ErrorStatus", face, SimFault::ErrorStatus, TlsPeer::Trusted, kLongWaitMs, kPromptBoundMs,
       {{{{Match::Prefix, "Not 200 Response:HTTP/1.0 500 "}, kErrorReplyShown},
         "Exchange Failed: Not 200 Response:HTTP/1.0 500 "}}},
      // No length and a 200: the body runs to the peer's end. Read fast enough, it passes the cap
      // first; otherwise the engine gives up sending (or the wait runs out) and the body read so
      // far does not parse. Reading 16 MiB over TLS on a loaded machine takes its time: the
      // bound is the reply wait itself.
      {"HugeBody", face, SimFault::HugeBody, TlsPeer::Trusted, kLongWaitMs, kLongWaitMs + kPromptBoundMs,
       {{{{Match::Exact, "Reply Larger Than 16 MiB Refused."}, kErrorReplyShown},
         "Exchange Failed: Reply Larger Than 16 MiB Refused."},
        cutShort}},
      {"ManyHeaders", face, SimFault::ManyHeaders, TlsPeer::Trusted, kLongWaitMs, kPromptBoundMs,
       {{{kApprovedShown}, "X-Filler-999: padding", true}}},
      {"Garbage", face, SimFault::Garbage, TlsPeer::Trusted, kLongWaitMs, kPromptBoundMs, {cutShort}},
      // One byte a second: the reply wait runs out with the status line unfinished.
      {"Drip", face, SimFault::Drip, TlsPeer::Trusted, kShortWaitMs, kHeldBoundMs, {dropped}},
  };
  for (HostileCase& c : cases) c.name = (face == Face::Http ? "Http" : "Https") + c.name;
  return cases;
}

std::vector<HostileCase> TlsCases() {
  const auto refused = [](const std::string& text) {
    // A connection that fails: its text is shown and becomes the reply the flow logs.
    return Outcome{{{Match::Exact, text}, kErrorReplyShown}, text};
  };
  const auto rejected = [&](const std::string& why) { return refused("Server Certificate Rejected - " + why); };
  const std::string handshakeFailed = "InitializeSecurityContext Failed(2) - Status = ";
  return {
      {"HttpsTlsAlert", Face::Https, SimFault::TlsAlert, TlsPeer::Trusted, kLongWaitMs, kPromptBoundMs,
       {{{{Match::Prefix, "Error 0x"}, kErrorReplyShown}, "Exchange Failed: Error 0x"}}},
      // Half the reply, then the close notice: an expired context, or, when the notice came in
      // the same read as the data, the half reply that does not parse.
      {"HttpsTlsCloseNotify", Face::Https, SimFault::TlsCloseNotify, TlsPeer::Trusted, kLongWaitMs, kPromptBoundMs,
       {refused("Server Context Expired."), {{kErrorReplyShown}, "Response From Cloud: HTTP/1.0 200 OK"}}},
      {"SelfSignedCertificate", Face::Https, SimFault::None, TlsPeer::SelfSigned, kLongWaitMs, kPromptBoundMs,
       {rejected("self-signed certificate")}},
      {"ExpiredCertificate", Face::Https, SimFault::None, TlsPeer::Expired, kLongWaitMs, kPromptBoundMs,
       {rejected("certificate has expired")}},
      {"WrongHostCertificate", Face::Https, SimFault::None, TlsPeer::WrongHost, kLongWaitMs, kPromptBoundMs,
       {rejected("hostname mismatch")}},
      // The engine reads the ClientHello as a request it cannot take and hangs up.
      {"PlainTcpOnTheTlsPort", Face::Https, SimFault::None, TlsPeer::PlainTcp, kLongWaitMs, kPromptBoundMs,
       {refused("Server disconnected unexpectedly.")}},
      // The handshake waits as long as the connection may: the connect time-out (2 s here).
      {"NoServerHello", Face::Https, SimFault::None, TlsPeer::Silent, kLongWaitMs, kPromptBoundMs,
       {refused("Server disconnected unexpectedly.")}},
      {"GarbageInsteadOfTheServerHello", Face::Https, SimFault::None, TlsPeer::Garbage, kLongWaitMs, kPromptBoundMs,
       {{{{Match::Prefix, handshakeFailed}, kErrorReplyShown}, handshakeFailed}}},
  };
}

constexpr const char* kTooLong =
    "The PIN pad's reply is longer than 256 KiB: reading stopped and the reply was dropped.";

// The log stores every LF as CR LF.
std::vector<HostileCase> PadCases() {
  // Silence or an unframed reply: the command's wait and the receipt's run out.
  const int heldBoundMs = kShortWaitMs * 2 + 15000;
  return {
      {"PadSilence", Face::Pad, SimFault::Silence, TlsPeer::Trusted, kShortWaitMs, heldBoundMs,
       {{{{Match::Exact, ""}}, "ATresponse->\r\n"}}},
      {"PadNoCr", Face::Pad, SimFault::NoCr, TlsPeer::Trusted, kShortWaitMs, heldBoundMs,
       {{{{Match::Prefix, "\n200 AT&UM104 "}}, "ATresponse->\r\n200 AT&UM104 "}}},
      {"PadGarbage", Face::Pad, SimFault::Garbage, TlsPeer::Trusted, kLongWaitMs, kPromptBoundMs,
       {{{{Match::Prefix, "\r\n"}}, "ATresponse->\r\r\n"}}},
      {"PadFlood", Face::Pad, SimFault::Flood, TlsPeer::Trusted, kLongWaitMs, kPromptBoundMs,
       {{{{Match::Exact, kTooLong}}, kTooLong}}},
      {"PadHangUp", Face::Pad, SimFault::HangUp, TlsPeer::Trusted, kLongWaitMs, kPromptBoundMs,
       {{{{Match::Exact, "Failed on Com Port Access."}}, "the pad hung up or the port failed during the reply"}}},
  };
}

std::vector<HostileCase> AllCases() {
  std::vector<HostileCase> all = ListenerCases(Face::Http);
  for (std::vector<HostileCase> more : {ListenerCases(Face::Https), TlsCases(), PadCases()})
    all.insert(all.end(), more.begin(), more.end());
  return all;
}

INSTANTIATE_TEST_SUITE_P(Faults, HostilePeer, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& one) { return one.param.name; });

}  // namespace
