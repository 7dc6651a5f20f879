// UI packages read from the engine resources, windows on the UI root, lookup by path and the
// touch-over-UI flag.

#include <gtest/gtest.h>

#include "support/LogCapture.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Application.h"
#include "engine/Resources.h"
#include "support/LogCapture.h"
#include "ui/ListView.h"
#include "ui/Loader.h"
#include "ui/Package.h"

namespace {

// Loads small UI packages from the test data folder, builds components from them, and checks what
// comes out: the elements, the exact error texts, and what the UI root then finds by path or by
// touch. Packages, windows, fonts and the touch flag are process-wide state, so the fixture resets
// the root before and after each test. A test first adds a package, then creates a component by
// package and component name, then may put it in a window and show it. Broken files fail at the
// first of these steps, broken elements at the second.
class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Resources::SetFolder(VELMORA_TEST_DATA);
    ui::Root::Reset();
  }
  void TearDown() override { ui::Root::Reset(); }

  // A shown window whose pane is the package "Test"'s component "Panel".
  std::unique_ptr<ui::Window> ShowPanel() {
    // The caller owns the window and must keep it in a variable: destroying it takes it off the
    // root, so a discarded result would leave nothing shown.
    ui::Packages::Add("GUI/Test");
    auto window = std::make_unique<ui::Window>();
    window->contentPane = ui::Packages::CreateObject("Test", "Panel");
    window->Show();
    return window;
  }
};

// Turns a thrown std::runtime_error into its text, so a table of cases can compare messages. Any
// other exception type passes through and fails the test, which makes the type part of what is
// checked. "no error" holds none of the expected messages, so a call that wrongly succeeds fails
// the comparison.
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
    // A rejected file must leave nothing behind that a component could be made from under the same
    // string.
    EXPECT_NE(ErrorOf([&] { ui::Packages::CreateObject(c.path, "Panel"); }).find("has not been added"),
              std::string::npos);
  }
}

TEST_F(PackageTest, BrokenJsonIsNamedWithItsLineAndColumn) {
  EXPECT_EQ(
      ErrorOf([] { ui::Packages::Add("GUI/Malformed"); }),
      "UI package 'GUI/Malformed' is malformed: GUI/Malformed.json:1:35: not valid JSON: unexpected end of "
      "input; expected '[', '{', or a literal");
}

// Keys an element's type does not read are warned about when the package is added, each with
// the file, the JSON path of the element and the nearest known key; the file still loads.
TEST_F(PackageTest, UnknownKeysAndTypesAreWarnedAboutWithTheirPlace) {
  testsupport::LogCapture log;
  EXPECT_EQ(ui::Packages::Add("GUI/Typos"), "Typos");
  // Comparing the whole list fixes the order and rules out extra warnings: the children come in
  // index order, then the component's own key, then its transitions. The hint is optional, as
  // "maxLenght" and "bounce" get none.
  EXPECT_EQ(
      log.Lines(engine::LogLevel::Warning),
      (std::vector<std::string>{
          "GUI/Typos.json: components.Panel.children[0]: unknown key \"fontSise\" (did you mean "
          "\"fontSize\"?)",
          "GUI/Typos.json: components.Panel.children[1].type: unknown UI element type \"buton\" (did you "
          "mean "
          "\"button\"?)",
          "GUI/Typos.json: components.Panel.children[2].item: unknown key \"maxLenght\"",
          "GUI/Typos.json: components.Panel.children[3]: unknown key \"bounce\"",
          "GUI/Typos.json: components.Panel: unknown key \"colour\" (did you mean \"color\"?)",
          "GUI/Typos.json: components.Panel.transitions.open.tracks[0]: unknown key \"kyes\" (did you mean "
          "\"keys\"?)",
      }));
}

