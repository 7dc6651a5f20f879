// Script bindings of the Utils members that reach scene objects, files, sprites and the UI.

#include "assets/UtilsBindings.h"

#include "assets/HostUtils.h"
#include "common/Utils.h"
#include "engine/Handles.h"
#include "luabind/State.h"
#include "ui/ScrollPane.h"

using engine::SceneObject;
using engine::Transform;

namespace {

// Shared by the two drawn-UI overloads below. All three pointers are checked first, because the
// parent walk and the final call both dereference them.
void FocusInPane(ui::Element* item, ui::Element* content, ui::ScrollPane* view, float offset, bool vertical) {
  if (!item || !content || !view)
    throw std::invalid_argument("FocusItemInScroll needs an item, a content and a pane");
  // The walk starts at the content itself, so passing the pane as its own content succeeds at
  // once; otherwise it climbs parent by parent until it meets the pane or runs out. The content
  // serves this check alone, and FocusItem is given just the item.
  const ui::Element* inside = content;
  while (inside && inside != view) inside = inside->Parent();
  if (!inside) throw std::invalid_argument("FocusItemInScroll: the content is not in the scroll pane");
  view->FocusItem(*item, offset, vertical);
}

}  // namespace

// Several names are registered more than once with different parameter lists, such as
// CreateInstance for a template or a scene object, each with one argument or three. Members whose
// signature already suits are bound directly; the lambdas adapt the others, so a change to a Utils
// signature may need its lambda changed too.
void BindUtils(luabind::State& lua) {
  lua.Class<Utils>("Utils")
      .StaticMethod("CreateInstance",
                    [](std::shared_ptr<engine::Template> prefab) {
                      // HandleOf takes a plain pointer. The temporary that CreateInstance returns
                      // lives until the end of this statement, so the pointer is still good while
                      // the handle is made; splitting the line must keep that result in a
                      // variable.
                      return HandleOf(Utils::CreateInstance(prefab.get()).get());
                    })
      .StaticMethod("CreateInstance",
                    [](SceneObject* prefab) { return HandleOf(Utils::CreateInstance(prefab).get()); })
      .StaticMethod("CreateInstance",
                    [](std::shared_ptr<engine::Template> prefab, Transform* parent, bool isActive) {
                      // The three-argument form passes parent and isActive on unchanged, so their
                      // meaning is settled in Utils alone.
                      return HandleOf(Utils::CreateInstance(prefab.get(), parent, isActive).get());
                    })
      .StaticMethod("CreateInstance",
                    [](SceneObject* prefab, Transform* parent, bool isActive) {
                      // Here the source is a scene object, not a template, but the result is
                      // wrapped in the same way.
                      return HandleOf(Utils::CreateInstance(prefab, parent, isActive).get());
                    })
      .StaticMethod("FileStreamLoadTexture", &Utils::FileStreamLoadTexture)
      .StaticMethod("FileReadAllText", &Utils::FileReadAllText)
      .StaticMethod("FileWriteAllText",
                    [](std::string path, std::string data) { Utils::FileWriteAllText(path, data); })
      .StaticMethod("GetSprite", &HostUtils::GetSprite)
      .StaticMethod("SetBtnSprite", &HostUtils::SetBtnSprite)
      .StaticMethod("GetChildGameObject",
                    [](SceneObject* from, std::string withName) {
                      // The child comes back as a handle like the created objects, so scripts see
                      // one kind of object reference.
                      return HandleOf(Utils::GetChildGameObject(from, withName));
                    })
      .StaticMethod("RemoveChildren", &Utils::RemoveChildren)
      .StaticMethod("FocusItemInScrollY", &HostUtils::FocusItemInScrollY)
      .StaticMethod("FocusItemInScrollX", &HostUtils::FocusItemInScrollX)
      // The same on the drawn UI's scroll panes: the content is the pane or an element in it.
      .StaticMethod("FocusItemInScrollY",
                    [](ui::Element* item, ui::Element* content, ui::ScrollPane* view, float offset) {
                      // The last argument picks the axis: true scrolls vertically, for the Y form.
                      FocusInPane(item, content, view, offset, true);
                    })
      .StaticMethod("FocusItemInScrollX",
                    [](ui::Element* item, ui::Element* content, ui::ScrollPane* view, float offset) {
                      // The X form differs in this flag alone, so both axes share the same checks
                      // and errors.
                      FocusInPane(item, content, view, offset, false);
                    })
      .StaticMethod("CleanMemory", &HostUtils::CleanMemory);
}
