// script runs Script.csv case by case and reports in a table and a JUnit file.

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "CliRunner.h"
#include "response/XmlDocument.h"

namespace {

// One testcase as read back from the JUnit report. The verdict stays "passed" unless a failure,
// error or skipped child element is found.
struct JUnitCase {
  std::string classname;
  std::string verdict = "passed";  // or the element that says otherwise: failure, error, skipped
  std::string failure;             // its message
  // Set only for a failure element. Error and skipped leave it false.
  bool failed = false;
  // The testcase's properties, name to value, such as TranCode and transport.
  std::map<std::string, std::string> properties;
  // The text of system-out, where the tests look for the exchange's request and reply XML.
  std::string systemOut;
};

// Reads the report back with libxml2: the suite's counts and each testcase by name.
std::map<std::string, JUnitCase> ReadJUnit(const std::string& path, int& tests, int& failures,
                                           std::map<std::string, std::string>* suiteAttrs = nullptr) {
  // On a parse failure this records a gtest failure and returns an empty map, leaving tests and
  // failures as the caller set them.
  std::map<std::string, JUnitCase> cases;
  // XML_PARSE_NONET keeps libxml2 from fetching anything over the network while parsing.
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
  if (!doc) {
    ADD_FAILURE() << "the JUnit report does not parse";
    return cases;
  }
  // A missing attribute yields "". The copy from xmlGetProp is freed once it has been copied into
  // the std::string.
  auto attr = [](xmlNodePtr n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
  };
  xmlNodePtr root = xmlDocGetRootElement(doc);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(root->name)), "testsuites");
  // Only element children count, so whitespace text nodes between elements are skipped. If there
  // are several suites, tests and failures end up holding the last suite's values.
  for (xmlNodePtr suite = root->children; suite; suite = suite->next) {
    if (suite->type != XML_ELEMENT_NODE) continue;
    // std::stoi throws on the "" that attr returns for a missing count, so a suite without tests
    // or failures ends the test with an exception.
    tests = std::stoi(attr(suite, "tests"));
    failures = std::stoi(attr(suite, "failures"));
    if (suiteAttrs)
      for (const char* name : {"name", "timestamp", "hostname", "errors", "skipped"})
        (*suiteAttrs)[name] = attr(suite, name);
    for (xmlNodePtr tc = suite->children; tc; tc = tc->next) {
      if (tc->type != XML_ELEMENT_NODE) continue;
      JUnitCase c;
      c.classname = attr(tc, "classname");
      for (xmlNodePtr f = tc->children; f; f = f->next) {
        if (f->type != XML_ELEMENT_NODE) continue;
        const std::string name = reinterpret_cast<const char*>(f->name);
        // The three verdict elements are handled alike. If a testcase carried more than one, the
        // last would win.
        if (name == "failure" || name == "error" || name == "skipped") {
          c.verdict = name;
          c.failed = name == "failure";
          c.failure = attr(f, "message");
        } else if (name == "properties") {
          for (xmlNodePtr p = f->children; p; p = p->next)
            if (p->type == XML_ELEMENT_NODE) c.properties[attr(p, "name")] = attr(p, "value");
        } else if (name == "system-out") {
          // The whole text content of system-out is copied into the string, then the libxml2
          // buffer is freed.
          xmlChar* text = xmlNodeGetContent(f);
          c.systemOut = reinterpret_cast<const char*>(text);
          xmlFree(text);
        }
      }
      // Cases are keyed by name, so two testcases with the same name keep only the later one.
      cases[attr(tc, "name")] = c;
    }
  }
  // The document is freed only after every string has been copied out of it.
  xmlFreeDoc(doc);
  return cases;
}

