/*
 * Converts between the console's Latin-1 texts and XML for the simulated engine. SimParseTStream
 * parses a request with libxml2 and converts each element name and content from libxml2's UTF-8
 * back to Latin-1 before storing it in a CSimEngine::Request. SimWriteRStream builds the reply by
 * plain string concatenation, passing every value through SimEscape. SimFindSequenceText needs no
 * parse, so it also works on text that failed to parse.
 */
#include "sim/SimXml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <memory>

namespace {

// These deleters let each unique_ptr below free its libxml2 object on every return path, including
// the early error returns.
struct ParserContextFree {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};
struct DocumentFree {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
struct XmlCharFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};

// libxml2 hands out UTF-8; the engine works in Latin-1 like the console.
std::string Utf8ToLatin1(const unsigned char* text) {
  std::string out;
  if (text == nullptr) return out;
  for (size_t i = 0; text[i] != 0;) {
    const unsigned char lead = text[i];
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // The lead byte gives the sequence length, and the mask keeps its payload bits. Example: C3 A9
    // gives (0x03 << 6) | 0x29 = 0xE9, which is one Latin-1 byte, while E2 82 AC gives 0x20AC,
    // which is written as '?'.
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    unsigned codePoint = lead & (0x3F >> (length - 1));
    size_t n = 1;
    // The loop stops at the terminator, so a sequence cut short by the end of the string is never
    // read past, and i advances only by the n bytes actually consumed.
    for (; n < length && text[i + n] != 0; ++n) codePoint = (codePoint << 6) | (text[i + n] & 0x3F);
    out.push_back(codePoint <= 0xFF ? static_cast<char>(codePoint) : '?');
    i += n;
  }
  return out;
}

// Writes one element line: that many tabs, the escaped value and a CRLF ending. The name goes in
// unescaped.
std::string Element(int tabs, const std::string& name, const std::string& value) {
  return std::string(static_cast<size_t>(tabs), '\t') + "<" + name + ">" + SimEscape(value) + "</" + name +
         ">\r\n";
}

}  // namespace

std::string SimEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        // Bytes 0x80 and up become decimal references, so 0xE9 is written as "&#233;" and the
        // reply stays pure ASCII.
        if (c >= 0x80) {
          out += "&#" + std::to_string(c) + ";";
        } else if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') {
          out += ' ';  // not allowed in XML 1.0 at all
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out;
}

bool SimParseTStream(const std::string& text, CSimEngine::Request& request, std::string& error) {
  // The request is cleared first, so a failed parse leaves an empty request rather than values
  // from an earlier one.
  request = {};
  std::unique_ptr<xmlParserCtxt, ParserContextFree> context(xmlNewParserCtxt());
  if (!context) {
    error = "out of memory";
    return false;
  }
  // The console's texts are Latin-1 whatever their declaration says.
  std::unique_ptr<xmlDoc, DocumentFree> document(
      xmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()), "TStream", "ISO-8859-1",
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  // A document without a root element fails like a parse error. libxml2 messages end in a newline,
  // which is stripped so the reason fits on one line. Without a recorded error the line reads as
  // 0.
  if (!document || xmlDocGetRootElement(document.get()) == nullptr) {
    const xmlError* last = xmlCtxtGetLastError(context.get());
    std::string reason = last != nullptr && last->message != nullptr ? last->message : "not an XML document";
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    error = "line " + std::to_string(last != nullptr ? last->line : 0) + ": " + reason;
    return false;
  }
  // The console never sends a document type; refusing one keeps entity tricks out entirely.
  if (document->intSubset != nullptr || document->extSubset != nullptr) {
    // The line is one plus the number of newlines before "<!DOCTYPE". When that exact text is
    // absent, every newline in the text is counted.
    const size_t at = text.find("<!DOCTYPE");
    const auto line =
        1 + std::count(text.begin(), text.begin() + static_cast<long>(std::min(at, text.size())), '\n');
    error = "line " + std::to_string(line) + ": document type declarations are not accepted";
    return false;
  }
  // Every element in document order; the first of each name counts, as the engine reads by name.
  for (xmlNode* node = xmlDocGetRootElement(document.get()); node != nullptr;) {
    if (node->type == XML_ELEMENT_NODE) {
      const std::string name = Utf8ToLatin1(node->name);
      // xmlNodeGetContent joins the text of all descendants, so an element with child elements
      // also gets their texts as its own value.
      std::unique_ptr<xmlChar, XmlCharFree> content(xmlNodeGetContent(node));
      request.Set(name, Utf8ToLatin1(content.get()));
    }
    if (node->children != nullptr && node->type == XML_ELEMENT_NODE) {
      node = node->children;
      continue;
    }
    while (node != nullptr && node->next == nullptr) {
      node = node->parent;
      if (node != nullptr && node->type == XML_DOCUMENT_NODE) node = nullptr;
    }
    if (node != nullptr) node = node->next;
  }
  request.tranCode = request.Get("TranCode");
  return true;
}

