#pragma once
// The Lua module "sproto.core": newproto, deleteproto, dumpproto, querytype, decode,
// protocol, loadproto, saveproto, default, encode, pack and unpack. Schemas and types reach
// Lua as light userdata; a NULL light userdata is the "response nil" marker of protocol().
// The host registers the opener as package.preload["sproto.core"].

struct lua_State;

extern "C" int luaopen_sproto_core(lua_State* L);