// Seven rows under a header. The 1.01 amount declines, 1.03 gives a processor error, Bogus is an
// unknown type, the lower-case "run" marker is not a case, and the last name tests escaping. Five
// cases therefore run and two are skipped.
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
  std::filesystem::create_directory(m_dir / "out");
  CliResult r = Run({"script", "--junit", "out/report.xml"});
  // Exit 1 because two cases failed. Errors instead give exit 3, as the refused-connection and
  // timeout tests show.
  EXPECT_EQ(r.status, 1) << r.err << r.out;
  // The counter reads 1/5, not 1/7: the two skipped rows are left out of the count. Each case
  // prints a "started" line before its result line.
  EXPECT_NE(r.out.find("[1/5] plain sale: Sale started\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[1/5] plain sale: EMVSale Approved"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("TextResponse"), std::string::npos);
  EXPECT_NE(r.out.find("verdict"), std::string::npos);
  // The 3 passed are plain sale, no expectation and A & <B>. The 2 failed are the declined case
  // and the processor error. The 2 skipped are the unknown type and the lower-case marker.
  EXPECT_NE(r.out.find("\n3 passed, 2 failed, 0 errors, 2 skipped\n"), std::string::npos) << r.out;

  int tests = 0, failures = 0;
  std::map<std::string, std::string> suite;
  std::map<std::string, JUnitCase> cases = ReadJUnit((m_dir / "out/report.xml").string(), tests, failures, &suite);
  // The JUnit report still lists all seven testcases, skipped ones included, with 2 failures and 2
  // skipped.
  EXPECT_EQ(tests, 7);
  EXPECT_EQ(failures, 2);
  EXPECT_EQ(suite["name"], "Script.csv");
  EXPECT_EQ(suite["skipped"], "2");
  // 19 characters fits a timestamp of the form YYYY-MM-DDTHH:MM:SS, with no zone and no fraction.
  EXPECT_EQ(suite["timestamp"].size(), 19u) << suite["timestamp"];
  EXPECT_FALSE(suite["hostname"].empty());
  ASSERT_EQ(cases.size(), 7u);
  EXPECT_EQ(cases["plain sale"].verdict, "passed");
  // The classname joins the script's file name and the row's TranType with a dot.
  EXPECT_EQ(cases["plain sale"].classname, "Script.csv.Sale");
  EXPECT_EQ(cases["plain sale"].properties["TranCode"], "EMVSale");
  EXPECT_EQ(cases["plain sale"].properties["transport"], "zelZODIV");
  EXPECT_NE(cases["plain sale"].systemOut.find("<TranCode>EMVSale</TranCode>"), std::string::npos);
  EXPECT_NE(cases["plain sale"].systemOut.find("<CmdStatus>Approved</CmdStatus>"), std::string::npos);
  // A row with an empty Expect passes whenever the reply is Approved, as it is for 7.00.
  EXPECT_EQ(cases["no expectation"].verdict, "passed");
  EXPECT_EQ(cases["declined but approved expected"].verdict, "failure");
  // The failure message names both the expected and the received CmdStatus.
  EXPECT_EQ(cases["declined but approved expected"].failure, "expected CmdStatus Approved, got Declined");
  EXPECT_EQ(cases["processor error"].verdict, "failure") << "Error without field 9 is a failure";
  EXPECT_EQ(cases["unknown type"].verdict, "skipped");
  // A skipped case keeps its reason in the message attribute, with the unknown type quoted.
  EXPECT_EQ(cases["unknown type"].failure, "unknown TranType \"Bogus\"");
  EXPECT_EQ(cases["lower-case marker is no case"].verdict, "skipped");
  EXPECT_EQ(cases["A & <B>"].verdict, "passed") << "names are escaped, not broken";
  // The console itself ran each case: its sequence number moved on and the log holds them.
  EXPECT_NE(Read("testseqNo.dat"), "0010010010");
}

TEST_F(CliTest, ScriptWithPassingCasesExitsZero) {
  // This plan has no header row and is named on the command line instead of the default
  // Script.csv.
  Write("plan.csv", "Run,4.00,,,1,Skip,Sale,0,Approved,only\n");
  CliResult r = Run({"script", "plan.csv"});
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("[1/1] only: EMVSale Approved"), std::string::npos) << r.out;
}

