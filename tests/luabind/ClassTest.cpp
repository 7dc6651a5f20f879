// Registration, the lazy CS tree, members, overloads and their error texts, host exceptions.

#include <cctype>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

#include "support/LuaTest.h"
#include "support/ResidentMemory.h"

namespace {

// Registers small host classes with a Lua state and checks what scripts then see: values, exact
// error texts and memory use. SetUp declares the shared classes before every test, and the tests
// reach them through the CS table with Eval, Run and ErrorOf, whose chunk name gives the "test:1:"
// at the head of the messages. A class is built when a script first touches it and is closed to
// new members from then on, so tests that add to a class do so before using it. The Settings
// members are static and outlast a single test, unlike the objects that scripts create.
struct Peer {
  explicit Peer(std::function<void(int)> onState) : onState(std::move(onState)) {}
  std::function<void(int)> onState;
  int sent = 0;
  int Send(int n) { return sent += n; }
};

struct Counter {
  Counter() = default;
  explicit Counter(int v) : value(v) {}
  Counter(std::string n, int v) : name(std::move(n)), value(v) {}
  std::string name = "none";
  int value = 0;
  int Value() const { return value; }
  void SetValue(int v) { value = v; }
  // Returns the new total, so a test can read the object's state from the result of a call.
  int Add(int d) { return value += d; }
  std::string Describe() const { return name + "=" + std::to_string(value); }
  // Changes value before it throws, which lets a test tell that the call really ran and that its
  // effects are not rolled back.
  void Fail(const std::string& why) {
    value = -1;
    throw std::runtime_error(why);
  }
};

struct Settings {
  static inline bool isABEncrypt = true;
  static inline std::string platformName = "Android";
  static inline int version = 7;
};

// The virtual functions make the type polymorphic, so an object's real class can be found from a
// Shape pointer; the downcast test depends on that.
struct Shape {
  virtual ~Shape() = default;
  virtual std::string Kind() const { return "shape"; }
  int sides = 0;
};
struct Square : Shape {
  std::string Kind() const override { return "square"; }
  double Side() const { return 2.5; }
};

// Takes the base by reference, so a Square passed from a script must arrive as the same object: a
// copy made as a Shape would answer "shape".
std::string Which(const Shape& s) {
  return s.Kind();
}

class ClassTest : public testsupport::LuaTest {
 protected:
  void SetUp() override {
    // The constructor takes a std::function, so a script can hand over a plain Lua function as the
    // callback.
    lua.Class<Peer>("Net.NetManager").Constructor<std::function<void(int)>>().Method("Send", &Peer::Send);
    // Covers each kind of member. A lambda whose first parameter is a Counter acts as a method or
    // getter, with that parameter as self. The label property has no setter and is therefore
    // read-only, while value has both.
    lua.Class<Counter>("Counter")
        .Constructor<>()
        .Constructor<int>()
        .Constructor<std::string, int>()
        .Method("Add", &Counter::Add)
        .Method("Describe", &Counter::Describe)
        .Method("Fail", &Counter::Fail)
        .Method("Plus", [](Counter& c, int a, int b) { return c.value + a + b; })
        .Property("value", &Counter::Value, &Counter::SetValue)
        .Property("label", [](const Counter& c) { return c.name + "!"; })
        .Field("name", &Counter::name)
        .StaticMethod("Twice", [](double x) { return 2 * x; });
    // A static field is bound by the variable's address and can be written by scripts. The version
    // property has only a getter, so scripts can read but not set it.
    lua.Class<Settings>("CommonConfigs")
        .StaticField("isABEncrypt", &Settings::isABEncrypt)
        .StaticField("platformName", &Settings::platformName)
        .StaticProperty("version", [] { return Settings::version; });
    struct Utils {};
    // Repeating a name adds a form to it and does not replace the earlier one. For Pick the order
    // matters: a whole number fits both int and double, and the int form comes first.
    lua.Class<Utils>("Utils")
        .StaticMethod("CreateInstance", [](const std::string& path) { return "one:" + path; })
        .StaticMethod("CreateInstance",
                      [](const std::string& path, int layer, bool keep) {
                        return "three:" + path + ":" + std::to_string(layer) + (keep ? ":keep" : "");
                      })
        .StaticMethod("Pick", [](int) { return std::string("int"); })
        .StaticMethod("Pick", [](double) { return std::string("double"); })
        .StaticMethod("Pick", [](const std::string&) { return std::string("string"); })
        .StaticMethod("Pick", [](Counter&) { return std::string("Counter"); });
    // No constructor is registered for Shape, so scripts can use its members through a Square but
    // cannot create a Shape.
    lua.Class<Shape>("Geo.Shape").Method("Kind", &Shape::Kind).Field("sides", &Shape::sides);
    lua.Class<Square>("Geo.Square").Base<Shape>().Constructor<>().Method("Side", &Square::Side);
    struct Geo {};
    lua.Class<Geo>("Geo.Tools").StaticMethod("Which", &Which);
    lua.Class<Velmora>("Velmora.LaunchManager");
    lua.Class<Dravik>("Dravik.PoolManager");
    lua.Class<StringUtils>("utils.StringUtils").StaticMethod("Upper", [](std::string s) {
      // The cast to unsigned char is needed because toupper is undefined for negative values,
      // which a plain char can hold for bytes above 127.
      for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return s;
    });
  }
  // Empty types that exist only to be registered. Each class name needs a C++ type of its own,
  // since registering a type a second time under another name throws. SetUp can use them before
  // they are declared because member function bodies see the whole class.
  struct Velmora {};
  struct Dravik {};
  struct StringUtils {};
  struct Utils2 {};
};

TEST_F(ClassTest, ClassesHangUnderCsByFullNameAndAreBuiltOnFirstTouch) {
  // rawget bypasses the metatable, so nil means that the Net table does not exist yet. An ordinary
  // CS.Net here would create it and defeat the check.
  EXPECT_TRUE(Eval<bool>("rawget(CS, 'Net') == nil"));
  // The order inside the expression counts: type(CS.Net) touches the name first, and only then
  // does rawget find the table stored in CS.
  EXPECT_TRUE(Eval<bool>("type(CS.Net) == 'table' and rawget(CS, 'Net') == CS.Net"));
  EXPECT_TRUE(Eval<bool>("rawget(CS.Net, 'NetManager') == nil"));
  EXPECT_TRUE(
      Eval<bool>("type(CS.Net.NetManager) == 'table' and rawget(CS.Net, 'NetManager') == CS.Net.NetManager"));
  for (const char* name : {"CS.Counter", "CS.Velmora.LaunchManager", "CS.Dravik.PoolManager",
                           "CS.utils.StringUtils", "CS.CommonConfigs", "CS.Geo.Square"})
    EXPECT_TRUE(Eval<bool>(std::string("type(") + name + ") == 'table'")) << name;
  // Unknown names read as nil at every level, under CS, inside a namespace and on a class, so a
  // script can test for a class without pcall.
  EXPECT_TRUE(Eval<bool>("CS.Nothing == nil and CS.Net.Nothing == nil and CS.Counter.Nothing == nil"));
  EXPECT_TRUE(Eval<bool>("require('CS') == CS"));
  EXPECT_EQ(Eval<std::string>("CS.utils.StringUtils.Upper('abc')"), "ABC");
}

TEST_F(ClassTest, MembersReachedAsMethodsFieldsAndStatics) {
  // The count starts at 2 and Add(3) makes it 5. Plus(1, 2) returns 5 + 1 + 2 = 8 without storing
  // it, so value still reads 5 afterwards.
  Run("c = CS.Counter('a', 2)");
  EXPECT_EQ(Eval<int>("c:Add(3)"), 5);
  EXPECT_EQ(Eval<int>("c:Plus(1, 2)"), 8);
  EXPECT_EQ(Eval<int>("c.value"), 5);
  Run("c.value = 11; c.name = 'b'");
  EXPECT_EQ(Eval<std::string>("c:Describe()"), "b=11");
  EXPECT_EQ(Eval<std::string>("c.label"), "b!");
  EXPECT_TRUE(Eval<bool>("c.unknown == nil"));
  EXPECT_DOUBLE_EQ(Eval<double>("CS.Counter.Twice(1.25)"), 2.5);

  EXPECT_TRUE(Eval<bool>("CS.CommonConfigs.isABEncrypt"));
  Run("CS.CommonConfigs.isABEncrypt = false; CS.CommonConfigs.platformName = 'iOS'");
  EXPECT_FALSE(Settings::isABEncrypt);
  EXPECT_EQ(Settings::platformName, "iOS");
  // Changed on the host side after the class was built: reading 9 shows that the getter runs at
  // each read and its result is not cached.
  Settings::version = 9;
  EXPECT_EQ(Eval<int>("CS.CommonConfigs.version"), 9);
  // Put back because static members keep their values for the tests that follow.
  Settings::isABEncrypt = true;
  Settings::platformName = "Android";
}

// Two refusals are told apart: a member that can be read but has no setter is "read-only", and a
// name that cannot be assigned at all is "no field". Methods fall under the second, so a script
// cannot replace Add on an object.
TEST_F(ClassTest, WritesThatHaveNoSetterFail) {
  Run("c = CS.Counter()");
  EXPECT_EQ(ErrorOf("c.label = 'x'"), "test:1: Counter.label is read-only");
  EXPECT_EQ(ErrorOf("c.nothing = 1"), "test:1: Counter has no field 'nothing'");
  EXPECT_EQ(ErrorOf("c.Add = 1"), "test:1: Counter has no field 'Add'");
  EXPECT_EQ(ErrorOf("CS.CommonConfigs.version = 1"), "test:1: CommonConfigs.version is read-only");
  EXPECT_EQ(ErrorOf("CS.CommonConfigs.nothing = 1"), "test:1: CommonConfigs has no static field 'nothing'");
}

TEST_F(ClassTest, ConstructorFormPickedByArguments) {
  EXPECT_EQ(Eval<std::string>("CS.Counter():Describe()"), "none=0");
  EXPECT_EQ(Eval<std::string>("CS.Counter(4):Describe()"), "none=4");
  EXPECT_EQ(Eval<std::string>("CS.Counter('x', 5):Describe()"), "x=5");
  // A new Peer has sent 0, so Send(4) returns 4.
  EXPECT_EQ(Eval<int>("CS.Net.NetManager(function() end):Send(4)"), 4);
}

// How much a message tells depends on the forms. A method with one form names the argument, the
// expected type and the type it got. A constructor, or a name with several forms, only says that
// the arguments are invalid, since no single form can be blamed. Calling Add with a dot puts 2 in
// the place of self, which has an error text of its own.
TEST_F(ClassTest, MismatchesRaiseTheirExactTexts) {
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"CS.Net.NetManager(1)", "test:1: invalid arguments to Net.NetManager constructor!"},
      {"CS.Net.NetManager()", "test:1: invalid arguments to Net.NetManager constructor!"},
      {"CS.Counter(1.5)", "test:1: invalid arguments to Counter constructor!"},
      {"CS.Counter('x')", "test:1: invalid arguments to Counter constructor!"},
      {"CS.Counter(1, 2, 3)", "test:1: invalid arguments to Counter constructor!"},
      {"CS.Geo.Shape()", "test:1: invalid arguments to Geo.Shape constructor!"},
      {"CS.Utils.CreateInstance(1)", "test:1: invalid arguments to Utils.CreateInstance!"},
      {"CS.Utils.CreateInstance('a', 1)", "test:1: invalid arguments to Utils.CreateInstance!"},
      {"CS.Utils.CreateInstance('a', 1, true, 4)", "test:1: invalid arguments to Utils.CreateInstance!"},
      {"CS.Utils.Pick(true)", "test:1: invalid arguments to Utils.Pick!"},
      {"CS.Counter():Add('x')", "test:1: bad argument #1 to 'Counter.Add' (int32 expected, got string)"},
      {"CS.Counter():Add()", "test:1: bad argument #1 to 'Counter.Add' (int32 expected, got no value)"},
      {"CS.Counter().Add(2)", "test:1: bad self for 'Counter.Add' (Counter expected, got number)"},
      {"CS.Counter.Twice('x')", "test:1: bad argument #1 to 'Counter.Twice' (number expected, got string)"},
      {"CS.Counter().value = 'x'", "test:1: bad value for 'Counter.value' (int32 expected, got string)"},
      {"CS.CommonConfigs.isABEncrypt = 1",
       "test:1: bad value for 'CommonConfigs.isABEncrypt' (boolean expected, got number)"},
      {"CS.Net.NetManager(print):Send(CS.Counter())",
       "test:1: bad argument #1 to 'Net.NetManager.Send' (int32 expected, got Counter)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.code), c.message) << c.code;
}

// CreateInstance is decided by the number of arguments, Pick by their kind. 2.0 counts as an int
// because it has no fraction, and 2.5 does not. 2^40 is whole but above the int32 limit of
// 2147483647, so it falls to the double form. The string '1' stays a string, although Lua's own
// arithmetic would convert it.
TEST_F(ClassTest, OverloadsPickedByCountAndKind) {
  struct Case {
    const char* call;
    const char* result;
  } cases[] = {
      {"CS.Utils.CreateInstance('a')", "one:a"},
      {"CS.Utils.CreateInstance('a', 3, true)", "three:a:3:keep"},
      {"CS.Utils.CreateInstance('a', 3.0, false)", "three:a:3"},
      {"CS.Utils.Pick(1)", "int"},
      {"CS.Utils.Pick(2.0)", "int"},
      {"CS.Utils.Pick(2.5)", "double"},
      {"CS.Utils.Pick(2^40)", "double"},
      {"CS.Utils.Pick('1')", "string"},
      {"CS.Utils.Pick(CS.Counter())", "Counter"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval<std::string>(c.call), c.result) << c.call;
}

TEST_F(ClassTest, HostExceptionBecomesScriptErrorWithItsMessage) {
  Run("c = CS.Counter(3)");
  EXPECT_EQ(ErrorOf("c:Fail('disk full')"), "test:1: disk full");
  // The member's own effects stay, and the script can catch the error.
  EXPECT_EQ(Eval<int>("c.value"), -1);
  // pcall returns false and then the message, and select(2, ...) keeps the message.
  EXPECT_EQ(Eval<std::string>("select(2, pcall(function() c:Fail('again') end))"), "test:1: again");
  // pcall calls the member directly here, with no Lua function in between. Fail leaves value at -1
  // and Add(2) brings it to 1, so the object still works after the error.
  EXPECT_EQ(Run<int>("local ok = pcall(c.Fail, c, 'x'); return c:Add(2)"), 1);
}

using testsupport::ResidentKb;

// Failing members must give back all they took. A Lua error that jumps over instrumented
// frames leaves them on the thread sanitizer's shadow stack, at tens of kB each over a run.
TEST_F(ClassTest, FailingMembersGiveTheirMemoryBack) {
  // Each round fails in four ways: a host exception, a constructor mismatch, and writes to a
  // read-only property and a read-only static. The asserts make sure that every one really fails,
  // since a call that succeeded would test nothing.
  const std::string fail =
      "c = CS.Counter()\n"
      "for n = 1, 1000 do\n"
      "  assert(not pcall(c.Fail, c, 'x'))\n"
      "  assert(not pcall(CS.Counter, {}))\n"
      "  assert(not pcall(function() c.label = 'x' end))\n"
      "  assert(not pcall(function() CS.CommonConfigs.version = 1 end))\n"
      "end\n"
      "c = nil\n"
      "collectgarbage()\n";
  // The first run builds the classes and lets the heap grow to its working size, so the second run
  // measures only what failures leave behind.
  Run(fail);
  const long before = ResidentKb();
  Run(fail);
  // The limit is 16 MB for 4000 failures, about 4 kB each. A loss of 10 kB per failure would
  // already come to about 40 MB and be caught.
  EXPECT_LT(ResidentKb() - before, 16 * 1024);
}

TEST_F(ClassTest, DerivedClassTakesBaseMembersAndFitsBaseParameters) {
  // Square registers only Side itself, so Kind and sides are found through its base. Kind still
  // answers "square", because the virtual call reaches the real object.
  Run("s = CS.Geo.Square()");
  EXPECT_EQ(Eval<std::string>("s:Kind()"), "square");
  EXPECT_DOUBLE_EQ(Eval<double>("s:Side()"), 2.5);
  Run("s.sides = 4");
  EXPECT_EQ(Eval<int>("s.sides"), 4);
  EXPECT_EQ(Eval<std::string>("CS.Geo.Tools.Which(s)"), "square");
  EXPECT_EQ(ErrorOf("CS.Geo.Tools.Which(CS.Counter())"),
            "test:1: bad argument #1 to 'Geo.Tools.Which' (Geo.Shape expected, got Counter)");
}

// Registration order does not matter: a class may name its base before the base is
// registered, as long as the base is there when a script first uses the class.
TEST_F(ClassTest, ABaseMayBeRegisteredAfterTheClassesThatExtendIt) {
  struct Vehicle {
    virtual ~Vehicle() = default;
    int wheels = 4;
  };
  struct Tram : Vehicle {};
  lua.Class<Tram>("Rail.Tram").Base<Vehicle>().Constructor<>();
  // Confirms that naming Vehicle as a base did not register it silently, so the link really is
  // open at this point.
  EXPECT_EQ(lua.FindClass(luabind::TypeIdOf<Vehicle>()), nullptr);
  lua.Class<Vehicle>("Rail.Vehicle").Field("wheels", &Vehicle::wheels);
  EXPECT_EQ(Eval<int>("CS.Rail.Tram().wheels"), 4);
  // Looked up after a script has used Tram, by which time the base named earlier must have been
  // resolved to the registered class.
  EXPECT_EQ(lua.FindClass(luabind::TypeIdOf<Tram>())->base, lua.FindClass(luabind::TypeIdOf<Vehicle>()));

  struct Unregistered {
    virtual ~Unregistered() = default;
  };
  struct Stray : Unregistered {};
  lua.Class<Stray>("Rail.Stray").Base<Unregistered>().Constructor<>();
  // A base that never arrives is reported at the first use, not at registration, because until
  // then it could still be added.
  EXPECT_EQ(ErrorOf("CS.Rail.Stray()"), "test:1: Rail.Stray extends a class that is not registered");
}

// A list of data members kept elsewhere (as the engine keeps a component's settings) binds
// the entries it marks script-visible.
TEST_F(ClassTest, AListOfMembersBindsItsScriptVisibleEntries) {
  struct Lamp {
    double brightness = 0.5;
    int hidden = 3;
  };
  // The shape of entry that Fields is given: a key for the script's name, a pointer to the member,
  // and ScriptVisible() to decide whether it is bound.
  struct Entry {
    const char* key;
    double Lamp::*member;
    bool visible;
    bool ScriptVisible() const { return visible; }
  };
  struct List {
    std::vector<Entry> entries;
    void ForEach(const std::function<void(const Entry&)>& f) const {
      for (const Entry& e : entries) f(e);
    }
  };
  // A second entry type is needed because a pointer to an int member does not fit Entry's double
  // member. This one is never visible, so its field must stay unbound.
  struct IntEntry {
    const char* key;
    int Lamp::*member;
    bool ScriptVisible() const { return false; }
  };
  struct Hidden {
    // The entry is a temporary that lives only during the callback, so whoever receives it has to
    // copy the key and the member pointer to keep them.
    void ForEach(const std::function<void(const IntEntry&)>& f) const { f({"hidden", &Lamp::hidden}); }
  };
  lua.Class<Lamp>("Rail.Lamp")
      .Constructor<>()
      .Fields(List{{{"brightness", &Lamp::brightness, true}}})
      .Fields(Hidden{});
  Run("lamp = CS.Rail.Lamp(); lamp.brightness = 0.75");
  EXPECT_DOUBLE_EQ(Eval<double>("lamp.brightness"), 0.75);
  EXPECT_TRUE(Eval<bool>("lamp.hidden == nil"));
}

TEST_F(ClassTest, RegistrationRulesAreEnforced) {
  // Touching the class builds it. That alone makes the late method below an error, since a script
  // may already hold the finished class.
  Run("local _ = CS.Counter");
  EXPECT_THROW(lua.Class<Counter>("Counter").Method("Late", &Counter::Add), std::logic_error);
  struct Other {};
  // A name belongs to one type and a type to one name; both ways of breaking this throw
  // logic_error, as these are mistakes in host code and not in a script.
  EXPECT_THROW(lua.Class<Other>("Counter"), std::logic_error);
  EXPECT_THROW(lua.Class<Counter>("Renamed"), std::logic_error);
}

TEST_F(ClassTest, StackStaysBalancedOnSuccessAndFailure) {
  Run("c = CS.Counter(1)");
  // Covers a call that works, a bad argument, a constructor mismatch, a host exception, a bad
  // write, the first build of a class, a plain Lua error and a chunk that does not compile. Each
  // leaves by a different way and must still clear the stack.
  for (const char* code : {"c:Add(1)", "c:Add('x')", "CS.Counter(true)", "c:Fail('x')", "c.value = 'x'",
                           "local _ = CS.Net.NetManager", "error('plain')", "syntax error here"}) {
    try {
      Run(code);
    } catch (const luabind::Error&) {
    }
    EXPECT_EQ(lua_gettop(lua.L()), 0) << code;
  }
  auto globals = lua.Globals();
  globals.Set("n", 5);
  EXPECT_EQ(globals.Get<int>("n"), 5);
  // A number is not turned into a string on the way out, and the failed read must also pop what it
  // pushed. The check after it runs while the globals handle is still alive, so the handle itself
  // may not occupy a stack slot.
  EXPECT_THROW(globals.Get<std::string>("n"), luabind::Error);
  EXPECT_EQ(lua_gettop(lua.L()), 0);
}

// Operators: both operand orders, several forms, the right operand's class asked for 2 * v,
// inheritance, and the usual errors for operands that fit no form.
TEST_F(ClassTest, OperatorsActOnObjectsInEitherOrder) {
  struct Pair {
    double a = 0, b = 0;
  };
  struct Triple : Pair {};
  // Multiplication is registered twice, once for each operand order, while addition and comparison
  // take two Pairs and need one form each.
  lua.Class<Pair>("Geo.Pair")
      .Factory([](double a, double b) {
        return std::make_shared<Pair>(Pair{a, b});
      })
      .Field("a", &Pair::a)
      .Field("b", &Pair::b)
      .Operator("__add",
                [](const Pair& x, const Pair& y) {
                  return Pair{x.a + y.a, x.b + y.b};
                })
      .Operator("__mul",
                [](const Pair& x, double s) {
                  return Pair{x.a * s, x.b * s};
                })
      .Operator("__mul",
                [](double s, const Pair& x) {
                  return Pair{x.a * s, x.b * s};
                })
      .Operator("__unm",
                [](const Pair& x) {
                  return Pair{-x.a, -x.b};
                })
      .Operator("__lt", [](const Pair& x, const Pair& y) { return x.a < y.a; });
  lua.Class<Triple>("Geo.Triple").Base<Pair>().Factory([] { return std::make_shared<Triple>(); });
  // Although __gc is a real Lua metamethod, Operator refuses it. The class has not been touched by
  // a script yet, so the throw is about the name and not about late registration.
  EXPECT_THROW(lua.Class<Pair>("Geo.Pair").Operator("__gc", [](const Pair&) {}), std::logic_error);
  // (3, 4) * 2 is (6, 8), and adding (1, 2) gives p = (7, 10). Then -p is (-7, -10), and half of
  // that is (-3.5, -5). In 0.5 * -p the left operand is a plain number, so Lua takes the operator
  // from the right one.
  EXPECT_EQ(Eval<std::string>("(function() local p = CS.Geo.Pair(1, 2) + CS.Geo.Pair(3, 4) * 2\n"
                              "local q = 0.5 * -p\n"
                              "return string.format('%g %g %g %g', p.a, p.b, q.a, q.b) end)()"),
            "7 10 -3.5 -5");
  EXPECT_TRUE(
      Eval<bool>("CS.Geo.Pair(1, 0) < CS.Geo.Pair(2, 0) and not (CS.Geo.Pair(3, 0) < CS.Geo.Pair(2, 0))"));
  // Triple registers no operator of its own: it inherits __add and is accepted where a Pair is
  // expected. Its fields start at 0, so the sum's a is 1.
  EXPECT_EQ(Eval<double>("(CS.Geo.Triple() + CS.Geo.Pair(1, 1)).a"), 1);
  // Two Pairs fit neither form of __mul, and with two forms the message stays general. __add below
  // has one form, so its message can name operand 2.
  EXPECT_EQ(ErrorOf("local _ = CS.Geo.Pair(1, 2) * CS.Geo.Pair(1, 2)"),
            "test:1: invalid arguments to Geo.Pair.__mul!");
  EXPECT_EQ(ErrorOf("local _ = CS.Geo.Pair(1, 2) + 1"),
            "test:1: bad argument #2 to 'Geo.Pair.__add' (Geo.Pair expected, got number)");
}

// Several results, tostring, #, and host objects standing for a byte string or a list of
// integers: each where a class asks for it, and the plain forms everywhere else.
TEST_F(ClassTest, ResultListsDescriptionsLengthsAndStandIns) {
  struct Bag {
    std::vector<int32_t> values;
    std::string bytes;
  };
  // The byte string holds a zero in the middle, so its length of 3 is given explicitly and must
  // survive the trip. AsIntegers and AsBytes hand out a reference and a view into the Bag itself,
  // so what they return is valid only while that Bag lives.
  lua.Class<Bag>("Geo.Bag")
      .Factory([] {
        return std::make_shared<Bag>(Bag{{1, -2, 3}, std::string("a\0b", 3)});
      })
      .Describe([](const Bag& b) { return std::to_string(b.values.size()) + " values"; })
      .Operator("__len", [](const Bag& b) { return b.values.size(); })
      .AsIntegers([](const Bag& b) -> const std::vector<int32_t>& { return b.values; })
      .AsBytes([](const Bag& b) { return std::string_view(b.bytes); });
  lua.Class<Utils2>("Geo.Take")
      .StaticMethod("Ints", [](std::vector<int8_t> v) { return static_cast<int>(v[0] + v[1] + v[2]); })
      .StaticMethod("Bytes", [](std::vector<uint8_t> v) { return v.size(); })
      .StaticMethod("Names", [](std::vector<std::string> v) { return v.size(); })
      .StaticMethod("Split", [](int x) { return std::tuple<bool, int, std::string>(x > 0, x * 2, "x"); });
  // Split(4) gives true, 8 and x. Ints adds 1 - 2 + 3 = 2 for the Bag and 15 for the plain table,
  // and Bytes counts 3 and 4. The text is cut at 38 characters because the Counter's description
  // after that ends in an address that differs from run to run.
  EXPECT_EQ(
      Eval<std::string>("(function() local ok, twice, s = CS.Geo.Take.Split(4)\n"
                        "local bag = CS.Geo.Bag()\n"
                        "return table.concat({tostring(ok), twice, s, tostring(bag), #bag,\n"
                        "  CS.Geo.Take.Ints(bag), CS.Geo.Take.Ints({4, 5, 6}), CS.Geo.Take.Bytes(bag),\n"
                        "  CS.Geo.Take.Bytes('abcd'), tostring(CS.Counter())}, ' ') end)()")
          .substr(0, 38),
      "true 8 x Geo.Bag(3 values) 3 2 15 3 4 ");
  EXPECT_EQ(Eval<std::string>("tostring(CS.Counter())").substr(0, 9), "Counter: ")
      << "no description: the address";
  // Standing in for integers and bytes does not make a Bag a list of strings, so the usual error
  // appears.
  EXPECT_EQ(ErrorOf("CS.Geo.Take.Names(CS.Geo.Bag())"),
            "test:1: bad argument #1 to 'Geo.Take.Names' (table expected, got Geo.Bag)");
  EXPECT_EQ(ErrorOf("CS.Geo.Take.Bytes(CS.Counter())"),
            "test:1: bad argument #1 to 'Geo.Take.Bytes' (string expected, got Counter)");
}

// A class function reaches every derived class with the class it was reached through; a
// base's object is cast down to a derived class only when it is one.
TEST_F(ClassTest, ClassFunctionsKnowTheClassTheyWereReachedThrough) {
  lua.Class<Shape>("Geo.Shape").ClassFunction("ClassName", [](lua_State* L) {
    // The function receives the raw Lua state and finds the class it was reached through in its
    // first upvalue. Square therefore gets its own name, not Shape's, from a function registered
    // only on Shape.
    const auto* cls = static_cast<const luabind::ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_pushstring(L, cls->fullName.c_str());
    return 1;
  });
  EXPECT_EQ(Eval<std::string>("CS.Geo.Square.ClassName() .. ' ' .. CS.Geo.Shape.ClassName()"),
            "Geo.Square Geo.Shape");
  const luabind::ClassInfo* shape = lua.FindClassByName("Geo.Shape");
  const luabind::ClassInfo* square = lua.FindClassByName("Geo.Square");
  Square sq;
  Shape plain;
  // Casts from the first class to the last one. The Shape pointer to sq really is a Square and
  // comes back as one, a plain Shape gives null, and a cast to the same class returns the pointer
  // unchanged.
  EXPECT_EQ(luabind::CastDown(shape, static_cast<Shape*>(&sq), square), &sq);
  EXPECT_EQ(luabind::CastDown(shape, &plain, square), nullptr);
  EXPECT_EQ(luabind::CastDown(shape, &plain, shape), &plain);
}

// Reading a member a class lacks gives nil; with warnings on, each class and name is warned
// about once, naming the script line.
TEST_F(ClassTest, MissingMembersReadAsNilAndWarnOncePerClassAndName) {
  bool on = false;
  std::vector<std::string> warnings;
  // The switch is passed as a function so that it is asked again later: changing on below takes
  // effect without setting up the warnings anew.
  lua.WarnOfMissingMembers([&] { return on; }, [&](const std::string& m) { warnings.push_back(m); });
  lua.Run("c = CS.Counter(); s = CS.Geo.Square(); p = CS.Net.NetManager(function() end)", "test");
  // This read happens while warnings are off. Had it been remembered, the first warning expected
  // below, for the same class and name, would be missing.
  EXPECT_TRUE(Eval<bool>("c.nmae == nil"));
  EXPECT_TRUE(warnings.empty()) << "off: nothing written, nothing remembered";
  on = true;
  // Six reads give four warnings: the second read of nmae repeats a known pair, and value exists.
  // A missing static such as Thrice is reported in the same way as an object's member.
  lua.Run(
      "local a = c.nmae\nlocal b = c.nmae\nlocal d = s.colour\nlocal e = p.Sned\n"
      "local f = CS.Counter.Thrice\nlocal g = c.value",
      "probe");
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "probe:1: Counter has no member 'nmae'", "probe:3: Geo.Square has no member 'colour'",
                "probe:4: Net.NetManager has no member 'Sned'", "probe:5: Counter has no member 'Thrice'"}));
}

}  // namespace
