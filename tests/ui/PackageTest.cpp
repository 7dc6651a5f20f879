// UI packages read from the engine resources, windows on the UI root, lookup by path and the
// touch-over-UI flag.

#include <gtest/gtest.h>

#include <string>

#include "engine/Application.h"
#include "engine/Resources.h"
#include "ui/Package.h"

namespace {

// Exercises package loading, windows on the root, path lookup and pointer presses against package
// files in a test data folder. The usual path is Packages::Add, which registers a file under the
// name written inside it, then CreateObject, which builds a component by package name, then a
// Window that shows it so that Root can find and hit its elements. Packages, fonts, shown windows
// and touchOverUI are static state, so the root is reset before and after each test.
class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Resources::SetFolder(VELMORA_TEST_DATA);
    ui::Root::Reset();
  }
  // A test body's locals, its windows among them, are already destroyed when this runs.
  void TearDown() override { ui::Root::Reset(); }

  // A shown window whose pane is the package "Test"'s component "Panel".
  std::unique_ptr<ui::Window> ShowPanel() {
    // CreateObject knows a package by name only after this call; without it "Test" counts as not
    // added and throws.
    ui::Packages::Add("GUI/Test");
    auto window = std::make_unique<ui::Window>();
    window->contentPane = ui::Packages::CreateObject("Test", "Panel");
    window->Show();
    // The caller owns the window. Letting go of the pointer destroys it and takes it off the root,
    // so a test must hold it for as long as it expects lookups or hits.
    return window;
  }
};

// Gives the message of a std::runtime_error, or "no error" when f returns, so that a search for
// the expected text fails when nothing was thrown. Exceptions of other kinds, such as
// std::invalid_argument, pass through and fail the test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

TEST_F(PackageTest, BadPackagesAreRejectedWithTheirPath) {
  struct Case {
    const char* path;
    const char* message;
  };
  const Case cases[] = {
      {"GUI/Missing", "UI package 'GUI/Missing' not found"},
      {"GUI/Malformed", "UI package 'GUI/Malformed' is malformed"},
      {"GUI/Nameless", "UI package 'GUI/Nameless' needs a name and components"},
      {"GUI/NoComponents", "UI package 'GUI/NoComponents' needs a name and components"},
      {"GUI/NotAnObject", "UI package 'GUI/NotAnObject' needs a name and components"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(ErrorOf([&] { ui::Packages::Add(c.path); }).find(c.message), std::string::npos) << c.path;
    // After the rejected Add, nothing may be registered under this string either.
    EXPECT_NE(ErrorOf([&] { ui::Packages::CreateObject(c.path, "Panel"); }).find("has not been added"),
              std::string::npos);
  }
}

TEST_F(PackageTest, ComponentsAreMadeFreshAndTheFirstPackageOfANameStays) {
  EXPECT_EQ(ui::Packages::Add("GUI/Test"), "Test");
  // A second file with the name "Test" is no error: Add returns the name and leaves the first
  // package in place.
  EXPECT_EQ(ui::Packages::Add("GUI/TestAgain"), "Test");
  auto a = ui::Packages::CreateObject("Test", "Panel");
  auto b = ui::Packages::CreateObject("Test", "Panel");
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->Name(), "Panel");
  // Children() counts direct children only; elements nested in a group are not among the five.
  EXPECT_EQ(a->Children().size(), 5u);
  // Casting to a reference throws std::bad_cast if the child is not a slider, so a wrong type
  // cannot go unnoticed.
  dynamic_cast<ui::Slider&>(*a->GetChild("volume")).SetValue(20);
  EXPECT_EQ(dynamic_cast<ui::Slider&>(*b->GetChild("volume")).Value(), 50) << "instances share no state";
  EXPECT_NE(ErrorOf([] { ui::Packages::CreateObject("Test", "Other"); }).find("has no component 'Other'"),
            std::string::npos);
  EXPECT_NE(
      ErrorOf([] { ui::Packages::CreateObject("Loading", "Panel"); }).find("'Loading' has not been added"),
      std::string::npos);
}

TEST_F(PackageTest, BadElementDescriptionsFailWhenTheComponentIsMade) {
  // Adding succeeds although the elements are bad, because descriptions are only read in
  // CreateObject. The package's own name is "Bad", not the last part of its path.
  ui::Packages::Add("GUI/BadElements");
  struct Case {
    const char* component;
    const char* message;
  };
  const Case cases[] = {
      {"UnknownType", "unknown UI element type 'wheel'"},
      {"UnknownMode", "unknown button mode 'toggle'"},
      {"NotAnObject", "a UI element must be a JSON object"},
      {"InvertedSlider", "slider 'bar' has min above max"},
      {"WordScale", "UI element 'icon': 'scaleX' must be a number"},
      {"ListRotation", "UI element 'icon': 'rotation' must be a number"},
      {"PivotOutside", "UI element 'icon': a pivot is a share of the size, from 0 to 1"},
      {"NumberName", "UI package 'Bad' component 'NumberName' is malformed"},
  };
  for (const auto& c : cases)
    EXPECT_NE(ErrorOf([&] { ui::Packages::CreateObject("Bad", c.component); }).find(c.message),
              std::string::npos)
        << c.component;
}

