/*
 * Exercises CSerialPort against a pseudo-terminal from PtyPad. The port is built with a resolver
 * that maps a COM port number to a device path, so each test hands out the pad's slave path and
 * can count or record the lookups. Open checks the number text and the settings before it calls
 * the resolver, then sets the device raw and exclusive, and Close releases it. The Write and Read
 * tests cover their 4095-byte cap, the NUL cut-off, the timeout under suspended output, and
 * reading only what is already queued. A failure comes back as an Outcome whose failure carries a
 * text and a code.
 */
#include "transport/SerialPort.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "PtyPad.h"
#include "support/Succeeded.h"

namespace {

// One Open call that must be refused: the arguments passed straight to Open and the exact failure
// text expected back.
struct Refusal {
  const char* number;
  int baud;
  const char* parity;
  const char* dataBits;
  const char* stopBits;
  const char* reason;
};

class SerialPortRefusal : public ::testing::TestWithParam<Refusal> {};

// A refused setting must fail before the resolver runs, leave the port closed and report code 0,
// because the check looks only at the arguments and makes no system call.
TEST_P(SerialPortRefusal, FailsWithoutTouchingAnyDevice) {
  const Refusal& r = GetParam();
  int resolved = 0;
  // The resolver would hand out a real, working device: reaching it at all is the fault.
  PtyPad pad;
  CSerialPort port([&](int) {
    ++resolved;
    return pad.SlavePath();
  });
  const Outcome opened = port.Open(r.number, r.baud, r.parity, r.dataBits, r.stopBits);
  ASSERT_FALSE(opened);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(resolved, 0);
  EXPECT_EQ(opened.failure().text, r.reason);
  EXPECT_EQ(opened.failure().code, 0) << "no system call failed";
}

// The numbers 0 and 256 sit just outside 1..255, and "COM3", "" and "-3" give no number in range;
// 38400 baud, parity "M" or empty, 9 data bits and 3 stop bits are each refused while the other
// arguments stay at accepted values.
INSTANTIATE_TEST_SUITE_P(
    Settings, SerialPortRefusal,
    ::testing::Values(Refusal{"0", 19200, "N", "8", "1", "COM port number is not between 1 and 255"},
                      Refusal{"256", 19200, "N", "8", "1", "COM port number is not between 1 and 255"},
                      Refusal{"COM3", 19200, "N", "8", "1", "COM port number is not between 1 and 255"},
                      Refusal{"", 19200, "N", "8", "1", "COM port number is not between 1 and 255"},
                      Refusal{"-3", 19200, "N", "8", "1", "COM port number is not between 1 and 255"},
                      Refusal{"3", 38400, "N", "8", "1", "unsupported baud rate"},
                      Refusal{"3", 19200, "M", "8", "1", "unsupported parity"},
                      Refusal{"3", 19200, "", "8", "1", "unsupported parity"},
                      Refusal{"3", 19200, "N", "9", "1", "unsupported number of data bits"},
                      Refusal{"3", 19200, "N", "8", "3", "unsupported number of stop bits"}));

// Leading spaces and tabs are skipped and digits are read up to the first other character, so "3
// 4" gives 3 and "\t12x" gives 12. Text that starts with a letter, or is empty, gives 0. A digit
// run too long for the range comes back as 1000000, which Open still refuses as above 255.
TEST(SerialPort, NumberTextIsReadUpToTheFirstNonDigit) {
  const std::pair<const char*, int> cases[] = {
      {"7", 7}, {"  7", 7}, {"\t12x", 12}, {"3 4", 3}, {"COM3", 0}, {"", 0}, {"99999999999999", 1000000}};
  for (const auto& [text, number] : cases) EXPECT_EQ(ParseComPortNumber(text), number) << text;
}

// The resolver records the number it is asked for: "  12;" reaches it as 12, and lower-case "n" is
// taken as no parity.
TEST(SerialPort, OpensTheConfiguredDeviceRawExclusiveAtTheRequestedSettings) {
  PtyPad pad;
  int askedFor = 0;
  CSerialPort port([&](int n) {
    askedFor = n;
    return pad.SlavePath();
  });
  ASSERT_TRUE(Succeeded(port.Open("  12;", 19200, "n", "8", "1")));
  EXPECT_EQ(askedFor, 12);
  EXPECT_EQ(port.DevicePath(), pad.SlavePath());

  // Raw mode as read back from the slave: 8 data bits, no parity, one stop bit and no hardware
  // flow control; no input translation or software flow control; no output processing; no
  // canonical input, echo or signal characters.
  termios t{};
  ASSERT_EQ(tcgetattr(pad.SlaveFd(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B19200);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF | INPCK | ISTRIP), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  // TIOCGEXCL reports whether the terminal is in exclusive mode, which Open must have set.
  int exclusive = 0;
  ASSERT_EQ(ioctl(pad.SlaveFd(), TIOCGEXCL, &exclusive), 0);
  EXPECT_NE(exclusive, 0);

  EXPECT_TRUE(port.IsDsrActive()) << "a pty has no modem lines and counts as DSR active";
  EXPECT_TRUE(Succeeded(port.Close()));
  // Once closed, the port reports DSR inactive whatever the line state.
  EXPECT_FALSE(port.IsDsrActive());
  ASSERT_EQ(ioctl(pad.SlaveFd(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0) << "closing gives the port back";
}

// Every accepted alternative at once: 300 baud, odd parity, 7 data bits and 2 stop bits.
TEST(SerialPort, OtherAcceptedSettingsReachTheDevice) {
  PtyPad pad;
  CSerialPort port([&](int) { return pad.SlavePath(); });
  ASSERT_TRUE(Succeeded(port.Open("1", 300, "O", "7", "2")));
  termios t{};
  ASSERT_EQ(tcgetattr(pad.SlaveFd(), &t), 0);
  EXPECT_EQ(cfgetispeed(&t), B300);
  // A pty always frames 8 bits without parity enable; the odd-parity and stop-bit choices
  // still show.
  EXPECT_EQ(t.c_cflag & (PARODD | CSTOPB), static_cast<tcflag_t>(PARODD | CSTOPB));
}

// A device path that cannot be opened leaves the port closed. The failure text adds strerror of
// the errno to a fixed prefix, and the code is that errno.
TEST(SerialPort, MissingDeviceFailsClosedAndNamesTheCause) {
  CSerialPort port([](int) { return std::string("/nonexistent/ttyOstravelpin"); });
  const Outcome opened = port.Open("1", 19200, "N", "8", "1");
  ASSERT_FALSE(opened);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(opened.failure().text, std::string("cannot open the COM port device: ") + std::strerror(ENOENT));
  EXPECT_EQ(opened.failure().code, ENOENT);
}

// Write sends at most 4095 bytes of a longer text and stops at the first NUL byte. An empty text
// counts as success and sends nothing.
TEST(SerialPort, WriteCutsLongTextsAndStopsAtNul) {
  PtyPad pad;
  CSerialPort port([&](int) { return pad.SlavePath(); });
  ASSERT_TRUE(Succeeded(port.Open("1", 19200, "N", "8", "1")));

  const std::string big(5000, 'A');
  EXPECT_TRUE(Succeeded(port.Write(big, 5000)));
  EXPECT_EQ(pad.Receive(), std::string(4095, 'A'));

  // The explicit length keeps the NUL, and the bytes after it, inside the string.
  EXPECT_TRUE(Succeeded(port.Write(std::string("AT\0junk", 7), 5000)));
  EXPECT_EQ(pad.Receive(), "AT");

  EXPECT_TRUE(Succeeded(port.Write("", 5000)));
  EXPECT_EQ(pad.Receive(50), "");
}

// A write that cannot finish within its timeout fails with kWriteTimeout as the code instead of an
// errno.
TEST(SerialPort, WriteThatCannotLeaveTimesOut) {
  PtyPad pad;
  CSerialPort port([&](int) { return pad.SlavePath(); });
  ASSERT_TRUE(Succeeded(port.Open("1", 19200, "N", "8", "1")));
  // Output suspended as by a pad holding XOFF: nothing can go out.
  ASSERT_EQ(tcflow(pad.SlaveFd(), TCOOFF), 0);
  const Outcome written = port.Write("AT&UE7", 30);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.failure().code, CSerialPort::kWriteTimeout);
  EXPECT_EQ(written.failure().text, "writing to the COM port timed out");
  // Output is resumed before the check, so anything still queued would now arrive; none does.
  ASSERT_EQ(tcflow(pad.SlaveFd(), TCOON), 0);
  EXPECT_EQ(pad.Receive(50), "") << "the timed-out text is discarded, not sent late";
}

// Read returns how many bytes it took, makes them available through ReadData, and never blocks: on
// a closed port or an empty queue it returns 0.
TEST(SerialPort, ReadTakesWhatIsQueuedWithoutWaiting) {
  PtyPad pad;
  CSerialPort port([&](int) { return pad.SlavePath(); });
  EXPECT_EQ(port.Read(CSerialPort::kReadAll), 0u) << "closed port";
  ASSERT_TRUE(Succeeded(port.Open("1", 19200, "N", "8", "1")));
  EXPECT_EQ(port.InputCount(), 0u);
  EXPECT_EQ(port.Read(CSerialPort::kReadAll), 0u);

  pad.Send("\r\n200 abc\r\n");
  // The pty delivers asynchronously, so InputCount is polled for up to about a second until all 11
  // bytes of the line are queued.
  for (int i = 0; i < 1000 && port.InputCount() < 11; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(port.InputCount(), 11u);
  // Read(0) takes nothing, Read(4) takes exactly 4 of the 11 bytes, and kReadAll takes the
  // remaining 7, after which the queue is empty.
  EXPECT_EQ(port.Read(0), 0u);
  EXPECT_EQ(port.Read(4), 4u);
  EXPECT_EQ(port.ReadData(), "\r\n20");
  EXPECT_EQ(port.Read(CSerialPort::kReadAll), 7u);
  EXPECT_EQ(port.ReadData(), "0 abc\r\n");
  EXPECT_EQ(port.InputCount(), 0u);
}

// With 5000 bytes pending, one kReadAll read stops at 4095, the same cap as Write.
TEST(SerialPort, ReadTakesAtMostOneBufferLessOne) {
  PtyPad pad;
  CSerialPort port([&](int) { return pad.SlavePath(); });
  ASSERT_TRUE(Succeeded(port.Open("1", 19200, "N", "8", "1")));
  pad.Send(std::string(5000, 'z'));
  for (int i = 0; i < 1000 && port.InputCount() < 4095; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(port.Read(CSerialPort::kReadAll), 4095u);
}

}  // namespace
