// HandleResponse on a realistic approved-sale reply (about 3 KB, 30 receipt lines, customer
// and merchant copy so nothing is printed), beside a bare libxml2 parse of the same text.
// The receipt window is answered at once; receipt lines go to a temporary directory.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "console/Console.h"
#include "fuzz/SilentOperator.h"
#include "state/Config.h"
#include "log/DailyLog.h"
#include "state/Config.h"

namespace {

// Answers everything at once and keeps nothing: a yes, and every preset or request as given.
class QuietOperator : public CSilentOperator {
 public:
  // Every question gets yes, and each editor or dialog hands back exactly what it was given, so no
  // request changes and nothing waits; everything else is CSilentOperator's.
  bool AskYesNo(const std::string&) override { return true; }
  std::optional<std::string> EditRequest(const std::string& request) override { return request; }
  std::optional<ManualEntryValues> AskManualEntry(const ManualEntryValues& preset) override { return preset; }
  std::optional<std::string> AskBinList(const std::string& preset) override { return preset; }
  std::optional<std::string> AskAdditionalXml(const std::string& current) override { return current; }
};

// Builds the reply as one string; the receipt lines follow the transaction fields inside
// PrintData.
std::string ApprovedSaleReply() {
  std::string reply =
      "<?xml version=\"1.0\"?>\r\n<RStream>\r\n\t<CmdResponse>\r\n\t\t<ResponseOrigin>Processor</ResponseOrigin>\r\n"
      "\t\t<ZELXReturnCode>000000</ZELXReturnCode>\r\n\t\t<CmdStatus>Approved</CmdStatus>\r\n"
      "\t\t<TextResponse>APPROVED</TextResponse>\r\n\t\t<SequenceNo>0010010020</SequenceNo>\r\n"
      "\t\t<UserTrace>bench</UserTrace>\r\n\t</CmdResponse>\r\n\t<TranResponse>\r\n"
      "\t\t<MerchantID>337234005</MerchantID>\r\n\t\t<AcctNo>476173XXXXXX0119</AcctNo>\r\n"
      "\t\t<CardType>VISA</CardType>\r\n\t\t<TranCode>EMVSale</TranCode>\r\n\t\t<AuthCode>VI0100</AuthCode>\r\n"
      "\t\t<CaptureStatus>Captured</CaptureStatus>\r\n\t\t<RefNo>0042</RefNo>\r\n\t\t<InvoiceNo>1</InvoiceNo>\r\n"
      "\t\t<OperatorID>test</OperatorID>\r\n\t\t<Amount>\r\n\t\t\t<Purchase>10.00</Purchase>\r\n"
      "\t\t\t<Gratuity>1.50</Gratuity>\r\n\t\t\t<CashBack>0.00</CashBack>\r\n\t\t\t<Authorize>11.50</Authorize>\r\n"
      "\t\t</Amount>\r\n\t\t<AcqRefData>aEb001234567890cABCDEd5678e9012</AcqRefData>\r\n"
      "\t\t<ProcessData>|00|600550672000</ProcessData>\r\n"
      "\t\t<RecordNo>RW5qh8YQNN0rT1tEuzw8Dh+RN8lNuY5aEiQ4LjCvkWEiEgUQKCQ</RecordNo>\r\n"
      "\t\t<EntryMethod>CHIP</EntryMethod>\r\n\t\t<Date>12/12/2026</Date>\r\n\t\t<Time>13:15:00</Time>\r\n"
      "\t\t<ApplicationLabel>VISA CREDIT</ApplicationLabel>\r\n\t\t<AID>A0000000031010</AID>\r\n"
      "\t\t<TVR>0080008000</TVR>\r\n\t\t<IAD>06010A03A0B800</IAD>\r\n\t\t<TSI>E800</TSI>\r\n"
      "\t\t<ARC>00</ARC>\r\n\t\t<CVM>SIGNATURE</CVM>\r\n\t\t<CardholderName>TEST/CARD 04</CardholderName>\r\n"
      "\t\t<PayAtTheTableID>T12</PayAtTheTableID>\r\n\t\t<RecurringData>Recurring</RecurringData>\r\n"
      "\t\t<PostProcess>\r\n\t\t\t<Status>Complete</Status>\r\n\t\t\t<Batch>0012</Batch>\r\n"
      "\t\t\t<Terminal>001</Terminal>\r\n\t\t\t<HostReference>A1B2C3D4E5F6G7H8I9J0K1L2M3N4O5P6</HostReference>\r\n"
      "\t\t\t<NetworkTransactionID>580123456789012345678901234567</NetworkTransactionID>\r\n"
      "\t\t\t<SettlementDate>12/13/2026</SettlementDate>\r\n\t\t</PostProcess>\r\n\t</TranResponse>\r\n\t<PrintData>\r\n";
  // Each of these fifteen texts is written twice, as LineN and as CustLineN, giving the 30 receipt
  // lines.
  const char* lines[] = {"MERCHANT COPY", "..", "DATE: 12/12/2026  TIME: 13:15:00", "CARD TYPE: VISA",
                         "ACCT: ************0119", "ENTRY: CHIP", "APPROVAL: VI0100", "REF: 0042",
                         "AID: A0000000031010", "TVR: 0080008000", "SALE", "AMOUNT:          $10.00",
                         "TIP:              $1.50", "TOTAL:           $11.50",
                         "I AGREE TO PAY THE ABOVE TOTAL AMOUNT ACCORDING TO THE CARD ISSUER AGREEMENT"};
  // Numbering starts at 1, so MERCHANT COPY becomes both <Line1>MERCHANT COPY</Line1> and
  // <CustLine1>MERCHANT COPY</CustLine1>, and the last text is number 15.
  int n = 1;
  for (const char* line : lines) {
    reply += "\t\t<Line" + std::to_string(n) + ">" + line + "</Line" + std::to_string(n) + ">\r\n";
    reply += "\t\t<CustLine" + std::to_string(n) + ">" + line + "</CustLine" + std::to_string(n) + ">\r\n";
    ++n;
  }
  // Closes PrintData and RStream, leaving a well-formed document for both benchmarks.
  reply += "\t</PrintData>\r\n</RStream>\r\n";
  return reply;
}

// Scratch directory that the shared daily log is pointed at for the benchmark's lifetime, so
// whatever HandleResponse logs lands there and is removed with it.
class Workspace {
 public:
  Workspace() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostravelpin-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) m_dir = pattern;
    // The log directory is made first, and the singleton is then redirected to the new base.
    std::filesystem::create_directory(m_dir / CDailyLog::kLogDirectory);
    CDailyLog::Instance().SetBaseDirectory(m_dir);
  }
  ~Workspace() {
    // Flushes the shared log, with a 10000 timeout, before the tree under it is removed.
    CDailyLog::Instance().Flush(10000);
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }
  // Not copyable: two copies would flush and remove the same directory twice.
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  const std::filesystem::path& Dir() const { return m_dir; }

 private:
  std::filesystem::path m_dir;
};

