// script runs Script.csv case by case and reports in a table and a JUnit file.

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <map>

#include "CliRunner.h"

namespace {

struct JUnitCase {
  std::string classname;
  std::string failure;  // the failure message; empty when passed
  bool failed = false;
};

// Reads the report back with libxml2: the suite's counts and each testcase by name.
std::map<std::string, JUnitCase> ReadJUnit(const std::string& path, int& tests, int& failures) {
  std::map<std::string, JUnitCase> cases;
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
  if (!doc) {
    ADD_FAILURE() << "the JUnit report does not parse";
    return cases;
  }
  auto attr = [](xmlNodePtr n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
  };
  xmlNodePtr root = xmlDocGetRootElement(doc);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(root->name)), "testsuites");
  for (xmlNodePtr suite = root->children; suite; suite = suite->next) {
    if (suite->type != XML_ELEMENT_NODE) continue;
    tests = std::stoi(attr(suite, "tests"));
    failures = std::stoi(attr(suite, "failures"));
    for (xmlNodePtr tc = suite->children; tc; tc = tc->next) {
      if (tc->type != XML_ELEMENT_NODE) continue;
      JUnitCase c;
      c.classname = attr(tc, "classname");
      for (xmlNodePtr f = tc->children; f; f = f->next)
        if (f->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(f->name)) == "failure") {
          c.failed = true;
          c.failure = attr(f, "message");
        }
      cases[attr(tc, "name")] = c;
    }
  }
  xmlFreeDoc(doc);
  return cases;
}

constexpr const char* kScript =
    "Run,Amount,Tip,CashBack,RefNo,AuthCode,TranType,Flags,Expect,Name\r\n"
    "Run,12,,,1,Skip,Sale,0,Approved,plain sale\r\n"
    "Run,7.00,,,2,Skip,Sale,0,,no expectation\r\n"
    "Run,1.01,,,3,Skip,Sale,0,Approved,declined but approved expected\r\n"
    "Run,1.03,,,4,Skip,Sale,0,,processor error\r\n"
    "Run,2.00,,,5,Skip,Bogus,0,,unknown type\r\n"
    "run,2.00,,,6,Skip,Sale,0,,lower-case marker is no case\r\n"
    "Run,3.00,,,7,Skip,Return,0,Approved,A & <B>\r\n";

TEST_F(CliTest, ScriptReportsEveryCaseAndTheJUnitFileReadsBack) {
  Write("Script.csv", kScript);
  CliResult r = Run({"script", "--junit", "report.xml"});
  EXPECT_EQ(r.status, 1) << r.err << r.out;
  EXPECT_NE(r.out.find("[1/6] plain sale: EMVSale Approved"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("case"), std::string::npos);
  EXPECT_NE(r.out.find("TextResponse"), std::string::npos);
  EXPECT_EQ(r.out.find("lower-case marker"), std::string::npos);

  int tests = 0, failures = 0;
  std::map<std::string, JUnitCase> cases = ReadJUnit((m_dir / "report.xml").string(), tests, failures);
  EXPECT_EQ(tests, 6);
  EXPECT_EQ(failures, 3);
  ASSERT_EQ(cases.size(), 6u);
  EXPECT_FALSE(cases["plain sale"].failed);
  EXPECT_EQ(cases["plain sale"].classname, "Script.csv.Sale");
  EXPECT_FALSE(cases["no expectation"].failed);
  EXPECT_TRUE(cases["declined but approved expected"].failed);
  EXPECT_EQ(cases["declined but approved expected"].failure, "expected CmdStatus Approved, got Declined");
  EXPECT_TRUE(cases["processor error"].failed);
  EXPECT_TRUE(cases["unknown type"].failed);
  EXPECT_FALSE(cases["A & <B>"].failed) << "names are escaped, not broken";
  // The console itself ran each case: its sequence number moved on and the log holds them.
  EXPECT_NE(Read("testseqNo.dat"), "0010010010");
}

TEST_F(CliTest, ScriptWithPassingCasesExitsZero) {
  Write("plan.csv", "Run,4.00,,,1,Skip,Sale,0,Approved,only\n");
  CliResult r = Run({"script", "plan.csv"});
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("[1/1] only: EMVSale Approved"), std::string::npos) << r.out;
}

TEST_F(CliTest, MissingScriptIsBadInput) {
  CliResult r = Run({"script"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Script.csv"), std::string::npos) << r.err;
}

}  // namespace
