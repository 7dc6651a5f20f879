/*
 * Builds the script-side view of the base library by describing C++ types to a Lua binding state.
 * BindBase is the entry point: it registers the root object type itself, then hands the same state
 * to one helper per group for date-times, streams with integer lists, and XML. Each registration
 * is a single chained expression that maps a script name to a member pointer, or to a small lambda
 * where an overload must be picked or a signature adapted. The code keeps no state of its own;
 * what it produces lives in the state passed in.
 */
#include "base/BaseBindings.h"

#include "base/DateTimeOffset.h"
#include "base/IntList.h"
#include "base/MemoryStream.h"
#include "base/Object.h"
#include "base/XmlDocument.h"
#include "base/XmlReader.h"
#include "luabind/State.h"

using namespace base;

namespace {

// Scripts cannot change a value in place: the properties have getters without setters, and the Add
// and To methods return new objects. Ordering goes by the UTC moment, so 20:00 at +08:00 and 12:00
// at +00:00 on one day give CompareTo 0, while EqualsExact tells them apart.
void BindDateTimeOffset(luabind::State& lua) {
  // The three factories differ in their number of arguments: two, one or none. Parse takes a
  // std::string by value so that the text stays alive while the string_view parameter inside reads
  // it; the result keeps no reference to that text.
  lua.Class<DateTimeOffset>("Base.DateTimeOffset")
      .Factory([](DateTime clock, int offsetMinutes) {
        // The constructor does the validation, so an offset such as 841 minutes, or a UTC clock
        // with a non-zero offset, throws from inside this factory before an object exists.
        return std::make_shared<DateTimeOffset>(clock, offsetMinutes);
      })
      .Factory([](DateTime value) { return std::make_shared<DateTimeOffset>(value); })
      .Factory([] { return std::make_shared<DateTimeOffset>(); })
      .StaticMethod("Now", &DateTimeOffset::Now)
      .StaticMethod("UtcNow", &DateTimeOffset::UtcNow)
      .StaticMethod("FromUnixTimeSeconds", &DateTimeOffset::FromUnixTimeSeconds)
      .StaticMethod("FromUnixTimeMilliseconds", &DateTimeOffset::FromUnixTimeMilliseconds)
      .StaticMethod("Parse", [](std::string text) { return DateTimeOffset::Parse(text); })
      .Property("dateTime", &DateTimeOffset::ClockTime)
      .Property("utcDateTime", &DateTimeOffset::UtcDateTime)
      .Property("localDateTime", &DateTimeOffset::LocalDateTime)
      .Property("offsetMinutes", &DateTimeOffset::OffsetMinutes)
      .Property("ticks", &DateTimeOffset::Ticks)
      .Property("utcTicks", &DateTimeOffset::UtcTicks)
      .Method("ToUnixTimeSeconds", &DateTimeOffset::ToUnixTimeSeconds)
      .Method("ToUnixTimeMilliseconds", &DateTimeOffset::ToUnixTimeMilliseconds)
      .Method("ToOffset", &DateTimeOffset::ToOffset)
      .Method("ToUniversalTime", &DateTimeOffset::ToUniversalTime)
      .Method("ToLocalTime", &DateTimeOffset::ToLocalTime)
      .Method("AddSeconds", &DateTimeOffset::AddSeconds)
      .Method("AddTicks", &DateTimeOffset::AddTicks)
      .Method("EqualsExact", &DateTimeOffset::EqualsExact)
      .Method("CompareTo",
              [](const DateTimeOffset& a, const DateTimeOffset& b) { return a < b ? -1 : (a == b ? 0 : 1); })
      .Method("ToString", &DateTimeOffset::ToString)
      .Describe(&DateTimeOffset::ToString)
      .Operator("__lt", [](const DateTimeOffset& a, const DateTimeOffset& b) { return a < b; })
      .Operator("__le", [](const DateTimeOffset& a, const DateTimeOffset& b) { return !(b < a); });
}

// Registers the stream and the integer list together; both can be built from a whole array or
// empty, and both hand their contents back through ToArray.
void BindStreams(luabind::State& lua) {
  lua.Enum<SeekOrigin>("Base.SeekOrigin")
      .Value("Begin", SeekOrigin::Begin)
      .Value("Current", SeekOrigin::Current)
      .Value("End", SeekOrigin::End);
  // Position is registered with a getter and a setter, length with a getter alone, so a script
  // resizes through SetLength instead of assigning. The ToArray lambda has a deduced return type,
  // which drops any reference, so it returns the bytes by value.
  lua.Class<MemoryStream>("Base.MemoryStream")
      .Factory([](std::vector<uint8_t> bytes) { return std::make_shared<MemoryStream>(std::move(bytes)); })
      .Factory([] { return std::make_shared<MemoryStream>(); })
      .Property("length", &MemoryStream::Length)
      .Property("position", &MemoryStream::Position, &MemoryStream::SetPosition)
      .Method("SetLength", &MemoryStream::SetLength)
      .Method("Read", &MemoryStream::Read)
      .Method("ReadByte", &MemoryStream::ReadByte)
      .Method("Write", &MemoryStream::Write)
      .Method("WriteByte", &MemoryStream::WriteByte)
      .Method("Seek", &MemoryStream::Seek)
      .Method("ToArray", [](const MemoryStream& s) { return s.ToArray(); })
      .AsBytes([](const MemoryStream& s) {
        // The view borrows its bytes and takes pointer and size from two separate ToArray calls.
        // That holds only while ToArray returns a reference to storage the stream owns; returning
        // by value there would leave the view pointing into a destroyed temporary. The view must
        // not outlive the stream.
        return std::string_view(reinterpret_cast<const char*>(s.ToArray().data()), s.ToArray().size());
      });

  // Indexes start at 0, unlike Lua's own tables, so a list of three has indexes 0 to 2 although #
  // gives 3; Insert also accepts 3, which appends. The ToArray lambda returns a copy of the vector
  // because its deduced type drops the reference, whereas AsIntegers is given the member that
  // returns a reference to the list's own values.
  lua.Class<IntList>("Base.IntList")
      .Factory([](std::vector<int32_t> values) { return std::make_shared<IntList>(std::move(values)); })
      .Factory([] { return std::make_shared<IntList>(); })
      .Property("Count", &IntList::Count)
      .Operator("__len", [](const IntList& l) { return l.Count(); })
      .Method("Get", &IntList::Get)
      .Method("Set", &IntList::Set)
      .Method("Add", &IntList::Add)
      .Method("AddRange", &IntList::AddRange)
      .Method("Insert", &IntList::Insert)
      .Method("RemoveAt", &IntList::RemoveAt)
      .Method("Remove", &IntList::Remove)
      .Method("IndexOf", &IntList::IndexOf)
      .Method("Contains", &IntList::Contains)
      .Method("Clear", &IntList::Clear)
      .Method("Sort", &IntList::Sort)
      .Method("Reverse", &IntList::Reverse)
      .Method("ToArray", [](const IntList& l) { return l.ToArray(); })
      .AsIntegers(&IntList::ToArray);
}

// Registers the node kinds first, then attributes, nodes, the document and the forward reader.
// Lookups that exist in two forms are registered twice under one script name, once with a single
// name and once with a local name plus a namespace.
void BindXml(luabind::State& lua) {
  lua.Enum<XmlNodeType>("Base.XmlNodeType")
      .Value("None", XmlNodeType::None)
      .Value("Element", XmlNodeType::Element)
      .Value("Attribute", XmlNodeType::Attribute)
      .Value("Text", XmlNodeType::Text)
      .Value("CData", XmlNodeType::CData)
      .Value("ProcessingInstruction", XmlNodeType::ProcessingInstruction)
      .Value("Comment", XmlNodeType::Comment)
      .Value("Document", XmlNodeType::Document)
      .Value("DocumentType", XmlNodeType::DocumentType)
      .Value("EndElement", XmlNodeType::EndElement)
      .Value("XmlDeclaration", XmlNodeType::XmlDeclaration);

  // The attribute's parts are plain data fields, so lambdas read them. They return by value and
  // have no setters, which makes an attribute read-only for scripts.
  lua.Class<XmlAttribute>("Base.XmlAttribute")
      .Property("Name", [](const XmlAttribute& a) { return a.name; })
      .Property("LocalName", [](const XmlAttribute& a) { return a.localName; })
      .Property("Prefix", [](const XmlAttribute& a) { return a.prefix; })
      .Property("NamespaceURI", [](const XmlAttribute& a) { return a.namespaceURI; })
      .Property("Value", [](const XmlAttribute& a) { return a.value; });

  using Name = std::string_view;
  // The lambdas around GetAttribute and GetElementsByTagName select an overload by their parameter
  // lists; a bare member pointer to either name would be ambiguous. HasAttribute, SelectNodes and
  // SelectSingleNode are passed directly.
  lua.Class<XmlNode>("Base.XmlNode")
      .Property("NodeType", &XmlNode::NodeType)
      .Property("Name", &XmlNode::Name)
      .Property("LocalName", &XmlNode::LocalName)
      .Property("Prefix", &XmlNode::Prefix)
      .Property("NamespaceURI", &XmlNode::NamespaceURI)
      .Property("Value", &XmlNode::Value)
      .Property("InnerText", &XmlNode::InnerText)
      .Property("OuterXml", &XmlNode::OuterXml)
      .Property("Attributes", &XmlNode::Attributes)
      .Property("ChildNodes", &XmlNode::ChildNodes)
      .Property("ParentNode", &XmlNode::ParentNode)
      .Method("GetAttribute", [](const XmlNode& n, Name name) { return n.GetAttribute(name); })
      .Method("GetAttribute", [](const XmlNode& n, Name local, Name ns) { return n.GetAttribute(local, ns); })
      .Method("HasAttribute", &XmlNode::HasAttribute)
      .Method("GetElementsByTagName",
              [](const XmlNode& n, Name name) { return n.GetElementsByTagName(name); })
      .Method("GetElementsByTagName",
              [](const XmlNode& n, Name local, Name ns) { return n.GetElementsByTagName(local, ns); })
      .Method("SelectNodes", &XmlNode::SelectNodes)
      .Method("SelectSingleNode", &XmlNode::SelectSingleNode);

  // A document starts empty and gets its content from LoadXml. Nothing in this chain ties the type
  // to XmlNode, so the queries both offer are listed again here; a query added to one has to be
  // added to the other to be available on both.
  lua.Class<XmlDocument>("Base.XmlDocument")
      .Constructor<>()
      .Method("LoadXml", &XmlDocument::LoadXml)
      .Property("DocumentElement", &XmlDocument::DocumentElement)
      .Property("ChildNodes", &XmlDocument::ChildNodes)
      .Property("OuterXml", &XmlDocument::OuterXml)
      .Method("GetElementsByTagName",
              [](const XmlDocument& d, Name name) { return d.GetElementsByTagName(name); })
      .Method("GetElementsByTagName",
              [](const XmlDocument& d, Name local, Name ns) { return d.GetElementsByTagName(local, ns); })
      .Method("SelectNodes", &XmlDocument::SelectNodes)
      .Method("SelectSingleNode", &XmlDocument::SelectSingleNode);

  // The reader is constructed from a string. The script name EOF maps to AtEnd: inside a string
  // literal the name is harmless, but as a C++ identifier it would be replaced by the macro from
  // <cstdio>.
  lua.Class<XmlReader>("Base.XmlReader")
      .Constructor<std::string>()
      .Method("Read", &XmlReader::Read)
      .Property("EOF", &XmlReader::AtEnd)
      .Property("NodeType", &XmlReader::NodeType)
      .Property("Name", &XmlReader::Name)
      .Property("LocalName", &XmlReader::LocalName)
      .Property("Prefix", &XmlReader::Prefix)
      .Property("NamespaceURI", &XmlReader::NamespaceURI)
      .Property("Value", &XmlReader::Value)
      .Property("Depth", &XmlReader::Depth)
      .Property("IsEmptyElement", &XmlReader::IsEmptyElement)
      .Property("AttributeCount", &XmlReader::AttributeCount)
      .Method("GetAttribute", [](const XmlReader& r, Name name) { return r.GetAttribute(name); })
      .Method("GetAttribute",
              [](const XmlReader& r, Name local, Name ns) { return r.GetAttribute(local, ns); })
      .Method("ReadElementText", &XmlReader::ReadElementText);
}

}  // namespace

void BindBase(luabind::State& lua) {
  // Equals takes its second operand as a pointer and tests it before dereferencing, so comparing
  // with null gives false instead of calling the C++ Equals. ReferenceEquals passes both pointers
  // on without dereferencing them here.
  lua.Class<Object>("Base.Object")
      .Constructor<>()
      .Method("ToString", &Object::ToString)
      .Method("Equals", [](const Object& a, const Object* b) { return b && a.Equals(*b); })
      .Method("GetHashCode", &Object::GetHashCode)
      .StaticMethod("ReferenceEquals",
                    [](const Object* a, const Object* b) { return Object::ReferenceEquals(a, b); });
  // The helpers have internal linkage, so these calls are the way their types reach a state; a new
  // helper registers nothing until it is called here too.
  BindDateTimeOffset(lua);
  BindStreams(lua);
  BindXml(lua);
}