// The console works in the workspace, so receipt files and log entries stay in the scratch tree.
void BM_HandleResponse(benchmark::State& state) {
  Workspace workspace;
  QuietOperator quiet;
  CConsole console(quiet, DefaultConfig(ExecutableDir()), workspace.Dir());
  const std::string reply = ApprovedSaleReply();
  for (auto _ : state) {
    // A fresh copy per iteration gives every call the original reply, whatever HandleResponse does
    // to its argument; the copy's cost is inside the timed loop.
    std::string text = reply;
    benchmark::DoNotOptimize(console.HandleResponse(text));
  }
  // Iterations times reply size gives a bytes-per-second rate directly comparable with the bare
  // parse.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(reply.size()));
  state.counters["reply_bytes"] = static_cast<double>(reply.size());
}

void BM_BareLibxml2Parse(benchmark::State& state) {
  const std::string reply = ApprovedSaleReply();
  for (auto _ : state) {
    // XML_PARSE_NONET keeps libxml2 off the network, null URL and encoding leave detection to the
    // parser, and freeing each document keeps memory flat across iterations.
    xmlDocPtr doc = xmlReadMemory(reply.data(), static_cast<int>(reply.size()), nullptr, nullptr, XML_PARSE_NONET);
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(reply.size()));
}

}  // namespace

// Registered, and so run, with the bare parse first as the baseline.
BENCHMARK(BM_BareLibxml2Parse);
BENCHMARK(BM_HandleResponse);
BENCHMARK_MAIN();
