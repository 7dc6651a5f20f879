#pragma once
// Binds a component's script-visible settings from the list that also reads them from scene
// files and copies them into clones (engine/ComponentFields.h): each is read and written
// under its scene-file key.

#include "engine/ComponentFields.h"
#include "luabind/State.h"

namespace engine_bindings {

template <class T, class C, class... V>
void BindFields(luabind::ClassBuilder<T>& cls, const engine::ComponentFields<C, V...>& fields) {
  fields.ForEach([&](const auto& f) {
    if (f.use == engine::FieldUse::SceneAndScript) cls.Field(f.key, f.member);
  });
}

}  // namespace engine_bindings
