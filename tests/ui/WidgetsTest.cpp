// Lists (virtual ones make only the visible items), scroll panes (drag, bounce, scroll to an
// item or a child), timers and transitions, stepped frame by frame.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Resources.h"
#include "engine/SpriteAtlases.h"
#include "ui/ListView.h"
#include "ui/Loader.h"
#include "ui/Package.h"
#include "ui/Stage.h"
#include "ui/Timers.h"
#include "ui/Transition.h"

namespace {

// Steps lists, scroll panes, timers, transitions and loaders by hand and checks exact offsets,
// values and call orders. No clock runs: Stage::Update, Timers::Advance and Element::Advance are
// given the seconds to move. Elements are driven directly, except where a drag is tested; there
// the list becomes the pane of a shown Window so that Stage's pointer calls reach it. The root and
// the late request handlers are shared by the whole process, so each test has to leave them clean.
class WidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Root::Reset();
    engine::Resources::SetFolder(VELMORA_TEST_DATA);
  }
  void TearDown() override { ui::Root::Reset(); }

  // 100 rows of 40 (with 10 between) in a list 200 high: four rows and a bit show at once.
  std::shared_ptr<ui::ListView> List(bool isVirtual) {
    auto d = nlohmann::json::parse(R"({ "name": "rows", "type": "list", "width": 300, "height": 200,
      "itemHeight": 40, "spacing": 10, "item": { "name": "row", "type": "text", "touchable": true } })");
    d["virtual"] = isVirtual;
    auto list = std::dynamic_pointer_cast<ui::ListView>(ui::Element::FromDescription(d));
    // The renderer is set before the count, because setting the count makes items and the renderer
    // gives them their text.
    list->itemRenderer = [](int index, ui::Element& item) { item.text = "row " + std::to_string(index); };
    list->SetNumItems(100);
    return list;
  }

  // Indices of the items that exist right now, sorted because the order of the children need not
  // follow the order of the rows.
  static std::vector<int> MadeItems(const ui::ListView& list) {
    std::vector<int> made;
    for (const auto& child : list.Children()) made.push_back(list.IndexOf(*child));
    std::sort(made.begin(), made.end());
    return made;
  }
};

TEST_F(WidgetsTest, VirtualListsMakeOnlyTheVisibleItems) {
  auto plain = List(false);
  EXPECT_EQ(plain->Children().size(), 100u);
  auto list = List(true);
  // Rows start every 50 units. Row 3 starts at 150 and is in view; row 4 starts at 200, exactly
  // where the view ends, and is not made.
  EXPECT_EQ(MadeItems(*list), (std::vector<int>{0, 1, 2, 3}));
  // There is no gap after the last row, hence the 10 less.
  EXPECT_EQ(list->ContentSize().y, 100 * 50 - 10);
  EXPECT_EQ(list->ItemAt(2)->text, "row 2");
  list->SetScroll(0, 1010);  // rows 20 (from 1000) to 24 (from 1200) overlap the view
  EXPECT_EQ(MadeItems(*list), (std::vector<int>{20, 21, 22, 23, 24}));
  EXPECT_EQ(list->ItemAt(0), nullptr);
  EXPECT_EQ(list->ItemAt(21)->text, "row 21");
  // An item's y counts from the top of the content, 21 * 50, and does not change with the scroll
  // offset.
  EXPECT_FLOAT_EQ(list->ItemAt(21)->y, 1050);
  list->SetScroll(0, 1e6);  // clamped at the end
  EXPECT_EQ(list->ScrollY(), 4990 - 200);
  // Row 95 ends at 4790, exactly where the view begins, so it is left out just like a row that
  // starts at the view's end.
  EXPECT_EQ(MadeItems(*list), (std::vector<int>{96, 97, 98, 99}));
  list->SetNumItems(2);
  // Two rows are 90 high and fit into the view, so the old offset has to be pulled back to 0.
  EXPECT_EQ(list->ScrollY(), 0);
  EXPECT_EQ(MadeItems(*list), (std::vector<int>{0, 1}));
}

