// Fuzzes particle settings as a template or scene file gives them (the "fields" of a
// ParticleSystem component), then runs the system: any text must configure a system or be
// refused with std::invalid_argument, and a configured one must simulate, emit and stay within
// its maxParticles. Seeds: the example's steam, and systems with bursts, shapes and keys.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/LifecycleLog.h"
#include "engine/render/RenderSystem.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/particles/ParticleSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  [[maybe_unused]] static const bool registered = [] {
    engine::RegisterCoreComponents();
    engine::RegisterRenderComponents();
    engine::RegisterParticleComponents();
    return true;
  }();
  const auto fields = nlohmann::json::parse(data, data + size, nullptr, false);
  if (fields.is_discarded()) return 0;
  engine::World::Get().Reset();
  auto object = engine::SceneObject::Create("effect");
  object->SetActive(false);
  auto* system = object->AddComponent<engine::ParticleSystem>();
  try {
    system->Configure(fields);
  } catch (const std::invalid_argument&) {
    return 0;
  } catch (const nlohmann::json::exception&) {
    return 0;
  }
  object->SetActive(true);
  system->Simulate(0.75f);
  system->Emit(25);
  system->Simulate(0.1f);
  if (system->ParticleCount() > system->maxParticles) {
    std::fprintf(stderr, "check failed: at most maxParticles live particles\n");
    std::abort();
  }
  for (const auto& particle : system->Particles()) {
    (void)system->ColorOf(particle);
    (void)system->SizeOf(particle);
  }
  engine::World::Get().Reset();
  return 0;
}
