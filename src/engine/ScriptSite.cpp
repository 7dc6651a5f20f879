// The script call site, as the script host tells it.

#include "engine/ScriptSite.h"

namespace engine {
namespace {

ScriptSite::Provider& provider() {
  static ScriptSite::Provider p;
  return p;
}

}  // namespace

void ScriptSite::SetProvider(Provider p) {
  provider() = std::move(p);
}

std::string ScriptSite::Current() {
  return provider() ? provider()() : std::string();
}

std::string ScriptSite::At() {
  const std::string site = Current();
  return site.empty() ? "" : " at " + site;
}

}  // namespace engine
