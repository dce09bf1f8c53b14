// history reads back the exchanges that send pressed, from the daily log of the directory.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CliRunner.h"

namespace {

// The four sends log five exchanges, because the batch close sends two requests, a BatchSummary
// and then a BatchClose, as the expected codes below list. The 0.01 amount gives a Declined reply
// that still exits 0. The 0.03 amount gives an Error reply and exits 1.
TEST_F(CliTest, HistoryListsTheDaysPressesInOrderAndShowsOne) {
  Write("sale.json", R"({"fields": {"1002": "12.34", "1077": "user", "1078": "secret"}})");
  Write("declined.json", R"({"fields": {"1002": "0.01"}})");
  Write("error.json", R"({"fields": {"1002": "0.03"}})");
  ASSERT_EQ(Run({"send", "--state", "sale.json", "EMV Sale"}).status, 0);
  ASSERT_EQ(Run({"send", "--state", "declined.json", "EMV Sale"}).status, 0);
  ASSERT_EQ(Run({"send", "--state", "error.json", "EMV Sale"}).status, 1);  // CmdStatus Error
  ASSERT_EQ(Run({"send", "1044"}).status, 0);                               // BatchClose

  CliResult json = Run({"history", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json listed = nlohmann::json::parse(json.out);
  // Listing the log as JSON gives one entry per exchange, in the order they were sent, not one per
  // send command.
  ASSERT_EQ(listed.size(), 5u) << json.out;
  const char* codes[] = {"EMVSale", "EMVSale", "EMVSale", "BatchSummary", "BatchClose"};
  const char* statuses[] = {"Approved", "Declined", "Error", "Approved", "Approved"};
  for (std::size_t i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE(i);
    // Entries are numbered from 1 in log order. The show subcommand below takes this same number.
    EXPECT_EQ(listed[i]["number"], i + 1);
    EXPECT_EQ(listed[i]["tran_code"], codes[i]);
    EXPECT_EQ(listed[i]["status"], statuses[i]);
  }
  EXPECT_EQ(listed[0]["amount"], "12.34");
  EXPECT_EQ(listed[1]["text_response"], "DECLINED");
  EXPECT_EQ(listed[3]["trace"], listed[4]["trace"]);  // the batch close's two requests share one

  // Lower-case "declined" still matches the entry whose text is DECLINED. The processor error from
  // the third send must be filtered out of the table.
  CliResult table = Run({"history", "--grep", "declined"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("  1  "), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("DECLINED"), std::string::npos) << table.out;
  EXPECT_EQ(table.out.find("Processor Error"), std::string::npos) << table.out;

  CliResult shown = Run({"history", "show", "3"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  // Show prints the whole exchange. The third entry's request carries the 0.03 amount, and its
  // reply carries the Error status.
  EXPECT_NE(shown.out.find("--- Request\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("<Purchase>0.03</Purchase>"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("<CmdStatus>Error</CmdStatus>"), std::string::npos) << shown.out;

  // Number 6 lies past the five logged entries, and February 30 is not a real date. Both count as
  // bad input and exit 2.
  EXPECT_EQ(Run({"history", "show", "6"}).status, 2);
  EXPECT_EQ(Run({"history", "--date", "2026-02-30"}).status, 2);
  // A valid day with no log is not an error. It exits 0 and prints a note that names the daily
  // file, built as USA plus MMDDYYYY, so 2001-01-01 gives USA01012001.log.
  CliResult otherDay = Run({"history", "--date", "2001-01-01"});
  EXPECT_EQ(otherDay.status, 0);
  EXPECT_NE(otherDay.out.find("No exchanges logged in VORLAKE_LOGS/USA01012001.log"), std::string::npos)
      << otherDay.out;
}

}  // namespace