TEST_F(PackageTest, ComponentsAreMadeFreshAndTheFirstPackageOfANameStays) {
  EXPECT_EQ(ui::Packages::Add("GUI/Test"), "Test");
  // Add returns the name written inside the file, not its path. Both files call themselves "Test",
  // so the second call gives the same name and the component made below still comes from the
  // first.
  EXPECT_EQ(ui::Packages::Add("GUI/TestAgain"), "Test");
  auto a = ui::Packages::CreateObject("Test", "Panel");
  auto b = ui::Packages::CreateObject("Test", "Panel");
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->Name(), "Panel");
  EXPECT_EQ(a->Children().size(), 5u);
  dynamic_cast<ui::Slider&>(*a->GetChild("volume")).SetValue(20);
  EXPECT_EQ(dynamic_cast<ui::Slider&>(*b->GetChild("volume")).Value(), 50) << "instances share no state";
  EXPECT_NE(ErrorOf([] { ui::Packages::CreateObject("Test", "Other"); }).find("has no component 'Other'"),
            std::string::npos);
  // An unknown package and an unknown component in a known package give different errors;
  // "Loading" is not added in this test, so the first kind is expected.
  EXPECT_NE(
      ErrorOf([] { ui::Packages::CreateObject("Loading", "Panel"); }).find("'Loading' has not been added"),
      std::string::npos);
}

TEST_F(PackageTest, BadElementDescriptionsFailWhenTheComponentIsMade) {
  // This call stands outside ErrorOf, so a throw here would fail the test: element descriptions
  // are not checked until CreateObject. The file is BadElements, but the package is called "Bad".
  ui::Packages::Add("GUI/BadElements");
  struct Case {
    const char* component;
    const char* message;
  };
  // Messages are matched as substrings, most of them just the inner reason. "UnknownType" is
  // listed twice: once for that reason and once to show that the package and component are put in
  // front of it.
  const Case cases[] = {
      {"UnknownType", "unknown UI element type 'wheel'"},
      {"UnknownMode", "unknown button mode 'toggle'"},
      {"NotAnObject", "a UI element must be a JSON object"},
      {"InvertedSlider", "slider 'bar' has min above max"},
      {"WordScale", "UI element 'icon': 'scaleX' must be a number"},
      {"ListRotation", "UI element 'icon': 'rotation' must be a number"},
      {"PivotOutside", "UI element 'icon': a pivot is a share of the size, from 0 to 1"},
      {"NumberName", "UI package 'Bad' component 'NumberName' is malformed"},
      {"BadUrl", "UI package 'Bad' component 'BadUrl': loader url 'nowhere' is none of"},
      {"UnknownType", "UI package 'Bad' component 'UnknownType': unknown UI element type 'wheel'"},
  };
  for (const auto& c : cases)
    EXPECT_NE(ErrorOf([&] { ui::Packages::CreateObject("Bad", c.component); }).find(c.message),
              std::string::npos)
        << c.component;
}

TEST_F(PackageTest, AComponentThatContainsItselfFailsWithTheChain) {
  ui::Packages::Add("GUI/Coins");
  struct Case {
    const char* component;
    const char* message;
  };
  // The chain starts at the component asked for and ends where a name comes up again, so one cycle
  // reads differently from each end: PingA gives A, B, A and PingB gives B, A, B.
  const Case cases[] = {
      {"CoinPanel",
       "UI package 'Coins' component 'CoinPanel' contains itself: Coins/CoinPanel -> Coins/CoinPanel"},
      {"SelfList",
       "UI package 'Coins' component 'SelfList' contains itself: Coins/SelfList -> Coins/SelfList"},
      {"PingA",
       "UI package 'Coins' component 'PingA' contains itself: Coins/PingA -> Coins/PingB -> Coins/PingA"},
      {"PingB",
       "UI package 'Coins' component 'PingB' contains itself: Coins/PingB -> Coins/PingA -> Coins/PingB"},
  };
  for (const auto& c : cases) {
    // ErrorOf would hide the type, and here it matters: the failure has to be a ui::NestingError.
    // Another exception escapes and fails the test, and no exception at all reaches ADD_FAILURE.
    try {
      ui::Packages::CreateObject("Coins", c.component);
      ADD_FAILURE() << c.component << " was made";
    } catch (const ui::NestingError& e) {
      EXPECT_EQ(e.what(), std::string(c.message));
    }
  }
  // A component used twice side by side is no cycle, and a loader of a missing component
  // still only leaves the loader empty.
  auto wallet = ui::Packages::CreateObject("Coins", "Wallet");
  EXPECT_FALSE(dynamic_cast<ui::Loader&>(*wallet->GetChild("missing")).Loaded());
  EXPECT_TRUE(dynamic_cast<ui::Loader&>(*wallet->GetChild("coin")).Loaded());
  EXPECT_NE(dynamic_cast<ui::ListView&>(*wallet->GetChild("coins")).ItemAt(2), nullptr);
}

