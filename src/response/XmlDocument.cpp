/*
 * Parses a reply text with libxml2 and hands back element text by name, alongside helpers for
 * plain tag extraction, result-code descriptions and Latin-1/UTF-8 conversion. Load first screens
 * the text for tags with too many attributes, converts non-ASCII text to UTF-8 and keeps the
 * parsed tree in Impl. GetValue then finds the first element of a name through a sorted name
 * index, which is built on the first lookup and dropped whenever the tree is replaced or an
 * element is removed. Text going back to the caller is converted to Latin-1. Failures are stored
 * as text in Impl::lastError, never thrown, so callers read LastError after a false return.
 */
#include "response/XmlDocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// "XML Parse Error at line#:<line>\r\n<reason>"
constexpr const char* kParseErrorHead = "XML Parse Error at line#:";
// Separates the line number from the reason in ParseError's message.
constexpr const char* kParseErrorBreak = "\r\n";
constexpr const char* kNoDocument = "Failed - No XML Document Loaded!";
constexpr const char* kNotFoundTail = " Not Found in XML Document.";
// Reported when any exception escapes Load, for example an allocation failure during conversion.
constexpr const char* kLoadFailure = "ATL/COM Error parsing XML";
constexpr const char* kGetValueFailure = "Failure";
constexpr const char* kTooManyAttributes = "Too many attributes in one element (more than ";
constexpr const char* kTooLarge = "The document is too large to parse";
constexpr const char* kNoParser = "The XML parser could not be created";

// libxml2 checks duplicate attributes pairwise, so an element with a million attributes
// would keep the window busy for minutes; no reply needs more than a handful.
constexpr int kMaxAttributesPerElement = 1000;

// NONET forbids network fetches, and NOERROR/NOWARNING stop libxml2 printing while the error stays
// in the context that Load reads. IGNORE_ENC makes a declared encoding irrelevant, so the
// converted text is always read as UTF-8. Without XML_PARSE_NOENT, entity references stay as
// nodes.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC;

// ParseError(3, "Tag mismatch") gives "XML Parse Error at line#:3\r\nTag mismatch".
std::string ParseError(int line, const std::string& reason) {
  return kParseErrorHead + std::to_string(line) + kParseErrorBreak + reason;
}

// call_once runs xmlInitParser a single time even when documents are constructed on several
// threads at once.
void InitLibxml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

// A linear look at the markup that finds the line of the first start tag carrying more
// attributes than the limit; 0 when there is none. Comments, CDATA sections and processing
// instructions are skipped so their text is not mistaken for attributes.
int LineOfAttributeFlood(const std::string& text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Searches from the current '<' and moves i just past the terminator, or to the end when the
  // terminator never appears, which ends the scan.
  auto skipPast = [&](const char* end, std::size_t endLength) {
    std::size_t p = text.find(end, i);
    i = p == std::string::npos ? n : p + endLength;
  };
  while (i < n) {
    const void* open = std::memchr(text.data() + i, '<', n - i);
    if (!open) break;
    i = static_cast<std::size_t>(static_cast<const char*>(open) - text.data());
    // Text outside tags is never walked: memchr jumps from one '<' to the next, so the whole scan
    // stays linear.
    if (text.compare(i, 4, "<!--") == 0) {
      skipPast("-->", 3);
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      skipPast("]]>", 3);
    } else if (text.compare(i, 2, "<?") == 0) {
      skipPast("?>", 2);
    } else {
      const std::size_t tagStart = i;
      int equals = 0;
      // Quote tracking keeps a '>' or '=' inside an attribute value from ending the tag or
      // counting as an attribute.
      char quote = 0;
      for (++i; i < n; ++i) {
        const char t = text[i];
        if (quote) {
          if (t == quote) quote = 0;
        } else if (t == '"' || t == '\'') {
          quote = t;
        } else if (t == '=') {
          if (++equals > kMaxAttributesPerElement)
            return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(tagStart), '\n'));
        } else if (t == '>') {
          // Steps past '>' so the outer loop resumes after the tag.
          ++i;
          break;
        }
      }
    }
  }
  return 0;
}

bool IsAscii(const std::string& text) {
  // The cast matters because char may be signed, and then bytes from 0x80 up would compare as
  // negative.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Text and CDATA of the node and all its descendants, in document order. References to
// entities declared by the reply itself are not expanded: only the predefined entities and
// character references (already resolved by the parser) contribute.
std::string TextContent(xmlNodePtr node) {
  std::string out;
  std::vector<xmlNodePtr> stack;
  // An explicit stack instead of recursion keeps deep nesting from exhausting the call stack.
  // Children are pushed last to first so they pop in document order: <a>x<b>y</b>z</a> yields
  // "xyz".
  for (xmlNodePtr child = node->last; child; child = child->prev) stack.push_back(child);
  while (!stack.empty()) {
    xmlNodePtr current = stack.back();
    stack.pop_back();
    switch (current->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (current->content) out += reinterpret_cast<const char*>(current->content);
        break;
      case XML_ELEMENT_NODE:
        for (xmlNodePtr child = current->last; child; child = child->prev) stack.push_back(child);
        break;
      // Entity reference nodes, comments and processing instructions land here and add nothing.
      default:
        break;
    }
  }
  return out;
}

// The element's name as written: "prefix:local" when it carries a namespace prefix.
std::string_view QualifiedName(xmlNodePtr node, std::deque<std::string>& composed) {
  std::string_view local = reinterpret_cast<const char*>(node->name);
  if (!node->ns || !node->ns->prefix) return local;
  // A deque never moves existing strings when one is appended, so the views handed out earlier
  // stay valid.
  composed.push_back(reinterpret_cast<const char*>(node->ns->prefix) + (":" + std::string(local)));
  return composed.back();
}

}  // namespace

