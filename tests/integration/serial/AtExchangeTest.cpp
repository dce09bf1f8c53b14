/*
 * Drives the low-level AT exchange against a pty pad: the delayed CR in SendAtCommand, the
 * quiet-window framing and overall time-out in WaitAtReply, and the pure helpers IsFramedAtReply,
 * SplitAtReply and ParseAtReply. Each fixture test opens the port at 19200 8N1 through a resolver
 * that maps any port number to the pty slave, so fragments scheduled with SendLater arrive on the
 * port under test. Timing tests call Join before ending so no sender thread is left running.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "PtyPad.h"
#include "support/ScriptedOperator.h"
#include "support/Succeeded.h"
#include "transport/AtInterface.h"
#include "transport/SerialPort.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class AtExchange : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Succeeded(port.Open("1", 19200, "N", "8", "1"))); }

  PtyPad pad;
  // The resolver ignores the port number. pad is declared before port, so it is constructed first
  // and its slave path exists when the lambda runs.
  CSerialPort port{[this](int) { return pad.SlavePath(); }};
  ScriptedOperator op;
};

// The reader waits up to 5000 ms for a first byte and stops after 150 quiet ms. With a 300 ms
// pause it collects only the command text, and the CR arrives later for the second Receive.
TEST_F(AtExchange, CrArrivesOnlyAfterThePause) {
  AtTimings timings;
  timings.crPauseMs = 300;
  std::string first;
  std::thread reader([&] { first = pad.Receive(150, 5000); });
  EXPECT_TRUE(Succeeded(SendAtCommand(port, "AT&UT90", timings)));
  reader.join();
  EXPECT_EQ(first, "AT&UT90");
  EXPECT_EQ(pad.Receive(), "\r");
}

TEST_F(AtExchange, FramedReplyCompletesAfterTheFirstQuietWindow) {
  // The reply arrives in two pieces closer together than the window, then a stray line comes
  // long after the window: only the reply belongs to this exchange.
  pad.SendLater({{20, "\r\n200 0 A"}, {50, "B 1\r\n"}, {900, "\r\nLATE\r\n"}});
  std::string reply;
  // Delays add up, so fragments land at 20, 70 and 970 ms. The 50 ms gap fits inside the 150 ms
  // window, and the reply is complete long before LATE arrives.
  EXPECT_TRUE(WaitAtReply(port, 5000, reply, op, 150));
  EXPECT_EQ(reply, "\r\n200 0 AB 1\r\n");
  EXPECT_GT(op.pumps, 100) << "events are pumped while waiting";
  pad.Join();
}

TEST_F(AtExchange, UnframedReplyGetsOneDoubledSecondWindow) {
  // After the first CR the text is not framed yet; the rest comes 1.5 windows later, inside
  // the second (doubled) window, and completes the frame.
  pad.SendLater({{20, "\r\n200 A"}, {300, " B\r\n"}});
  std::string reply;
  // Fragments land at 20 and 320 ms. The 300 ms gap outlasts the first 200 ms window but fits
  // inside the doubled 400 ms one.
  EXPECT_TRUE(WaitAtReply(port, 5000, reply, op, 200));
  EXPECT_EQ(reply, "\r\n200 A B\r\n");
  pad.Join();
}

TEST_F(AtExchange, ReplyStillUnframedAfterTheSecondWindowFails) {
  pad.SendLater({{20, "\rPAD BUSY"}});
  const Clock::time_point start = Clock::now();
  std::string reply;
  // The text has a CR but is not framed, so the 100 ms window and then the doubled 200 ms window
  // both pass before it gives up, giving at least 300 ms. The partial text stays in reply.
  EXPECT_FALSE(WaitAtReply(port, 5000, reply, op, 100));
  EXPECT_GE(MsSince(start), 100 + 200);
  EXPECT_EQ(reply, "\rPAD BUSY");
  pad.Join();
}

TEST_F(AtExchange, PadThatNeverSendsCrRunsIntoTheOverallTimeout) {
  std::vector<std::pair<int, std::string>> chatter;
  for (int i = 0; i < 20; ++i) chatter.emplace_back(20, "x");
  pad.SendLater(chatter);
  const Clock::time_point start = Clock::now();
  std::string reply;
  // Twenty one-byte fragments 20 ms apart, with no CR, never start the quiet-window rule. Only the
  // 250 ms limit ends the wait, and the bytes read stay in reply.
  EXPECT_FALSE(WaitAtReply(port, 250, reply, op, 50));
  EXPECT_GE(MsSince(start), 250);
  EXPECT_FALSE(reply.empty());
  EXPECT_EQ(reply.find('\r'), std::string::npos);
  pad.Join();
}

TEST_F(AtExchange, SilentPadTimesOutWithAnEmptyReply) {
  std::string reply = "stale";
  // reply is emptied on entry, so "stale" does not survive a silent pad.
  EXPECT_FALSE(WaitAtReply(port, 100, reply, op, 50));
  EXPECT_EQ(reply, "");
}

TEST(AtReply, Framing) {
  // Framed means a leading CRLF, a trailing CRLF and at least one character between them, which is
  // why "\r\n\r\n" fails.
  const std::pair<const char*, bool> cases[] = {{"\r\n200\r\n", true}, {"\r\n\r\n", false},
                                                {"\r\nX\r\n", true},   {"200\r\n", false},
                                                {"\r\n200", false},    {"", false}};
  for (const auto& [text, framed] : cases) EXPECT_EQ(IsFramedAtReply(text), framed) << text;
}

TEST(AtReply, Tokens) {
  struct Case {
    std::string reply;
    std::vector<std::string> tokens;
  };
  // Blanks split tokens and runs of them collapse. A lone "*" becomes an empty token. A token
  // counts only when a separator follows it. NUL, 0x1F, 0x80 and 0xFF separate tokens, while DEL
  // and '~' are text.
  const Case cases[] = {
      {"\r\n200 0 A\r\n", {"200", "0", "A"}},
      {"  200\t\t* x\r\n", {"200", "", "x"}},  // "*" holds its place, runs of blanks do not
      {"\r\n200 a b", {"200", "a"}},           // cut short: the last token is not taken
      {std::string("1\0"
                   "2\x1f"
                   "3\x80"
                   "4\xff"
                   "5 ",
                   10),
       {"1", "2", "3", "4", "5"}},
      {"a\x7f"
       "b ~c ",
       {"a\x7f"
        "b",
        "~c"}},  // DEL and '~' are text
      {"** * ", {"**", ""}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitAtReply(c.reply), c.tokens) << c.reply;
}

TEST(AtReply, PositionalFields) {
  const AtReplyRecord full = ParseAtReply("\r\n200 p1 p2 p3 AUTH REF p6 p7 p8 p9 ACQ PROC REC p13 p14\r\n");
  EXPECT_TRUE(full.Succeeded());
  EXPECT_EQ(full.authCode, "AUTH");
  EXPECT_EQ(full.referenceNo, "REF");
  EXPECT_EQ(full.acqRefData, "ACQ");
  EXPECT_EQ(full.processData, "PROC");
  EXPECT_EQ(full.recordNumber, "REC");

  // A 200 reply too short for the later positions leaves those fields empty. A "2000" code and an
  // empty reply both fail the success check.
  const AtReplyRecord shortReply = ParseAtReply("\r\n200 * * * A1 *\r\n");
  EXPECT_EQ(shortReply.authCode, "A1");
  EXPECT_EQ(shortReply.referenceNo, "");
  EXPECT_EQ(shortReply.recordNumber, "");

  EXPECT_FALSE(ParseAtReply("\r\n2000 x\r\n").Succeeded());
  EXPECT_FALSE(ParseAtReply("").Succeeded());
}

}  // namespace
