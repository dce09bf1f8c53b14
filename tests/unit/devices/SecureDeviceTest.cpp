// The secure device value of each transport, the identifier override and the radio handlers'
// effects on the console fields.

#include <gtest/gtest.h>

#include <algorithm>

#include "devices/SecureDevice.h"
#include "state/ControlIds.h"
#include "support/TestConsole.h"

namespace {

TEST(SecureDevice, EachTransportNamesItsDevice) {
  struct Case {
    int radio;
    const char* value;
  };
  // The two cloud radios share one value. The payment-control radio takes the tree's device, which
  // a fresh console lacks, so it reads "Invalid".
  const Case cases[] = {{ctl::kRadioAtInterface, "VantEMV1"},      {ctl::kRadioCloud, "CloudEMV1"},
                        {ctl::kRadioCloudSunny, "CloudEMV1"},      {ctl::kRadioLocalIp, "LocalEMV1"},
                        {ctl::kRadioListener, "ANDROID_IOS_EMV1"}, {ctl::kRadioPaymentControl, "Invalid"}};
  for (const Case& c : cases) {
    TestConsole t;
    t.State().SetChecked(ctl::kRarazo, true);  // only the tree's device takes the prefix
    t.State().SetSelectedTransport(c.radio);
    EXPECT_EQ(SecureDeviceElement(t.State(), 2),
              std::string("\t\t<SecureDevice>") + c.value + "</SecureDevice>\r\n");
  }
  TestConsole t;
  // With no transport set, the value is "Invalid", and indent 0 puts no tabs before the element.
  EXPECT_EQ(SecureDeviceElement(t.State(), 0), "<SecureDevice>Invalid</SecureDevice>\r\n");
}

TEST(SecureDevice, FixedListsKeepTheirOrder) {
  // Only the ends and the size are pinned here, not every name in between.
  EXPECT_EQ(ProcessorNames().front(), "BluePay");
  EXPECT_EQ(ProcessorNames().back(), "WorldPay");
  EXPECT_EQ(ProcessorNames().size(), 13u);
  EXPECT_EQ(MakerNames(),
            (std::vector<std::string>{"Equinox", "IDTech", "Ingenico", "PAX", "Verifone", "Datecs"}));
  EXPECT_EQ(DeviceIdentifiers().size(), 15u);
  EXPECT_EQ(DeviceIdentifiers().front(), "EMV_LANE3000_VORLAKE_E2E");
  EXPECT_EQ(DeviceIdentifiers().back(), "EMV_VP3300_MONETARY");
}

TEST(SecureDevice, PickedIdentifierGoesIntoTheOverrideField) {
  struct Case {
    std::optional<std::string> answer;
    const char* field;
  };
  const Case cases[] = {
      {"EMV_A35_VORLAKE_E2E", "EMV_A35_VORLAKE_E2E"}, {std::string(), "EARLIER"}, {std::nullopt, "EARLIER"}};
  for (const Case& c : cases) {
    TestConsole t;
    t.State().SetText(ctl::kSecDevOverride, "EARLIER");
    // The test operator answers from a queue, and the emptiness check afterwards shows the pick
    // used up the queued answer.
    t.op.deviceIdentifiers.push_back(c.answer);
    PickDeviceIdentifier(t.console.State(), t.console.Operator());
    EXPECT_EQ(t.State().Text(ctl::kSecDevOverride), c.field);
    EXPECT_TRUE(t.op.deviceIdentifiers.empty());
  }
}

// --- the transport radios

constexpr int kFieldIds[] = {ctl::kIpPort,           ctl::kDeviceList,      ctl::kDeviceTree,
                             ctl::kBlueToothName,    ctl::kOperationMode,   ctl::kUserName,
                             ctl::kPassword,         ctl::kPinPadIpAddress, ctl::kPinPadIpPort,
                             ctl::kPinPadMacAddress, ctl::kSecDevOverride};

// A field in neither list keeps the flag it started with.
struct RadioCase {
  int radio;
  std::vector<int> enabled;   // of kFieldIds, after the handler ran with every field disabled
  std::vector<int> disabled;  // of kFieldIds, after the handler ran with every field enabled
  bool clearsIds;
  // cloudHost is the expected console value, and ipPort is the expected port text after the
  // handler runs.
  const char* cloudHost;
  const char* ipPort;
};

TEST(RadioHandlers, EachRadioSetsItsFields) {
  const std::vector<int> cloudOn = {ctl::kUserName,     ctl::kPassword,         ctl::kPinPadIpAddress,
                                    ctl::kPinPadIpPort, ctl::kPinPadMacAddress, ctl::kSecDevOverride};
  const std::vector<int> cloudOff = {ctl::kIpPort, ctl::kDeviceList, ctl::kDeviceTree, ctl::kBlueToothName,
                                     ctl::kOperationMode};
  const RadioCase cases[] = {
      {ctl::kRadioCloud, cloudOn, cloudOff, true, "cloud.ostravelpin.test", "9000"},
      {ctl::kRadioCloudSunny, cloudOn, cloudOff, true, "cloud-alt.ostravelpin.test", "9000"},
      {ctl::kRadioLocalIp, cloudOn, cloudOff, true, "", "9000"},
      {ctl::kRadioListener,
       {ctl::kIpPort, ctl::kBlueToothName, ctl::kOperationMode, ctl::kSecDevOverride},
       {ctl::kDeviceList, ctl::kDeviceTree},
       true,
       "",
       "8080"},
      {ctl::kRadioAtInterface,
       {},
       {ctl::kIpPort, ctl::kDeviceList, ctl::kDeviceTree, ctl::kUserName, ctl::kPassword,
        ctl::kPinPadIpAddress, ctl::kPinPadIpPort, ctl::kPinPadMacAddress, ctl::kSecDevOverride},
       true,
       "",
       "9000"},
      {ctl::kRadioPaymentControl,
       {ctl::kIpPort, ctl::kDeviceList, ctl::kDeviceTree},
       {ctl::kSecDevOverride},
       false,
       "",
       "9000"},
  };
  for (const RadioCase& c : cases) {
    // Each radio runs from all-disabled and from all-enabled. This way the enabled list and the
    // disabled list are each tested against the opposite starting flag.
    for (bool startEnabled : {false, true}) {
      TestConsole t;
      ConsoleState& s = t.State();
      // Starting from a different transport than the one under test gives the handler a real
      // change to make.
      s.SetSelectedTransport(c.radio == ctl::kRadioCloud ? ctl::kRadioLocalIp : ctl::kRadioCloud);
      for (int id : kFieldIds) s.SetEnabled(id, startEnabled);
      s.SetText(ctl::kMerchantId, "M1");
      s.SetText(ctl::kTerminalId, "T1");
      // The port starts at 9000, so a case expecting another value shows its handler writes the
      // port.
      s.SetText(ctl::kIpPort, "9000");
      t.console.RunRadioHandler(c.radio);

      EXPECT_EQ(s.SelectedTransport(), c.radio);
      for (int id : kFieldIds) {
        bool on = std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
        bool off = std::find(c.disabled.begin(), c.disabled.end(), id) != c.disabled.end();
        bool expected = on ? true : off ? false : startEnabled;  // untouched fields keep their flag
        EXPECT_EQ(s.IsEnabled(id), expected) << "radio " << c.radio << " field " << id;
      }
      EXPECT_EQ(s.Text(ctl::kMerchantId), c.clearsIds ? "" : "M1") << c.radio;
      EXPECT_EQ(s.Text(ctl::kTerminalId), c.clearsIds ? "" : "T1") << c.radio;
      EXPECT_EQ(s.Values().cloudHost, c.cloudHost) << c.radio;
      EXPECT_EQ(s.Text(ctl::kIpPort), c.ipPort) << c.radio;
    }
  }
}

TEST(RadioHandlers, LocalListenerKeepsTheCloudHostAndUnknownIdsChangeNothing) {
  TestConsole t;
  t.console.RunRadioHandler(ctl::kRadioCloudSunny);
  // The local radio leaves the cloud host from the previous radio. A control id that is no radio
  // then leaves the transport as it was.
  t.console.RunRadioHandler(ctl::kRadioLocalIp);
  EXPECT_EQ(t.State().Values().cloudHost, "cloud-alt.ostravelpin.test");
  t.console.RunRadioHandler(ctl::kBtnEmvSale);
  EXPECT_EQ(t.State().SelectedTransport(), ctl::kRadioLocalIp);
}

}  // namespace
