#pragma once
// Script bindings of the Utils and HostUtils members beyond the time helpers (which BindCommon
// registers on the same class):
//   Utils  static CreateInstance(template [, parent, isActive]) (a template or a scene
//          object), FileStreamLoadTexture, FileReadAllText, FileWriteAllText, GetSprite,
//          SetBtnSprite, GetChildGameObject, RemoveChildren, FocusItemInScrollY,
//          FocusItemInScrollX, CleanMemory
// Needs the classes of BindEngine and BindAssets (scene objects, templates, sprites, buttons),
// and must run before the scripts first touch CS.Utils.

namespace luabind {
class State;
}

void BindUtils(luabind::State& lua);
