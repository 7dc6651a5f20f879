#pragma once
// Any asset as a Lua value: pushed as the class of what it is (a text asset, template,
// texture, sprite atlas or material) when that class is bound, else as Engine.Asset; taken
// from any asset object.

#include <memory>

#include "engine/Asset.h"
#include "engine/SpriteAtlas.h"
#include "engine/Template.h"
#include "engine/Texture2D.h"
#include "engine/render/Material.h"
#include "luabind/Stack.h"

struct AnyAsset {
  std::shared_ptr<engine::Asset> asset;
};

template <>
struct luabind::Stack<AnyAsset> {
  static bool Is(lua_State* L, int i) { return Stack<std::shared_ptr<engine::Asset>>::Is(L, i); }
  static AnyAsset Get(lua_State* L, int i) { return {Stack<std::shared_ptr<engine::Asset>>::Get(L, i)}; }
  static void Push(lua_State* L, const AnyAsset& v) {
    const auto& a = v.asset;
    if (!a) return lua_pushnil(L);
    switch (a->Type()) {
      case engine::AssetType::Text:
        return PushAs<engine::TextAsset>(L, a);
      case engine::AssetType::Template:
        return PushAs<engine::Template>(L, a);
      case engine::AssetType::Texture:
        return PushAs<engine::Texture2D>(L, a);
      case engine::AssetType::SpriteAtlas:
        return PushAs<engine::SpriteAtlas>(L, a);
      case engine::AssetType::Material:
        return PushAs<engine::Material>(L, a);
      default:
        return PushShared(L, a);
    }
  }

 private:
  template <class T>
  static void PushAs(lua_State* L, const std::shared_ptr<engine::Asset>& a) {
    if (ClassOf<T>(L))
      PushShared(L, std::static_pointer_cast<T>(a));
    else
      PushShared(L, a);
  }
};
