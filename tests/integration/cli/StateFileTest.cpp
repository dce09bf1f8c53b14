// The state file: every bad input is refused before the console starts, with one message
// naming the key; a saved state loads back as it was.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "CliRunner.h"

namespace {

struct BadState {
  const char* json;
  const char* key;  // the key the message must name
};

const BadState kBadStates[] = {
    {R"({"colour": 1})", "\"colour\""},
    {R"({"values": {"sequence": "0010010010", "seq": "1"}})", "\"values.seq\""},
    {R"({"fields": {"4242": "x"}})", "\"fields.4242\""},
    {R"({"fields": {"amount": "x"}})", "\"fields.amount\""},
    {R"({"checks": [1014, 4242]})", "\"checks[1]\""},
    {R"({"checks": [1002]})", "\"checks[0]\""},
    {R"({"enabled": [4242]})", "\"enabled[0]\""},
    {R"({"transport": 1002})", "\"transport\""},
    {R"({"fields": {"1002": 12.34}})", "\"fields.1002\""},
    {R"({"checks": 1014})", "\"checks\""},
    {R"({"values": {"trace_counter": "3"}})", "\"values.trace_counter\""},
    {R"({"values": {"split_if_surchargeable": "yes"}})", "\"values.split_if_surchargeable\""},
    {R"({"args": {"fsa": {"flag": 1}}})", "\"args.fsa.flag\""},
    {R"({"dialogs": {"checkout_kind": "sale"}})", "\"dialogs.checkout_kind\""},
    {R"({"fields": {"1002": "12.3"}})", "\"fields.1002\""},
    {R"({"fields": {"1002": "12"}})", "\"fields.1002\""},
    {R"({"fields": {"1015": "1,00"}})", "\"fields.1015\""},
    {R"({"fields": {"1002": "0012.34"}})", "\"fields.1002\""},
    {R"({"fields": {"1002": "1234567890.00"}})", "\"fields.1002\""},
    {R"({"enabled": [1185, 1139], "disabled": [1139]})", "\"disabled[0]\""},
    {R"({"fields": {"1012": "\u0100"}})", "\"fields.1012\""},
    {R"({"dialogs": {"bin_list": "60\u20ac"}})", "\"dialogs.bin_list\""},
    {R"({"fields": {"1004": "x"}})", "\"fields.1004\""},
    {R"({"fields": {"1185": "LIVE"}})", "\"fields.1185\""},
    {R"({"values": {"display_handle": "1234567"}})", "\"values.display_handle\""},
    {R"({"dialogs": {"hotel": {"Lobby": ""}}})", "\"dialogs.hotel.Lobby\""},
    // Numbers the parser itself cannot hold are named by their key too.
    {R"({"fields": {"1002": 1e999}})", "\"fields.1002\""},
    {R"({"checks": [1014, -1e999]})", "\"checks[1]\""},
    {R"({"args": {"fsa": {"flag": [true, {"x": 1E400}]}}})", "\"args.fsa.flag[1].x\""},
};

TEST_F(CliTest, EveryBadStateIsRefusedNamingItsKey) {
  for (const BadState& bad : kBadStates) {
    Write("state.json", bad.json);
    CliResult r = Run({"compose", "--state", "state.json", "EMVSale"});
    EXPECT_EQ(r.status, 2) << bad.json;
    EXPECT_EQ(r.out, "") << bad.json;
    EXPECT_NE(r.err.find(bad.key), std::string::npos) << bad.json << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST_F(CliTest, CardTypeTakesAnyTypedText) {
  // The card type is a combo box: a typed lower-case "debit" still selects the debit card type.
  Write("state.json", R"({"fields": {"1214": "debit"}})");
  CliResult r = Run({"compose", "--state", "state.json", "EMVSale"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("<CardType>Debit</CardType>"), std::string::npos) << r.out;
  Write("state.json", R"({"fields": {"1214": "Carte \u00e0 d\u00e9bit"}})");
  EXPECT_EQ(Run({"compose", "--state", "state.json", "EMVSale"}).status, 0);
}

TEST_F(CliTest, FilesHoldingSecretsOrCardDataAreTheUsersAlone) {
  // The saved state holds the password and the daily log the authorisation header.
  Write("state.json", R"({"fields": {"1078": "pw"}})");
  CliResult r = Run({"send", "--no", "--state", "state.json", "--save-state", "saved.json", "Reset"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::filesystem::path& file : {m_dir / "saved.json", m_dir / "settings.dat"}) {
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
  }
  for (const auto& entry : std::filesystem::directory_iterator(m_dir / "VORLAKE_LOGS")) {
    struct stat info {};
    ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
  }
}

TEST_F(CliTest, ABadStateStopsSendBeforeTheConsoleStarts) {
  Write("state.json", R"({"fields": {"1002": "5"}})");
  CliResult r = Run({"send", "--state", "state.json", "EMV Sale"});
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(Exists("testseqNo.dat"));
  EXPECT_FALSE(Exists("settings.dat"));
  EXPECT_FALSE(Exists("VORLAKE_LOGS"));
}

TEST_F(CliTest, NotJsonOrMissingFileIsBadInput) {
  Write("state.json", "{\"fields\": ");
  CliResult r = Run({"compose", "--state", "state.json", "EMVSale"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("state.json"), std::string::npos) << r.err;
  r = Run({"compose", "--state", "absent.json", "EMVSale"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("absent.json"), std::string::npos) << r.err;
}

TEST_F(CliTest, ApplyingTheStateRunsNoControlRule) {
  // Ticking "Prompt for TIP on Sale" by hand would disable TIP Amount (the pad asks instead);
  // a loaded state shows exactly what it names.
  Write("state.json", R"({"checks": [1014], "transport": 1080, "fields": {"1185": "QA", "1002": "3.21"}})");
  CliResult r = Run({"send", "--no", "--state", "state.json", "--save-state", "saved.json", "Reset"});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json saved = nlohmann::json::parse(Read("saved.json"));
  EXPECT_EQ(saved["checks"], nlohmann::json::array({1014}));
  EXPECT_EQ(saved["transport"], 1080);
  EXPECT_EQ(saved["fields"]["1185"], "QA");
  EXPECT_EQ(saved["fields"]["1002"], "3.21");
  const auto& enabled = saved["enabled"];
  EXPECT_NE(std::find(enabled.begin(), enabled.end(), 1015), enabled.end()) << saved.dump();

  // The saved state is itself a valid state file that reproduces the console.
  CliResult again = Run({"send", "--no", "--state", "saved.json", "--save-state", "saved2.json", "Reset"});
  ASSERT_EQ(again.status, 0) << again.err;
  nlohmann::json resaved = nlohmann::json::parse(Read("saved2.json"));
  EXPECT_EQ(resaved["fields"], saved["fields"]);
  EXPECT_EQ(resaved["checks"], saved["checks"]);
  EXPECT_EQ(resaved["disabled"], saved["disabled"]);
}

}  // namespace
