// The schema compiler: the language (nesting, scopes, inline protocol types, ordering) and
// its errors, each naming the line.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "LuaHarness.h"
#include "sproto/SchemaCompiler.h"

namespace sproto::test {
namespace {

// A result that is not empty is returned in place of the listing, so an error reported by Eval
// shows up in the failed comparison. The schema goes into a Lua long bracket and must not contain
// ]] itself.
std::string Dump(LuaHarness& lua, const std::string& schema) {
  testing::internal::CaptureStdout();
  std::string result = lua.Eval("core.dumpproto(core.newproto(compile[[" + schema + "]]))");
  std::string out = testing::internal::GetCapturedStdout();
  return result.empty() ? out : result;
}

// Upper case sorts before lower case, so B, a and b get the indices 0, 1 and 2 whatever their
// order in the text. The searched slots are count 4, name blob, kind skipped and 04 00, which is
// index 4/2 - 1 = 1, the type a.
TEST(SchemaCompilerTest, TypesAreNumberedInByteOrderOfTheirFullNames) {
  LuaHarness lua;
  EXPECT_EQ(Dump(lua, ".b { x 0 : a } .a {} .B { y 0 : b  z 1 : B }"),
            "=== 3 types ===\nB\n\ty (0) b\n\tz (1) B\na\nb\n\tx (0) a\n=== 0 protocol ===\n");
  // The field's type index points at the sorted position.
  EXPECT_EQ(
      lua.Eval("return hex(compile'.b { x 0 : a } .a {} .B {}'):find('0400000001000400', 1, true) ~= nil"),
      "true");
}

// A name is looked up from the innermost scope outwards. Inner, used in Outer.Deep.Deeper, is
// found neither there nor in Outer.Deep and ends at Outer.Inner, ahead of the top-level Inner that
// Top gets. Outer.Other is declared after its use, so names can be resolved only once the later
// types are known.
TEST(SchemaCompilerTest, NestedTypesAndScopes) {
  LuaHarness lua;
  const char* schema = R"(
    .Outer {
      .Inner { a 0 : integer }
      x 0 : Inner
      y 1 : Outer.Inner
      .Deep { .Deeper { f 0 : Inner  g 1 : Other } }
      .Other {}
    }
    .Other { n 0 : integer }
    .Inner { s 0 : string }
    .Top { t 0 : Inner  u 1 : Outer.Deep.Deeper }
  )";
  EXPECT_EQ(Dump(lua, schema),
            "=== 8 types ===\n"
            "Inner\n\ts (0) string\n"
            "Other\n\tn (0) integer\n"
            "Outer\n\tx (0) Outer.Inner\n\ty (1) Outer.Inner\n"
            "Outer.Deep\n"
            "Outer.Deep.Deeper\n\tf (0) Outer.Inner\n\tg (1) Outer.Other\n"
            "Outer.Inner\n\ta (0) integer\n"
            "Outer.Other\n"
            "Top\n\tt (0) Inner\n\tu (1) Outer.Deep.Deeper\n"
            "=== 0 protocol ===\n");
}

// The protocol's name acts as the outer scope of its inline types: Extra is found as
// login.request.Extra, while X is found at the top level. "Outer" names sort before the longer
// names they begin, so login.request comes before its own Extra.
TEST(SchemaCompilerTest, ProtocolsWithInlineTypes) {
  LuaHarness lua;
  const char* schema = R"(
    # protocols come sorted by tag, their inline types are named after them
    .X { v 0 : integer }
    logout 7 { request X response nil }
    login 2 {
      request { user 0 : string  .Extra { e 0 : X }  extra 1 : Extra }
      response { ok 0 : boolean  x 1 : X }
    }
    tick 3 {}
  )";
  EXPECT_EQ(Dump(lua, schema),
            "=== 4 types ===\n"
            "X\n\tv (0) integer\n"
            "login.request\n\tuser (0) string\n\textra (1) login.request.Extra\n"
            "login.request.Extra\n\te (0) X\n"
            "login.response\n\tok (0) boolean\n\tx (1) X\n"
            "=== 3 protocol ===\n"
            "\tlogin (2) request:login.request response:login.response\n"
            "\ttick (3) request:(null)\n"
            "\tlogout (7) request:X response nil\n");
}

// The loader refuses descending tags, so the compiler has to sort fields that are written in
// another order.
TEST(SchemaCompilerTest, FieldsAreSortedByTag) {
  LuaHarness lua;
  EXPECT_EQ(
      Dump(lua, ".A {\n  c 9 : string\n  a 0 : *integer(3)\n  b 4 : boolean\n}"),
      "=== 1 types ===\nA\n\ta (0) *decimal(1000)\n\tb (4) boolean\n\tc (9) string\n=== 0 protocol ===\n");
}

struct ErrorCase {
  const char* schema;
  const char* message;
};