// A package file written to a folder of the build tree, removed with the object.
class ScratchPackage {
 public:
  ScratchPackage(const std::string& name, const std::string& json) {
    std::filesystem::create_directories(folder_ / "GUI");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test can read it through the new resource folder.
    std::ofstream(folder_ / "GUI" / (name + ".json")) << json;
    engine::Resources::SetFolder(folder_.string());
  }
  ~ScratchPackage() {
    // Puts the shared folder back first, so the resources do not point at a deleted directory
    // afterwards.
    engine::Resources::SetFolder(VELMORA_TEST_DATA);
    std::filesystem::remove_all(folder_);
  }

 private:
  // Each instance uses this same directory, so two must not be alive at once: the first to go
  // would delete the other's file.
  std::filesystem::path folder_ = std::filesystem::current_path() / "ui-package-scratch";
};

// Tower(2) is {"name": "t", "children": [{"name": "t", "children": []}]}: each level opens an
// object and an array, so n element levels are 2n levels of JSON. The text is built with loops, so
// a great depth costs no recursion here.
std::string Tower(int levels) {
  std::string json;
  for (int i = 0; i < levels; ++i) json += R"({"name": "t", "children": [)";
  for (int i = 0; i < levels; ++i) json += "]}";
  return json;
}

TEST_F(PackageTest, NestingIsBoundedInTheFileAndInWhatIsMade) {
  {
    // 100000 levels make over 200000 levels of JSON, far past the 256 that Add accepts. The inner
    // block ends this scratch folder before the next one is written to the same place. The failed
    // Add also leaves the name "Deep" free for the second file.
    ScratchPackage file("Deep", R"({"name": "Deep", "components": {"Tower": )" + Tower(100000) + "}}");
    EXPECT_EQ(ErrorOf([] { ui::Packages::Add("GUI/Deep"); }),
              "UI package 'GUI/Deep' is malformed: its JSON nests deeper than 256 levels");
  }
  // Builds Link0 to Link39, where each component is a root holding one loader that points to the
  // next. No name repeats, so it is the depth limit, not the cycle check, that has to stop the
  // chain.
  std::string links;
  for (int i = 0; i < 40; ++i)
    links += ", \"Link" + std::to_string(i) +
             R"(": {"children": [{"type": "loader", "url": "ui://Deep/Link)" + std::to_string(i + 1) +
             R"("}]})";
  // Tower holds exactly the limit of 64 elements and Taller one more. Even Taller's 65 levels take
  // about 132 levels of JSON, well under 256, so Add accepts the file and the element limit is
  // what gets tested.
  ScratchPackage file("Deep", R"({"name": "Deep", "components": {"Tower": )" +
                                  Tower(ui::Packages::kMaxNesting) + R"(, "Taller": )" +
                                  Tower(ui::Packages::kMaxNesting + 1) + links + "}}");
  ui::Packages::Add("GUI/Deep");
  EXPECT_NE(ui::Packages::CreateObject("Deep", "Tower"), nullptr);
  EXPECT_EQ(ErrorOf([] { ui::Packages::CreateObject("Deep", "Taller"); }),
            "UI package 'Deep' component 'Taller' nests elements deeper than 64: Deep/Taller");
  // Loaders' components count: each link adds two levels.
  const std::string error = ErrorOf([] { ui::Packages::CreateObject("Deep", "Link0"); });
  // The root of Link n sits at level 2n + 1: Link31's root is at 63 and its loader at 64, so
  // Link32's root at 65 is the first beyond the limit. The error comes out through all the loaders
  // above it instead of leaving one of them empty.
  EXPECT_TRUE(
      error.starts_with("UI package 'Deep' component 'Link32' nests elements deeper than 64: "
                        "Deep/Link0 -> Deep/Link1 -> "))
      << error;
  EXPECT_TRUE(error.ends_with(" -> Deep/Link31 -> Deep/Link32")) << error;
}

