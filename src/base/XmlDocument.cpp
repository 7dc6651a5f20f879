/*
 * Parses XML text with pugixml, adds checks that the parser does not make, and answers look-ups on
 * the resulting tree. Parse is the one way in: it builds the tree, runs CheckNames over it and
 * hands it out only if both succeed. A node is a pugixml handle plus a share of the tree, so
 * functions that return nodes pass that share along. Namespaces are not stored; they are found by
 * climbing from the node through its ancestors at each request. The document's own queries go
 * through Root, which throws until a text has been loaded.
 */
#include "base/XmlDocument.h"

#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace base {

namespace {

// The XML namespace rules bind the prefixes "xml" and "xmlns" to these names for good, so a text
// may use both without declaring them.
constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNs = "http://www.w3.org/2000/xmlns/";

// Cuts at the first colon: "svg:rect" gives "svg" and "rect", plain "rect" gives "" and "rect".
// Both views point into the argument, which must outlive them.
std::pair<std::string_view, std::string_view> Split(std::string_view qualified) {
  const size_t colon = qualified.find(':');
  if (colon == std::string_view::npos) return {{}, qualified};
  return {qualified.substr(0, colon), qualified.substr(colon + 1)};
}

// The line and column (both from 1) of a byte offset in text.
std::pair<int, int> LineAndColumn(std::string_view text, size_t offset) {
  int line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

// The namespace a prefix ("" for the default namespace) has at `node`, or nullopt.
std::optional<std::string> LookupNamespace(pugi::xml_node node, std::string_view prefix) {
  // Answered before the climb, because "xml" is bound without any declaration.
  if (prefix == "xml") return std::string(kXmlNs);
  const std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
  // The nearest declaration wins, so an inner element can rebind a prefix. An inner xmlns="" also
  // ends the climb and yields "", which switches an outer default namespace off.
  for (pugi::xml_node n = node; n; n = n.parent())
    if (pugi::xml_attribute a = n.attribute(attribute.c_str())) return std::string(a.value());
  if (prefix.empty()) return std::string();  // no default namespace
  return std::nullopt;
}

// Never returns, so callers need no code after it. The offset in the message counts from 0, while
// the line and column count from 1.
[[noreturn]] void Fail(std::string_view text, size_t offset, const std::string& what) {
  auto [line, column] = LineAndColumn(text, offset);
  throw std::invalid_argument("XML error at line " + std::to_string(line) + ", column " +
                              std::to_string(column) + " (offset " + std::to_string(offset) + "): " + what);
}

// The colon is part of the test, so an ordinary attribute such as "xmlnsfoo" does not count as a
// declaration.
bool IsNamespaceDeclaration(std::string_view name) {
  return name == "xmlns" || name.starts_with("xmlns:");
}

// Declarations must be sorted out first: plain "xmlns" has no prefix and would otherwise end up in
// no namespace, and "xmlns:a" would be looked up as if "xmlns" were a declared prefix.
std::string AttributeNamespace(pugi::xml_node owner, std::string_view name) {
  if (IsNamespaceDeclaration(name)) return std::string(kXmlnsNs);
  auto [prefix, local] = Split(name);
  if (prefix.empty()) return "";  // unprefixed attributes are in no namespace
  return LookupNamespace(owner, prefix).value_or("");
}

// What pugixml leaves to us: every prefix used on an element or attribute is declared in
// scope, no element has the same attribute twice, and elements nest at most kMaxXmlDepth
// deep. The walk keeps its own place and counts the prefixes in scope, so neither a deep
// text nor an element with many attributes can run out of stack or take quadratic time.
void CheckNames(std::string_view text, const pugi::xml_node document) {
  // Counts rather than flags, because nested elements may declare the same prefix: two open
  // declarations make 2, and leaving the inner element brings it to 1, still in scope. The keys
  // are views into the tree's names, which stay put during the walk.
  std::unordered_map<std::string_view, int> declared;  // prefix -> declarations in scope
  std::unordered_set<std::string_view> names;          // of the element being checked
  int depth = 0;
  // Run with +1 on entering and -1 on leaving an element. A plain xmlns is passed over, since
  // names without a prefix need no declaration.
  auto declarations = [&](pugi::xml_node element, int change) {
    for (pugi::xml_attribute a : element.attributes())
      if (std::string_view name = a.name(); name.starts_with("xmlns:")) declared[name.substr(6)] += change;
  };
  auto enter = [&](pugi::xml_node n) {
    const auto fail = [&](const std::string& what) {
      Fail(text, static_cast<size_t>(n.offset_debug()) - 1, what);  // at the element's '<'
    };
    if (++depth > kMaxXmlDepth)
      fail("the element '" + std::string(n.name()) + "' nests deeper than " + std::to_string(kMaxXmlDepth) +
           " elements");
    // Must come before the name checks: in <a:b xmlns:a="..."> the element uses a prefix that it
    // declares itself.
    declarations(n, +1);
    auto check = [&](std::string_view qualified) {
      auto [prefix, local] = Split(qualified);
      // Looking up an unseen prefix inserts it with 0, which reads as undeclared, just like a
      // prefix whose declaring elements have all been left.
      if (!prefix.empty() && prefix != "xmlns" && prefix != "xml" && declared[prefix] <= 0)
        fail("the prefix '" + std::string(prefix) + "' of '" + std::string(qualified) + "' is not declared");
    };
    check(n.name());
    // One set serves all elements, so it is emptied for each; otherwise a parent's attribute would
    // clash with its child's.
    names.clear();
    for (pugi::xml_attribute a : n.attributes()) {
      check(a.name());
      if (!names.insert(a.name()).second)
        fail("the attribute '" + std::string(a.name()) + "' appears twice on '" + n.name() + "'");
    }
  };
  // Undoes enter and must run exactly once for each element entered, or the depth and the prefix
  // counts drift for the rest of the walk.
  auto leave = [&](pugi::xml_node n) {
    declarations(n, -1);
    --depth;
  };
  for (pugi::xml_node n = document.first_child(); n;) {
    if (n.type() == pugi::node_element) {
      enter(n);
      // An element with children stays entered while the walk goes down; one without is left at
      // once.
      if (pugi::xml_node child = n.first_child()) {
        n = child;
        continue;
      }
      leave(n);
    }
    // Climbs until some ancestor has a next sibling, leaving each element on the way. For
    // <a><b/></a>: enter a, enter b, leave b, climb to a, leave a, climb to the document and stop.
    while (!n.next_sibling()) {
      n = n.parent();
      if (n == document) return;
      leave(n);
    }
    n = n.next_sibling();
  }
}

// Keeps the order of pugixml's set without sorting it. A result that is an attribute has a null
// node() and is dropped here.
std::vector<XmlNode> Wrap(const std::shared_ptr<const XmlTree>& tree, const pugi::xpath_node_set& set) {
  std::vector<XmlNode> out;
  for (const pugi::xpath_node& n : set)
    if (n.node()) out.emplace_back(tree, n.node());
  return out;
}

// Turns pugixml's exception for a malformed expression into the std::invalid_argument that callers
// expect; its offset counts from 0, hence the + 1.
pugi::xpath_query Compile(const std::string& xpath) {
  try {
    return pugi::xpath_query(xpath.c_str());
  } catch (const pugi::xpath_exception& e) {
    throw std::invalid_argument("bad XPath \"" + xpath + "\" at character " +
                                std::to_string(e.result().offset + 1) + ": " + e.what());
  }
}

// Appends matching descendants in document order, a parent before its children; `from` itself is
// not tested. The depth limit enforced by CheckNames bounds the recursion.
template <class Match>
void Collect(const std::shared_ptr<const XmlTree>& tree, pugi::xml_node from, Match match,
             std::vector<XmlNode>& out) {
  for (pugi::xml_node n = from.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    if (match(n)) out.emplace_back(tree, n);
    // Goes below matching elements too, so "a" finds both elements in <a><a/></a>.
    Collect(tree, n, match, out);
  }
}

}  // namespace

// ---- nodes ----

XmlNodeType XmlNode::NodeType() const {
  // Attribute and EndElement never come from here, as no pugixml node type stands for them.
  switch (node_.type()) {
    case pugi::node_element:
      return XmlNodeType::Element;
    case pugi::node_pcdata:
      return XmlNodeType::Text;
    case pugi::node_cdata:
      return XmlNodeType::CData;
    case pugi::node_comment:
      return XmlNodeType::Comment;
    case pugi::node_pi:
      return XmlNodeType::ProcessingInstruction;
    case pugi::node_declaration:
      return XmlNodeType::XmlDeclaration;
    case pugi::node_doctype:
      return XmlNodeType::DocumentType;
    case pugi::node_document:
      return XmlNodeType::Document;
    case pugi::node_null:
      return XmlNodeType::None;
  }
  return XmlNodeType::None;
}

std::string XmlNode::Name() const {
  switch (node_.type()) {
    case pugi::node_pcdata:
      return "#text";
    case pugi::node_cdata:
      return "#cdata-section";
    case pugi::node_comment:
      return "#comment";
    case pugi::node_document:
      return "#document";
    default:
      return node_.name();
  }
}

std::string XmlNode::LocalName() const {
  if (node_.type() != pugi::node_element) return Name();
  return std::string(Split(node_.name()).second);
}

std::string XmlNode::Prefix() const {
  if (node_.type() != pugi::node_element) return "";
  return std::string(Split(node_.name()).first);
}

// An element without a prefix takes the default namespace in scope, unlike an attribute without
// one.
std::string XmlNode::NamespaceURI() const {
  if (node_.type() != pugi::node_element) return "";
  return LookupNamespace(node_, Split(node_.name()).first).value_or("");
}

// Document type and declaration nodes also give "".
std::string XmlNode::Value() const {
  switch (node_.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi:
      return node_.value();
    default:
      return "";
  }
}

// Comments and processing instructions add nothing, as they are neither text nor have children:
// <a>x<!--c--><b>y</b></a> gives "xy".
std::string XmlNode::InnerText() const {
  if (node_.type() == pugi::node_pcdata || node_.type() == pugi::node_cdata) return node_.value();
  std::string out;
  for (pugi::xml_node n = node_.first_child(); n; n = n.next_sibling()) out += XmlNode(tree_, n).InnerText();
  return out;
}

// Raw format adds no indentation or line breaks between nodes.
std::string XmlNode::OuterXml() const {
  std::ostringstream out;
  node_.print(out, "", pugi::format_raw);
  return out.str();
}

// The view may lack a terminating zero, which pugixml needs, hence the copy. A missing attribute
// and an empty one both give ""; HasAttribute tells them apart.
std::string XmlNode::GetAttribute(std::string_view name) const {
  return node_.attribute(std::string(name).c_str()).value();
}

std::string XmlNode::GetAttribute(std::string_view localName, std::string_view namespaceURI) const {
  for (pugi::xml_attribute a : node_.attributes())
    if (Split(a.name()).second == localName && AttributeNamespace(node_, a.name()) == namespaceURI)
      return a.value();
  return "";
}

// Tests whether the attribute exists, not its text, so a="" counts as present.
bool XmlNode::HasAttribute(std::string_view name) const {
  return !node_.attribute(std::string(name).c_str()).empty();
}

// Namespace declarations are listed too, under the xmlns namespace.
std::vector<XmlAttribute> XmlNode::Attributes() const {
  std::vector<XmlAttribute> out;
  for (pugi::xml_attribute a : node_.attributes()) {
    auto [prefix, local] = Split(a.name());
    out.push_back(
        {a.name(), std::string(local), std::string(prefix), AttributeNamespace(node_, a.name()), a.value()});
  }
  return out;
}

std::vector<XmlNode> XmlNode::ChildNodes() const {
  std::vector<XmlNode> out;
  for (pugi::xml_node n = node_.first_child(); n; n = n.next_sibling()) out.emplace_back(tree_, n);
  return out;
}

// The root element's parent is the document node; only that node has none.
std::optional<XmlNode> XmlNode::ParentNode() const {
  if (pugi::xml_node p = node_.parent()) return XmlNode(tree_, p);
  return std::nullopt;
}

std::vector<XmlNode> XmlNode::GetElementsByTagName(std::string_view name) const {
  std::vector<XmlNode> out;
  Collect(
      tree_, node_, [&](pugi::xml_node n) { return name == "*" || name == n.name(); }, out);
  return out;
}

std::vector<XmlNode> XmlNode::GetElementsByTagName(std::string_view localName,
                                                   std::string_view namespaceURI) const {
  std::vector<XmlNode> out;
  Collect(
      tree_, node_,
      [&](pugi::xml_node n) {
        // The local name is compared first, which saves the climb for the namespace on elements
        // that cannot match. "*" is a wildcard for the local name only; the namespace must be
        // equal.
        XmlNode x(tree_, n);
        return (localName == "*" || x.LocalName() == localName) && x.NamespaceURI() == namespaceURI;
      },
      out);
  return out;
}

std::vector<XmlNode> XmlNode::SelectNodes(const std::string& xpath) const {
  return Wrap(tree_, Compile(xpath).evaluate_node_set(node_));
}

// If the first result is an attribute, this gives nullopt.
std::optional<XmlNode> XmlNode::SelectSingleNode(const std::string& xpath) const {
  pugi::xpath_node n = Compile(xpath).evaluate_node(node_);
  if (!n.node()) return std::nullopt;
  return XmlNode(tree_, n.node());
}

// ---- documents ----

std::shared_ptr<XmlTree> XmlDocument::Parse(std::string_view xml) {
  auto tree = std::make_shared<XmlTree>();
  // The default flags drop text that is only white space between tags; the added ones keep the
  // declaration, document type, comments and processing instructions, which would otherwise be
  // lost.
  pugi::xml_parse_result result =
      tree->doc.load_buffer(xml.data(), xml.size(),
                            pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype |
                                pugi::parse_comments | pugi::parse_pi);
  if (!result) Fail(xml, static_cast<size_t>(result.offset), result.description());
  if (!tree->doc.document_element()) Fail(xml, xml.size(), "no root element");
  CheckNames(xml, tree->doc);
  return tree;
}

void XmlDocument::LoadXml(std::string xml) {
  // Parse throws before the assignment, so a failed load leaves the previous tree in place.
  tree_ = Parse(xml);
}

// Gives the document node, one level above the root element, so the queries below can also match
// the root element and see comments beside it.
XmlNode XmlDocument::Root() const {
  if (!tree_) throw std::logic_error("the XML document has nothing loaded");
  return XmlNode(tree_, tree_->doc);
}

XmlNode XmlDocument::DocumentElement() const {
  if (!tree_) throw std::logic_error("the XML document has nothing loaded");
  return XmlNode(tree_, tree_->doc.document_element());
}

std::vector<XmlNode> XmlDocument::ChildNodes() const {
  return Root().ChildNodes();
}
std::vector<XmlNode> XmlDocument::GetElementsByTagName(std::string_view name) const {
  return Root().GetElementsByTagName(name);
}
std::vector<XmlNode> XmlDocument::GetElementsByTagName(std::string_view localName,
                                                       std::string_view namespaceURI) const {
  return Root().GetElementsByTagName(localName, namespaceURI);
}
std::vector<XmlNode> XmlDocument::SelectNodes(const std::string& xpath) const {
  return Root().SelectNodes(xpath);
}
std::optional<XmlNode> XmlDocument::SelectSingleNode(const std::string& xpath) const {
  return Root().SelectSingleNode(xpath);
}
std::string XmlDocument::OuterXml() const {
  return Root().OuterXml();
}

}  // namespace base
