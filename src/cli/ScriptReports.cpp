/*
 * Turns a script run's case results into three reports: an aligned text table, a JUnit XML
 * document and an indented JSON document. CountVerdicts tallies the four verdicts, and the XML and
 * the JSON both take their summary numbers from it. Every Latin-1 text passes through Latin1ToUtf8
 * before it is written, and the XML path also escapes markup characters. The functions keep no
 * state between calls and may be called in any order.
 */
#include "cli/ScriptReports.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include <nlohmann/json.hpp>

#include "response/XmlDocument.h"

namespace {

// Conversion comes first, so escaping works on UTF-8 bytes; multibyte characters pass the default
// branch unchanged because each of their bytes is 0x80 or above.
std::string XmlEscaped(const std::string& latin1) {
  std::string out;
  for (char ch : Latin1ToUtf8(latin1)) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '\r':
        // Kept as a reference: a bare CR in XML text reads back as a line feed.
        out += "&#13;";
        break;
      default:
        // Control characters other than tab and line feed are not allowed in XML 1.0.
        if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n') break;
        out += ch;
    }
  }
  return out;
}

std::string Seconds(long long ms) {
  char buf[32];
  // Milliseconds become seconds with three decimals: 1234 gives "1.234" and 5 gives "0.005".
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(ms) / 1000.0);
  return buf;
}

// Width on a terminal: UTF-8 continuation bytes take no column.
std::size_t Columns(const std::string& utf8) {
  // Counts every byte that is not of the form 10xxxxxx: "é" is two bytes, 0xC3 0xA9, and takes one
  // column.
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string SystemOut(const PressOutcome& o) {
  // Either part shows (none) when empty, and each part is made to end with a line end.
  std::string text = "request sent:\n" + (o.request.empty() ? std::string("(none)") : o.request);
  if (text.back() != '\n') text += '\n';
  text += "reply received:\n" + (o.reply.empty() ? std::string("(none)") : o.reply);
  if (text.back() != '\n') text += '\n';
  return text;
}

}  // namespace

VerdictCounts CountVerdicts(const std::vector<ScriptCaseResult>& cases) {
  VerdictCounts counts;
  for (const ScriptCaseResult& c : cases) {
    // Each case adds to exactly one of the four counters.
    switch (c.judgement.verdict) {
      case Verdict::kPassed:
        ++counts.passed;
        break;
      case Verdict::kFailure:
        ++counts.failed;
        break;
      case Verdict::kError:
        ++counts.errors;
        break;
      case Verdict::kSkipped:
        ++counts.skipped;
        break;
    }
  }
  return counts;
}

std::string CountLine(const VerdictCounts& c) {
  return std::to_string(c.passed) + " passed, " + std::to_string(c.failed) + " failed, " +
         std::to_string(c.errors) + " errors, " + std::to_string(c.skipped) + " skipped";
}

void PrintSummaryTable(std::ostream& out, const std::vector<ScriptCaseResult>& cases) {
  constexpr std::size_t kColumns = 6;
  const char* headers[kColumns] = {"case", "TranCode", "CmdStatus", "TextResponse", "verdict", "ms"};
  std::vector<std::vector<std::string>> rows;
  // The header row is kept among the rows so the column widths fit the headers too.
  rows.push_back(std::vector<std::string>(std::begin(headers), std::end(headers)));
  for (const ScriptCaseResult& c : cases)
    rows.push_back({Latin1ToUtf8(c.name), c.outcome.tranCode.empty() ? c.tranType : c.outcome.tranCode,
                    c.outcome.cmdStatus, Latin1ToUtf8(c.outcome.textResponse), VerdictName(c.judgement.verdict),
                    std::to_string(c.elapsedMs)});
  std::size_t widths[kColumns] = {};
  for (const auto& row : rows)
    for (std::size_t i = 0; i < kColumns; ++i) widths[i] = std::max(widths[i], Columns(row[i]));
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < kColumns; ++i) {
      // Widths are counted in columns, not bytes, so text converted from Latin-1 to UTF-8 still
      // lines up.
      const std::string pad(widths[i] - Columns(row[i]), ' ');
      // The last column, ms, is right-aligned with no trailing gap; the other columns are
      // left-aligned and followed by two spaces.
      if (i + 1 == kColumns)
        out << pad << row[i];
      else
        out << row[i] << pad << "  ";
    }
    out << '\n';
  }
}

