// The TCP socket against real loopback peers: failures and their texts, and receives that end
// at once when the peer has gone.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "LoopbackServer.h"
#include "support/UnresolvableHost.h"
#include "transport/TcpSocket.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A loopback port with nothing listening on it.
int UnusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

TEST(TcpSocket, RefusedConnectionNamesTheFailure) {
  CTcpSocket socket;
  const Outcome connected = socket.Connect("127.0.0.1", UnusedPort(), 2000);
  ASSERT_FALSE(connected);
  EXPECT_FALSE(socket.IsOpen());
  EXPECT_EQ(connected.failure().systemError, ECONNREFUSED);
  const std::string& text = connected.failure().text;
  if (connected.failure().code == CTcpSocket::kConnectFailed) {
    EXPECT_EQ(text, "Socket Error Trying to Connect Error 3006");
  } else {
    EXPECT_EQ(text, "Got 111 [0X6f] trying to Connect - Expected WSAEWOULDBLOCK");
  }
}

TEST(TcpSocket, UnresolvableHostNamesTheHostAndCreatesNoSocket) {
  CTcpSocket socket;
  const Outcome connected = socket.Connect(kUnresolvableHost, 80, 2000);
  ASSERT_FALSE(connected);
  EXPECT_FALSE(socket.IsOpen());
  const std::string expected = "DNS Lookup of '" + kUnresolvableHost + "' Failed with Error " +
                               std::to_string(connected.failure().code) + ".";
  EXPECT_EQ(connected.failure().text, expected);
  EXPECT_NE(connected.failure().code, 9999);
}

TEST(TcpSocket, AFailedConnectClosesTheConnectionItHad) {
  LoopbackServer server([](ServerConnection& c) { c.ReadRequest(500); });
  CTcpSocket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", server.Port(), 2000));
  EXPECT_FALSE(socket.Connect(kUnresolvableHost, 80, 2000));
  EXPECT_FALSE(socket.IsOpen());
}

TEST(TcpSocket, SendOfNothingSendsNothing) {
  LoopbackServer server([](ServerConnection& c) { c.ReadRequest(500); });
  CTcpSocket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", server.Port(), 2000));
  const Result<std::size_t> sent = socket.SendBytes("x", 0);
  ASSERT_TRUE(sent);
  EXPECT_EQ(*sent, 0u);
}

TEST(TcpSocket, ReceiveReturnsAtOnceWhenThePeerHasClosed) {
  LoopbackServer server([](ServerConnection&) {});  // closes straight away
  CTcpSocket socket;
  ASSERT_TRUE(socket.Connect("localhost", server.Port(), 2000));
  char buffer[64];
  const auto start = Clock::now();
  EXPECT_EQ(socket.ReceiveBytes(buffer, sizeof buffer, 20000), 0);
  EXPECT_LT(MsSince(start), 5000);
}

TEST(TcpSocket, ReceiveDeliversDataSentJustBeforeTheClose) {
  LoopbackServer server([](ServerConnection& c) { c.SendRaw("last words"); });
  CTcpSocket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", server.Port(), 2000));
  while (server.Accepted() == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the FIN is already here too
  char buffer[64];
  ASSERT_EQ(socket.ReceiveBytes(buffer, sizeof buffer, 2000), 10);
  EXPECT_EQ(std::string(buffer, 10), "last words");
  EXPECT_EQ(socket.ReceiveBytes(buffer, sizeof buffer, 2000), 0);
}

TEST(TcpSocket, SilentPeerTimesOutWithNothing) {
  LoopbackServer server([](ServerConnection& c) { c.ReadRequest(2000); });
  CTcpSocket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", server.Port(), 2000));
  char buffer[64];
  const auto start = Clock::now();
  EXPECT_EQ(socket.ReceiveBytes(buffer, sizeof buffer, 150), 0);
  EXPECT_GE(MsSince(start), 150);
  EXPECT_TRUE(socket.IsAlive());
}

TEST(TcpSocket, ReceiveOnAClosedSocketIsZero) {
  CTcpSocket socket;
  char buffer[4];
  EXPECT_EQ(socket.ReceiveBytes(buffer, sizeof buffer, 1000), 0);
  socket.Close();  // closing a socket that never opened is harmless
  EXPECT_FALSE(socket.IsOpen());
}

TEST(TcpSocket, SendToAPeerThatHasGoneIsAnErrorNotASignal) {
  LoopbackServer server([](ServerConnection&) {});
  CTcpSocket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", server.Port(), 2000));
  char buffer[4];
  ASSERT_EQ(socket.ReceiveBytes(buffer, sizeof buffer, 2000), 0);  // the peer has closed
  const std::string chunk(65536, 'x');
  Result<std::size_t> result = std::size_t{0};
  for (int i = 0; i < 50 && result; ++i) {
    result = socket.SendBytes(chunk.data(), chunk.size());
  }
  ASSERT_FALSE(result);
  EXPECT_EQ(result.failure().code, 3003);
  EXPECT_EQ(result.failure().text, "Socket Error Sending 3003");
  EXPECT_TRUE(result.failure().systemError == EPIPE || result.failure().systemError == ECONNRESET)
      << result.failure().systemError;
}

}  // namespace