// Returns the raw text between the first opening tag and the next closing tag, without unescaping.
std::string SimFindSequenceText(const std::string& text) {
  const std::string open = "<SequenceNo>";
  const size_t start = text.find(open);
  if (start == std::string::npos) return {};
  const size_t end = text.find("</SequenceNo>", start + open.size());
  if (end == std::string::npos) return {};
  return text.substr(start + open.size(), end - start - open.size());
}

// The four CmdResponse elements are always written, even when empty. Inside TranResponse, AcctNo,
// CardType and all four Amount elements are always present, and the other fields appear only when
// non-empty.
std::string SimWriteRStream(const CSimEngine::Outcome& outcome, const std::string& sequence,
                            const std::string& userTrace) {
  std::string xml = "<?xml version=\"1.0\"?>\r\n<RStream>\r\n\t<CmdResponse>\r\n";
  xml += Element(2, "ResponseOrigin", outcome.origin);
  xml += Element(2, "ZELXReturnCode", outcome.returnCode);
  xml += Element(2, "CmdStatus", outcome.cmdStatus);
  xml += Element(2, "TextResponse", outcome.textResponse);
  if (!sequence.empty()) xml += Element(2, "SequenceNo", sequence);
  if (!userTrace.empty()) xml += Element(2, "UserTrace", userTrace);
  xml += "\t</CmdResponse>\r\n";
  if (outcome.hasTran) {
    xml += "\t<TranResponse>\r\n";
    xml += Element(2, "AcctNo", outcome.acctNo);
    xml += Element(2, "CardType", outcome.cardType);
    if (!outcome.authCode.empty()) xml += Element(2, "AuthCode", outcome.authCode);
    if (!outcome.refNo.empty()) xml += Element(2, "RefNo", outcome.refNo);
    if (!outcome.invoiceNo.empty()) xml += Element(2, "InvoiceNo", outcome.invoiceNo);
    xml += "\t\t<Amount>\r\n";
    xml += Element(3, "Purchase", outcome.purchase);
    xml += Element(3, "Gratuity", outcome.gratuity);
    xml += Element(3, "CashBack", outcome.cashBack);
    xml += Element(3, "Authorize", outcome.authorize);
    xml += "\t\t</Amount>\r\n";
    if (!outcome.acqRefData.empty()) xml += Element(2, "AcqRefData", outcome.acqRefData);
    if (!outcome.processData.empty()) xml += Element(2, "ProcessData", outcome.processData);
    if (!outcome.recordNo.empty()) xml += Element(2, "RecordNo", outcome.recordNo);
    if (!outcome.payAtTheTableId.empty()) xml += Element(2, "PayAtTheTableID", outcome.payAtTheTableId);
    for (size_t i = 0; i < outcome.lines.size(); ++i) {
      xml += Element(2, "Line" + std::to_string(i + 1), outcome.lines[i]);
    }
    for (size_t i = 0; i < outcome.custLines.size(); ++i) {
      xml += Element(2, "CustLine" + std::to_string(i + 1), outcome.custLines[i]);
    }
    xml += "\t</TranResponse>\r\n";
  }
  // Extra elements follow TranResponse at one tab, in vector order. rawBlock is inserted as given,
  // without escaping.
  for (const auto& [name, value] : outcome.extra) xml += Element(1, name, value);
  if (!outcome.rawBlock.empty()) xml += "\t<Devices>\r\n" + outcome.rawBlock + "\t</Devices>\r\n";
  xml += "</RStream>\r\n";
  return xml;
}
