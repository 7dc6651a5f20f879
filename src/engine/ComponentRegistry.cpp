#include "engine/ComponentRegistry.h"

#include <map>

namespace engine {
namespace {
std::map<std::string, ComponentRegistry::Factory, std::less<>>& factories() {
  static std::map<std::string, ComponentRegistry::Factory, std::less<>> map;
  return map;
}
}  // namespace

void ComponentRegistry::Register(std::string typeName, Factory factory) {
  factories()[std::move(typeName)] = std::move(factory);
}

std::shared_ptr<Component> ComponentRegistry::Create(std::string_view typeName) {
  auto it = factories().find(typeName);
  return it == factories().end() ? nullptr : it->second();
}

bool ComponentRegistry::Has(std::string_view typeName) {
  return factories().contains(typeName);
}

}  // namespace engine
