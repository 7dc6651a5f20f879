// XML documents and the reader: namespaces, attributes, text, look-ups, and errors that
// say where the text is wrong.

#include <gtest/gtest.h>

#include "base/XmlDocument.h"
#include "base/XmlReader.h"

using namespace base;

namespace {

// The document tests load text into a tree and query it by name, namespace or XPath, while the
// reader tests walk the same kind of text one node at a time. Both report bad input as
// std::invalid_argument with a position in the text, and the reader does so in its constructor,
// before any Read. This sample serves several document tests: it has two elements with the local
// name row in different namespaces, one by prefix and one by default, so that a look-up that
// ignores namespaces finds too many.
const char* kTimetable = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- station notes -->
<tt:timetable xmlns:tt="urn:velmora:timetable" xmlns="urn:velmora:default" xmlns:n="urn:velmora:notes">
  <tt:row line="3" n:note="express">Harbour <![CDATA[& Hill]]></tt:row>
  <row line="5"/>
  <n:remark xml:lang="zh">快车</n:remark>
</tt:timetable>
)";

// Returns the message of a refused load, or an empty string if the text loaded, so a check for a
// message also fails when nothing was thrown.
std::string LoadError(const std::string& xml) {
  try {
    XmlDocument().LoadXml(xml);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

TEST(XmlDocumentTest, NamespacesResolveFromTheDeclarationsInScope) {
  XmlDocument doc;
  doc.LoadXml(kTimetable);
  XmlNode root = doc.DocumentElement();
  EXPECT_EQ(root.Name(), "tt:timetable");
  EXPECT_EQ(root.LocalName(), "timetable");
  EXPECT_EQ(root.Prefix(), "tt");
  EXPECT_EQ(root.NamespaceURI(), "urn:velmora:timetable");

  auto rows = doc.GetElementsByTagName("row", "urn:velmora:timetable");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetAttribute("line"), "3");
  EXPECT_EQ(rows[0].GetAttribute("note", "urn:velmora:notes"), "express");
  // With one argument the name must match as written, prefix included; with two, the local name
  // and namespace are matched. A missing attribute reads as an empty string.
  EXPECT_EQ(rows[0].GetAttribute("note"), "") << "the qualified name is n:note";
  EXPECT_EQ(rows[0].InnerText(), "Harbour & Hill") << "text and CDATA";

  auto plain = doc.GetElementsByTagName("row", "urn:velmora:default");
  ASSERT_EQ(plain.size(), 1u) << "an unprefixed element takes the default namespace";
  EXPECT_EQ(plain[0].GetAttribute("line"), "5");

  auto remark = doc.GetElementsByTagName("n:remark");
  ASSERT_EQ(remark.size(), 1u);
  EXPECT_EQ(remark[0].InnerText(), "快车");
  // The xml prefix is bound to this namespace by the XML standard, so the sample uses it without
  // declaring it.
  EXPECT_EQ(remark[0].GetAttribute("lang", "http://www.w3.org/XML/1998/namespace"), "zh");

  auto attributes = root.Attributes();
  // The three namespace declarations count as attributes of the root, in document order, with the
  // declared prefix as local name.
  ASSERT_EQ(attributes.size(), 3u);
  EXPECT_EQ(attributes[0].localName, "tt");
  EXPECT_EQ(attributes[0].namespaceURI, "http://www.w3.org/2000/xmlns/");
  EXPECT_EQ(attributes[0].value, "urn:velmora:timetable");
}

TEST(XmlDocumentTest, NodeKindsParentsAndXPath) {
  XmlDocument doc;
  doc.LoadXml(kTimetable);
  auto top = doc.ChildNodes();
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].NodeType(), XmlNodeType::XmlDeclaration);
  EXPECT_EQ(top[1].NodeType(), XmlNodeType::Comment);
  EXPECT_EQ(top[1].Value(), " station notes ");
  EXPECT_EQ(top[2].NodeType(), XmlNodeType::Element);

  EXPECT_FALSE(doc.SelectSingleNode("//tt:row/@line").has_value()) << "attributes are read with GetAttribute";
  auto row = doc.SelectSingleNode("//tt:row[@line='3']");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->ParentNode()->Name(), "tt:timetable");
  EXPECT_EQ(row->ChildNodes()[0].NodeType(), XmlNodeType::Text);
  // The children are the two rows and the remark; the star matches elements only.
  EXPECT_EQ(doc.SelectNodes("/tt:timetable/*").size(), 3u);
  EXPECT_THROW(doc.SelectNodes("//["), std::invalid_argument);
  // A search from an element covers what is below it and leaves out the element itself, so the
  // root isn't counted.
  EXPECT_EQ(doc.DocumentElement().GetElementsByTagName("*").size(), 3u);
}

