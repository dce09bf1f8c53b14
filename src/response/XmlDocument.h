#pragma once
// CXmlDocument: the console's only XML reader, over libxml2. Values are Latin-1 texts.

#include <memory>
#include <string>

class CXmlDocument {
 public:
  CXmlDocument();
  ~CXmlDocument();
  CXmlDocument(const CXmlDocument&) = delete;
  CXmlDocument& operator=(const CXmlDocument&) = delete;

  bool Load(const std::string& text);
  // The whole text content of the first element of exactly that name, at any depth.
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
