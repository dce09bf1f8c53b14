// The two state files in the working directory (settings.dat, testseqNo.dat) and the Reset
// button, against real files.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempDir.h"
#include "console/Console.h"
#include "state/ControlIds.h"
#include "support/ChildProcess.h"
#include "support/FileSizeLimit.h"
#include "support/ScriptedOperator.h"

namespace {

// Lines 2-12 of settings.dat in file order.
const std::vector<int> kSavedFields = {ctl::kIpHostName,   ctl::kMerchantId,      ctl::kTerminalId,
                                       ctl::kIpPort,       ctl::kComPort,         ctl::kDeviceId,
                                       ctl::kUserName,     ctl::kPassword,        ctl::kPinPadIpAddress,
                                       ctl::kPinPadIpPort, ctl::kPinPadMacAddress};

// Each test gets a fresh temporary directory as the console's working directory, a default
// configuration, and a ScriptedOperator that records messages and answers questions from a queue.
class SettingsFiles : public ::testing::Test {
 protected:
  CConsole& Console() { return m_console; }
  ConsoleState& State() { return m_console.State(); }

  // Every saved field set to a text that names it, so a line landing in the wrong field shows.
  void FillSavedFields() {
    for (int id : kSavedFields) State().SetText(id, "v" + std::to_string(id));
  }
  // Checks the radio and then runs its handler, the two steps a click on it takes. The handler can
  // clear fields, so tests select first and fill afterwards.
  void SelectTransport(int radio) {
    State().CheckRadio(radio);
    Console().RunRadioHandler(radio);
  }
  std::string SequenceNumber() const { return m_console.State().Values().sequenceNumber; }
  void SetSequenceNumber(const std::string& number) {
    State().EditValues([&](ConsoleValues& v) { v.sequenceNumber = number; });
  }