TEST(XmlDocumentTest, BadInputNamesLineColumnAndOffset) {
  struct Case {
    std::string xml;
    std::string expected;
  };
  // Lines and columns count from 1 and offsets from 0. In the first case offset 12 is the name
  // inside the closing tag, after its two opening characters; the duplicate and undeclared prefix
  // cases point at the start of the element instead. In the last case the declaration sits on a
  // sibling, so it is out of scope for the element that uses the prefix.
  const Case cases[] = {
      {"<a>\n  <b>\n</a>", "XML error at line 3, column 3 (offset 12): Start-end tags mismatch"},
      {"<r>\n <a x=\"1\" x=\"2\"/></r>",
       "XML error at line 2, column 2 (offset 5): the attribute 'x' appears twice on 'a'"},
      {"", "XML error at line 1, column 1 (offset 0): "},
      {"<a>\n<p:b/></a>",
       "XML error at line 2, column 1 (offset 4): the prefix 'p' of 'p:b' is not declared"},
      {"<a q:x=\"1\"/>", "the prefix 'q' of 'q:x' is not declared"},
      {"<r><a xmlns:p=\"urn:p\"/><p:b/></r>", "the prefix 'p' of 'p:b' is not declared"},
  };
  for (const Case& c : cases) {
    std::string error = LoadError(c.xml);
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.xml << " gave: " << error;
  }
  EXPECT_THROW(XmlDocument().DocumentElement(), std::logic_error);
}

std::string Nested(int depth) {
  std::string xml;
  for (int i = 0; i < depth; ++i) xml += "<a>";
  for (int i = 0; i < depth; ++i) xml += "</a>";
  return xml;
}

TEST(XmlDocumentTest, ElementsNestAtMostTheLimit) {
  XmlDocument doc;
  doc.LoadXml(Nested(kMaxXmlDepth));
  EXPECT_EQ(doc.GetElementsByTagName("a").size(), static_cast<size_t>(kMaxXmlDepth));
  // Each opening tag takes three characters, so with a limit of 1000 the first element too deep is
  // the 1001st, which starts at offset 3000.
  const std::string refused =
      "XML error at line 1, column 3001 (offset 3000): the element 'a' nests deeper than " +
      std::to_string(kMaxXmlDepth) + " elements";
  // Both depths give the same message, because the error names the first element past the limit
  // however many follow. The larger one would also overflow the stack in code that recursed once
  // per level without a check.
  for (int depth : {kMaxXmlDepth + 1, 200000}) {
    EXPECT_EQ(LoadError(Nested(depth)), refused);
    try {
      XmlReader reader(Nested(depth));
      ADD_FAILURE() << "a reader of " << depth << " levels was made";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), refused);
    }
  }
}