TEST_F(CliTest, MissingScriptIsBadInput) {
  // With no argument, the default Script.csv is read. Its absence is bad input, exit 2, and the
  // message names the file.
  CliResult r = Run({"script"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Script.csv"), std::string::npos) << r.err;
}

// A JSON report's cases by name.
std::map<std::string, nlohmann::json> JsonCases(const std::string& text) {
  // Cases are keyed by their name field, so a later case with the same name replaces an earlier
  // one.
  std::map<std::string, nlohmann::json> cases;
  nlohmann::json doc = nlohmann::json::parse(text);
  for (const nlohmann::json& c : doc["cases"]) cases[c["name"].get<std::string>()] = c;
  return cases;
}

// A loopback port that nothing listens on: bound, read and closed again.
int ClosedPort() {
  // Binding to port 0 lets the kernel pick a free loopback port, and getsockname reads that port
  // back. After close nothing listens on it, so a connect there is refused unless another process
  // takes the port in the meantime.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  // sin_port is in network byte order, so ntohs turns it into the number used in config text.
  return ntohs(a.sin_port);
}

// The simulator's faces in the test's folder: its HTTP port and its AT pad behind `pad`.
struct SimFaces {
  // Owns the simulator process, which each test stops with SIGTERM when it is done.
  std::unique_ptr<CCliProcess> process;
  std::string httpPort;
  std::string padLink;
};
SimFaces StartSimulator(const std::filesystem::path& dir) {
  SimFaces sim;
  sim.padLink = (dir / "pad").string();
  // "--http 0" asks the simulator for any free port, and the port it got is read back from its
  // output. The pad link is created inside the test's folder.
  sim.process = std::make_unique<CCliProcess>(dir, std::vector<std::string>{"simulate", "--http", "0", "--pad", sim.padLink});
  const std::string lines = sim.process->ReadLines(2, 10000);
  EXPECT_EQ(lines.rfind("http 127.0.0.1:", 0), 0u) << lines;
  sim.httpPort = lines.substr(15, lines.find('\n') - 15);
  return sim;
}

// In these tests field 1010 picks the port: 4 reaches com4, the simulator's pad in the config
// below, while 5 reaches com5, a path that does not exist, and fails with "Failed on Com Port
// Access.".
constexpr const char* kAtState = R"({"transport": 1051, "fields": {"1010": "4"}})";

TEST_F(CliTest, AtCasesAreJudgedByThePadsOwnReply) {
  SimFaces sim = StartSimulator(m_dir);
  Write("ostravelpin.conf", "com4 = " + sim.padLink + "\ncom5 = " + (m_dir / "no-such-tty").string() + "\n");
  Write("at.json", kAtState);
  Write("Script.csv",
        "Run,6.00,,,1,Skip,Sale,0,Approved,at approved\n"
        "Run,6.01,,,2,Skip,Sale,0,Declined,at declined as expected\n"
        "Run,6.01,,,3,Skip,Sale,0,,at declined without expectation\n"
        "Run,6.03,,,4,Skip,Sale,0,,at processor error\n");
  CliResult r = Run({"script", "--state", "at.json", "--junit", "at.xml"});
  // Exit 1 because the processor-error case fails. The other three cases pass.
  EXPECT_EQ(r.status, 1) << r.err << r.out;
  int tests = 0, failures = 0;
  std::map<std::string, JUnitCase> cases = ReadJUnit((m_dir / "at.xml").string(), tests, failures);
  EXPECT_EQ(cases["at approved"].verdict, "passed") << cases["at approved"].failure;
  EXPECT_EQ(cases["at approved"].properties["TranCode"], "AT&UM104");
  EXPECT_EQ(cases["at approved"].properties["transport"], "IPVant AT Interface ");
  EXPECT_NE(cases["at approved"].systemOut.find("AT&UM104 Approved 6.00"), std::string::npos)
      << cases["at approved"].systemOut;
  EXPECT_EQ(cases["at approved"].systemOut.find("Receipt response from"), std::string::npos)
      << "the command's reply is judged, not the receipt step's";
  EXPECT_EQ(cases["at declined as expected"].verdict, "passed");
  // A Declined reply with an empty Expect passes, just as it does when Declined is expected.
  EXPECT_EQ(cases["at declined without expectation"].verdict, "passed");
  EXPECT_EQ(cases["at processor error"].verdict, "failure");
  // The failure message begins with "CmdStatus is Error".
  EXPECT_EQ(cases["at processor error"].failure.rfind("CmdStatus is Error", 0), 0u);

  // send applies its exit codes to AT replies: declined 0, error reply 1, port failure 1.
  struct SendCase {
    const char* state;
    int status;
    const char* inErr;
  };
  const SendCase sends[] = {
      {R"({"transport": 1051, "fields": {"1010": "4", "1002": "6.01"}})", 0, ""},
      {R"({"transport": 1051, "fields": {"1010": "4", "1002": "6.03"}})", 1, "Error"},
      {R"({"transport": 1051, "fields": {"1010": "5", "1002": "6.00"}})", 1, "Failed on Com Port Access."},
  };
  for (const SendCase& c : sends) {
    Write("send.json", c.state);
    CliResult s = Run({"send", "--state", "send.json", "EMV Sale"});
    EXPECT_EQ(s.status, c.status) << c.state << "\n" << s.err << s.out;
    // For the declined case inErr is "", which find always locates at 0, so only the exit status
    // is checked there.
    EXPECT_NE(s.err.find(c.inErr), std::string::npos) << s.err;
  }

  // A port that cannot be opened is an error, not a failure: exit 3.
  Write("bad-port.json", R"({"transport": 1051, "fields": {"1010": "5"}})");
  // When the port cannot be opened, every case becomes an error, which gives exit 3. The same
  // Script.csv is reused, so its first case name still appears.
  CliResult port = Run({"script", "--state", "bad-port.json", "--json", "port.json"});
  EXPECT_EQ(port.status, 3) << port.err << port.out;
  auto json = JsonCases(Read("port.json"));
  EXPECT_EQ(json["at approved"]["verdict"], "error");
  // The message tells that nothing was sent and carries the console's own text after the colon.
  EXPECT_EQ(json["at approved"]["message"], "nothing was sent: Failed on Com Port Access.");
  sim.process->Signal(SIGTERM);
}

TEST_F(CliTest, RefusedConnectionIsAnErrorAndTheJsonReportHoldsEachCase) {
  // A port nothing listens on, so the console's connection is refused.
  const std::string port = std::to_string(ClosedPort());
  Write("ostravelpin.conf", "local_listener_port = " + port + "\n");
  // \xe9 is a Latin-1 byte in the case name. The JSON report must hold it as the UTF-8 character
  // U+00E9.
  Write("Script.csv", "Run,8.00,,,1,Skip,Sale,0,Approved,refused \xe9\n");
  // The --set options override the state: transport 1080, and field 1012, whose value then shows
  // up in the request as MerchantID.
  CliResult r = Run({"script", "--set", "transport=1080", "--set", "1012=MIDSET", "--json", "r.json"});
  EXPECT_EQ(r.status, 3) << r.err << r.out;
  // A refused connection counts as an error, not a failure, and gives exit 3.
  EXPECT_NE(r.out.find("0 passed, 0 failed, 1 errors, 0 skipped"), std::string::npos) << r.out;
  nlohmann::json doc = nlohmann::json::parse(Read("r.json"));
  ASSERT_EQ(doc["cases"].size(), 1u);
  const nlohmann::json& c = doc["cases"][0];
  EXPECT_EQ(c["name"], "refused \u00e9") << "Latin-1 input, UTF-8 report";
  EXPECT_EQ(c["verdict"], "error");
  // The message starts with the cause and the address, then the console's own text in parentheses.
  EXPECT_EQ(c["message"].get<std::string>().rfind("connection refused by 127.0.0.1:" + port + " (the console: ", 0), 0u)
      << c["message"];
  EXPECT_EQ(c["TranCode"], "EMVSale");
  EXPECT_EQ(c["transport"], "Vant Local IP *");
  EXPECT_NE(c["request"].get<std::string>().find("<MerchantID>MIDSET</MerchantID>"), std::string::npos);
  // Even an errored case keeps the timing, reply, CmdStatus and TextResponse keys.
  EXPECT_TRUE(c.contains("ms"));
  EXPECT_TRUE(c.contains("reply"));
  EXPECT_TRUE(c.contains("CmdStatus"));
  EXPECT_TRUE(c.contains("TextResponse"));
}

TEST_F(CliTest, SendNamesTheCauseOfAFailedExchange) {
  // A self-signed certificate made now; trusted in one configuration, not in the other.
  std::string port;
  const std::unique_ptr<CCliProcess> sim = StartTlsSimulator(m_dir, port);
  // StartTlsSimulator fills in the port. An empty port means the simulator did not start.
  ASSERT_FALSE(port.empty());
  const std::string refused = std::to_string(ClosedPort());
  struct Case {
    std::string conf;
    const char* password;
    std::string inErr;
  };
  // Three causes are tested. A trusted certificate with the wrong password gives HTTP 401. With no
  // CA file, the self-signed certificate is rejected. A closed port is refused.
  const Case cases[] = {
      {"cloud_host = localhost\ncloud_port = " + port + "\ntls_ca_file = cert.pem\n", "wrong",
       "HTTP 401 Unauthorized from localhost:" + port},
      {"cloud_host = localhost\ncloud_port = " + port + "\n", "terminal", "server certificate rejected: "},
      {"cloud_host = localhost\ncloud_port = " + refused + "\n", "terminal",
       "connection refused by localhost:" + refused},
  };
  for (const Case& c : cases) {
    Write("ostravelpin.conf", c.conf);
    // Field 1078 takes each case's password, and 1077 takes the user name.
    Write("cloud.json", std::string(R"({"transport": 1058, "fields": {"1002": "7.00", "1077": "lanes", "1078": ")") +
                            c.password + "\"}}");
    CliResult r = Run({"send", "--state", "cloud.json", "EMV Sale"});
    // Send exits 1 for each of these causes, whereas script classes a refusal as an error with
    // exit 3.
    EXPECT_EQ(r.status, 1) << c.inErr;
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(the console: "), std::string::npos) << "the console's own text stays beside it";
  }
  sim->Signal(SIGTERM);
}

TEST_F(CliTest, ReceiptsPrintedWhileTheNextCaseRunsAreCompleteWhenTheRunEnds) {
  // "twice" is the receipt name of two cases: its file grows after its first print.
  Write("Script.csv",
        "Run,21,,,1,Skip,Sale,0,Approved,first\n"
        "Run,22,,,1,Skip,Sale,0,Approved,twice\n"
        "Run,23,,,1,Skip,Return,0,Approved,third\n"
        "Run,24,,,1,Skip,Sale,0,Approved,twice\n"
        "Run,25,,,1,Skip,Sale,0,Approved,last\n");
  CliResult r = Run({"script"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  // "twice" is checked once, but its file holds the receipts of two cases.
  for (const char* name : {"first", "twice", "third", "last"}) {
    const std::filesystem::path txt = m_dir / "VORLAKE_LOGS" / (std::string(name) + ".txt");
    // This is the PDF that was printed during the run. It must exist and must not be empty.
    const std::string printed = ReadWholeFile(m_dir / "VORLAKE_LOGS" / (std::string(name) + ".pdf")).value_or("");
    ASSERT_FALSE(printed.empty()) << name;
    // The same tool run now on the final receipt file makes the same document.
    const std::filesystem::path again = m_dir / (std::string(name) + ".txt");
    std::filesystem::copy_file(txt, again);
    // txt2pdf from the build's bin folder runs on a copy, so the file under VORLAKE_LOGS stays
    // untouched. The path is quoted for the shell.
    const std::string tool = std::string(OSTRAVELPIN_BIN_DIR) + "/txt2pdf '" + again.string() + "'";
    ASSERT_EQ(std::system(tool.c_str()), 0);
    // Equal bytes mean the printed PDF was made from the final text file, not from one that was
    // still being written while the next case ran.
    EXPECT_EQ(printed, ReadWholeFile(m_dir / (std::string(name) + ".pdf")).value_or("")) << name;
  }
  // The 24.00 amount comes from the second "twice" row, so both receipts are in the one file.
  EXPECT_NE(Read("VORLAKE_LOGS/twice.txt").find("24.00"), std::string::npos) << "both receipts in the file";
}

TEST_F(CliTest, TwoShardsTogetherRunEveryCaseExactlyOnce) {
  // Seven cases with whole amounts 11 to 17, which all approve, plus one unknown-type row: eight
  // names in all.
  std::string plan = "Run,Amount,Tip,CashBack,RefNo,AuthCode,TranType,Flags,Expect,Name\n";
  std::set<std::string> all;
  for (int i = 1; i <= 7; ++i) {
    const std::string name = "case " + std::to_string(i);
    plan += "Run," + std::to_string(i + 10) + ",,,1,Skip,Sale,0,Approved," + name + "\n";
    all.insert(name);
  }
  // The skipped row must still show up in exactly one shard's report.
  plan += "Run,4.00,,,1,Skip,Nope,0,,unknown\n";
  all.insert("unknown");
  std::map<std::string, int> seen;
  for (const char* shard : {"1/2", "2/2"}) {
    // shard[0] is '1' or '2', which gives the folders shard1 and shard2, each with its own
    // Script.csv and console files.
    const std::filesystem::path dir = m_dir / (std::string("shard") + shard[0]);
    std::filesystem::create_directory(dir);
    std::ofstream(dir / "Script.csv", std::ios::binary) << plan;
    CCliProcess p(dir, {"script", "--shard", shard, "--json", "r.json"});
    CliResult r = p.Wait();
    // Both shards exit 0, because every case that runs approves and a skipped case does not fail
    // the run.
    EXPECT_EQ(r.status, 0) << shard << r.err << r.out;
    for (const auto& [name, c] : JsonCases(ReadWholeFile(dir / "r.json").value_or("{}"))) ++seen[name];
  }
  std::set<std::string> names;
  for (const auto& [name, count] : seen) {
    EXPECT_EQ(count, 1) << name;
    names.insert(name);
  }
  // The counts of 1 show no case ran twice. Equality with all shows no case was lost between the
  // shards.
  EXPECT_EQ(names, all);
}

TEST_F(CliTest, SelectionByNameAndRowsAndBail) {
  Write("Script.csv",
        "Run,Amount,Tip,CashBack,RefNo,AuthCode,TranType,Flags,Expect,Name\n"
        "Run,11,,,1,Skip,Sale,0,Approved,alpha sale\n"
        "Run,12.01,,,1,Skip,Sale,0,Approved,beta declined\n"
        "Run,13,,,1,Skip,Sale,0,Approved,gamma sale\n"
        "Run,14,,,1,Skip,Return,0,Approved,delta return\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> ran;
  };
  // --case matches a part of the name, and repeated --case options add to the choice. --rows
  // counts case rows from 1, inclusive, without the header, so 2-3 gives beta and gamma. --bail
  // stops after beta declined, the first failure, because 12.01 declines. A selection that matches
  // nothing exits 0.
  const Case cases[] = {
      {{"--case", "sale", "--case", "return"}, 0, {"alpha sale", "gamma sale", "delta return"}},
      {{"--rows", "2-3"}, 1, {"beta declined", "gamma sale"}},
      {{"--rows", "4"}, 0, {"delta return"}},
      {{"--bail"}, 1, {"alpha sale", "beta declined"}},
      {{"--case", "nothing like it"}, 0, {}},
      {{"--rows", "9-12"}, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"script", "--json", "r.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CliResult r = Run(args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << r.err << r.out;
    std::vector<std::string> ran;
    const nlohmann::json doc = nlohmann::json::parse(Read("r.json"));
    for (const nlohmann::json& x : doc["cases"]) ran.push_back(x["name"]);
    EXPECT_EQ(ran, c.ran) << c.args[0];
    // An empty selection still writes a report with no cases, and it says so on standard output.
    if (c.ran.empty()) {
      EXPECT_NE(r.out.find("no case selected"), std::string::npos) << r.out;
    }
  }
}

TEST_F(CliTest, BadInputIsRefusedBeforeAnyCaseRuns) {
  struct Case {
    const char* script;
    std::vector<std::string> args;
    const char* inErr;
  };
  const char* good = "Run,5,,,1,Skip,Sale,0,,one\n";
  // Each row breaks one rule: a semicolon-separated file, a header with no case row, a missing
  // report folder, shard 3 of 2, reversed rows, a zero timeout, an unknown field, values that
  // fields 1014 and 1002 refuse, and a transport id that is a field.
  const Case cases[] = {
      {"Run;5;;;1;Skip;Sale;0;;one\n", {}, "semicolon"},
      {"Run,Amount,Tip\n\n", {}, "no case row"},
      {good, {"--junit", "no-such-folder/r.xml"}, "no-such-folder"},
      {good, {"--shard", "3/2"}, "--shard"},
      {good, {"--rows", "3-1"}, "--rows"},
      {good, {"--timeout", "0"}, "--timeout"},
      {good, {"--set", "9999=x"}, "9999"},
      {good, {"--set", "1014=maybe"}, "1014"},
      {good, {"--set", "1002=abc"}, "1002"},
      {good, {"--set", "transport=1002"}, "transport"},
  };
  for (const Case& c : cases) {
    Write("Script.csv", c.script);
    std::vector<std::string> args = {"script"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CliResult r = Run(args);
    EXPECT_EQ(r.status, 2) << c.inErr << r.out;
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
    // With no options the fault lies in the script itself, so the message names Script.csv.
    if (c.args.empty()) {
      EXPECT_NE(r.err.find("Script.csv"), std::string::npos) << r.err;
    }
    // No sequence file shows that the console was never started.
    EXPECT_FALSE(Exists("testseqNo.dat")) << c.inErr;
  }
}

// Runs the script in the background, signals it once the slow case has started and returns
// its result.
CliResult InterruptSlowCase(const std::filesystem::path& dir, std::vector<std::string> args, int sig) {
  CCliProcess p(dir, args);
  // Waits for three output lines and checks that the slow case has started, so the signal lands in
  // the middle of that case.
  const std::string lines = p.ReadLines(3, 20000);
  EXPECT_NE(lines.find("slow: Sale started"), std::string::npos) << lines;
  p.Signal(sig);
  return p.Wait();
}

TEST_F(CliTest, SignalsEndTheRunningCaseAndStillWriteTheReports) {
  // 9.05 makes the simulated engine slow to answer, which leaves time to signal. The third case
  // must never run.
  const char* plan =
      "Run,9,,,1,Skip,Sale,0,Approved,quick\n"
      "Run,9.05,,,1,Skip,Sale,0,Approved,slow\n"
      "Run,9,,,1,Skip,Sale,0,Approved,never reached\n";
  Write("Script.csv", plan);
  // Over the payment control: the control is told to cancel, as the wait window's Cancel does.
  CliResult plugin = InterruptSlowCase(m_dir, {"script", "--junit", "r.xml", "--json", "r.json"}, SIGINT);
  // The exit codes follow the shell convention of 128 plus the signal number: 130 for SIGINT (2)
  // and 143 for SIGTERM (15).
  EXPECT_EQ(plugin.status, 130) << plugin.err << plugin.out;
  auto cases = JsonCases(Read("r.json"));
  // Only two cases appear in the report, because the third never started. Both reports are written
  // even though the run was interrupted.
  ASSERT_EQ(cases.size(), 2u) << Read("r.json");
  EXPECT_EQ(cases["quick"]["verdict"], "passed");
  EXPECT_EQ(cases["slow"]["verdict"], "error");
  EXPECT_EQ(cases["slow"]["message"], "interrupted by SIGINT");
  // The control answers the cancel with its own text, which the report keeps.
  EXPECT_EQ(cases["slow"]["TextResponse"], "Transaction Cancelled by POS");
  int tests = 0, failures = 0;
  EXPECT_EQ(ReadJUnit((m_dir / "r.xml").string(), tests, failures).size(), 2u);
  EXPECT_NE(Read("testseqNo.dat"), "");
  EXPECT_TRUE(std::filesystem::exists(m_dir / "VORLAKE_LOGS"));

  // Over HTTP: the pending exchange ends at once, without the reply the listener would send.
  SimFaces sim = StartSimulator(m_dir);
  Write("ostravelpin.conf", "local_listener_port = " + sim.httpPort + "\n");
  // The file is removed so that the check after this run reads only what this run wrote.
  std::filesystem::remove(m_dir / "testseqNo.dat");
  CliResult http =
      InterruptSlowCase(m_dir, {"script", "--set", "transport=1080", "--json", "h.json"}, SIGTERM);
  EXPECT_EQ(http.status, 143) << http.err << http.out;
  auto httpCases = JsonCases(Read("h.json"));
  EXPECT_EQ(httpCases["slow"]["message"], "interrupted by SIGTERM");
  // The signal may land before the request is out (no reply at all) or while it waits (the
  // console's own Error reply for the dropped exchange): never the listener's late approval.
  EXPECT_NE(httpCases["slow"]["CmdStatus"], "Approved") << httpCases["slow"].dump();
  // The guard of the cut press wrote the number the quick case's reply left.
  EXPECT_EQ(Read("testseqNo.dat"), ExtractTagText(httpCases["quick"]["reply"].get<std::string>(), "SequenceNo"));

  // Over the AT interface: the wait for the pad's reply ends.
  Write("ostravelpin.conf", "com4 = " + sim.padLink + "\n");
  Write("at.json", kAtState);
  CliResult at = InterruptSlowCase(m_dir, {"script", "--state", "at.json", "--json", "a.json"}, SIGINT);
  EXPECT_EQ(at.status, 130) << at.err << at.out;
  auto atCases = JsonCases(Read("a.json"));
  EXPECT_EQ(atCases["quick"]["verdict"], "passed");
  EXPECT_EQ(atCases["slow"]["message"], "interrupted by SIGINT");
  EXPECT_EQ(atCases["slow"]["reply"], "") << "the pad's late answer was not waited for";
  sim.process->Signal(SIGTERM);
}

TEST_F(CliTest, TimeoutBoundsTheWaitForAReply) {
  Write("Script.csv", "Run,9.05,,,1,Skip,Sale,0,Approved,slow\n");
  // 0.3 seconds is shorter than the slow 9.05 case takes. The timeout is an error, exit 3, and the
  // message names the option.
  CliResult r = Run({"script", "--timeout", "0.3", "--json", "r.json"});
  EXPECT_EQ(r.status, 3) << r.err << r.out;
  auto cases = JsonCases(Read("r.json"));
  EXPECT_EQ(cases["slow"]["verdict"], "error");
  EXPECT_NE(cases["slow"]["message"].get<std::string>().find("--timeout"), std::string::npos);
}

}  // namespace
