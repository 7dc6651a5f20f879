#pragma once
// UI packages, windows and the UI root. A package is a JSON file among the engine resources
// (resource path "GUI/Loading" is the file resources/GUI/Loading.json):
//
//   { "name": "Loading",
//     "components": { "LoadingPanel": { "width": 1280, "height": 720, "children": [
//         { "name": "loadBar", "type": "slider", "min": 0, "max": 100 } ] } } }
//
// README.md beside this file lists every element field for authors. Rectangles are in UI
// pixels relative to the parent, origin top left, y down; the UI root (Root::width x
// Root::height) covers the whole screen.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Math.h"
#include "ui/Element.h"

namespace ui {

// A component that cannot be made; the message names its package and the component.
class PackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A component whose making would never end: one that contains itself (through loaders' ui://
// urls or lists' items), or elements nested deeper than Packages::kMaxNesting. Loaders pass
// it on instead of warning, so the component asked for fails as a whole.
class NestingError : public PackageError {
 public:
  using PackageError::PackageError;
};

class Packages {
 public:
  // The deepest a package file's JSON may nest.
  static constexpr int kMaxJsonDepth = 256;
  // The deepest elements may nest in what one CreateObject makes, counting the elements of
  // the components its loaders and lists make inside it.
  static constexpr int kMaxNesting = 64;

  // Reads the package at an engine resource path; returns its name. Throws std::runtime_error
  // when it is missing or malformed. Adding a package twice keeps the first.
  static std::string Add(const std::string& resourcePath);
  // A package file: {"name": ..., "components": {NAME: element description}}. Adding a package
  // warns about every key its elements' types do not read.
  static const engine::Schema& FileSchema();
  // A new element tree of a package's component. Throws a PackageError when either is
  // unknown or the description is bad, a NestingError when it would never end.
  static std::shared_ptr<Element> CreateObject(const std::string& package, const std::string& component);
  // Throws a NestingError that names the component being made and the chain of components
  // being made, outermost first: "UI package 'P' component 'C' <what>: P/A -> P/C".
  [[noreturn]] static void FailNesting(const std::string& what);
  static void Clear();
};

class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  // A window that goes away while shown leaves the root's list.
  ~Window();

  std::shared_ptr<Element> contentPane;
  // A modal window dims everything below it with the root's modal layer colour and keeps
  // touches from reaching it.
  bool modal = false;

  void SetSize(float width, float height);
  void Show();
  // Leaves the root's list, keeping the content pane for another Show.
  void Hide();
  void Dispose();
  bool IsShowing() const { return showing_; }

 private:
  bool showing_ = false;
};

// The UI root: its size, the shown windows, fonts and the package-wide settings.
class Root {
 public:
  static inline float width = 1280;
  static inline float height = 720;
  static inline std::string defaultFont;
  static inline engine::Color modalLayerColor{0, 0, 0, 0.4f};
  // Whether the current touch went down over a UI element.
  static inline bool touchOverUI = false;

  // A font resource names font families, one a line, the preferred first (see README.md).
  static void RegisterFont(const std::string& name, std::string data);
  static bool HasFont(const std::string& name);
  // The registered resource's text, or nullptr.
  static const std::string* FontData(const std::string& name);
  static const std::vector<Window*>& Windows();
  // An element of a shown window by path: the content pane's name, then child names.
  static Element* FindPath(const std::string& path);
  // Sets touchOverUI for a press at a screen point (engine screen pixels, origin bottom left):
  // true when the stage's hit test finds a touchable element or a modal window under it.
  static void PointerDown(float px, float py);
  // The elements that take touches under a screen point (as for PointerDown), topmost
  // first, the last shown window's above the others'.
  static std::vector<Element*> RaycastAll(float px, float py);
  static void Reset();

 private:
  friend class Window;
};

}  // namespace ui