TEST_F(PackageTest, PlainListsHaveAtMostTheirLimitOfItems) {
  ui::Packages::Add("GUI/Coins");
  struct Case {
    const char* component;
    const char* message;
  };
  const Case cases[] = {
      {"Plain",
       "UI package 'Coins' component 'Plain': list 'rows' cannot have 100000000 items: a list that is not "
       "virtual has at most 1000"},
      {"Negative",
       "UI package 'Coins' component 'Negative': list 'rows' cannot have fewer than 0 items (-1)"},
      {"Fraction", "UI package 'Coins' component 'Fraction': list 'rows' needs a whole numItems"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ErrorOf([&] { ui::Packages::CreateObject("Coins", c.component); }), c.message);

  auto wallet = ui::Packages::CreateObject("Coins", "Wallet");
  auto& plain = dynamic_cast<ui::ListView&>(*wallet->GetChild("coins"));
  // The limit itself is allowed: with 1000 items the last index is 999, and one more is refused.
  // The direct call throws std::invalid_argument, while the same kind of mistake in a package
  // reaches ErrorOf above as a std::runtime_error naming the component.
  plain.SetNumItems(ui::ListView::kMaxPlainItems);
  EXPECT_NE(plain.ItemAt(999), nullptr);
  EXPECT_THROW(plain.SetNumItems(ui::ListView::kMaxPlainItems + 1), std::invalid_argument);

  // A virtual list makes only what is in view, and never more than the limit at once.
  for (const char* component : {"Virtual", "Dust"}) {
    auto pane = ui::Packages::CreateObject("Coins", component);
    auto& list = dynamic_cast<ui::ListView&>(*pane->GetChild("rows"));
    EXPECT_LE(list.Children().size(), static_cast<size_t>(ui::ListView::kMaxPlainItems)) << component;
    EXPECT_NE(list.ItemAt(0), nullptr) << component;
  }
}

TEST_F(PackageTest, WindowsAreFoundByPathWhileShown) {
  auto window = ShowPanel();
  EXPECT_TRUE(window->IsShowing());
  window->SetSize(ui::Root::width, ui::Root::height);
  EXPECT_EQ(window->contentPane->width, ui::Root::width);

  struct Case {
    const char* path;
    const char* found;  // nullptr: nothing
  };
  // The first part of a path names a window's pane and each later part a direct child. "Panel/ok"
  // finds nothing because the button is inside "group", and "title" alone finds nothing because it
  // is not a pane.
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
  EXPECT_EQ(ui::Root::FindPath("Panel/extra"), extra.get());
  // The new window's pane has no "title", so a pane that matches by name but lacks the child must
  // not end the search.
  EXPECT_EQ(ui::Root::FindPath("Panel/title"), window->contentPane->GetChild("title"));

  window->Dispose();
  EXPECT_FALSE(window->IsShowing());
  EXPECT_EQ(window->contentPane, nullptr);
  // The other window's pane is still called "Panel", but it holds just "extra", so the old path
  // finds nothing. That window is the one left on the root.
  EXPECT_EQ(ui::Root::FindPath("Panel/title"), nullptr);
  ASSERT_EQ(ui::Root::Windows().size(), 1u);
}

TEST_F(PackageTest, AWindowDestroyedWhileShownLeavesTheRoot) {
  {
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
    // Starts the flag at the opposite of what is expected, so PointerDown has to write it in both
    // directions to pass.
    ui::Root::touchOverUI = !c.over;
    ui::Root::PointerDown(c.x, h - c.uiY);
    EXPECT_EQ(ui::Root::touchOverUI, c.over) << c.what;
    EXPECT_EQ(ui::Root::RaycastAll(c.x, h - c.uiY).size(), c.over ? 1u : 0u) << c.what;
  }
  auto hits = ui::Root::RaycastAll(860, h - 160);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0], ui::Root::FindPath("Panel/group/" + hits[0]->Name()));

  // Visibility is inherited in hit tests: the button itself is unchanged, yet the press at its old
  // place no longer counts.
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
  // Set to true so that the false after Reset shows a real change. Reset drops fonts, windows, the
  // flag and packages together, which the fixture relies on; the window object itself lives on in
  // the test and is merely no longer showing.
  ui::Root::touchOverUI = true;
  ui::Root::Reset();
  EXPECT_FALSE(ui::Root::HasFont("SourceHanSansCN-Heavy"));
  EXPECT_TRUE(ui::Root::Windows().empty());
  EXPECT_FALSE(window->IsShowing());
  EXPECT_FALSE(ui::Root::touchOverUI);
  EXPECT_NE(ErrorOf([] { ui::Packages::CreateObject("Test", "Panel"); }).find("has not been added"),
            std::string::npos);
}

}  // namespace