struct CXmlDocument::Impl {
  std::string lastError;
  // Load sets this even when parsing fails, so GetValue can tell "nothing loaded" from "not
  // found".
  bool created = false;
  // Owned here and freed by Release.
  xmlDocPtr doc = nullptr;
  // Every element by name, equal names in document order, built on the first lookup so that
  // the dozens of lookups of one reply walk the tree once. Names point into the document
  // (or into composedNames for prefixed ones), so the index lives no longer than it.
  std::vector<std::pair<std::string_view, xmlNodePtr>> byName;
  std::deque<std::string> composedNames;
  bool indexed = false;

  ~Impl() { Release(); }

  void Release() {
    // The index goes first because its names point into the tree being freed.
    DropIndex();
    if (doc) xmlFreeDoc(doc);
    doc = nullptr;
  }

  void DropIndex() {
    byName.clear();
    composedNames.clear();
    indexed = false;
  }

  void BuildIndex() {
    DropIndex();
    // Marked as built even without a document, so an empty index is not rebuilt on every lookup.
    indexed = true;
    if (!doc) return;
    std::vector<xmlNodePtr> stack;
    // Same preorder walk as TextContent, so entries are appended in document order.
    for (xmlNodePtr child = doc->last; child; child = child->prev) stack.push_back(child);
    while (!stack.empty()) {
      xmlNodePtr current = stack.back();
      stack.pop_back();
      if (current->type != XML_ELEMENT_NODE) continue;
      byName.emplace_back(QualifiedName(current, composedNames), current);
      for (xmlNodePtr child = current->last; child; child = child->prev) stack.push_back(child);
    }
    // stable_sort keeps equal names in document order. <R><A/><B/><A/></R> becomes A(first),
    // A(second), B, R, so lower_bound lands on the first A.
    std::stable_sort(byName.begin(), byName.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }

  // The first element of that name in document order, or null.
  xmlNodePtr Find(std::string_view name) {
    if (!indexed) BuildIndex();
    auto first = std::lower_bound(byName.begin(), byName.end(), name,
                                  [](const auto& entry, std::string_view key) { return entry.first < key; });
    // lower_bound gives the first entry not below the name; the equality test rejects an entry
    // that merely sorts after it.
    return first != byName.end() && first->first == name ? first->second : nullptr;
  }
};

CXmlDocument::CXmlDocument() : m_impl(std::make_unique<Impl>()) { InitLibxml(); }

CXmlDocument::~CXmlDocument() = default;

bool CXmlDocument::Load(const std::string& text) {
  try {
    // Releasing before any check means every failed Load leaves no tree, not the previous one.
    m_impl->Release();
    m_impl->created = true;

    // Runs before parsing, so a flooded tag never reaches libxml2's pairwise duplicate check.
    if (int line = LineOfAttributeFlood(text)) {
      m_impl->lastError = ParseError(line, kTooManyAttributes + std::to_string(kMaxAttributesPerElement) + ")");
      return false;
    }

    // Plain ASCII is already UTF-8: parse the caller's text without a copy.
    std::string converted;
    const bool ascii = IsAscii(text);
    if (!ascii) converted = Latin1ToUtf8(text);
    // ASCII text is parsed in place by reference; only other text pays for a converted copy.
    const std::string& utf8 = ascii ? text : converted;
    // xmlCtxtReadMemory takes an int length, so anything longer is refused instead of being
    // truncated by the cast.
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) {
      m_impl->lastError = ParseError(1, kTooLarge);
      return false;
    }
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
      m_impl->lastError = kNoParser;
      return false;
    }
    // The guard frees the context on every return path below, including the error path that still
    // reads it.
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxtGuard(ctxt, xmlFreeParserCtxt);
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", kParseOptions);
    // A tree returned for text that was not well-formed is also refused and freed.
    if (!doc || !ctxt->wellFormed) {
      if (doc) xmlFreeDoc(doc);
      const xmlError* error = &ctxt->lastError;
      // libxml2's message is UTF-8 and gets the same Latin-1 conversion as values. Its trailing
      // line break is stripped so the message ends at the reason.
      std::string reason = error->message ? Utf8ToLatin1(error->message) : std::string();
      while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
      m_impl->lastError = ParseError(error->line, reason);
      return false;
    }
    // The tree now belongs to Impl until the next Load or destruction.
    m_impl->doc = doc;
    return true;
  } catch (...) {
    m_impl->lastError = kLoadFailure;
    return false;
  }
}

