#pragma once
// XML for scripts, read with pugixml: a document loaded from text, its nodes with their
// namespaces resolved from the xmlns declarations in scope, attributes, text, look-ups by
// name and XPath queries.
//
// Loading fails with std::invalid_argument whose message names the line, the column and the
// byte offset of the fault: "XML error at line 3, column 7 (offset 42): <what>". A prefix
// that no declaration in scope binds, an attribute given twice and elements nested deeper
// than kMaxXmlDepth are such faults too.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace base {

// The deepest nesting of elements a text may have: the node look-ups below (InnerText,
// GetElementsByTagName, the reader's walk) recurse into children.
inline constexpr int kMaxXmlDepth = 1000;

enum class XmlNodeType {
  None = 0,
  Element = 1,
  Attribute = 2,
  Text = 3,
  CData = 4,
  ProcessingInstruction = 7,
  Comment = 8,
  Document = 9,
  DocumentType = 10,
  EndElement = 15,
  XmlDeclaration = 17,
};

// The parsed tree (pugixml keeps its own copy of the text); nodes share it, so they stay
// valid after their document object loads something else or goes away.
struct XmlTree {
  pugi::xml_document doc;
};

struct XmlAttribute {
  std::string name;
  std::string localName;
  std::string prefix;
  std::string namespaceURI;
  std::string value;
};

class XmlNode {
 public:
  XmlNode(std::shared_ptr<const XmlTree> tree, pugi::xml_node node) : tree_(std::move(tree)), node_(node) {}

  XmlNodeType NodeType() const;
  // The qualified name of an element ("svg:rect"), "#text", "#comment", ... for the others.
  std::string Name() const;
  std::string LocalName() const;
  std::string Prefix() const;
  std::string NamespaceURI() const;
  // The text of a text, CDATA, comment or processing-instruction node; "" for elements.
  std::string Value() const;
  // All text below the node, in document order.
  std::string InnerText() const;
  std::string OuterXml() const;

  // "" when the element has no such attribute.
  std::string GetAttribute(std::string_view name) const;
  std::string GetAttribute(std::string_view localName, std::string_view namespaceURI) const;
  bool HasAttribute(std::string_view name) const;
  std::vector<XmlAttribute> Attributes() const;

  std::vector<XmlNode> ChildNodes() const;
  std::optional<XmlNode> ParentNode() const;
  // Descendant elements by qualified name ("*" for all), or by local name and namespace.
  std::vector<XmlNode> GetElementsByTagName(std::string_view name) const;
  std::vector<XmlNode> GetElementsByTagName(std::string_view localName, std::string_view namespaceURI) const;
  // XPath over qualified names; throws std::invalid_argument for a bad expression. Results
  // that are attributes are left out: read those with GetAttribute.
  std::vector<XmlNode> SelectNodes(const std::string& xpath) const;
  std::optional<XmlNode> SelectSingleNode(const std::string& xpath) const;

  bool operator==(const XmlNode& o) const { return node_ == o.node_; }

 private:
  std::shared_ptr<const XmlTree> tree_;
  pugi::xml_node node_;
};

class XmlDocument {
 public:
  // Parses `xml`, replacing what was loaded before. Throws std::invalid_argument (see above).
  void LoadXml(std::string xml);

  // The root element; throws std::logic_error before anything is loaded.
  XmlNode DocumentElement() const;
  std::vector<XmlNode> ChildNodes() const;
  std::vector<XmlNode> GetElementsByTagName(std::string_view name) const;
  std::vector<XmlNode> GetElementsByTagName(std::string_view localName, std::string_view namespaceURI) const;
  std::vector<XmlNode> SelectNodes(const std::string& xpath) const;
  std::optional<XmlNode> SelectSingleNode(const std::string& xpath) const;
  std::string OuterXml() const;

  // The parse behind the document and the reader.
  static std::shared_ptr<XmlTree> Parse(std::string_view xml);

 private:
  XmlNode Root() const;
  std::shared_ptr<const XmlTree> tree_;
};

}  // namespace base
