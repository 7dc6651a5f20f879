// The event bus: registration rules and what a callback may do to the list it runs from.

#include <gtest/gtest.h>

#include "common/GEvent.h"

namespace {

// Records which callbacks a GEvent runs, and in what order, while the list is changed between and
// during invocations. Each Listener appends its name and the value to a shared trace and then runs
// an optional action that edits the event from inside Invoke. The expected traces show that an
// invocation covers the slots present at its start, skips emptied ones and stops early if the list
// shrinks.
struct Listener {
  std::vector<std::string>* trace;
  std::string name;
  GEvent<int>* event = nullptr;
  // Runs after the trace entry is written, so a listener that edits the list still shows up as
  // called.
  std::function<void()> action = nullptr;
  void OnValue(int v) {
    trace->push_back(name + std::to_string(v));
    if (action) action();
  }
};

using D = GDelegate<int>;

// The delegates hold the addresses of a, b and c, so the listeners are declared ahead of them and
// stay in place for the whole test.
struct GEventTest : ::testing::Test {
  std::vector<std::string> trace;
  GEvent<int> event;
  Listener a{&trace, "a"}, b{&trace, "b"}, c{&trace, "c"};
  D da = D::Bind<&Listener::OnValue>(&a);
  D db = D::Bind<&Listener::OnValue>(&b);
  D dc = D::Bind<&Listener::OnValue>(&c);
};

TEST_F(GEventTest, AddsOnceAndReAddsAtTheEndAfterRemoval) {
  event + da + db;
  // A callback already in the list is ignored: a1 appears once in the trace.
  event.AddListener(da);
  event.Invoke(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"a1", "b1"}));
  event - da;
  // The re-added callback goes behind b and does not get its old place back.
  event + da;
  trace.clear();
  event.Invoke(2);
  EXPECT_EQ(trace, (std::vector<std::string>{"b2", "a2"}));
}

TEST_F(GEventTest, RemovalDuringInvokeAffectsOnlyLaterSlots) {
  event + da + db + dc;
  a.action = [&] { event - dc; };  // a later one: not called now
  b.action = [&] { event - da; };  // an earlier one: affects the next invocation only
  event.Invoke(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"a1", "b1"}));
  trace.clear();
  // b's action removes a again here; removing a callback that is no longer present has no effect.
  event.Invoke(2);
  EXPECT_EQ(trace, (std::vector<std::string>{"b2"}));
}

// The list grows while it is being walked, and the new entry must neither be called in this round
// nor upset the walk.
TEST_F(GEventTest, CallbackAddedDuringInvokeWaitsForTheNextOne) {
  event + da;
  a.action = [&] { event + db; };
  event.Invoke(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"a1"}));
}

// The number of slots taken at the start is not enough as a bound, because after
// RemoveAllListeners() index 1 no longer exists.
TEST_F(GEventTest, ShorteningTheListDuringInvokeStopsAtItsEnd) {
  event + da + db + dc;
  a.action = [&] { event.RemoveAllListeners(); };
  event.Invoke(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"a1"}));

  trace.clear();
  event + da + db + dc;
  a.action = [&] {
    // Removal alone only empties slot 1; the compaction that follows moves c from index 2 into it,
    // so the walk reaches c next.
    event - db;
    event.ClearEvent();  // [a, c]: index 1 is now c
  };
  event.Invoke(2);
  EXPECT_EQ(trace, (std::vector<std::string>{"a2", "c2"}));
}

// Slots [a, -, c, -] become [a, c], and b added afterwards lands behind c. The listener d is
// local, so its delegate must be out of the event before the test body ends.
TEST_F(GEventTest, ClearEventCompactsEmptySlotsKeepingOrder) {
  Listener d{&trace, "d"};
  D dd = D::Bind<&Listener::OnValue>(&d);
  event + da + db + dc + dd;
  event - db - dd;
  event.ClearEvent();
  event + db;
  event.Invoke(0);
  EXPECT_EQ(trace, (std::vector<std::string>{"a0", "c0", "b0"}));
}

int freeCalls = 0;
void FreeFunction() { ++freeCalls; }

// Invoking an empty event does nothing, and two delegates made from the same function pointer are
// equal, so the second add is dropped and one removal is enough.
TEST(GEventBaseTest, ParameterlessEventsAndEmptyLists) {
  GEvent<> event;
  event.Invoke();
  event + GDelegate<>(&FreeFunction) + GDelegate<>(&FreeFunction);
  event.Invoke();
  EXPECT_EQ(freeCalls, 1);
  event - GDelegate<>(&FreeFunction);
  event.Invoke();
  EXPECT_EQ(freeCalls, 1);
}

// Equality of delegates includes the target object: removing y's callback leaves x's registered
// although both bind the same method.
TEST(GEventBaseTest, DistinguishesArityAndTargets) {
  std::vector<std::string> trace;
  Listener x{&trace, "x"}, y{&trace, "y"};
  GEvent<int, int> two;
  GEvent<int> one;
  one + D::Bind<&Listener::OnValue>(&x);
  one - D::Bind<&Listener::OnValue>(&y);  // another target: not the same callback
  one.Invoke(5);
  two.Invoke(1, 2);
  EXPECT_EQ(trace, std::vector<std::string>{"x5"});
}

}  // namespace