bool CXmlDocument::GetValue(const std::string& name, std::string& value, bool removeNode) {
  // Without any Load, value is left untouched and the error says no document is loaded.
  if (!m_impl->created) {
    m_impl->lastError = kNoDocument;
    return false;
  }
  try {
    value.clear();
    xmlNodePtr node = m_impl->Find(name);
    if (!node) {
      m_impl->lastError = name + kNotFoundTail;
      return false;
    }
    std::string content = TextContent(node);
    // Only non-ASCII content goes through the UTF-8 to Latin-1 conversion.
    value = IsAscii(content) ? std::move(content) : Utf8ToLatin1(content);
    if (removeNode && node->parent) {
      // The index is dropped before freeing because it holds this node's pointer and name. A later
      // lookup of the same name then finds the next such element.
      m_impl->DropIndex();
      xmlUnlinkNode(node);
      xmlFreeNode(node);
    }
    return true;
  } catch (...) {
    m_impl->lastError = kGetValueFailure;
    return false;
  }
}

std::string CXmlDocument::LastError() const { return m_impl->lastError; }

// "<a>1</a><a>2</a>" with name "a" gives "1". Text with attributes on the tag, as in "<a x='1'>",
// is not found.
std::string ExtractTagText(const std::string& text, const std::string& name) {
  const std::string open = "<" + name + ">";
  const std::string close = "</" + name + ">";
  std::size_t p = text.find(open);
  if (p == std::string::npos) return {};
  // The close tag is searched from the open tag's position, so a "</name>" before it is ignored.
  std::size_t q = text.find(close, p);
  if (q == std::string::npos) return {};
  std::size_t start = p + open.size();
  // The closing tag may begin inside the opening one only for an empty name ("<>" "</>").
  if (q < start) return {};
  return text.substr(start, q - start);
}

std::string ComErrorText(long code) {
  struct Known {
    std::uint32_t code;
    const char* text;
  };
  // The texts the automation layer reports for the results a payment control returns.
  static constexpr Known kKnown[] = {
      {0x00000000u, "The operation completed successfully."},
      {0x00000001u, "Incorrect function."},
      {0x80004001u, "Not implemented"},
      {0x80004002u, "No such interface supported"},
      {0x80004003u, "Invalid pointer"},
      {0x80004004u, "Operation aborted"},
      {0x80004005u, "Unspecified error"},
      {0x8000FFFFu, "Catastrophic failure"},
      {0x80010108u, "The object invoked has disconnected from its clients."},
      {0x80020001u, "Unknown interface."},
      {0x80020003u, "Member not found."},
      {0x80020004u, "Parameter not found."},
      {0x80020005u, "Type mismatch."},
      {0x80020006u, "Unknown name."},
      {0x80020007u, "No named arguments."},
      {0x80020008u, "Bad variable type."},
      {0x80020009u, "Exception occurred."},
      {0x8002000Au, "Out of present range."},
      {0x8002000Bu, "Invalid index."},
      {0x8002000Eu, "Invalid number of parameters."},
      {0x8002000Fu, "Parameter not optional."},
      {0x80040154u, "Class not registered"},
      {0x800401F0u, "CoInitialize has not been called."},
      {0x80070005u, "Access is denied."},
      {0x80070006u, "The handle is invalid."},
      {0x8007000Eu, "Not enough memory resources are available to complete this operation."},
      {0x80070057u, "The parameter is incorrect."},
  };
  // The cast to 32 bits lets a negative long match its unsigned table entry.
  const auto value = static_cast<std::uint32_t>(code);
  for (const Known& known : kKnown)
    if (known.code == value) return known.text;
  char buffer[64];
  // A code in this range has 0x200 subtracted and keeps its low 16 bits: 0x80040201 gives
  // "IDispatch error #1".
  if (value >= 0x80040200u && value <= 0x8004FFFFu && ((value - 0x200u) & 0xFFFFu) != 0) {
    std::snprintf(buffer, sizeof buffer, "IDispatch error #%d", static_cast<int>((value - 0x200u) & 0xFFFFu));
    return buffer;
  }
  // Any other code is shown in uppercase hex: 0x12345 gives "Unknown error 0x12345".
  std::snprintf(buffer, sizeof buffer, "Unknown error 0x%0" PRIX32, value);
  return buffer;
}

std::string Latin1ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      // Each byte from 0x80 up becomes two bytes: 0xE9 becomes 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

std::string Utf8ToLatin1(const std::string& text) {
  // ASCII text is already both encodings and is returned unchanged.
  if (IsAscii(text)) return text;
  std::string out;
  out.reserve(text.size());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    // The lead byte alone decides how many bytes are consumed. A stray continuation byte (0x80 to
    // 0xBF) counts as one.
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (length == 2 && i + 1 < n) {
      // C3 A9 decodes to 0xE9 and is kept. A two-byte code above 0xFF becomes '?', as does any
      // three- or four-byte sequence.
      unsigned code = ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
    } else {
      out.push_back('?');
    }
    i += length;
  }
  return out;
}
