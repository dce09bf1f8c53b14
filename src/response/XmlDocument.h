#pragma once
// CXmlDocument: the console's only XML reader, over libxml2. Texts in and out are Latin-1;
// the reply is parsed as UTF-8 after conversion, whatever encoding it declares. Nothing is
// fetched from the network or the disk, only the predefined entities are expanded, and the
// parser's size and depth limits stay on, so a hostile reply ends as a failed Load, never as
// a crash or a hang. No operation throws; every failure leaves a text in LastError().

#include <memory>
#include <string>

class CXmlDocument {
 public:
  CXmlDocument();
  ~CXmlDocument();
  CXmlDocument(const CXmlDocument&) = delete;
  CXmlDocument& operator=(const CXmlDocument&) = delete;

  // Replaces any earlier document. A failed parse leaves an empty document in place, so a
  // later GetValue reports the element as not found.
  bool Load(const std::string& text);
  // The whole text content of the first element of exactly that name, at any depth, in
  // document order. value is emptied before the search (left alone when nothing was loaded).
  bool GetValue(const std::string& name, std::string& value, bool removeNode = false);
  std::string LastError() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// The text between the first "<name>" and the first "</name>" after it; empty when either
// is missing. A plain case-sensitive search: no attributes, no unescaping.
std::string ExtractTagText(const std::string& text, const std::string& name);

// The description of an automation result code.
std::string ComErrorText(long code);

// Latin-1 <-> UTF-8 at the libxml2 boundary; characters beyond Latin-1 become "?".
std::string Latin1ToUtf8(const std::string& text);
std::string Utf8ToLatin1(const std::string& text);