TEST_F(WidgetsTest, ScrollingToAnItemMovesAsLittleAsNeeded) {
  auto list = List(true);
  struct Case {
    int item;
    float scrollY;
  };
  const Case cases[] = {
      {2, 0},      // in view already
      {10, 340},   // below: its bottom (540) at the view's bottom
      {9, 340},    // 450..490 is in view
      {5, 250},    // above: its top at the view's top
      {99, 4790},  // the last one
  };
  // The cases build on each other: each one starts from the offset the one before it left, so
  // their order matters.
  for (const auto& c : cases) {
    list->ScrollToItem(c.item);
    EXPECT_FLOAT_EQ(list->ScrollY(), c.scrollY) << c.item;
    ASSERT_NE(list->ItemAt(c.item), nullptr) << c.item;
  }
  // Indices run from 0 to 99.
  EXPECT_THROW(list->ScrollToItem(100), std::out_of_range);

  // A pane brings a nested child into view the same way.
  auto pane =
      std::dynamic_pointer_cast<ui::ScrollPane>(ui::Element::FromDescription(nlohmann::json::parse(R"({
    "type": "scroll", "width": 100, "height": 100, "children": [
      { "name": "box", "y": 300, "width": 100, "height": 200, "children": [
        { "name": "deep", "y": 150, "width": 10, "height": 20 } ] } ] })")));
  pane->ScrollToView(*pane->FindPath("box/deep"));
  // The positions of the nested elements add up: 300 + 150 = 450, the child ends at 470, and 470 -
  // 100 = 370 brings its bottom to the bottom of the view.
  EXPECT_FLOAT_EQ(pane->ScrollY(), 370);
  EXPECT_EQ(pane->MaxScrollY(), 400);
}

TEST_F(WidgetsTest, DraggingPastTheEndBouncesBack) {
  auto list = List(true);
  auto window = std::make_unique<ui::Window>();
  window->contentPane = list;
  window->Show();
  ui::Stage::PointerDown(100, 100);
  ui::Stage::PointerMove(100, 40);  // up by 60: scrolls down by 60
  EXPECT_FLOAT_EQ(list->ScrollY(), 60);
  ui::Stage::PointerMove(100, 200);  // 100 past the top: half of it shows
  // The finger is 100 below where it was pressed, which would give an offset of -100; past the end
  // only half of that counts.
  EXPECT_FLOAT_EQ(list->ScrollY(), -50);
  ui::Stage::Update(0.05f);  // held: stays
  EXPECT_FLOAT_EQ(list->ScrollY(), -50);
  ui::Stage::PointerUp(100, 200);
  ui::Stage::Update(0.05f);
  // Once released, this frame takes back half of the overshoot.
  EXPECT_FLOAT_EQ(list->ScrollY(), -25);
  for (int frame = 0; frame < 20; ++frame) ui::Stage::Update(0.05f);
  // The offset has to settle on 0 itself: halving -25 twenty times more would still leave a
  // remainder that EXPECT_FLOAT_EQ does not accept.
  EXPECT_FLOAT_EQ(list->ScrollY(), 0);

  list->bounce = false;
  ui::Stage::PointerDown(100, 100);
  ui::Stage::PointerMove(100, 200);
  // Without bounce the offset is held at the end, even during the drag.
  EXPECT_FLOAT_EQ(list->ScrollY(), 0);
}

TEST_F(WidgetsTest, ATurnedAndScaledPaneScrollsByTheFingersPathInItsOwnUnits) {
  // Doubled and turned a quarter clockwise about its corner: its own y runs to the root's left.
  auto list = List(true);
  // With its corner at (500, 0), the doubled and turned list covers x from 100 to 500 and y from 0
  // to 600, so the press at (300, 100) is inside it.
  list->x = 500;
  list->SetScale(2, 2);
  list->rotation = 90;
  auto window = std::make_unique<ui::Window>();
  window->contentPane = list;
  window->Show();
  ui::Stage::PointerDown(300, 100);
  ASSERT_TRUE(list->Dragging()) << "the press lands on the turned list";
  ui::Stage::PointerMove(420, 100);  // 120 to the right is 60 of the list's own units up
  // Turning the finger's path into the list's units involves rounding, hence the tolerance.
  EXPECT_NEAR(list->ScrollY(), 60, 1e-3);
  ui::Stage::PointerUp(420, 100);
}

TEST_F(WidgetsTest, TimersRunOnceRepeatedOrEveryFrame) {
  std::vector<std::string> calls;
  int frame = 0;
  // The callbacks read frame by reference, so each entry names the frame in which it ran.
  ui::Timers::CallLater(0.25f, [&] { calls.push_back("once@" + std::to_string(frame)); });
  int repeat = ui::Timers::Add(0.1f, 3, [&] { calls.push_back("repeat@" + std::to_string(frame)); });
  int loop = ui::Timers::FrameLoop([&] {
    if (frame == 2) {
      // Added while timers run: first runs in the next frame.
      ui::Timers::CallLater(0, [&] { calls.push_back("late@" + std::to_string(frame)); });
    }
  });
  for (frame = 1; frame <= 6; ++frame) ui::Timers::Advance(0.1f);
  // 0.25 seconds are over in the third frame, at 0.3. There "once" comes before "repeat" because
  // it was added first, and "late", added during frame 2, comes last.
  EXPECT_EQ(calls, (std::vector<std::string>{"repeat@1", "repeat@2", "once@3", "repeat@3", "late@3"}));
  EXPECT_FALSE(ui::Timers::Exists(repeat));
  EXPECT_TRUE(ui::Timers::Exists(loop));
  ui::Timers::Remove(loop);
  EXPECT_FALSE(ui::Timers::Exists(loop));
  EXPECT_THROW(ui::Timers::Add(-1, 1, [] {}), std::invalid_argument);
}

TEST_F(WidgetsTest, TransitionsPlayKeyframesByName) {
  // Keys are pairs of time and value. A track without a target changes the panel itself, as both
  // alpha tracks do.
  auto panel = ui::Element::FromDescription(nlohmann::json::parse(R"({ "name": "panel", "children": [
      { "name": "badge", "x": 10 } ],
    "transitions": {
      "pop": { "tracks": [
        { "target": "badge", "property": "x", "keys": [[0, 10], [0.5, 30], [1, 20]] },
        { "target": "badge", "property": "scaleY", "keys": [[0, 1], [0.5, 0.6], [1, 1]] },
        { "target": "badge", "property": "rotation", "keys": [[0, 0], [1, -20]] },
        { "property": "alpha", "keys": [[0, 0], [0.5, 1]] } ] },
      "blink": { "loop": true, "tracks": [ { "property": "alpha", "keys": [[0, 1], [0.2, 0], [0.4, 1]] } ] } } })"));
  ui::Element* badge = panel->GetChild("badge");
  ui::Transition* pop = panel->GetTransition("pop");
  ASSERT_NE(pop, nullptr);
  EXPECT_EQ(panel->GetTransition("none"), nullptr);
  bool done = false;
  pop->Play([&done] { done = true; });
  struct Step {
    float x, scaleY, rotation, alpha;
    bool playing;
  };
  // States after each quarter second. At 0.75, x is halfway from 30 back to 20. The alpha track
  // ends at 0.5 and keeps its last value while the longer tracks go on; the transition ends with
  // the longest, at 1, and a further step changes nothing.
  const Step steps[] = {{20, 0.8f, -5, 0.5f, true},
                        {30, 0.6f, -10, 1, true},
                        {25, 0.8f, -15, 1, true},
                        {20, 1, -20, 1, false},
                        {20, 1, -20, 1, false}};
  for (const auto& s : steps) {
    panel->Advance(0.25f);
    EXPECT_FLOAT_EQ(badge->x, s.x);
    EXPECT_FLOAT_EQ(badge->scaleY, s.scaleY);
    EXPECT_FLOAT_EQ(badge->rotation, s.rotation);
    EXPECT_FLOAT_EQ(panel->alpha, s.alpha);
    EXPECT_EQ(pop->Playing(), s.playing);
  }
  EXPECT_TRUE(done);

  ui::Transition* blink = panel->GetTransition("blink");
  blink->Play();
  panel->Advance(0.5f);  // loops: 0.1 into the second round
  EXPECT_FLOAT_EQ(panel->alpha, 0.5f);
  // Passing true puts the targets on their last keys, so alpha goes from 0.5 to 1 instead of
  // staying where the loop was cut off.
  blink->Stop(true);
  panel->Advance(0.1f);
  EXPECT_FLOAT_EQ(panel->alpha, 1);
  EXPECT_FALSE(blink->Playing());

  // An unknown property is rejected while the description is read, before anything is played.
  EXPECT_THROW(
      ui::Element::FromDescription(nlohmann::json::parse(
          R"({ "transitions": { "bad": { "tracks": [ { "property": "spin", "keys": [[0, 1]] } ] } } })")),
      std::runtime_error);
}