  TempDir m_dir;
  ScriptedOperator m_operator;
  CConsole m_console{m_operator, OstravelpinConfig{}, m_dir.Path()};
};

TEST_F(SettingsFiles, SaveWritesThirteenPlainLinesAndLoadRestoresThem) {
  SelectTransport(ctl::kRadioLocalIp);  // the radio's handler may clear fields: choose it first
  FillSavedFields();
  State().SetText(ctl::kPassword, "s3cret pass");
  State().EditValues([](ConsoleValues& v) {
    v.selectedDevice = SecureDeviceEntry{"Proc", "Maker", "EMV_VX805"};
  });

  Console().SaveSettings();

  EXPECT_EQ(
      m_dir.Read("settings.dat"),
      "1080\nv1000\nv1012\nv1018\nv1001\nv1010\nv1061\nv1077\ns3cret pass\nv1086\nv1087\nv1102\nEMV_VX805\n");

  ScriptedOperator op;
  CConsole restarted(op, OstravelpinConfig{}, m_dir.Path());
  restarted.LoadSettings();
  for (int id : kSavedFields) {
    if (id != ctl::kPassword) {
      EXPECT_EQ(restarted.State().Text(id), "v" + std::to_string(id)) << id;
    }
  }
  EXPECT_EQ(restarted.State().Text(ctl::kPassword), "s3cret pass");
  EXPECT_EQ(restarted.State().SelectedTransport(), ctl::kRadioLocalIp);
  EXPECT_TRUE(restarted.State().IsChecked(ctl::kRadioLocalIp));
  EXPECT_FALSE(restarted.State().IsChecked(ctl::kRadioPaymentControl));
  EXPECT_EQ(restarted.SavedSecureDeviceId(), "EMV_VX805");
}

TEST_F(SettingsFiles, LineThirteenOnlyWhenASelectedNodeCarriesAnEntry) {
  FillSavedFields();
  Console().SaveSettings();
  const std::string saved = m_dir.Read("settings.dat");
  EXPECT_EQ(saved, "1062\nv1000\nv1012\nv1018\nv1001\nv1010\nv1061\nv1077\nv1078\nv1086\nv1087\nv1102\n");

  // A device remembered from an earlier file is forgotten when the file names none.
  m_dir.Write("settings.dat", saved + "OLD_DEVICE\n");
  Console().LoadSettings();
  EXPECT_EQ(Console().SavedSecureDeviceId(), "OLD_DEVICE");
  m_dir.Write("settings.dat", saved);
  Console().LoadSettings();
  EXPECT_EQ(Console().SavedSecureDeviceId(), "");
}

TEST_F(SettingsFiles, MissingOrUnreadableFileAppliesTheDefaults) {
  struct Case {
    const char* what;
    void (*prepare)(const TempDir&);
  } cases[] = {
      {"missing", [](const TempDir&) {}},
      {"a directory in its place",
       [](const TempDir& dir) { std::filesystem::create_directory(dir.Path() / "settings.dat"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.prepare(dir);
    ScriptedOperator op;
    CConsole console(op, OstravelpinConfig{}, dir.Path());
    console.State().CheckRadio(ctl::kRadioCloud);
    console.RunRadioHandler(ctl::kRadioCloud);
    console.State().SetText(ctl::kMerchantId, "kept");

    console.LoadSettings();

    EXPECT_EQ(console.State().SelectedTransport(), ctl::kRadioPaymentControl);
    EXPECT_TRUE(console.State().IsChecked(ctl::kRadioPaymentControl));
    EXPECT_FALSE(console.State().IsChecked(ctl::kRadioCloud));
    EXPECT_EQ(console.State().Text(ctl::kIpHostName), "127.0.0.1");
    EXPECT_EQ(console.State().Text(ctl::kIpPort), "9000");
    EXPECT_EQ(console.State().Text(ctl::kComPort), "1");
    EXPECT_EQ(console.State().Text(ctl::kMerchantId), "kept");  // defaults touch only their fields
    EXPECT_EQ(console.SavedSecureDeviceId(), "");
    EXPECT_TRUE(console.State().IsEnabled(ctl::kRadioCloud));
  }
}

// The first line's leading digits are read as a number ("1080abc" counts as 1080). A value that is
// not a transport radio id, including 0, 1000, a negative number, text, an empty line or one too
// large, falls back to PaymentControl. Lines the file lacks read as empty fields.
TEST_F(SettingsFiles, FirstLineSelectsTheTransportAndMissingLinesReadEmpty) {
  struct Case {
    const char* file;
    int transport;
  } cases[] = {
      {"1051\n", ctl::kRadioAtInterface},
      {"1058\n", ctl::kRadioCloud},
      {"1071", ctl::kRadioCloudSunny},
      {"1082\n", ctl::kRadioListener},
      {"1080abc\n", ctl::kRadioLocalIp},
      {"0\n", ctl::kRadioPaymentControl},
      {"abc\n", ctl::kRadioPaymentControl},
      {"\n", ctl::kRadioPaymentControl},
      {"1000\n", ctl::kRadioPaymentControl},
      {"-1058\n", ctl::kRadioPaymentControl},
      {"99999999999999999999\n", ctl::kRadioPaymentControl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    FillSavedFields();
    // A different transport is selected first, so the loaded one shows up as a change: Listener
    // when AtInterface is expected, AtInterface otherwise.
    SelectTransport(ctl::kRadioAtInterface == c.transport ? ctl::kRadioListener : ctl::kRadioAtInterface);
    m_dir.Write("settings.dat", c.file);

    Console().LoadSettings();

    EXPECT_EQ(State().SelectedTransport(), c.transport);
    for (int radio : kTransportRadios) {
      EXPECT_EQ(State().IsChecked(radio), radio == c.transport) << radio;
    }
    for (int id : kSavedFields) {
      EXPECT_EQ(State().Text(id), "") << id;
    }
    EXPECT_EQ(Console().SavedSecureDeviceId(), "");
  }
}

TEST_F(SettingsFiles, LoadedTransportRunsItsRadioHandler) {
  OstravelpinConfig config;
  config.cloudHost = "main.cloud.test";
  config.cloudAltHost = "alt.cloud.test";
  CConsole console(m_operator, config, m_dir.Path());
  m_dir.Write("settings.dat", "1071\n");
  console.LoadSettings();
  // Loading a transport runs that radio's handler, which here copies config.cloudAltHost into the
  // values.
  EXPECT_EQ(console.State().Values().cloudHost, "alt.cloud.test");  // set by the radio's handler
}

TEST_F(SettingsFiles, CarriageReturnBeforeLineFeedIsDropped) {
  m_dir.Write("settings.dat",
              "1080\r\nhost\r\nmid\r\ntid\r\n9100\r\n3\r\ndev\r\nuser\r\npa\rss\r\n10.0.0.9\r\n12000\r\n"
              "AA:BB\r\nEMV_X\r\n");
  Console().LoadSettings();
  EXPECT_EQ(State().SelectedTransport(), ctl::kRadioLocalIp);
  EXPECT_EQ(State().Text(ctl::kIpHostName), "host");
  EXPECT_EQ(State().Text(ctl::kIpPort), "9100");
  // Only a CR directly before an LF is removed. The CR inside "pa\rss" is kept.
  EXPECT_EQ(State().Text(ctl::kPassword), "pa\rss");  // only the CR of a line end goes
  EXPECT_EQ(State().Text(ctl::kPinPadMacAddress), "AA:BB");
  EXPECT_EQ(Console().SavedSecureDeviceId(), "EMV_X");
}

// With securityLibraryFailed set, both cloud radios end unchecked and disabled, and a saved cloud
// selection becomes PaymentControl. Other saved transports are kept. The fixture's console, whose
// library did not fail, keeps 1071 as loaded.
TEST_F(SettingsFiles, FailedSecurityLibraryTakesTheCloudRadiosAway) {
  struct Case {
    const char* file;  // nullptr: no settings.dat
    int transport;
  } cases[] = {
      {"1058\n", ctl::kRadioPaymentControl}, {"1071\n", ctl::kRadioPaymentControl},
      {"1080\n", ctl::kRadioLocalIp},        {"1051\n", ctl::kRadioAtInterface},
      {nullptr, ctl::kRadioPaymentControl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    TempDir dir;
    if (c.file) dir.Write("settings.dat", c.file);
    ScriptedOperator op;
    CConsole console(op, OstravelpinConfig{}, dir.Path());
    console.State().EditValues([](ConsoleValues& v) { v.securityLibraryFailed = true; });

    console.LoadSettings();

    EXPECT_EQ(console.State().SelectedTransport(), c.transport);
    EXPECT_TRUE(console.State().IsChecked(c.transport));
    for (int radio : {ctl::kRadioCloud, ctl::kRadioCloudSunny}) {
      EXPECT_FALSE(console.State().IsChecked(radio)) << radio;
      EXPECT_FALSE(console.State().IsEnabled(radio)) << radio;
    }
  }

  // With the library loaded a saved cloud selection stays.
  m_dir.Write("settings.dat", "1071\n");
  Console().LoadSettings();
  EXPECT_EQ(State().SelectedTransport(), ctl::kRadioCloudSunny);
  EXPECT_TRUE(State().IsEnabled(ctl::kRadioCloudSunny));
}

// A hard link at the temporary name must not be written through: other.txt keeps its text, and the
// temporary name is gone afterwards. Under umask 0277 a file created with the usual 0666 would end
// up 0400, so 0600 shows the mode is set on the file itself. The umask is restored at once so
// later tests are not affected.
TEST_F(SettingsFiles, SavedFileIsOwnerOnlyAndAStaleTemporaryIsNotWrittenThrough) {
  // A temporary file left behind by a crash, here a hard link to another file.
  m_dir.Write("other.txt", "someone else's data");
  ASSERT_EQ(::link((m_dir.Path() / "other.txt").c_str(), (m_dir.Path() / "settings.dat.tmp").c_str()), 0);
  State().SetText(ctl::kPassword, "pw");

  const mode_t oldMask = ::umask(0277);
  Console().SaveSettings();
  ::umask(oldMask);

  struct stat info {};
  ASSERT_EQ(::stat((m_dir.Path() / "settings.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(m_dir.Read("settings.dat"), "1062\n\n\n\n\n\n\n\npw\n\n\n\n");
  EXPECT_EQ(m_dir.Read("other.txt"), "someone else's data");
  EXPECT_FALSE(m_dir.Exists("settings.dat.tmp"));
}

const char* const kOldSettings = "1080\nold-host\nold-mid\n";

// A non-empty directory at the temporary name makes every save fail the same way. The old file
// stays whole. The operator sees one "Could Not Save settings.dat:" message, and a second failing
// save adds none.
TEST_F(SettingsFiles, FailedSaveLeavesTheOldFileWhole) {
  m_dir.Write("settings.dat", kOldSettings);
  // The temporary file cannot be created: a non-empty directory holds its name.
  std::filesystem::create_directory(m_dir.Path() / "settings.dat.tmp");
  m_dir.Write("settings.dat.tmp/keep", "x");
  FillSavedFields();

  Console().SaveSettings();

  EXPECT_EQ(m_dir.Read("settings.dat"), kOldSettings);
  EXPECT_EQ(m_dir.Read("settings.dat.tmp/keep"), "x");
  // The operator is told once, not at every later save that fails the same way.
  ASSERT_EQ(m_operator.messages.size(), 1u);
  EXPECT_EQ(m_operator.messages[0].rfind("Could Not Save settings.dat: ", 0), 0u) << m_operator.messages[0];
  Console().SaveSettings();
  EXPECT_EQ(m_operator.messages.size(), 1u);
}

// The failed write leaves the file at the old number, while the new number stays in memory. The
// operator is told once across two failures. Once the blocking directory is removed, the next
// write stores the in-memory number.
TEST_F(SettingsFiles, FailedSequenceWriteKeepsTheFileIsToldOnceAndTheNumberInMemoryGoesOn) {
  m_dir.Write("testseqNo.dat", "0010010990");
  std::filesystem::create_directory(m_dir.Path() / "testseqNo.dat.tmp");
  m_dir.Write("testseqNo.dat.tmp/keep", "x");
  SetSequenceNumber("0010011000");
  Console().WriteSequenceNumber();
  EXPECT_EQ(m_dir.Read("testseqNo.dat"), "0010010990");
  EXPECT_EQ(SequenceNumber(), "0010011000");
  Console().WriteSequenceNumber();
  ASSERT_EQ(m_operator.messages.size(), 1u);
  EXPECT_EQ(m_operator.messages[0].rfind("Could Not Save testseqNo.dat: ", 0), 0u) << m_operator.messages[0];

  std::filesystem::remove_all(m_dir.Path() / "testseqNo.dat.tmp");
  Console().WriteSequenceNumber();
  EXPECT_EQ(m_dir.Read("testseqNo.dat"), "0010011000");
}

// A 4-byte size limit cuts the ten-digit write short. The stored number and the absence of a
// temporary file show the cut write was dropped, and one message is shown.
TEST_F(SettingsFiles, SequenceWriteCutShortByAFullDiskLeavesTheStoredNumber) {
  m_dir.Write("testseqNo.dat", "0010010990");
  SetSequenceNumber("0010011000");
  {
    const ScopedFileSizeLimit limit(4);
    ASSERT_TRUE(limit.Applied());
    Console().WriteSequenceNumber();
  }

  EXPECT_EQ(m_dir.Read("testseqNo.dat"), "0010010990");
  EXPECT_FALSE(m_dir.Exists("testseqNo.dat.tmp"));
  EXPECT_EQ(m_operator.messages.size(), 1u);
}

TEST_F(SettingsFiles, SaveCutShortByAFullDiskLeavesTheOldFileAndNoTemporary) {
  m_dir.Write("settings.dat", kOldSettings);
  // Each filled field reads "v" plus its id, so eleven such lines plus the first line run well
  // past the 20 bytes allowed below.
  FillSavedFields();  // about 70 bytes: more than the limit below lets through

  {
    const ScopedFileSizeLimit limit(20);
    ASSERT_TRUE(limit.Applied());
    Console().SaveSettings();
  }

  EXPECT_EQ(m_dir.Read("settings.dat"), kOldSettings);
  EXPECT_FALSE(m_dir.Exists("settings.dat.tmp"));
}

// --- testseqNo.dat

TEST_F(SettingsFiles, SequenceNumberReadsTenDigitsOrFallsBack) {
  // Only a first line of exactly ten digits is taken, with an LF or CRLF after it allowed.
  // Anything else sets the start number 0010010010 rather than keeping the 0010020030 set before
  // each read. The last case builds a 10-byte string containing a NUL, which counts as a
  // non-digit.
  struct Case {
    std::string file;
    const char* number;
  } cases[] = {
      {"0010010990", "0010010990"},
      {"0010010990\n", "0010010990"},
      {"0010010990\r\n", "0010010990"},
      {"0010010990\nrest", "0010010990"},
      {"001001099", "0010010010"},    // nine digits
      {"00100109A0", "0010010010"},   // a letter
      {"00100109901", "0010010010"},  // eleven digits
      {" 001001099", "0010010010"},
      {"", "0010010010"},
      {"\n0010010990", "0010010010"},  // only the first line counts
      {std::string("001001\0"
                   "990",
                   10),
       "0010010010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SetSequenceNumber("0010020030");
    m_dir.Write("testseqNo.dat", c.file);
    Console().ReadSequenceNumber();
    EXPECT_EQ(SequenceNumber(), c.number);
  }
}

// A missing file leaves the in-memory number alone, unlike a bad one. The write stores ten
// characters with no line end. An empty number writes an empty file, which the next read treats as
// invalid and so starts over.
TEST_F(SettingsFiles, MissingSequenceFileKeepsTheNumberAndTheWriteCreatesIt) {
  SetSequenceNumber("0010020030");
  Console().ReadSequenceNumber();
  EXPECT_EQ(SequenceNumber(), "0010020030");

  Console().WriteSequenceNumber();
  EXPECT_EQ(m_dir.Read("testseqNo.dat"), "0010020030");  // ten characters, no line end

  // An empty number (a reply without one) empties the file, so the next read starts over.
  SetSequenceNumber("");
  Console().WriteSequenceNumber();
  EXPECT_EQ(m_dir.Read("testseqNo.dat"), "");
  Console().ReadSequenceNumber();
  EXPECT_EQ(SequenceNumber(), "0010010010");
}

TEST_F(SettingsFiles, SaverWritesTheNumberOnAnExceptionalWayOut) {
  try {
    // The saver writes the sequence number when it is destroyed, including during unwinding from
    // the throw. The number set after its construction is the one stored.
    SequenceNumberSaver saver(Console());
    SetSequenceNumber("0010077770");
    throw std::runtime_error("flow failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(m_dir.Read("testseqNo.dat"), "0010077770");
}

// The answers are queued before each press. "No" leaves the number, both sequence fields and the
// file alone. "Yes" sets all of them to 0010010010.
TEST_F(SettingsFiles, ResetAsksAndOnYesStartsTheNumberOver) {
  const std::string kQuestion = "Reset sequence number to '0010010010'\r\nAre You Sure?";
  m_dir.Write("testseqNo.dat", "0010055550");
  SetSequenceNumber("0010055550");
  State().SetText(ctl::kSendingSeqNo, "0010055550");
  State().SetText(ctl::kReceivedSeqNo, "0010055550");

  m_operator.yesNo.push_back(false);
  Console().OnResetButton();
  EXPECT_EQ(m_operator.questions, std::vector<std::string>{kQuestion});
  EXPECT_EQ(SequenceNumber(), "0010055550");
  EXPECT_EQ(State().Text(ctl::kSendingSeqNo), "0010055550");
  EXPECT_EQ(m_dir.Read("testseqNo.dat"), "0010055550");

  m_operator.yesNo.push_back(true);
  Console().OnResetButton();
  EXPECT_EQ(m_operator.questions.size(), 2u);
  EXPECT_EQ(SequenceNumber(), "0010010010");
  EXPECT_EQ(State().Text(ctl::kSendingSeqNo), "0010010010");
  EXPECT_EQ(State().Text(ctl::kReceivedSeqNo), "0010010010");
  EXPECT_EQ(m_dir.Read("testseqNo.dat"), "0010010010");
}

// A hand-edited file of 20 MB of empty lines: only the lines the console reads are split off,
// so reading it needs a small multiple of its bytes (splitting every line took over 1 GB).
TEST_F(SettingsFiles, MillionsOfEmptyLinesAreReadWithinASmallMultipleOfTheirBytes) {
  if (!kAddressSpaceLimitWorks) GTEST_SKIP() << "a sanitizer reserves the address space a limit would bound";
  // 20u << 20 is 20 MiB of newlines, used both after the settings' second line and as the whole
  // sequence file.
  const std::string newlines(20u << 20, '\n');
  m_dir.Write("settings.dat", "1080\nhost" + newlines);
  m_dir.Write("testseqNo.dat", newlines);
  SetSequenceNumber("0010000420");
  const ChildExit child = RunInChild([&] {
    // The address space is capped at 160 MiB inside a child process, so the cap never binds this
    // test process. Exit 2 means the cap could not be set, and exit 3 means wrong values were
    // read.
    if (!LimitAddressSpace(160u << 20)) return 2;
    Console().LoadSettings();
    Console().ReadSequenceNumber();
    // The sequence file begins with an empty line, which is not ten digits, so the start number
    // 0010010010 replaces 0010000420.
    return State().Text(ctl::kIpHostName) == "host" && SequenceNumber() == "0010010010" ? 0 : 3;
  });
  EXPECT_TRUE(child.Succeeded()) << "exit " << child.code << ", signal " << child.signal;
}

}  // namespace
