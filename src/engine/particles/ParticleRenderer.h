#pragma once
// Drawing of particle systems: every live particle becomes a camera-facing quad (four
// vertices of world position, texture coordinates and colour), written into one dynamic
// vertex batch, refilled for each system and drawn with one call per system. Draw is the render
// system's scene pass for particle systems: it runs in each camera's transparent phase, after
// the transparent renderers, with depth tested but not written. Alpha-blended systems are
// sorted back to front first; additive ones need not be.

#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/Math.h"

namespace engine {

class ParticleSystem;

struct BillboardVertex {
  float x, y, z;
  float u, v;
  uint8_t r, g, b, a;
};

class ParticleRenderer {
 public:
  // Whether the system's material asks for additive blending.
  static bool IsAdditive(const ParticleSystem& system);
  // Replaces `out` with the system's quads facing a camera with those world-space right and
  // up axes, back to front from `eye` when `sorted`.
  static void BuildBillboards(const ParticleSystem& system, Vector3 right, Vector3 up, Vector3 eye,
                              bool sorted, std::vector<BillboardVertex>& out);
  // Draws the systems that have particles, in order, into the bound target.
  static void Draw(const std::vector<ParticleSystem*>& systems, const glm::mat4& view,
                   const glm::mat4& projection);
  // Makes Draw the render system's scene pass for the enabled particle systems.
  static void Install();
  // Drops the GL objects (before the context goes away).
  static void Reset();
};

}  // namespace engine
