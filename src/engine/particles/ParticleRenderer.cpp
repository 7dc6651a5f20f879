// Billboard vertex data of particle systems, their vertex batch and the billboard program.

#include "engine/particles/ParticleRenderer.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <map>
#include <memory>
#include <numeric>

#include <glm/gtc/type_ptr.hpp>

#include "engine/Texture2D.h"
#include "engine/Transform.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/GlContext.h"
#include "engine/render/GlTexture.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Shaders.h"
#include "engine/render/VertexBatch.h"

namespace engine {
namespace {

// Builds particle quads on the CPU, uploads them and draws them system by system with one shared
// program. For each system Draw has BuildBillboards fill the shared vertex list, CoverQuads make
// the index buffer long enough and BuffersOf find or make the vertex array, in that order, because
// a new vertex array records the index buffer. All of this lives in one process-wide state without
// locks, so calls must come from one thread, the one with the GL context. Forget and Reset release
// the GL objects, or just the bookkeeping when the context is already gone.
const char* kBillboardVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// Without a texture, a soft round spot: full in the middle, fading to nothing at the edge.
const char* kBillboardFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform int uTextured;
uniform vec4 uTint;
out vec4 fragColor;
void main() {
  vec4 texel;
  if (uTextured == 1) {
    texel = texture(uTexture, vUv);
  } else {
    float a = clamp(1.0 - length(vUv * 2.0 - 1.0), 0.0, 1.0);
    texel = vec4(1.0, 1.0, 1.0, a * a * (3.0 - 2.0 * a));
  }
  fragColor = vColor * uTint * texel;
}
)";

struct State {
  std::unique_ptr<ShaderProgram> program;
  // Every system's quads in turn, a fresh store each, over one index buffer: quads are
  // always 0 1 2, 0 2 3 of their four corners.
  VertexBatch quads{sizeof(BillboardVertex),
                    {{3, VertexAttribute::Type::Float, offsetof(BillboardVertex, x)},
                     {2, VertexAttribute::Type::Float, offsetof(BillboardVertex, u)},
                     {4, VertexAttribute::Type::NormalizedByte, offsetof(BillboardVertex, r)}}};
  size_t quadCapacity = 0;  // quads the index buffer covers
  GlTextureCache textures;
  std::vector<BillboardVertex> vertices;
  // Scratch of BuildBillboards, kept to spare allocations every frame.
  std::vector<Vector3> positions;
  std::vector<uint64_t> keyed;
  std::vector<uint32_t> order;
};

// Never destroyed: systems that outlive main's statics still tell it they are gone.
State& state() {
  static State* s = new State;
  return *s;
}

uint8_t Byte(float channel) {
  // Adding 0.5 before the truncating cast rounds to the nearest step: 0.5 becomes 127.5, then 128.
  // Clamping comes first because a colour above 1 would not fit the byte.
  return static_cast<uint8_t>(std::clamp(channel, 0.0f, 1.0f) * 255.0f + 0.5f);
}

void CoverQuads(size_t quads) {
  State& s = state();
  if (quads <= s.quadCapacity) return;
  size_t capacity = std::max<size_t>(quads, s.quadCapacity * 2);
  std::vector<uint32_t> indices;
  indices.reserve(capacity * 6);
  for (uint32_t q = 0; q < capacity; ++q)
    for (uint32_t corner : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(q * 4 + corner);
  s.quads.UploadIndices(indices);
  s.quadCapacity = capacity;
}

}  // namespace

bool ParticleRenderer::IsAdditive(const ParticleSystem& system) {
  // A system without a material, or with an unknown shader, counts as alpha-blended and is
  // therefore sorted. Exists is asked first so that Describe only sees known names.
  return system.material && Shaders::Exists(system.material->ShaderName()) &&
         Shaders::Describe(system.material->ShaderName()).additive;
}

void ParticleRenderer::BuildBillboards(const ParticleSystem& system, Vector3 right, Vector3 up, Vector3 eye,
                                       bool sorted, std::vector<BillboardVertex>& out) {
  const std::vector<Particle>& particles = system.Particles();
  const bool local = system.simulationSpace == ParticleSpace::Local;
  // In the local space every particle takes the object's placement; one matrix does it.
  glm::mat4 model(1);
  if (local) {
    const Transform& t = system.transform();
    // The images of the origin and of the three unit points give the matrix's columns; subtracting
    // o takes the translation out of the axes. Each particle then costs one matrix product instead
    // of a TransformPoint call.
    Vector3 o = t.TransformPoint({}), x = t.TransformPoint({1, 0, 0}) - o,
            y = t.TransformPoint({0, 1, 0}) - o, z = t.TransformPoint({0, 0, 1}) - o;
    model = glm::mat4(glm::vec4(x.x, x.y, x.z, 0), glm::vec4(y.x, y.y, y.z, 0), glm::vec4(z.x, z.y, z.z, 0),
                      glm::vec4(o.x, o.y, o.z, 1));
  }
  auto world = [&](const Particle& p) {
    if (!local) return p.position;
    glm::vec4 w = model * glm::vec4(p.position.x, p.position.y, p.position.z, 1);
    return Vector3{w.x, w.y, w.z};
  };
  State& s = state();
  // World positions are worked out once, as both the sort and the corners need them.
  s.positions.resize(particles.size());
  for (size_t i = 0; i < particles.size(); ++i) s.positions[i] = world(particles[i]);
  s.order.resize(particles.size());
  if (sorted) {
    // Squared distances are never negative, so their bits order like the numbers: one integer
    // key a particle, with its index below, sorts faster than pairs of floats.
    s.keyed.resize(particles.size());
    for (uint32_t i = 0; i < particles.size(); ++i) {
      Vector3 d = s.positions[i] - eye;
      // The squared distance fills the upper half and so decides the order: 4.0 is 0x40800000 and
      // 1.0 is 0x3f800000, so the farther particle has the larger key. The index matters only
      // between equal distances.
      s.keyed[i] = static_cast<uint64_t>(std::bit_cast<uint32_t>(Vector3::Dot(d, d))) << 32 | i;
    }
    // Descending order puts the farthest first, as blending over what lies behind requires.
    std::sort(s.keyed.begin(), s.keyed.end(), std::greater<>());
    // The narrowing cast drops the distance and leaves the index.
    for (size_t i = 0; i < particles.size(); ++i) s.order[i] = static_cast<uint32_t>(s.keyed[i]);
  } else {
    std::iota(s.order.begin(), s.order.end(), 0u);
  }
  // Sized in full before the pointer is taken, since a later growth would leave it dangling. No
  // particles gives an empty list.
  out.resize(particles.size() * 4);
  BillboardVertex* v = out.data();
  for (uint32_t i : s.order) {
    const Particle& p = particles[i];
    const Vector3 centre = s.positions[i];
    // The size is the full edge length, so each corner lies half of it from the centre along both
    // axes.
    const float half = system.SizeOf(p) * 0.5f;
    const Vector3 r = right * half, u = up * half;
    const Color c = system.ColorOf(p);
    const uint8_t cr = Byte(c.r), cg = Byte(c.g), cb = Byte(c.b), ca = Byte(c.a);
    // Image rows run from the top, so the top corners sample the texture's first row.
    const Vector3 corners[4] = {centre - r - u, centre + r - u, centre + r + u, centre - r + u};
    const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k)
      *v++ = {corners[k].x, corners[k].y, corners[k].z, uvs[k][0], uvs[k][1], cr, cg, cb, ca};
  }
}

