// The schema binary: the compiler's bytes for the worked examples, the loader's rules on
// hand-built binaries, truncation, and dumpproto's listing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LuaHarness.h"

namespace sproto::test {
namespace {

// Builders of meta-schema structs in Lua: S(slots, blobs...) is a struct, A(elements...) an
// array blob's content.
const char* kBuilders = R"lua(
function S(slots, ...)
  local out = string.pack("<I2", #slots)
  for _, s in ipairs(slots) do out = out .. string.pack("<I2", s) end
  for _, b in ipairs({...}) do out = out .. string.pack("<s4", b) end
  return out
end
function A(...)
  local out = ""
  for _, e in ipairs({...}) do out = out .. string.pack("<s4", e) end
  return out
end
function loads(bin) return core.newproto(bin) ~= nil end
)lua";

// GoogleTest builds a new fixture object for each TEST_F, so a test runs with its own LuaHarness
// member, into which SetUp has already put S, A and loads.
class SchemaBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(lua.Eval(kBuilders), ""); }
  LuaHarness lua;
};

struct CompiledCase {
  const char* schema;
  const char* bytes;
};

TEST_F(SchemaBinaryTest, CompilerOutputMatchesTheWorkedSchemas) {
  // A struct is a slot count, 16-bit slots, then length-prefixed blobs. Slot 0 means the value is
  // the next blob, another even slot s holds s/2 - 1, and an odd slot s skips (s+1)/2 tags. In the
  // first row the field element is 2 + 4*2 + 5 = 15 bytes (0f), its type is 6 + 5 + 4 + 19 = 34
  // (22), and the type array is 4 + 34 = 38 (26).
  const CompiledCase cases[] = {
      {".A { a 0 : integer }",
       "01 00 | 00 00 | 26 00 00 00 | 22 00 00 00 | 02 00 | 00 00 | 00 00 | 01 00 00 00 41 | 13 00 00 00 |"
       "0f 00 00 00 | 04 00 | 00 00 | 02 00 | 01 00 | 02 00 | 01 00 00 00 61"},
      {".A {}", "01 00 | 00 00 | 0d 00 00 00 | 09 00 00 00 | 01 00 | 00 00 | 01 00 00 00 41"},
      {".A {}  p 1 { request A  response nil }",
       "02 00 | 00 00 | 00 00 | 0d 00 00 00 | 09 00 00 00 01 00 00 00 01 00 00 00 41 |"
       "15 00 00 00 | 11 00 00 00 05 00 00 00 04 00 02 00 01 00 04 00 01 00 00 00 70"},
      {"", "00 00"},
      {"# only a comment\n", "00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    EXPECT_EQ(lua.Eval(std::string("return hex(compile[[") + c.schema + "]])"), HexDigits(c.bytes));
  }
  // The totals follow from the same sums: 2 + 2 + 4 + 38 = 46 with one group slot, and 6 + (4 +
  // 13) + (4 + 21) = 48 with two.
  EXPECT_EQ(lua.Eval("return #compile'.A { a 0 : integer }', #compile'.A {} p 1 { request A response nil }'"),
            "46 | 48");
}

struct FieldCase {
  const char* schema;
  const char* element;  // the field element's slots and name blob
};

TEST_F(SchemaBinaryTest, FieldElementsMatchTheObservedEncodings) {
  // The slots of a field are, by tag: name, built-in kind, type, tag, array flag, key tag, map
  // flag. Kinds are integer 0, boolean 1, string 2 and double 3, so string is 06 00. On a built-in
  // field the type slot changes meaning: 1 on a string marks binary, and on an integer it is the
  // number of decimals. The row with *B() skips the kind, then gives type 1, tag 0, array 1, key 0
  // and map 1.
  const FieldCase cases[] = {
      {".A { s 1 : string }", "04 00 | 00 00 | 06 00 | 01 00 | 04 00 | 01 00 00 00 73"},
      {".A { b 0 : binary }", "04 00 | 00 00 | 06 00 | 04 00 | 02 00 | 01 00 00 00 62"},
      {".A { d 0 : integer(2) }", "04 00 | 00 00 | 02 00 | 06 00 | 02 00 | 01 00 00 00 64"},
      {".A { x 0 : *integer }", "05 00 | 00 00 | 02 00 | 01 00 | 02 00 | 04 00 | 01 00 00 00 78"},
      {".A { x 0 : *B(k) } .B { k 0 : integer }",
       "06 00 | 00 00 | 01 00 | 04 00 | 02 00 | 04 00 | 02 00 | 01 00 00 00 78"},
      {".A { x 0 : *B() } .B { k 0 : integer v 1 : string }",
       "07 00 | 00 00 | 01 00 | 04 00 | 02 00 | 04 00 | 02 00 | 04 00 | 01 00 00 00 78"},
      {".A { f 3 : boolean }", "04 00 | 00 00 | 04 00 | 01 00 | 08 00 | 01 00 00 00 66"},
      {".A { f 0 : double }", "04 00 | 00 00 | 08 00 | 01 00 | 02 00 | 01 00 00 00 66"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    std::string element = HexDigits(c.element);
    // Only the element's own bytes are looked for, without its length prefix. The true argument
    // makes find compare plain text instead of a Lua pattern.
    EXPECT_EQ(lua.Eval(std::string("local h = hex(compile[[") + c.schema + "]]) return h:find('" + element +
                       "', 1, true) ~= nil"),
              "true");
    // The search says nothing about the rest of the binary, so the loader has to accept the whole
    // of it as well.
    EXPECT_EQ(lua.Eval(std::string("return core.newproto(compile[[") + c.schema + "]]) ~= nil"), "true");
  }
}

struct ProtocolCase {
  const char* protocol;
  const char* element;
};

TEST_F(SchemaBinaryTest, ProtocolElementsFollowTheirForm) {
  // Protocol slots are name, tag, request, response and the response nil flag; 0c 00 is tag 5.
  // Absent slots at the end are left off, so p 5 {} has just two. An absent slot in the middle
  // takes its own 01 00: response nil writes two of them and not one 03 00, and the loader depends
  // on that, since it reads these slots by position.
  const ProtocolCase cases[] = {
      {"p 5 {}", "02 00 | 00 00 | 0c 00 | 01 00 00 00 70"},
      {"p 5 { request B }", "03 00 | 00 00 | 0c 00 | 04 00 | 01 00 00 00 70"},
      {"p 5 { response A }", "04 00 | 00 00 | 0c 00 | 01 00 | 02 00 | 01 00 00 00 70"},
      {"p 5 { request A response B }", "04 00 | 00 00 | 0c 00 | 02 00 | 04 00 | 01 00 00 00 70"},
      {"p 5 { response nil }", "05 00 | 00 00 | 0c 00 | 01 00 | 01 00 | 04 00 | 01 00 00 00 70"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.protocol);
    // A and B are declared first and get the indices 0 and 1, so a request of B is 04 00 and a
    // response of A is 02 00.
    std::string code = std::string("return hex(compile[[.A {} .B {} ") + c.protocol + "]])";
    EXPECT_NE(lua.Eval(code).find(HexDigits(c.element)), std::string::npos) << lua.Eval(code);
  }
}

TEST_F(SchemaBinaryTest, HandBuiltBinaryEqualsTheCompiledOne) {
  // The field slots {0, 2, 1, 2} read as name in a blob, kind 0, type skipped, tag 0. Equality
  // with the compiler's output ties S and A to the real layout, which the loader cases rely on.
  EXPECT_EQ(
      lua.Eval("return S({0}, A(S({0, 0}, 'A', A(S({0, 2, 1, 2}, 'a'))))) == compile'.A { a 0 : integer }'"),
      "true");
}

struct LoaderCase {
  const char* what;
  const char* binary;  // Lua expression
  bool loads;
};

TEST_F(SchemaBinaryTest, LoaderAcceptsOnlyWellFormedBinaries) {
  // In {0, 2, 1, 2, 5, 2} the 5 skips tags 4 to 6, so the last value lands on tag 7 and is
  // refused. In {0, 3, 2} the 3 skips both kind and type. On an integer a type slot of 38 means 18
  // decimals and 40 means 19, and 10^19 no longer fits a signed 64-bit integer. A type slot of 4
  // is index 1, valid in the map row, where B follows A, but not where A stands alone. Field tags
  // have to rise strictly, so equal ones fail too.
  const LoaderCase cases[] = {
      {"two-byte empty schema", "'\\0\\0'", false},
      {"four-byte empty schema", "'\\0\\0\\0\\0'", true},
      {"empty string", "''", false},
      {"types only", "S({0}, A(S({0}, 'A')))", true},
      {"trailing bytes after the group", "S({0}, A(S({0}, 'A'))) .. 'junk'", true},
      {"three group slots", "S({0, 0, 0}, A(S({0}, 'A')), A(), A())", false},
      {"group slot holding a value", "string.pack('<I2I2', 1, 2)", false},
      {"group array with a short element", "S({0}, string.pack('<I4', 10) .. S({0}, 'A'))", false},
      {"type with no slots", "S({0}, A(string.pack('<I2', 0) .. '\\0\\0'))", false},
      {"type with three slots", "S({0}, A(S({0, 0, 0}, 'A', A(), 'x')))", false},
      {"type slot holding a value", "S({0}, A(S({0, 2}, 'A')))", false},
      {"type shorter than a length", "S({0}, A(string.pack('<I2', 0)))", false},
      {"plain field", "S({0}, A(S({0, 0}, 'A', A(S({0, 2, 1, 2}, 'a')))))", true},
      {"buildin 3 (double)", "S({0}, A(S({0, 0}, 'A', A(S({0, 8, 1, 2}, 'a')))))", true},
      {"buildin 4", "S({0}, A(S({0, 0}, 'A', A(S({0, 10, 1, 2}, 'a')))))", false},
      {"map field (meta tag 6)",
       "S({0}, A(S({0, 0}, 'A', A(S({0, 1, 4, 2, 4, 2, 4}, 'a'))), S({0, 0}, 'B', A(S({0, 2, 1, 2}, 'k'), "
       "S({0, 6, 1, 4}, 'v')))))",
       true},
      {"field meta tag 7", "S({0}, A(S({0, 0}, 'A', A(S({0, 2, 1, 2, 5, 2}, 'a')))))", false},
      {"field name slot holding a value", "S({0}, A(S({0, 0}, 'A', A(S({2, 2, 1, 2}, 'a')))))", false},
      {"field without a tag", "S({0}, A(S({0, 0}, 'A', A(S({0, 2}, 'a')))))", false},
      {"field without a type", "S({0}, A(S({0, 0}, 'A', A(S({0, 3, 2}, 'a')))))", false},
      {"field value in the data part", "S({0}, A(S({0, 0}, 'A', A(S({0, 2, 0, 2}, 'a', 'x')))))", false},
      {"struct field of itself", "S({0}, A(S({0, 0}, 'A', A(S({0, 1, 2, 2}, 'a')))))", true},
      {"struct index out of range", "S({0}, A(S({0, 0}, 'A', A(S({0, 1, 4, 2}, 'a')))))", false},
      {"binary subtype", "S({0}, A(S({0, 0}, 'A', A(S({0, 6, 4, 2}, 'a')))))", true},
      {"meta tag 2 on a boolean", "S({0}, A(S({0, 0}, 'A', A(S({0, 4, 2, 2}, 'a')))))", false},
      {"meta tag 2 on a double", "S({0}, A(S({0, 0}, 'A', A(S({0, 8, 2, 2}, 'a')))))", false},
      {"decimal 10^18", "S({0}, A(S({0, 0}, 'A', A(S({0, 2, 38, 2}, 'a')))))", true},
      {"decimal 10^19", "S({0}, A(S({0, 0}, 'A', A(S({0, 2, 40, 2}, 'a')))))", false},
      {"duplicate field tags", "S({0}, A(S({0, 0}, 'A', A(S({0, 2, 1, 2}, 'a'), S({0, 2, 1, 2}, 'b')))))",
       false},
      {"descending field tags", "S({0}, A(S({0, 0}, 'A', A(S({0, 2, 1, 4}, 'a'), S({0, 2, 1, 2}, 'b')))))",
       false},
      {"key on a plain integer", "S({0}, A(S({0, 0}, 'A', A(S({0, 2, 1, 2, 4, 2}, 'a')))))", false},
      {"map of a one-field type",
       "S({0}, A(S({0, 0}, 'A', A(S({0, 1, 4, 2, 4, 2, 4}, 'a'))), S({0, 0}, 'B', A(S({0, 2, 1, 2}, 'k')))))",
       false},
      {"plain protocol", "S({0, 0}, A(S({0}, 'A')), A(S({0, 4}, 'p')))", true},
      {"protocols without types", "S({0, 0}, A(), A(S({0, 4}, 'p')))", true},
      {"protocol name slot holding a value", "S({0, 0}, A(S({0}, 'A')), A(S({2, 4}, 'p')))", false},
      {"protocol tag in the data part", "S({0, 0}, A(S({0}, 'A')), A(S({0, 0}, 'p', 'x')))", false},
      {"protocol without a tag", "S({0, 0}, A(S({0}, 'A')), A(S({0}, 'p')))", false},
      {"protocol request out of range", "S({0, 0}, A(S({0}, 'A')), A(S({0, 4, 4}, 'p')))", false},
      {"protocol response out of range", "S({0, 0}, A(S({0}, 'A')), A(S({0, 4, 1, 4}, 'p')))", false},
      {"protocol slot 5 holding a value", "S({0, 0}, A(S({0}, 'A')), A(S({0, 4, 1, 1, 1, 2}, 'p')))", false},
      {"protocol slot 5 skipping", "S({0, 0}, A(S({0}, 'A')), A(S({0, 4, 1, 1, 1, 1}, 'p')))", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lua.Eval(std::string("return loads(") + c.binary + ")"), c.loads ? "true" : "false");
  }
}

// Read by tag, the 3 in {0, 4, 3, 2} would skip tags 2 and 3 and put the last slot on tag 4; read
// by position, that slot is the response, type 0. The second half expects "response nil" to come
// back as a userdata, not as a Lua nil.
TEST_F(SchemaBinaryTest, ProtocolSlotsMeanTheirPositionNotTheirTag) {
  // Slot 2 skips; slot 3 is then the response although its computed tag would not be 3.
  EXPECT_EQ(lua.Eval("local sp = core.newproto(S({0, 0}, A(S({0}, 'A')), A(S({0, 4, 3, 2}, 'p'))))\n"
                     "local name, req, resp = core.protocol(sp, 1)\n"
                     "return name, req, resp == core.querytype(sp, 'A')"),
            "p | nil | true");
  // A data-part slot at position 4 still sets "response nil".
  EXPECT_EQ(lua.Eval("local sp = core.newproto(S({0, 0}, A(S({0}, 'A')), A(S({0, 4, 1, 1, 0}, 'p', 'x'))))\n"
                     "local _, _, resp = core.protocol(sp, 'p') return type(resp)"),
            "userdata");
}

TEST_F(SchemaBinaryTest, EveryTruncationIsRefused) {
  // The full binary is loaded first, since otherwise the loop would also pass for a schema that
  // never loads. The loop returns the first prefix length that loads, so a failure shows where the
  // cut was accepted.
  EXPECT_EQ(lua.Eval("local bins = { compile[[.A { a 0 : integer  b 1 : *A } p 1 { request A response A } "
                     "q 2 { response nil }]], compile'.A { a 0 : integer }' }\n"
                     "for _, bin in ipairs(bins) do\n"
                     "  assert(loads(bin))\n"
                     "  for n = 0, #bin - 1 do if loads(bin:sub(1, n)) then return n end end\n"
                     "end\n"
                     "return 'none'"),
            "none");
}

TEST_F(SchemaBinaryTest, DumpListsTypesFieldsAndProtocols) {
  const char* schema = R"(
    .A { i 0 : integer  d 1 : *integer(2)  b 2 : boolean  s 3 : string  x 4 : binary  f 6 : double
         c 7 : *C(k)  m 8 : *C()  one 9 : C }
    .C { k 0 : integer  v 1 : string }
    p 1 { request A response C }
    q 2 { response nil }
    r 3 {}
  )";
  // dumpproto prints to standard output and returns nothing, so the text is captured around the
  // call, and the capture ends before the first EXPECT.
  testing::internal::CaptureStdout();
  std::string result = lua.Eval(std::string("core.dumpproto(core.newproto(compile[[") + schema + "]]))");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, "");
  // A decimal is listed by its scale, integer(2) as 10^2 = 100. key[0] and value[1] are the tags
  // of k and v in C; a map shows both, an array keyed by k only the first. Without a response the
  // protocol's line ends after the request.
  EXPECT_EQ(out,
            "=== 2 types ===\n"
            "A\n"
            "\ti (0) integer\n"
            "\td (1) *decimal(100)\n"
            "\tb (2) boolean\n"
            "\ts (3) string\n"
            "\tx (4) binary\n"
            "\tf (6) double\n"
            "\tc (7) *C key[0]\n"
            "\tm (8) *C key[0] value[1]\n"
            "\tone (9) C\n"
            "C\n"
            "\tk (0) integer\n"
            "\tv (1) string\n"
            "=== 3 protocol ===\n"
            "\tp (1) request:A response:C\n"
            "\tq (2) request:(null) response nil\n"
            "\tr (3) request:(null)\n");
}

}  // namespace
}  // namespace sproto::test
