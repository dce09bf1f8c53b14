#pragma once
// Reads an engine reply with libxml2, independently of the engine's own reader: whether it is
// well-formed, the first element of a name, and the children of CmdResponse in order.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class RStreamProbe {
 public:
  explicit RStreamProbe(const std::string& xml)
      : m_doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "reply", nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
              &FreeDoc) {}

  bool WellFormed() const { return m_doc && Root() != nullptr && Name(Root()) == "RStream"; }

  // Text of the first element of that name, in document order (UTF-8).
  std::optional<std::string> Get(const std::string& name) const {
    const xmlNode* node = Find(Root(), name);
    if (node == nullptr) return std::nullopt;
    std::unique_ptr<xmlChar, decltype(&Free)> text(xmlNodeGetContent(node), &Free);
    return std::string(text ? reinterpret_cast<const char*>(text.get()) : "");
  }
  std::string Text(const std::string& name) const { return Get(name).value_or("<absent>"); }

  std::vector<std::string> Children(const std::string& name) const {
    std::vector<std::string> names;
    if (const xmlNode* parent = Find(Root(), name)) {
      for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) names.push_back(Name(child));
      }
    }
    return names;
  }

 private:
  static void Free(xmlChar* text) { xmlFree(text); }
  static void FreeDoc(xmlDoc* doc) { xmlFreeDoc(doc); }
  static std::string Name(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }
  const xmlNode* Root() const { return m_doc ? xmlDocGetRootElement(m_doc.get()) : nullptr; }
  static const xmlNode* Find(const xmlNode* node, const std::string& name) {
    for (; node != nullptr; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      if (Name(node) == name) return node;
      if (const xmlNode* found = Find(node->children, name)) return found;
    }
    return nullptr;
  }

  std::unique_ptr<xmlDoc, decltype(&FreeDoc)> m_doc;
};