void ParticleRenderer::Draw(const std::vector<ParticleSystem*>& systems, const glm::mat4& view,
                            const glm::mat4& projection) {
  State& s = state();
  if (!s.program)
    s.program = std::make_unique<ShaderProgram>("billboards", kBillboardVertex, kBillboardFragment);
  const glm::mat4 inverse = glm::inverse(view);
  const Vector3 right{inverse[0].x, inverse[0].y, inverse[0].z}, up{inverse[1].x, inverse[1].y, inverse[1].z},
      eye{inverse[3].x, inverse[3].y, inverse[3].z};
  const glm::mat4 viewProj = projection * view;
  s.textures.DropExpired();
  s.program->Use();
  s.program->Set("uViewProj", viewProj);
  s.program->Set("uTexture", 0);
  for (ParticleSystem* system : systems) {
    if (system->ParticleCount() == 0) continue;
    const bool additive = IsAdditive(*system);
    BuildBillboards(*system, right, up, eye, !additive, s.vertices);
    CoverQuads(static_cast<size_t>(system->ParticleCount()));
    s.quads.Upload(s.vertices, VertexBatch::Usage::Streamed);
    Color tint{1, 1, 1, 1};
    if (system->material) tint = system->material->Values().FindColor("_TintColor").value_or(tint);
    s.program->Set("uTint", tint);
    // A destroyed texture has no pixels left: such a system draws its round spots.
    const bool textured = system->texture && !system->texture->IsDestroyed();
    s.program->Set("uTextured", textured ? 1 : 0);
    if (textured) BindTexture(0, s.textures.Of(system->texture));
    SetBlend(additive ? Blend::Additive : Blend::Alpha);
    s.quads.DrawIndexed(system->ParticleCount() * 6);
  }
  VertexBatch::Unbind();
  SetBlend(Blend::Alpha);
}

void ParticleRenderer::Install() {
  RenderSystem::AddScenePass({[](Component& component) {
                                auto* system = dynamic_cast<ParticleSystem*>(&component);
                                return system && system->Enabled() && !system->IsDestroyed();
                              },
                              [](const std::vector<Component*>& components, const Camera& camera) {
                                std::vector<ParticleSystem*> systems;
                                for (Component* c : components)
                                  systems.push_back(static_cast<ParticleSystem*>(c));
                                Draw(systems, camera.ViewMatrix(), camera.ProjectionMatrix());
                              },
                              Reset});
}

void ParticleRenderer::Reset() {
  State& s = state();
  s.quads.Release();
  s.quadCapacity = 0;
  if (GlContext::Exists()) s.program.reset();
  s.textures.Reset();
}

}  // namespace engine
