/*
 * Makes tweens that animate an element's fields without keeping the element alive. The public
 * functions differ only in the pair of lambdas that read and write the fields; OnElement wraps
 * such a pair in a weak pointer, hands it to tween::To, and links the tween to the element's life.
 */
#include "ui/ElementTweens.h"

#include <stdexcept>

#include "tween/Tweens.h"
#include "ui/Element.h"

namespace ui {
namespace {

// The getter and setter take the element; they run only while it lives. The setter checks
// again because a callback earlier in the same frame may have let the element go.
template <class V, class Get, class Set>
std::shared_ptr<tween::ValueTween<V>> OnElement(Element& e, Get get, Set set, V to, float seconds) {
  // weak_from_this gives an empty pointer for an element that no shared pointer owns, such as one
  // on the stack. The test refuses it at once, as its link would be dead from the start.
  std::weak_ptr<Element> watch = e.weak_from_this();
  if (watch.expired()) throw std::invalid_argument("UI element '" + e.Name() + "' is not held by a pointer");
  auto tween = tween::To<V>([watch, get] { return get(*watch.lock()); },
                            [watch, set](V v) {
                              if (auto held = watch.lock()) set(*held, v);
                            },
                            to, seconds);
  // The target is the bare address and does not own the element. The link turns false when the
  // last shared pointer goes; capturing a shared pointer instead would keep a disposed element
  // alive through its own tween.
  tween->SetTarget(&e).SetLink([watch] { return !watch.expired(); });
  return tween;
}

}  // namespace

std::shared_ptr<tween::Vector2Tween> TweenMove(Element& e, engine::Vector2 to, float seconds) {
  return OnElement<engine::Vector2>(
      e,
      [](const Element& el) {
        return engine::Vector2{el.x, el.y};
      },
      [](Element& el, engine::Vector2 p) { el.x = p.x, el.y = p.y; }, to, seconds);
}

std::shared_ptr<tween::Vector2Tween> TweenSize(Element& e, engine::Vector2 to, float seconds) {
  return OnElement<engine::Vector2>(
      e,
      [](const Element& el) {
        return engine::Vector2{el.width, el.height};
      },
      [](Element& el, engine::Vector2 s) { el.width = s.x, el.height = s.y; }, to, seconds);
}

std::shared_ptr<tween::Vector2Tween> TweenScale(Element& e, engine::Vector2 to, float seconds) {
  return OnElement<engine::Vector2>(
      e,
      [](const Element& el) {
        return engine::Vector2{el.scaleX, el.scaleY};
      },
      [](Element& el, engine::Vector2 s) { el.SetScale(s.x, s.y); }, to, seconds);
}

// The angle is passed on as given and not reduced to one turn, so 370 and 10 are different
// targets.
std::shared_ptr<tween::FloatTween> TweenRotate(Element& e, float degrees, float seconds) {
  return OnElement<float>(
      e, [](const Element& el) { return el.rotation; }, [](Element& el, float r) { el.rotation = r; },
      degrees, seconds);
}

std::shared_ptr<tween::FloatTween> TweenFade(Element& e, float alpha, float seconds) {
  return OnElement<float>(
      e, [](const Element& el) { return el.alpha; }, [](Element& el, float a) { el.alpha = a; }, alpha,
      seconds);
}

std::shared_ptr<tween::ColorTween> TweenColor(Element& e, engine::Color to, float seconds) {
  return OnElement<engine::Color>(
      e, [](const Element& el) { return el.color; }, [](Element& el, engine::Color c) { el.color = c; }, to,
      seconds);
}

std::shared_ptr<tween::FloatTween> TweenFontSize(Element& e, float size, float seconds) {
  return OnElement<float>(
      e, [](const Element& el) { return el.fontSize; }, [](Element& el, float s) { el.fontSize = s; }, size,
      seconds);
}

}  // namespace ui
