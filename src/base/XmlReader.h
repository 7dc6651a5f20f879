#pragma once
// A forward-only reader over XML text: each Read steps to the next node in document order,
// with an EndElement after the children of every element that has any. The whole text is
// parsed (and checked) when the reader is made, so a malformed text fails at once with the
// document's error message (line, column, offset), never half-way through a read loop.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/XmlDocument.h"

namespace base {

class XmlReader {
 public:
  explicit XmlReader(std::string xml);

  // False once past the last node.
  bool Read();
  bool AtEnd() const { return index_ >= steps_.size(); }

  // About the current node (None before the first Read and at the end).
  XmlNodeType NodeType() const;
  std::string Name() const;
  std::string LocalName() const;
  std::string Prefix() const;
  std::string NamespaceURI() const;
  std::string Value() const;
  int Depth() const;
  // <a/>: an element with nothing inside, which gets no EndElement.
  bool IsEmptyElement() const;
  int AttributeCount() const;
  std::string GetAttribute(std::string_view name) const;
  std::string GetAttribute(std::string_view localName, std::string_view namespaceURI) const;
  // Skips to the EndElement of the current element (or past an empty one) and returns its text.
  std::string ReadElementText();

 private:
  struct Step {
    pugi::xml_node node;
    int depth;
    bool end;
  };
  void Walk(pugi::xml_node node, int depth);
  const Step* Current() const;
  std::optional<XmlNode> CurrentNode() const;

  std::shared_ptr<const XmlTree> tree_;
  std::vector<Step> steps_;
  size_t index_ = 0;
  bool started_ = false;
};

}  // namespace base
