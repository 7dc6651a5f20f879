// The base library from Lua: each type reached under CS.Base, with host errors as script
// errors.

#include "base/BaseBindings.h"
#include "common/CommonBindings.h"
#include "support/LuaTest.h"

namespace {

// Each test runs a script that leaves its results in Lua globals, in a state where the fixture has
// registered the common bindings and then the base ones. Eval reads expressions over those globals
// back as C++ values, and ErrorOf gives the error text of a script that fails, so one Run can feed
// many later checks. The checks are about how values and errors cross between C++ and Lua: zero
// bytes in strings, enum values, comparison operators and exceptions.
class BaseBindingsTest : public testsupport::LuaTest {
 protected:
  BaseBindingsTest() {
    BindCommon(lua);
    BindBase(lua);
  }
};

TEST_F(BaseBindingsTest, XmlFromScripts) {
  Run(R"(
    doc = CS.Base.XmlDocument()
    doc:LoadXml('<s:station xmlns:s="urn:s" name="Harbour"><s:row line="3">Hill</s:row></s:station>')
    root = doc.DocumentElement
    rows = root:GetElementsByTagName("row", "urn:s")
    reader = CS.Base.XmlReader("<a><b/></a>")
    names = {}
    while reader:Read() do names[#names + 1] = reader.Name .. ":" .. reader.NodeType end
  )");
  EXPECT_EQ(Eval<std::string>("root.NamespaceURI .. ' ' .. root:GetAttribute('name')"), "urn:s Harbour");
  EXPECT_EQ(Eval<std::string>("rows[1].InnerText .. rows[1]:GetAttribute('line')"), "Hill3");
  // Node types reach Lua as numbers: 1 is an element and 15 an end tag. The empty element b gives
  // one step and no end tag.
  EXPECT_EQ(Eval<std::string>("table.concat(names, ',')"), "a:1,b:1,a:15");
  EXPECT_EQ(Eval<bool>("reader.EOF"), true);
  std::string error = ErrorOf("CS.Base.XmlDocument():LoadXml('<a>\\n<b></a>')");
  EXPECT_NE(error.find("XML error at line 2, column"), std::string::npos) << error;
  Run(R"(
    deep = string.rep("<a>", 200000) .. string.rep("</a>", 200000)
    documentLoaded, documentError = pcall(function() CS.Base.XmlDocument():LoadXml(deep) end)
    readerMade, readerError = pcall(CS.Base.XmlReader, deep)
  )");
  EXPECT_FALSE(Eval<bool>("documentLoaded or readerMade"));
  for (const char* error : {"documentError", "readerError"})
    EXPECT_NE(
        Eval<std::string>(std::string("tostring(") + error + ")").find("nests deeper than 1000 elements"),
        std::string::npos)
        << Eval<std::string>(std::string("tostring(") + error + ")");
}

TEST_F(BaseBindingsTest, StreamsListsAndDates) {
  Run(R"(
    s = CS.Base.MemoryStream("ab\0c")
    s:Seek(1, "Begin")
    chunk = s:Read(2)
    s:Write("XY")
    list = CS.Base.IntList({4, 2})
    list:Add(9)
    list:Sort()
    d = CS.Base.DateTimeOffset.Parse("2026-12-24T20:52:00+08:00")
  )");
  // The explicit length keeps the zero byte, where a plain C string would stop.
  EXPECT_EQ(Eval<std::string>("chunk"), std::string("b\0", 2));
  EXPECT_EQ(Eval<std::string>("s:ToArray()"), std::string("ab\0XY", 5));
  // Sorted, the list is 2, 4, 9, so the sum is 2 * 100 + 9 + 3 * 1000. Get counts from 0, while
  // the rows table above starts at 1.
  EXPECT_EQ(Eval<int>("list:Get(0) * 100 + list:Get(2) + list.Count * 1000"), 3209);
  EXPECT_EQ(Eval<int>("#list"), 3);
  EXPECT_EQ(Eval<std::string>("tostring(d)"), "Base.DateTimeOffset(2026-12-24T20:52:00+08:00)");
  EXPECT_TRUE(Eval<bool>("d:ToOffset(0) <= d and not (d:ToOffset(0) < d) and d < d:AddSeconds(1)"))
      << "the same moment at another offset is neither earlier nor later";
  EXPECT_EQ(Eval<std::string>("d:ToOffset(0):ToString()"), "2026-12-24T12:52:00+00:00");
  EXPECT_EQ(Eval<int>("d.utcDateTime.hour"), 12);
  EXPECT_EQ(Eval<int64_t>("d:ToUnixTimeSeconds()"), 1798116720);
  EXPECT_NE(ErrorOf("list:Get(3)").find("index 3 is outside the list of 3"), std::string::npos);
  EXPECT_NE(ErrorOf("list:Add(1.5)").find("bad argument"), std::string::npos);
  EXPECT_NE(ErrorOf("CS.Base.DateTimeOffset.Parse('yesterday')").find("bad date-time"), std::string::npos);
  EXPECT_TRUE(
      Eval<bool>("CS.Base.DateTimeOffset(CS.DateTime(2026, 1, 1, 0, 0, 0, 'Utc')).offsetMinutes == 0"));
}

TEST_F(BaseBindingsTest, PlainObjects) {
  Run("a = CS.Base.Object() b = CS.Base.Object()");
  EXPECT_TRUE(Eval<bool>("a:Equals(a) and not a:Equals(b)"));
  EXPECT_TRUE(Eval<bool>("CS.Base.Object.ReferenceEquals(a, a)"));
  EXPECT_EQ(Eval<std::string>("a:ToString()"), "Base.Object");
}

}  // namespace