TEST_F(PackageTest, WindowsAreFoundByPathWhileShown) {
  auto window = ShowPanel();
  EXPECT_TRUE(window->IsShowing());
  // Resizing the window has to carry over to its pane.
  window->SetSize(ui::Root::width, ui::Root::height);
  EXPECT_EQ(window->contentPane->width, ui::Root::width);

  struct Case {
    const char* path;
    const char* found;  // nullptr: nothing
  };
  // A path starts with the pane's name and goes down one level per part. "Panel/ok" finds nothing
  // because ok sits in group, and "title" alone is compared with pane names.
  const Case cases[] = {
      {"Panel", "Panel"},       {"Panel/title", "title"},
      {"Panel/group/ok", "ok"}, {"Panel/group/hidden", "hidden"},
      {"Panel/ok", nullptr},    {"Panel/group/ok/x", nullptr},
      {"Other/title", nullptr}, {"title", nullptr},
  };
  for (const auto& c : cases) {
    ui::Element* e = ui::Root::FindPath(c.path);
    if (c.found) {
      ASSERT_NE(e, nullptr) << c.path;
      EXPECT_EQ(e->Name(), c.found);
    } else {
      EXPECT_EQ(e, nullptr) << c.path;
    }
  }

  // A second window with a pane of the same name: the path is looked up in each.
  ui::Window other;
  other.contentPane = ui::Packages::CreateObject("Test", "Empty");
  other.contentPane->SetName("Panel");
  auto extra = std::make_shared<ui::Element>();
  extra->SetName("extra");
  other.contentPane->AddChild(extra);
  other.Show();
  // A pane that matches the first part but lacks the rest does not end the search: "extra" exists
  // only in the second window, "title" only in the first.
  EXPECT_EQ(ui::Root::FindPath("Panel/extra"), extra.get());
  EXPECT_EQ(ui::Root::FindPath("Panel/title"), window->contentPane->GetChild("title"));

  window->Dispose();
  EXPECT_FALSE(window->IsShowing());
  EXPECT_EQ(window->contentPane, nullptr);
  EXPECT_EQ(ui::Root::FindPath("Panel/title"), nullptr);
  // The one left is the other window, which disposing the first must not disturb.
  ASSERT_EQ(ui::Root::Windows().size(), 1u);
}

TEST_F(PackageTest, AWindowDestroyedWhileShownLeavesTheRoot) {
  {
    // Nobody hides or disposes this window. Its destructor has to take it off the root, or the
    // lookup and the press below would walk into a dead object.
    auto window = ShowPanel();
    EXPECT_EQ(ui::Root::Windows().size(), 1u);
  }
  EXPECT_TRUE(ui::Root::Windows().empty());
  EXPECT_EQ(ui::Root::FindPath("Panel/title"), nullptr);
  ui::Root::PointerDown(640, 360);
  EXPECT_FALSE(ui::Root::touchOverUI);
}

TEST_F(PackageTest, TouchOverUiIsSetForPressesOnTouchableElements) {
  auto window = ShowPanel();
  // Screen points count from the bottom left; the panel's rectangles from the top left.
  const float h = static_cast<float>(engine::Screen::height);
  struct Case {
    const char* what;
    float x, uiY;
    bool over;
  };
  const Case cases[] = {
      {"the slider", 120, 605, true},
      {"a button in a group", 860, 160, true},
      {"a check button", 110, 110, true},
      {"a text", 600, 40, false},
      {"an image in a group", 1050, 350, false},
      {"a hidden button", 820, 450, false},
      {"bare panel", 640, 360, false},
      {"just past the slider's right edge", 500, 605, false},
  };
  for (const auto& c : cases) {
    // The flag starts at the opposite of the expected value, so a press has to write it in both
    // directions, not just set it.
    ui::Root::touchOverUI = !c.over;
    ui::Root::PointerDown(c.x, h - c.uiY);
    EXPECT_EQ(ui::Root::touchOverUI, c.over) << c.what;
    EXPECT_EQ(ui::Root::RaycastAll(c.x, h - c.uiY).size(), c.over ? 1u : 0u) << c.what;
  }
  auto hits = ui::Root::RaycastAll(860, h - 160);
  ASSERT_EQ(hits.size(), 1u);
  // The path is built from the name of whatever was hit, which proves that the hit is a direct
  // child of group.
  EXPECT_EQ(hits[0], ui::Root::FindPath("Panel/group/" + hits[0]->Name()));

  window->contentPane->GetChild("group")->visible = false;
  ui::Root::PointerDown(860, h - 160);
  EXPECT_FALSE(ui::Root::touchOverUI) << "a hidden group hides its buttons";
  window->Dispose();
  ui::Root::PointerDown(120, h - 605);
  EXPECT_FALSE(ui::Root::touchOverUI) << "nothing shown";
}

TEST_F(PackageTest, FontsAndResetState) {
  ui::Root::RegisterFont("SourceHanSansCN-Heavy", "bytes");
  EXPECT_TRUE(ui::Root::HasFont("SourceHanSansCN-Heavy"));
  EXPECT_FALSE(ui::Root::HasFont("Other"));
  auto window = ShowPanel();
  ui::Root::touchOverUI = true;
  // The window is still alive and owned by the test, so Reset has to detach it rather than destroy
  // it.
  ui::Root::Reset();
  EXPECT_FALSE(ui::Root::HasFont("SourceHanSansCN-Heavy"));
  EXPECT_TRUE(ui::Root::Windows().empty());
  EXPECT_FALSE(window->IsShowing());
  EXPECT_FALSE(ui::Root::touchOverUI);
  // Packages are forgotten too, which is why each test adds its own.
  EXPECT_NE(ErrorOf([] { ui::Packages::CreateObject("Test", "Panel"); }).find("has not been added"),
            std::string::npos);
}

}  // namespace