// Each attribute's name and prefix is checked against those before it: one element with a
// great many attributes must load in a time that grows with their number, not its square.
TEST(XmlDocumentTest, AnElementWithManyAttributesLoads) {
  constexpr int kCount = 200000;
  std::string attributes = " xmlns:p=\"urn:p\"";
  for (int i = 0; i < kCount; ++i)
    attributes += " p:a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  XmlDocument doc;
  doc.LoadXml("<r" + attributes + "><p:c/></r>");
  // One more than kCount, for the declaration of p.
  EXPECT_EQ(doc.DocumentElement().Attributes().size(), static_cast<size_t>(kCount + 1));
  EXPECT_EQ(doc.DocumentElement().GetAttribute("p:a199999"), "199999");
  // The repeated name comes last, after all the others, so it is found only if the check covers
  // the whole set.
  EXPECT_NE(
      LoadError("<r" + attributes + " p:a7=\"again\"/>").find("the attribute 'p:a7' appears twice on 'r'"),
      std::string::npos);
}

TEST(XmlDocumentTest, NodesOutliveTheirDocument) {
  std::optional<XmlNode> row;
  {
    XmlDocument doc;
    doc.LoadXml(kTimetable);
    row = doc.SelectSingleNode("//tt:row");
    // Loading again replaces the document's tree, and the end of the block destroys the document
    // itself. The node must keep its own tree alive through both.
    doc.LoadXml("<other/>");
  }
  EXPECT_EQ(row->GetAttribute("line"), "3");
}

TEST(XmlReaderTest, StepsThroughNodesInDocumentOrder) {
  XmlReader reader("<r xmlns:p=\"urn:p\"><p:a k=\"v\">one</p:a><b/><c>two<d/></c></r>");
  std::vector<std::string> seen;
  while (reader.Read()) {
    std::string step;
    switch (reader.NodeType()) {
      case XmlNodeType::Element:
        step = (reader.IsEmptyElement() ? "empty " : "open ") + reader.Name();
        break;
      case XmlNodeType::EndElement:
        step = "close " + reader.Name();
        break;
      case XmlNodeType::Text:
        step = "text " + reader.Value();
        break;
      default:
        step = "other";
    }
    seen.push_back(step + "@" + std::to_string(reader.Depth()));
    // The closing step has the same name, so the type is checked as well to look at attributes
    // only on the opening one.
    if (reader.Name() == "p:a" && reader.NodeType() == XmlNodeType::Element) {
      EXPECT_EQ(reader.NamespaceURI(), "urn:p");
      EXPECT_EQ(reader.LocalName(), "a");
      EXPECT_EQ(reader.GetAttribute("k"), "v");
      EXPECT_EQ(reader.AttributeCount(), 1);
    }
  }
  // A closing step has the depth of its opening one, and text is one deeper than the element
  // around it. Empty elements give a single step with no close, so code that counts opens against
  // closes must test IsEmptyElement.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"open r@0", "open p:a@1", "text one@2", "close p:a@1", "empty b@1",
                                      "open c@1", "text two@2", "empty d@2", "close c@1", "close r@0"}));
  EXPECT_TRUE(reader.AtEnd());
  // Reading again after the end is allowed and keeps returning false.
  EXPECT_FALSE(reader.Read());
  EXPECT_EQ(reader.NodeType(), XmlNodeType::None);
}

TEST(XmlReaderTest, ReadElementTextSkipsTheElement) {
  XmlReader reader("<r><a>x<i>y</i></a><b/></r>");
  // The first Read lands on r and the second on a, the element whose text is wanted.
  reader.Read();
  reader.Read();
  EXPECT_EQ(reader.ReadElementText(), "xy");
  // The text of nested elements is joined in, and the reader stops on the closing tag of a, not
  // past it, so the next Read gives b.
  EXPECT_EQ(reader.NodeType(), XmlNodeType::EndElement);
  reader.Read();
  EXPECT_EQ(reader.Name(), "b");
}

TEST(XmlReaderTest, MalformedTextFailsWhenTheReaderIsMade) {
  try {
    // No Read is called: the constructor alone must find the mismatched tag on the second line.
    XmlReader reader("<r>\n<a></b></r>");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("line 2, column"), std::string::npos) << e.what();
  }
}

}  // namespace
