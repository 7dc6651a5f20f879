/*
 * Keeps two process-wide maps keyed by type name, one of factories and one of declared scene-file
 * keys. The templated Register fills both, so a name can have a factory and still no known keys.
 * Neither map has a lock.
 */
#include "engine/ComponentRegistry.h"

#include <map>

namespace engine {
namespace {
std::map<std::string, ComponentRegistry::Factory, std::less<>>& factories() {
  // Built on first use, so static initialisers of other source files can register types in any
  // order.
  static std::map<std::string, ComponentRegistry::Factory, std::less<>> map;
  return map;
}
std::map<std::string, std::vector<std::string>, std::less<>>& knownKeys() {
  static std::map<std::string, std::vector<std::string>, std::less<>> map;
  return map;
}
}  // namespace

void ComponentRegistry::Register(std::string typeName, Factory factory) {
  // A second registration of a name replaces the first factory.
  factories()[std::move(typeName)] = std::move(factory);
}

std::shared_ptr<Component> ComponentRegistry::Create(std::string_view typeName) {
  auto it = factories().find(typeName);
  return it == factories().end() ? nullptr : it->second();
}

bool ComponentRegistry::Has(std::string_view typeName) {
  return factories().contains(typeName);
}

const std::vector<std::string>* ComponentRegistry::KnownKeys(std::string_view typeName) {
  auto it = knownKeys().find(typeName);
  // The pointer aims into the map and stays valid as other types register.
  return it == knownKeys().end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentRegistry::Names() {
  std::vector<std::string> names;
  for (const auto& [name, factory] : factories()) names.push_back(name);
  return names;
}

void ComponentRegistry::SetKnownKeys(const std::string& typeName, std::vector<std::string> keys) {
  knownKeys()[typeName] = std::move(keys);
}

}  // namespace engine
