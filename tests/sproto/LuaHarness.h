#pragma once
// A plain Lua state with "sproto.core" preloaded and a few test helpers in Lua:
//   core                 the module
//   compile(text)        sproto::CompileSchema, raising its message as a Lua error
//   hex(s) / unhex(h)    bytes <-> hexadecimal (unhex ignores anything but hex digits)
//   schema(text)         core.newproto(compile(text)), asserted
//   same(a, b)           deep equality that tells integers from floats
//   show(v)              a deterministic text of a value (sorted keys)

#include <string>

struct lua_State;

namespace sproto::test {

class LuaHarness {
 public:
  LuaHarness();
  ~LuaHarness();
  LuaHarness(const LuaHarness&) = delete;
  LuaHarness& operator=(const LuaHarness&) = delete;

  lua_State* L() const { return L_; }

  // Runs `code` as the chunk "t" and returns its results through tostring, joined with
  // " | ", or "error: " and the message.
  std::string Eval(const std::string& code);

 private:
  lua_State* L_;
};

// Only the hexadecimal digits of `text`, lower case: "03 00 | 1C 00" -> "03001c00".
std::string HexDigits(const std::string& text);

}  // namespace sproto::test