TEST(SchemaCompilerTest, ErrorsNameTheLine) {
  // A problem is reported where the reference or the second definition stands: the map errors name
  // the line of field a, not that of B. A text ending in a newline ends on the next line, here 3.
  // Tag 32767 is refused because its slot would be 2 * (32767 + 1) = 65536, one more than 16 bits
  // hold. p 99999 {} has no types either, yet the tag error comes first. nil is special only after
  // response; after request it is looked up as a type name.
  const ErrorCase cases[] = {
      {".A {\n  a 0 : Nope\n}", "line 2: undefined type 'Nope' in field 'A.a'"},
      {".A {\n  a 0 : integer\n  a 1 : string\n}", "line 3: redefined field 'a' in type 'A'"},
      {".A {\n  a 0 : integer\n\n  b 0 : string\n}", "line 4: redefined tag 0 in type 'A'"},
      {".A {}\n.A {}", "line 2: redefined type 'A' (first defined on line 1)"},
      {".A { .B {} }\n.A.B {}", "line 2: a type name 'A.B' must not contain '.'"},
      {".A {}\np 1 {}\nq 1 {}", "line 3: redefined protocol tag 1 ('q')"},
      {".A {}\np 1 {}\np 2 {}", "line 3: redefined protocol 'p'"},
      {".A {\n  a 32767 : integer\n}", "line 2: a field tag 32767 is out of range (at most 32766)"},
      {".A {\n  a 0 integer\n}", "line 2: expected ':' after the field tag, found 'integer'"},
      {".A {\n  a x : integer\n}", "line 2: expected a field tag, found 'x'"},
      {".A {\n  a 0 : integer\n",
       "line 3: expected a field or a nested type in 'A', found the end of the text"},
      {"\n\n.A { a 0 : integer; }", "line 3: unexpected character ';'"},
      {".A { a 0 : *B(zz) }\n.B { k 0 : integer }", "line 1: Invalid map index :zz ('B' has no field 'zz')"},
      {".A {\n  a 0 : *B(k)\n}\n.B { k 0 : B }",
       "line 2: Invalid map index :k (the key of 'a' must be a built-in field of 'B')"},
      {".A {\n  a 0 : *B()\n}\n.B { k 0 : integer  v 1 : integer  w 2 : integer }",
       "line 2: map 'a' needs a type of exactly two fields, 'B' has 3"},
      {".A {\n  a 0 : *B()\n}\n.B { k 0 : *integer  v 1 : integer }",
       "line 2: Invalid map index :k (the key of 'a' must be a built-in field of 'B')"},
      {".A { a 0 : B(k) }\n.B { k 0 : integer }", "line 1: field 'a' must be an array (*B) to have a key"},
      {".A {\n  s 0 : string(2)\n}", "line 2: only integer fields take a precision, not 'string'"},
      {".A {\n  s 0 : *integer(k)\n}", "line 2: field 's' of built-in type 'integer' cannot have a key"},
      {".A {\n  s 0 : integer(19)\n}", "line 2: precision 19 is out of range (at most 18)"},
      {".A {}\np 1 {\n  request Nope\n}", "line 3: undefined type 'Nope' in protocol 'p'"},
      {".A {}\np 1 { request nil }", "line 2: undefined type 'nil' in protocol 'p'"},
      {".A {}\np 1 {\n  request A\n  request A\n}", "line 4: redefined request in protocol 'p'"},
      {".A {}\np 1 { response nil response A }", "line 2: redefined response in protocol 'p'"},
      {".A {}\np 1 { reply A }", "line 2: expected 'request' or 'response' in protocol 'p', found 'reply'"},
      {"\np 1 {}", "line 2: protocol 'p' needs at least one type in the schema"},
      {".p { .request {} }\np 1 { request { a 0 : integer } }",
       "line 2: redefined type 'p.request' (first defined on line 1)"},
      {"p 99999 {}", "line 1: a protocol tag 99999 is out of range (at most 32766)"},
      {".A { a 0 : 12x }", "line 1: malformed number '12x'"},
      {"{", "line 1: expected a type (.Name) or a protocol, found '{'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    try {
      // The compiler is called directly, so a newline at the start of a text counts; a Lua long
      // bracket would drop it and shift the lines. Returning at all is the failure here, and the
      // result is not used.
      CompileSchema(c.schema);
      ADD_FAILURE() << "compiled";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(SchemaCompilerTest, LargestTagsAndPrecisionsFit) {
  LuaHarness lua;
  // Tag 32766 gives the slot 65534, the largest even number in 16 bits, and 10^18 is the largest
  // power of ten in a signed 64-bit integer. Dump also loads the binary, so compiler and loader
  // have to agree on these limits.
  EXPECT_EQ(Dump(lua, ".A { a 32766 : integer(18) }\np 32766 { request A }"),
            "=== 1 types ===\nA\n\ta (32766) decimal(1000000000000000000)\n=== 1 protocol ===\n"
            "\tp (32766) request:A\n");
}

}  // namespace
}  // namespace sproto::test
