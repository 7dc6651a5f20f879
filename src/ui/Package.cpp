/*
 * Keeps the added packages, the shown windows and the registered fonts in function-local statics,
 * and builds element trees from the packages' JSON. Add parses a file and stores it under the name
 * it gives; CreateObject looks a component up there and hands its description to
 * Element::FromDescription, which can lead back into CreateObject for a component nested inside. A
 * stack of the components being made spans those nested calls and serves both cycle detection and
 * error messages. Show and Hide edit the window list, whose last entry is the topmost for hit
 * tests.
 */
#include "ui/Package.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>

#include "engine/Application.h"
#include "engine/GameFile.h"
#include "engine/Resources.h"
#include "ui/Stage.h"
#include "ui/Timers.h"

namespace ui {
namespace {

std::map<std::string, nlohmann::json>& packages() {
  static std::map<std::string, nlohmann::json> map;
  return map;
}

// Never destroyed: windows held by scene objects are destroyed with the engine's world, which
// may outlive this file's statics at exit.
std::vector<Window*>& windows() {
  static auto* list = new std::vector<Window*>();
  return *list;
}

// The components being made now, outermost first.
std::vector<std::pair<std::string, std::string>>& making() {
  static std::vector<std::pair<std::string, std::string>> chain;
  return chain;
}

std::string Chain(const std::vector<std::pair<std::string, std::string>>& chain) {
  std::string text;
  for (const auto& [package, component] : chain)
    text += (text.empty() ? "" : " -> ") + package + "/" + component;
  return text;
}

std::string Named(const std::string& package, const std::string& component) {
  return "UI package '" + package + "' component '" + component + "'";
}

PackageError Fault(const std::string& package, const std::string& component, const std::exception& e) {
  return PackageError(Named(package, component) + ": " + e.what());
}

std::map<std::string, std::string>& fonts() {
  static std::map<std::string, std::string> map;
  return map;
}

}  // namespace

const engine::Schema& Packages::FileSchema() {
  static const engine::Schema components = engine::Schema().AnyKey(Element::DescriptionRule());
  static const engine::Schema file = engine::Schema()
                                         .Key("name", engine::Schema::String())
                                         .Key("components", engine::Schema::Object(components));
  return file;
}

std::string Packages::Add(const std::string& resourcePath) {
  auto bytes = engine::Resources::ReadFile(resourcePath, ".json");
  if (!bytes) throw std::runtime_error("UI package '" + resourcePath + "' not found");
  nlohmann::json description;
  // Nesting is bounded before anything walks the tree recursively (copies, element trees).
  auto bounded = [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    // The parser calls this while it reads, so a file nested too deep is refused before its tree
    // is complete. The throw lands in the std::exception handler below, which adds the package
    // path.
    if (depth > kMaxJsonDepth)
      throw std::runtime_error("its JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    return true;
  };
  const std::string file = resourcePath + ".json";
  try {
    description = nlohmann::json::parse(*bytes, bounded);
  } catch (const nlohmann::json::parse_error& e) {
    throw std::runtime_error("UI package '" + resourcePath +
                             "' is malformed: " + engine::GameFile::Describe(e, *bytes, file));
  } catch (const std::exception& e) {
    throw std::runtime_error("UI package '" + resourcePath + "' is malformed: " + e.what());
  }
  auto name = description.is_object() ? description.find("name") : description.end();
  // The order of these tests matters: value() throws on anything but an object, and a description
  // that is no object has already stopped at the first test.
  if (name == description.end() || !name->is_string() || name->get_ref<const std::string&>().empty() ||
      !description.value("components", nlohmann::json()).is_object())
    throw std::runtime_error("UI package '" + resourcePath + "' needs a name and components");
  std::string packageName = name->get<std::string>();
  engine::GameFile::Warn(file, FileSchema().Check(description));
  // emplace leaves an existing entry alone, so a second file with the same name is still checked
  // for unknown keys and its name returned, but its components are dropped.
  packages().emplace(packageName, std::move(description));
  return packageName;
}

std::shared_ptr<Element> Packages::CreateObject(const std::string& package, const std::string& component) {
  auto it = packages().find(package);
  if (it == packages().end()) throw PackageError("UI package '" + package + "' has not been added");
  const auto& components = it->second["components"];
  if (!components.contains(component))
    throw PackageError("UI package '" + package + "' has no component '" + component + "'");
  auto& chain = making();
  // Only components still being made are in the chain, so siblings may use the same component. If
  // P/A makes P/C and that asks for P/A again, the message ends in "P/A -> P/C -> P/A".
  if (std::ranges::find(chain, std::pair(package, component)) != chain.end()) {
    auto cycle = chain;
    cycle.emplace_back(package, component);
    throw NestingError(Named(package, component) + " contains itself: " + Chain(cycle));
  }
  chain.emplace_back(package, component);
  // Pops the entry on a return and on a throw alike, so a failed component doesn't look like a
  // cycle when it is next asked for. It is declared after the push, so the cycle error above pops
  // nothing.
  struct Made {
    ~Made() { making().pop_back(); }
  } made;
  std::shared_ptr<Element> element;
  try {
    element = Element::FromDescription(components[component]);
  } catch (const PackageError&) {
    // This handler has to come before the one for std::runtime_error, a base of PackageError;
    // otherwise each enclosing component would wrap the message again, and a NestingError would
    // lose its type.
    throw;  // names the component it is about
  } catch (const nlohmann::json::exception& e) {
    // The JSON library's exceptions derive straight from std::exception, so neither handler below
    // would catch them.
    throw PackageError(Named(package, component) + " is malformed: " + e.what());
  } catch (const std::runtime_error& e) {
    throw Fault(package, component, e);
  } catch (const std::invalid_argument& e) {  // a setter's refusal, such as a loader's bad url
    throw Fault(package, component, e);
  }
  element->SetName(component);
  return element;
}

void Packages::FailNesting(const std::string& what) {
  const auto& chain = making();
  // The chain is empty when elements are built outside CreateObject; there is no component to name
  // then.
  if (chain.empty()) throw NestingError("UI elements " + what);
  throw NestingError(Named(chain.back().first, chain.back().second) + " " + what + ": " + Chain(chain));
}

void Packages::Clear() {
  packages().clear();
}

void Window::SetSize(float width, float height) {
  if (!contentPane) return;
  contentPane->width = width;
  contentPane->height = height;
}

void Window::Show() {
  // Showing a shown window neither lists it twice nor raises it; Hide followed by Show moves it to
  // the top.
  if (showing_) return;
  showing_ = true;
  windows().push_back(this);
}

void Window::Hide() {
  showing_ = false;
  std::erase(windows(), this);
}

Window::~Window() {
  // The list holds raw pointers, so an entry left behind would dangle.
  std::erase(windows(), this);
}

void Window::Dispose() {
  Hide();
  contentPane.reset();
}

void Root::RegisterFont(const std::string& name, std::string data) {
  fonts()[name] = std::move(data);
}
bool Root::HasFont(const std::string& name) {
  return fonts().contains(name);
}
const std::string* Root::FontData(const std::string& name) {
  auto it = fonts().find(name);
  return it == fonts().end() ? nullptr : &it->second;
}
const std::vector<Window*>& Root::Windows() {
  return windows();
}

// Splits at the first slash: "Panel/list/item" looks for a pane named "Panel" and asks it for
// "list/item". When several panes share the name, a failed search in one goes on to the next, in
// the order they were shown.
Element* Root::FindPath(const std::string& path) {
  size_t slash = path.find('/');
  std::string first = path.substr(0, slash);
  for (Window* w : windows()) {
    if (!w->contentPane || w->contentPane->Name() != first) continue;
    if (slash == std::string::npos) return w->contentPane.get();
    if (Element* found = w->contentPane->FindPath(path.substr(slash + 1))) return found;
  }
  return nullptr;
}

// Only records the flag; the press event itself is sent by Stage::PointerDown, which sets the flag
// too.
void Root::PointerDown(float px, float py) {
  engine::Vector2 p = Stage::ScreenToUi({px, py});
  touchOverUI = Stage::HitTest(p.x, p.y).overUi;
}

std::vector<Element*> Root::RaycastAll(float px, float py) {
  auto [ux, uy] = Stage::ScreenToUi({px, py});
  std::vector<Element*> touchable;
  for (auto w = windows().rbegin(); w != windows().rend(); ++w)
    if ((*w)->contentPane) {
      std::vector<Element*> hits;
      (*w)->contentPane->HitTestAll(ux, uy, hits);
      for (Element* hit : hits)
        if (hit->Touchable()) touchable.push_back(hit);
    }
  return touchable;
}

void Root::Reset() {
  // Walks a copy because Dispose erases each window from the list itself.
  for (Window* w : std::vector(windows())) w->Dispose();
  Packages::Clear();
  fonts().clear();
  defaultFont.clear();
  touchOverUI = false;
  Stage::Reset();
  Timers::Clear();
}

}  // namespace ui
