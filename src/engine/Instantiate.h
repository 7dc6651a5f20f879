#pragma once
// Copies of templates and of live scene objects. The copy's root is named after the original
// with "(Clone)" appended; its components wake as the copy takes its place.
//
// Placement: without a parent the copy is a root of the current scene placed where the
// original is in the world (a template's placement is its root's). With a parent the copy
// keeps the original's local placement relative to the new parent, or, with
// worldPositionStays, its world placement. The copy's active flags are the original's.

#include <memory>

#include "engine/SceneObject.h"
#include "engine/Template.h"

namespace engine {

// Throws std::invalid_argument for a destroyed template, std::runtime_error when its
// description does not build (an unknown component type, say).
std::shared_ptr<SceneObject> Instantiate(const Template& original, Transform* parent = nullptr,
                                         bool worldPositionStays = false);
// Throws std::invalid_argument for a destroyed original.
std::shared_ptr<SceneObject> Instantiate(const SceneObject& original, Transform* parent = nullptr,
                                         bool worldPositionStays = false);

}  // namespace engine
