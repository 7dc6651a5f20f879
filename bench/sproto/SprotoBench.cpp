// sproto.core speed: encode and decode (through Lua, as scripts call them) of the README's
// AddressBook (130 bytes) and of a 64 KB message of arrays; pack and unpack of the same
// bytes against memcpy, the floor.

#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <lua.hpp>

#include "sproto/CoreModule.h"
#include "sproto/SchemaCompiler.h"
#include "sproto/ZeroPack.h"

namespace {

// Times sproto encoding, decoding and zero-packing inside a single Lua state that is built on
// first use and then shared. The setup chunk receives the compiled schema as its argument and
// leaves functions, types, sample values and their encoded bytes as Lua globals, which the
// benchmarks later fetch by name. The codec runs call through Lua, while the packing runs copy the
// encoded bytes out and work on them directly or go through the module's own functions. Since the
// Lua stack is shared too, each run has to leave it at the height it found.
const char* kSetup = R"lua(
local core = require "sproto.core"
local sp = assert(core.newproto(...))
encode, decode = core.encode, core.decode
book = core.querytype(sp, "AddressBook")
big = core.querytype(sp, "Big")
bookValue = {
  person = {
    [10000] = { name = "Alice", id = 10000,
                phone = { { number = "123456789", type = 1 }, { number = "87654321", type = 2 } } },
    [20000] = { name = "Bob", id = 20000, phone = { { number = "01234567890", type = 3 } } },
  },
}
bigValue = { ints = {}, doubles = {}, names = {}, items = {} }
for i = 1, 1600 do
  bigValue.ints[i] = i * 7919
  bigValue.doubles[i] = i / 3
  bigValue.names[i] = "station-" .. i
end
for i = 1, 1000 do bigValue.items[i] = { id = i, name = "train" .. i, ok = i % 2 == 0 } end
bookBytes = core.encode(book, bookValue)
bigBytes = core.encode(big, bigValue)
)lua";

// Person lists are keyed by id, so the setup chunk's bookValue stores each person under the key
// equal to its id field, 10000 and 20000.
const char* kSchema = R"(
  .Person {
    name 0 : string
    id 1 : integer
    email 2 : string
    .PhoneNumber { number 0 : string  type 1 : integer }
    phone 3 : *PhoneNumber
  }
  .AddressBook { person 0 : *Person(id) }
  .Big { ints 0 : *integer  doubles 1 : *double  names 2 : *string  items 3 : *Item }
  .Item { id 0 : integer  name 1 : string  ok 2 : boolean }
)";

class Fixture {
 public:
  Fixture() : L_(luaL_newstate()) {
    luaL_openlibs(L_);
    // Registers the module as loaded before the setup chunk runs, so that its require call finds
    // it. The 0 keeps it from becoming a global, and the copy left on the stack is popped.
    luaL_requiref(L_, "sproto.core", luaopen_sproto_core, 0);
    lua_pop(L_, 1);
    std::string schema = sproto::CompileSchema(kSchema);
    if (luaL_loadstring(L_, kSetup) != LUA_OK) throw std::runtime_error(lua_tostring(L_, -1));
    // Pushed with its length because the compiled schema is binary and may hold zero bytes. The
    // chunk reads it as its vararg.
    lua_pushlstring(L_, schema.data(), schema.size());
    if (lua_pcall(L_, 1, 0, 0) != LUA_OK) throw std::runtime_error(lua_tostring(L_, -1));
  }
  ~Fixture() { lua_close(L_); }

  lua_State* L() const { return L_; }
  std::string Bytes(const char* global) const {
    lua_getglobal(L_, global);
    size_t n;
    // The pointer belongs to Lua, so the bytes are copied before the pop, and by length so that
    // embedded zeros survive.
    const char* s = lua_tolstring(L_, -1, &n);
    std::string out(s, n);
    lua_pop(L_, 1);
    return out;
  }

 private:
  lua_State* L_;
};

Fixture& Shared() {
  // Built on the first call. Callers reach it before their timed loop, so the setup cost stays out
  // of the results.
  static Fixture fixture;
  return fixture;
}

