// Script bindings of the engine's value types (engine/Math.h): vectors, quaternions,
// colours, bounds, rectangles and rays, with their maths as methods, statics and operators.

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

#include "engine/Math.h"
#include "luabind/State.h"
#include "script/engine/EngineBindings.h"

using engine::Bounds;
using engine::Color;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

namespace {

// "1, 2.5, -3": what tostring shows of a value's components.
std::string Listed(std::initializer_list<float> values) {
  // An empty list gives an empty string, and a single value gives just that number with no
  // separator.
  std::string text;
  for (float v : values) {
    // Six significant digits need far fewer than 32 characters even with a sign and an exponent
    // (-1.17549e-38 takes 12), so nothing is cut off.
    char number[32];
    // %g drops trailing zeros and hides float noise: 0.1f widened to double still prints as 0.1,
    // while 1234567 prints as 1.23457e+06. The text is for reading, not for restoring an exact
    // value.
    std::snprintf(number, sizeof number, "%g", static_cast<double>(v));
    // A printed number is never empty, so the text is empty only before the first value. For 1 and
    // 2.5 it grows from nothing to "1" and then to "1, 2.5".
    text += (text.empty() ? "" : ", ") + std::string(number);
  }
  return text;
}
// The parenthesised form, for vectors shown inside the text of bounds and rays. The braced floats
// in the body select the initializer_list overload, which wins over building a Vector3 from them,
// so this function does not call itself.
std::string Listed(const Vector3& v) {
  return "(" + Listed({v.x, v.y, v.z}) + ")";
}

// Constants on the class table, read-only: CS.Engine.Vector3.up.
template <class T>
void AddConstants(luabind::ClassBuilder<T>& cls, std::initializer_list<std::pair<const char*, T>> constants) {
  // Each getter holds its own copy of the value, because the list passed in lives only until the
  // AddConstants call ends while the getter stays with the class.
  for (const auto& [name, value] : constants) cls.StaticProperty(name, [value = value] { return value; });
}

// What Vector2 and Vector3 share; a scalar multiplies from either side.
template <class V>
void AddVectorMaths(luabind::ClassBuilder<V>& vector) {
  // The squared length comes from a dot product and so avoids the square root: (3, 4) gives 25
  // where magnitude gives 5. Multiplication is registered once per operand order, and both orders
  // compute vector times scalar. Division multiplies by the reciprocal, so dividing by zero raises
  // no error but yields infinite or NaN components.
  vector.Property("magnitude", [](const V& v) { return v.Length(); })
      .Property("sqrMagnitude", [](const V& v) { return V::Dot(v, v); })
      .Property("normalized", [](const V& v) { return v.Normalized(); })
      .StaticMethod("Dot", &V::Dot)
      .StaticMethod("Distance", [](V a, V b) { return (a - b).Length(); })
      .StaticMethod("Lerp", &V::Lerp)
      .Operator("__add", [](V a, V b) { return a + b; })
      .Operator("__sub", [](V a, V b) { return a - b; })
      .Operator("__mul", [](V a, float s) { return a * s; })
      .Operator("__mul", [](float s, V a) { return a * s; })
      .Operator("__div", [](V a, float s) { return a * (1 / s); })
      .Operator("__unm", [](V a) { return a * -1; });
}

// The builder is kept in a named variable because both helpers take it by reference and deduce the
// vector type from it.
void BindVector2(luabind::State& lua) {
  auto vector = lua.Class<Vector2>("Engine.Vector2");
  vector.Factory([](float x, float y) {
          return std::make_shared<Vector2>(Vector2{x, y});
        })
      .Factory([] { return std::make_shared<Vector2>(); })
      .Field("x", &Vector2::x)
      .Field("y", &Vector2::y)
      .Describe([](const Vector2& v) {
        return Listed({v.x, v.y});
      });
  AddVectorMaths(vector);
  // The empty braces of "zero" value-initialise the vector, which gives the same value as calling
  // the constructor without arguments.
  AddConstants(vector, {{"zero", {}}, {"one", {1, 1}}, {"up", {0, 1}}, {"right", {1, 0}}});
}

// Scripts can construct a vector from three, two or no numbers; each form has its own factory,
// told apart by the argument count.
void BindVector3(luabind::State& lua) {
  auto vector = lua.Class<Vector3>("Engine.Vector3");
  vector.Factory([](float x, float y, float z) {
          return std::make_shared<Vector3>(Vector3{x, y, z});
        })
      .Factory([](float x, float y) {
        // With two numbers z becomes 0, so (4, 5) gives (4, 5, 0).
        return std::make_shared<Vector3>(Vector3{x, y, 0});
      })
      .Factory([] { return std::make_shared<Vector3>(); })
      .Field("x", &Vector3::x)
      .Field("y", &Vector3::y)
      .Field("z", &Vector3::z)
      .StaticMethod("Cross", &Vector3::Cross)
      .StaticMethod("Scale", &Vector3::Scale)
      .Describe([](const Vector3& v) {
        return Listed({v.x, v.y, v.z});
      });
  AddVectorMaths(vector);
  // These fix the axis convention scripts see: x points right, y up and z forward. Each opposite
  // is the same vector negated.
  AddConstants(vector, {{"zero", {}},
                        {"one", {1, 1, 1}},
                        {"up", {0, 1, 0}},
                        {"down", {0, -1, 0}},
                        {"left", {-1, 0, 0}},
                        {"right", {1, 0, 0}},
                        {"forward", {0, 0, 1}},
                        {"back", {0, 0, -1}}});
}

// Assigning eulerAngles rebuilds the whole quaternion from the angles, so all four components
// change together. Inverse normalises its input first, so a quaternion that has drifted from unit
// length still yields a pure rotation: (0, 0, 0, 2) is inverted as (0, 0, 0, 1).
void BindQuaternion(luabind::State& lua) {
  // Multiplication depends on the right operand: a quaternion combines two rotations, a vector is
  // rotated. Only the order with the quaternion on the left is registered for vectors.
  // LookRotation is registered once per argument count, so a script may leave out the up vector.
  lua.Class<Quaternion>("Engine.Quaternion")
      .Factory([](float x, float y, float z, float w) {
        // The scalar part w comes last, both here and in the text from tostring.
        return std::make_shared<Quaternion>(Quaternion{x, y, z, w});
      })
      .Factory([] { return std::make_shared<Quaternion>(); })
      .Field("x", &Quaternion::x)
      .Field("y", &Quaternion::y)
      .Field("z", &Quaternion::z)
      .Field("w", &Quaternion::w)
      .Describe([](const Quaternion& q) {
        return Listed({q.x, q.y, q.z, q.w});
      })
      .Property(
          "eulerAngles", [](const Quaternion& q) { return q.ToEuler(); },
          [](Quaternion& q, Vector3 e) { q = Quaternion::FromEuler(e); })
      .Property("normalized", [](const Quaternion& q) { return q.Normalized(); })
      .StaticProperty("identity", [] { return Quaternion{}; })
      .StaticMethod("Euler",
                    [](float x, float y, float z) {
                      // Three separate angles are packed into one vector, so this form and the one
                      // taking a vector reach the same conversion.
                      return Quaternion::FromEuler({x, y, z});
                    })
      .StaticMethod("Euler", [](Vector3 e) { return Quaternion::FromEuler(e); })
      .StaticMethod("AngleAxis", &Quaternion::AngleAxis)
      .StaticMethod("LookRotation", [](Vector3 forward) { return Quaternion::LookRotation(forward); })
      .StaticMethod("LookRotation",
                    [](Vector3 forward, Vector3 up) { return Quaternion::LookRotation(forward, up); })
      .StaticMethod("Inverse", [](Quaternion q) { return q.Normalized().Inverse(); })
      .StaticMethod("Slerp", &Quaternion::Slerp)
      .StaticMethod("Lerp", &Quaternion::Lerp)
      .StaticMethod("Dot", &Quaternion::Dot)
      .StaticMethod("Angle", &Quaternion::Angle)
      .Operator("__mul", [](Quaternion a, Quaternion b) { return a * b; })
      .Operator("__mul", [](Quaternion q, Vector3 v) { return q.Rotate(v); });
}

void BindColor(luabind::State& lua) {
  auto color = lua.Class<Color>("Engine.Color");
  color
      .Factory([](float r, float g, float b, std::optional<float> a) {
        // A colour given without alpha is opaque: (1, 0, 0) becomes (1, 0, 0, 1), equal to the red
        // constant.
        return std::make_shared<Color>(Color{r, g, b, a.value_or(1.0f)});
      })
      .Factory([] { return std::make_shared<Color>(); })
      .Field("r", &Color::r)
      .Field("g", &Color::g)
      .Field("b", &Color::b)
      .Field("a", &Color::a)
      .Describe([](const Color& c) {
        return Listed({c.r, c.g, c.b, c.a});
      })
      .StaticMethod("Lerp", &Color::Lerp)
      .Operator("__add", [](Color x, Color y) { return x + y; })
      .Operator("__sub", [](Color x, Color y) { return x - y; })
      .Operator("__mul", [](Color x, Color y) { return x * y; })
      .Operator("__mul", [](Color x, float s) { return x * s; })
      .Operator("__mul", [](float s, Color x) { return x * s; });
  // Yellow is deliberately not (1, 1, 0), and both spellings of gray hold the same value. Black
  // and clear differ only in alpha, 1 against 0.
  AddConstants(color, {{"white", {1, 1, 1, 1}},
                       {"black", {0, 0, 0, 1}},
                       {"red", {1, 0, 0, 1}},
                       {"green", {0, 1, 0, 1}},
                       {"blue", {0, 0, 1, 1}},
                       {"yellow", {1, 0.92f, 0.016f, 1}},
                       {"cyan", {0, 1, 1, 1}},
                       {"magenta", {1, 0, 1, 1}},
                       {"gray", {0.5f, 0.5f, 0.5f, 1}},
                       {"grey", {0.5f, 0.5f, 0.5f, 1}},
                       {"clear", {0, 0, 0, 0}}});
}

// A box is stored as its centre and half size, so size, min and max are computed on reading and
// converted back on writing. Setting size keeps the centre. Setting min or max keeps the opposite
// corner and therefore moves the centre: on one axis, a box from -1 to 1 whose min becomes -3 ends
// with centre -1 and extent 2.
void BindBounds(luabind::State& lua) {
  lua.Class<Bounds>("Engine.Bounds")
      .Factory([](Vector3 center, Vector3 size) {
        // Scripts pass the full size, and half of it is stored: size (2, 4, 6) gives extents (1,
        // 2, 3).
        return std::make_shared<Bounds>(Bounds{center, size * 0.5f});
      })
      .Factory([] { return std::make_shared<Bounds>(); })
      .Field("center", &Bounds::center)
      .Field("extents", &Bounds::extents)
      .Describe([](const Bounds& b) { return "center " + Listed(b.center) + ", size " + Listed(b.Size()); })
      .Property(
          "size", [](const Bounds& b) { return b.Size(); },
          [](Bounds& b, Vector3 s) { b.extents = s * 0.5f; })
      .Property(
          "min", [](const Bounds& b) { return b.Min(); },
          [](Bounds& b, Vector3 min) { b = Bounds::FromMinMax(min, b.Max()); })
      .Property(
          "max", [](const Bounds& b) { return b.Max(); },
          [](Bounds& b, Vector3 max) { b = Bounds::FromMinMax(b.Min(), max); })
      .Method("SetMinMax", [](Bounds& b, Vector3 min, Vector3 max) { b = Bounds::FromMinMax(min, max); })
      .Method("Contains", &Bounds::Contains)
      .Method("Intersects", &Bounds::Intersects)
      .Method("Encapsulate", [](Bounds& b, Vector3 p) { b.Encapsulate(p); })
      .Method("Encapsulate", [](Bounds& b, const Bounds& other) { b.Encapsulate(other); });
}

void BindRectAndRay(luabind::State& lua) {
  using engine::Rect;
  lua.Class<Rect>("Engine.Rect")
      .Factory([](float x, float y, float w, float h) {
        return std::make_shared<Rect>(Rect{x, y, w, h});
      })
      .Factory([] { return std::make_shared<Rect>(); })
      .Field("x", &Rect::x)
      .Field("y", &Rect::y)
      .Field("width", &Rect::width)
      .Field("height", &Rect::height)
      .Describe([](const Rect& r) {
        // Each number goes through Listed as a list of one, which gives it the same formatting as
        // vector components.
        return "x " + Listed({r.x}) + ", y " + Listed({r.y}) + ", width " + Listed({r.width}) + ", height " +
               Listed({r.height});
      });
  using engine::Ray;
  lua.Class<Ray>("Engine.Ray")
      .Factory([](Vector3 origin, Vector3 direction) {
        float length = direction.Length();
        // The direction is scaled to unit length, so (0, 0, 5) becomes (0, 0, 1). A zero direction
        // is kept as it is, since dividing by its length would produce NaN. This happens only on
        // construction; assigning the direction field stores the vector as given.
        return std::make_shared<Ray>(Ray{origin, length > 0 ? direction * (1 / length) : direction});
      })
      .Field("origin", &Ray::origin)
      .Field("direction", &Ray::direction)
      .Describe(
          [](const Ray& r) { return "origin " + Listed(r.origin) + ", direction " + Listed(r.direction); })
      .Method("GetPoint", [](const Ray& r, float distance) { return r.GetPoint(distance); });
}

}  // namespace

namespace engine_bindings {

// The binders above are local to this file, so a new value type reaches scripts only once its
// binder is called here.
void BindValues(luabind::State& lua) {
  BindVector2(lua);
  BindVector3(lua);
  BindQuaternion(lua);
  BindColor(lua);
  BindBounds(lua);
  BindRectAndRay(lua);
}

}  // namespace engine_bindings
