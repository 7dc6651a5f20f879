// Fuzzes XML text through a document and a reader. Text that loads is looked at through every
// accessor: names, namespaces, attributes, text, tag and XPath look-ups, and a reader stepping
// through it. Bad text must fail with the document's own error, the same for the reader.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "base/XmlDocument.h"
#include "base/XmlReader.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

void LookAt(const base::XmlNode& node) {
  (void)node.NodeType();
  (void)node.Name();
  (void)node.LocalName();
  (void)node.Prefix();
  (void)node.NamespaceURI();
  (void)node.Value();
  for (const base::XmlAttribute& a : node.Attributes()) {
    Check(node.GetAttribute(a.name) == a.value, "an attribute reads back by name");
    (void)node.GetAttribute(a.localName, a.namespaceURI);
  }
}

std::string LoadError(const std::string& xml) {
  try {
    base::XmlDocument().LoadXml(xml);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string xml(reinterpret_cast<const char*>(data), size);
  const std::string error = LoadError(xml);
  if (!error.empty()) {
    Check(error.starts_with("XML error at line "), error.c_str());
    try {
      base::XmlReader reader(xml);
      Check(false, "a reader is made of text a document refuses");
    } catch (const std::invalid_argument& e) {
      Check(error == e.what(), "the reader fails as the document does");
    }
    return 0;
  }
  base::XmlDocument doc;
  doc.LoadXml(xml);
  const base::XmlNode root = doc.DocumentElement();
  (void)root.InnerText();
  (void)doc.OuterXml();
  for (const base::XmlNode& element : doc.GetElementsByTagName("*")) {
    LookAt(element);
    for (const base::XmlNode& child : element.ChildNodes()) LookAt(child);
    (void)element.GetElementsByTagName(element.LocalName(), element.NamespaceURI());
  }
  (void)doc.SelectNodes("//*[@*]");

  base::XmlReader reader(xml);
  int reads = 0;
  while (reader.Read()) {
    Check(reader.Depth() >= 0 && reader.Depth() < base::kMaxXmlDepth, "the reader's depth stays in bounds");
    (void)reader.Name();
    (void)reader.NamespaceURI();
    (void)reader.Value();
    (void)reader.AttributeCount();
    if (reader.NodeType() == base::XmlNodeType::Element && ++reads % 3 == 0) (void)reader.ReadElementText();
  }
  Check(reader.AtEnd(), "the reader ends");
  return 0;
}