// Calls global `function`(`type`, `value`) once per iteration.
void CallLua(benchmark::State& state, const char* function, const char* type, const char* value,
             const char* bytes) {
  lua_State* L = Shared().L();
  // The encoded size is the measure for both directions, which keeps encode and decode rates
  // comparable.
  size_t size = Shared().Bytes(bytes).size();
  for (auto _ : state) {
    lua_getglobal(L, function);
    lua_getglobal(L, type);
    lua_getglobal(L, value);
    // An unprotected call: a Lua error here would end the process through Lua's panic handler. The
    // single result is popped each time, so the stack does not grow with the iterations.
    lua_call(L, 2, 1);
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.SetLabel(std::to_string(size) + " bytes");
}

void BM_EncodeAddressBook(benchmark::State& s) {
  CallLua(s, "encode", "book", "bookValue", "bookBytes");
}
void BM_DecodeAddressBook(benchmark::State& s) {
  CallLua(s, "decode", "book", "bookBytes", "bookBytes");
}
void BM_Encode64K(benchmark::State& s) {
  CallLua(s, "encode", "big", "bigValue", "bigBytes");
}
void BM_Decode64K(benchmark::State& s) {
  CallLua(s, "decode", "big", "bigBytes", "bigBytes");
}
BENCHMARK(BM_EncodeAddressBook);
BENCHMARK(BM_DecodeAddressBook);
BENCHMARK(BM_Encode64K);
BENCHMARK(BM_Decode64K);

const char* Message(int which) {
  return which == 0 ? "bookBytes" : "bigBytes";
}

void BM_Memcpy(benchmark::State& state) {
  std::string in = Shared().Bytes(Message(static_cast<int>(state.range(0))));
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    // Together with the clobber below, this keeps the compiler from dropping a copy whose result
    // nobody reads.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_Pack(benchmark::State& state) {
  std::string in = Shared().Bytes(Message(static_cast<int>(state.range(0))));
  // Pack is given no capacity for its output, so the buffer must have its full bound before the
  // call.
  std::vector<uint8_t> out(sproto::PackBound(in.size()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        sproto::Pack(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_Unpack(benchmark::State& state) {
  std::string raw = Shared().Bytes(Message(static_cast<int>(state.range(0))));
  std::vector<uint8_t> packed(sproto::PackBound(raw.size()));
  // Pack runs first, into the full bound, and its returned length then trims the vector to the
  // packed bytes.
  packed.resize(sproto::Pack(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), packed.data()));
  std::vector<uint8_t> out(static_cast<size_t>(sproto::UnpackedSize(packed.data(), packed.size())));
  for (auto _ : state) {
    // The size pass is timed as well, because the output has to be sized before Unpack can write
    // to it.
    benchmark::DoNotOptimize(sproto::UnpackedSize(packed.data(), packed.size()));
    sproto::Unpack(packed.data(), packed.size(), out.data());
    benchmark::ClobberMemory();
  }
  // Measured against the unpacked bytes, the same bytes memcpy and pack move.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
}

// Through Lua, as scripts call them (argument checks, scratch buffer, result string).
void BM_CorePack(benchmark::State& state) {
  lua_State* L = Shared().L();
  const char* bytes = Message(static_cast<int>(state.range(0)));
  size_t size = Shared().Bytes(bytes).size();
  lua_getglobal(L, "require");
  lua_pushliteral(L, "sproto.core");
  lua_call(L, 1, 1);
  lua_getfield(L, -1, "pack");
  int pack = lua_gettop(L);
  for (auto _ : state) {
    // The call consumes the function, so a copy is pushed and the original stays at its absolute
    // index.
    lua_pushvalue(L, pack);
    lua_getglobal(L, bytes);
    lua_call(L, 1, 1);
    lua_pop(L, 1);
  }
  // Drops the function and the module below it. From an empty stack the module is at 1 and pack at
  // 2, so this returns to 0.
  lua_settop(L, pack - 2);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Unpacks, through Lua, what pack made of the same bytes.
void BM_CoreUnpack(benchmark::State& state) {
  lua_State* L = Shared().L();
  const char* bytes = Message(static_cast<int>(state.range(0)));
  size_t size = Shared().Bytes(bytes).size();
  lua_getglobal(L, "require");
  lua_pushliteral(L, "sproto.core");
  lua_call(L, 1, 1);
  lua_getfield(L, -1, "unpack");
  int unpack = lua_gettop(L);
  // The module is now at -2, below unpack. Calling pack replaces function and argument with one
  // result, so the packed string lands just above unpack.
  lua_getfield(L, -2, "pack");
  lua_getglobal(L, bytes);
  lua_call(L, 1, 1);
  int packed = lua_gettop(L);
  for (auto _ : state) {
    lua_pushvalue(L, unpack);
    lua_pushvalue(L, packed);
    lua_call(L, 1, 1);
    lua_pop(L, 1);
  }
  lua_settop(L, unpack - 2);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Argument: 0 = AddressBook (130 bytes), 1 = the 64 KB message.
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1);
BENCHMARK(BM_Pack)->Arg(0)->Arg(1);
BENCHMARK(BM_Unpack)->Arg(0)->Arg(1);
BENCHMARK(BM_CorePack)->Arg(0)->Arg(1);
BENCHMARK(BM_CoreUnpack)->Arg(0)->Arg(1);

}  // namespace