std::string JUnitReport(const ScriptRunReport& report) {
  long long totalMs = 0;
  // The suite time is the sum of the cases' times, not the wall time of the run.
  for (const ScriptCaseResult& c : report.cases) totalMs += c.elapsedMs;
  const VerdictCounts n = CountVerdicts(report.cases);
  // The same attribute string goes on both testsuites and testsuite, since there is only one
  // suite.
  const std::string counts = " tests=\"" + std::to_string(report.cases.size()) + "\" failures=\"" +
                             std::to_string(n.failed) + "\" errors=\"" + std::to_string(n.errors) +
                             "\" skipped=\"" + std::to_string(n.skipped) + "\" time=\"" + Seconds(totalMs) + "\"";
  std::ostringstream x;
  x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  x << "<testsuites" << counts << ">\n";
  x << "  <testsuite name=\"" << XmlEscaped(report.suite) << "\"" << counts << " timestamp=\""
    << XmlEscaped(report.timestamp) << "\" hostname=\"" << XmlEscaped(report.hostname) << "\">\n";
  for (const ScriptCaseResult& c : report.cases) {
    x << "    <testcase name=\"" << XmlEscaped(c.name) << "\" classname=\""
      << XmlEscaped(report.suite + "." + c.tranType) << "\" time=\"" << Seconds(c.elapsedMs) << "\">\n";
    x << "      <properties>\n"
      << "        <property name=\"transport\" value=\"" << XmlEscaped(c.transport) << "\"/>\n"
      << "        <property name=\"TranCode\" value=\"" << XmlEscaped(c.outcome.tranCode) << "\"/>\n"
      << "        <property name=\"row\" value=\"" << c.row << "\"/>\n"
      << "      </properties>\n";
    const std::string message = XmlEscaped(c.judgement.message);
    switch (c.judgement.verdict) {
      case Verdict::kSkipped:
        x << "      <skipped message=\"" << message << "\"/>\n";
        break;
      case Verdict::kFailure:
        x << "      <failure message=\"" << message << "\">" << XmlEscaped(c.outcome.textResponse)
          << "</failure>\n";
        break;
      case Verdict::kError:
        // An error carries its message both as the attribute and as the body.
        x << "      <error message=\"" << message << "\">" << message << "</error>\n";
        break;
      case Verdict::kPassed:
        break;
    }
    // Skipped cases carry no request or reply section.
    if (c.judgement.verdict != Verdict::kSkipped)
      x << "      <system-out>" << XmlEscaped(SystemOut(c.outcome)) << "</system-out>\n";
    x << "    </testcase>\n";
  }
  x << "  </testsuite>\n</testsuites>\n";
  return x.str();
}

std::string JsonReport(const ScriptRunReport& report) {
  // ordered_json keeps keys in insertion order, so each case's fields appear in the order written
  // here.
  nlohmann::ordered_json cases = nlohmann::ordered_json::array();
  for (const ScriptCaseResult& c : report.cases) {
    cases.push_back({{"name", Latin1ToUtf8(c.name)},
                     {"row", c.row},
                     {"TranType", Latin1ToUtf8(c.tranType)},
                     {"TranCode", Latin1ToUtf8(c.outcome.tranCode)},
                     {"transport", Latin1ToUtf8(c.transport)},
                     {"request", Latin1ToUtf8(c.outcome.request)},
                     {"reply", Latin1ToUtf8(c.outcome.reply)},
                     {"CmdStatus", Latin1ToUtf8(c.outcome.cmdStatus)},
                     {"TextResponse", Latin1ToUtf8(c.outcome.textResponse)},
                     {"verdict", VerdictName(c.judgement.verdict)},
                     {"message", Latin1ToUtf8(c.judgement.message)},
                     {"ms", c.elapsedMs}});
  }
  const VerdictCounts n = CountVerdicts(report.cases);
  nlohmann::ordered_json doc = {
      {"script", Latin1ToUtf8(report.suite)},
      {"timestamp", report.timestamp},
      {"hostname", report.hostname},
      {"summary", {{"passed", n.passed}, {"failed", n.failed}, {"errors", n.errors}, {"skipped", n.skipped}}},
      {"cases", cases}};
  // Indented by two spaces and ended with a line end.
  return doc.dump(2) + "\n";
}
