#pragma once
// A tween of one value (a float, a 2D or 3D vector, a colour) reached through a getter and a
// setter, so that it can animate anything: a field, a property, a Lua function pair.
//
// The start value is read when the delay first runs out, unless From gives one. A relative
// tween's end is an offset from the start; a speed-based tween's duration is a speed (units
// per second) and its real duration follows from the distance once it starts.

#include <functional>
#include <memory>
#include <new>
#include <type_traits>

#include "engine/Math.h"
#include "tween/Tween.h"

namespace tween {

// A tween's setter: an owned callable behind a plain function pointer. It runs for every
// tween every frame, and this passes the value in a register where std::function would
// forward it through memory. A small plain callable (a lambda that captures a pointer or two)
// lives inside, so that a frame reads no other allocation for it. Empty when made from an
// empty std::function.
template <class T>
class SetterFn {
 public:
  SetterFn() = default;
  template <class F>
  requires(std::is_invocable_v<F&, T> && !std::is_same_v<F, SetterFn>) SetterFn(F f) {
    // An empty std::function or null function pointer (a lambda without captures is never null).
    if constexpr (std::is_constructible_v<bool, const F&> && !std::is_empty_v<F>)
      if (!static_cast<bool>(f)) return;
    if constexpr (kInside<F>) {
      new (inside_) F(std::move(f));
      call_ = [](const SetterFn& s, T v) {
        (*std::launder(reinterpret_cast<F*>(const_cast<unsigned char*>(s.inside_))))(v);
      };
    } else {
      object_ = {new F(std::move(f)), [](void* p) { delete static_cast<F*>(p); }};
      call_ = [](const SetterFn& s, T v) { (*static_cast<F*>(s.object_.get()))(v); };
    }
  }

  explicit operator bool() const { return call_ != nullptr; }
  void operator()(T v) const { call_(*this, v); }

 private:
  // Copied byte for byte when the setter moves, so only what that suits lives inside.
  template <class F>
  static constexpr bool kInside =
      sizeof(F) <= 16 &&
      alignof(F) <= alignof(void*) && std::is_trivially_copyable_v<F>&& std::is_trivially_destructible_v<F>;

  alignas(void*) unsigned char inside_[16] = {};
  std::unique_ptr<void, void (*)(void*)> object_{nullptr, [](void*) {}};
  void (*call_)(const SetterFn&, T) = nullptr;
};

template <class T>
class ValueTween : public Tween {
 public:
  using Getter = std::function<T()>;
  using Setter = SetterFn<T>;

  // Throws std::invalid_argument without a getter or a setter, or for a negative duration.
  ValueTween(Getter get, Setter set, T end, float duration);

  ValueTween& From(T start);
  ValueTween& SetRelative(bool relative);
  ValueTween& SetSpeedBased(bool speedBased);

  T StartValue() const { return from_; }
  T EndValue() const { return to_; }

 protected:
  void Begin() override;
  void Apply(float share, int loop) override;
  void Release() override;

 private:
  // Those read every frame first.
  Setter set_;
  T from_{};
  T change_{};
  T to_;
  Getter get_;
  bool hasFrom_ = false;
  bool relative_ = false;
};

extern template class ValueTween<float>;
extern template class ValueTween<engine::Vector2>;
extern template class ValueTween<engine::Vector3>;
extern template class ValueTween<engine::Color>;

using FloatTween = ValueTween<float>;
using Vector2Tween = ValueTween<engine::Vector2>;
using Vector3Tween = ValueTween<engine::Vector3>;
using ColorTween = ValueTween<engine::Color>;

}  // namespace tween
