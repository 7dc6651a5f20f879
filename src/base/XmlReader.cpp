/*
 * Flattens a parsed document into a list of steps, then serves a read loop by moving an index
 * along it. The constructor parses and calls Walk, which fills steps_ once; after that only Read
 * and ReadElementText move index_. Current gives null before the first Read and past the end, and
 * the accessors then return empty values, 0 or false.
 */
#include "base/XmlReader.h"

namespace base {

XmlReader::XmlReader(std::string xml) : tree_(XmlDocument::Parse(xml)) {
  Walk(tree_->doc, 0);
}

void XmlReader::Walk(pugi::xml_node parent, int depth) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    steps_.push_back({n, depth, false});
    // Only an element with children gets an end step, at its own depth: a holding b and text gives
    // a at 0, b at 1, the text at 1, end of a at 0.
    if (n.type() == pugi::node_element && n.first_child()) {
      Walk(n, depth + 1);
      steps_.push_back({n, depth, true});
    }
  }
}

bool XmlReader::Read() {
  // The first Read only uncovers step 0; later ones advance, and the index stops at steps_.size().
  if (!started_)
    started_ = true;
  else if (index_ < steps_.size())
    ++index_;
  return index_ < steps_.size();
}

const XmlReader::Step* XmlReader::Current() const {
  return started_ && index_ < steps_.size() ? &steps_[index_] : nullptr;
}

std::optional<XmlNode> XmlReader::CurrentNode() const {
  if (const Step* s = Current()) return XmlNode(tree_, s->node);
  return std::nullopt;
}

XmlNodeType XmlReader::NodeType() const {
  const Step* s = Current();
  if (!s) return XmlNodeType::None;
  return s->end ? XmlNodeType::EndElement : XmlNode(tree_, s->node).NodeType();
}

std::string XmlReader::Name() const {
  return CurrentNode() ? CurrentNode()->Name() : "";
}
std::string XmlReader::LocalName() const {
  return CurrentNode() ? CurrentNode()->LocalName() : "";
}
std::string XmlReader::Prefix() const {
  return CurrentNode() ? CurrentNode()->Prefix() : "";
}
std::string XmlReader::NamespaceURI() const {
  return CurrentNode() ? CurrentNode()->NamespaceURI() : "";
}
std::string XmlReader::Value() const {
  return CurrentNode() ? CurrentNode()->Value() : "";
}
int XmlReader::Depth() const {
  return Current() ? Current()->depth : 0;
}

bool XmlReader::IsEmptyElement() const {
  const Step* s = Current();
  return s && !s->end && s->node.type() == pugi::node_element && !s->node.first_child();
}

int XmlReader::AttributeCount() const {
  const Step* s = Current();
  if (!s || s->end) return 0;
  int n = 0;
  for ([[maybe_unused]] pugi::xml_attribute a : s->node.attributes()) ++n;
  return n;
}

std::string XmlReader::GetAttribute(std::string_view name) const {
  const Step* s = Current();
  return s && !s->end ? XmlNode(tree_, s->node).GetAttribute(name) : "";
}

std::string XmlReader::GetAttribute(std::string_view localName, std::string_view namespaceURI) const {
  const Step* s = Current();
  return s && !s->end ? XmlNode(tree_, s->node).GetAttribute(localName, namespaceURI) : "";
}

std::string XmlReader::ReadElementText() {
  const Step* s = Current();
  if (!s || s->end || s->node.type() != pugi::node_element) return "";
  std::string text = XmlNode(tree_, s->node).InnerText();
  // Moves to this element's own end step, which Walk made because there are children; the next
  // Read then goes to what follows. An empty element leaves the reader where it is.
  if (s->node.first_child()) {
    const pugi::xml_node element = s->node;
    while (!(steps_[index_].end && steps_[index_].node == element)) ++index_;
  }
  return text;
}

}  // namespace base