TEST_F(WidgetsTest, LoadersShowASpriteOnceItsAtlasArrivesOrAPackageObject) {
  // The atlas is not loaded: the late request answers later, as a background load does.
  std::vector<engine::SpriteAtlases::Receiver> pending;
  int handler = engine::SpriteAtlases::AddLateRequestHandler(
      [&pending](const std::string&, const engine::SpriteAtlases::Receiver& receive) {
        // Nothing is answered here. The test calls the kept receivers itself, in the order it
        // wants; their index is the order of the requests.
        pending.push_back(receive);
      });
  auto atlas =
      std::make_shared<engine::SpriteAtlas>("icons", "icons", std::make_shared<engine::Texture2D>("t", 8, 8),
                                            std::vector<engine::SpriteAtlas::Entry>{{"train", {0, 0, 4, 4}}});
  auto loader = std::dynamic_pointer_cast<ui::Loader>(
      ui::Element::FromDescription(nlohmann::json::parse(R"({ "type": "loader", "url": "icons/train" })")));
  int loaded = 0;
  loader->onLoaded.push_back([&loaded] { ++loaded; });
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_FALSE(loader->Loaded());
  pending[0](atlas);
  EXPECT_TRUE(loader->Loaded());
  EXPECT_EQ(loader->atlas + "/" + loader->sprite, "icons/train");
  EXPECT_EQ(loaded, 1);

  // An answer for an earlier url, or for a loader that is gone, changes nothing.
  loader->Load("icons/train");
  loader->Load("icons/missing");
  // This receiver belongs to the "train" request that the load of "missing" has replaced, so
  // onLoaded must not be called again.
  pending[1](atlas);
  EXPECT_EQ(loaded, 1);
  // This is the current request, but the atlas has no sprite named "missing", so the loader stays
  // unloaded.
  pending[2](atlas);
  EXPECT_FALSE(loader->Loaded());
  loader->Load("icons/train");
  loader.reset();
  // The receiver outlives the loader, so it must neither keep it alive nor touch it.
  pending[3](atlas);

  ui::Packages::Add("GUI/Test");
  auto objects = std::make_shared<ui::Loader>();
  objects->Load("ui://Test/Panel");
  ASSERT_EQ(objects->Children().size(), 1u);
  EXPECT_NE(objects->FindPath("Panel/title"), nullptr);
  // An unknown component clears the old content and leaves the loader empty without an exception,
  // while a url with no slash is refused as an invalid argument.
  objects->Load("ui://Test/Nothing");
  EXPECT_TRUE(objects->Children().empty());
  EXPECT_FALSE(objects->Loaded());
  EXPECT_THROW(objects->Load("train"), std::invalid_argument);
  // The handler refers to pending, a local of this test, and must be removed before that goes.
  engine::SpriteAtlases::RemoveLateRequestHandler(handler);
}

}  // namespace
