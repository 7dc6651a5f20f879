#pragma once
// The engine's value types and the engine kinds beyond scene objects, transforms and the
// process facts of HostBindings.h, as scripts see them under CS.Engine (README.md beside this
// file lists every member).
//
// BindEngineValues (run by BindEngine, so that every other binding finds them) registers
// Engine.Vector2, Vector3, Quaternion, Color and Bounds, with their maths as methods, static
// functions and operators (+, -, * and / where they mean something, unary -).
//
// BindEngineTypes (after BindEngine and BindAssets, whose Engine.Component and Engine.Asset
// the classes extend) registers Engine.Light, Renderer, MeshRenderer, SkinnedMeshRenderer,
// Material, PropertyBlock, TextAsset, RenderSettings, QualitySettings, SystemInfo and
// Resources, and SceneObject:GetComponent(kind) / AddComponent(kind), where a kind is a
// class table (CS.Engine.Light) or a name ("Light", "Engine.Light").

namespace luabind {
class State;
}

void BindEngineValues(luabind::State& lua);
void BindEngineTypes(luabind::State& lua);
