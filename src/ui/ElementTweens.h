#pragma once
// Tween shortcuts on UI elements: move the corner, resize, scale and turn about the pivot,
// fade, tint, and grow or shrink a text's font size.
// Each targets the element (for the controller's look-ups by target) and dies with it: the
// tween holds the element weakly, so a window disposed mid-tween leaves nothing to touch.

#include <memory>

#include "engine/Math.h"
#include "tween/ValueTween.h"

namespace ui {

class Element;

// Each throws std::invalid_argument for an element not held by a shared pointer (every
// element made from a description or by the bindings is).
std::shared_ptr<tween::Vector2Tween> TweenMove(Element& e, engine::Vector2 to, float seconds);
std::shared_ptr<tween::Vector2Tween> TweenSize(Element& e, engine::Vector2 to, float seconds);
std::shared_ptr<tween::Vector2Tween> TweenScale(Element& e, engine::Vector2 to, float seconds);
// To an angle in degrees, clockwise.
std::shared_ptr<tween::FloatTween> TweenRotate(Element& e, float degrees, float seconds);
std::shared_ptr<tween::FloatTween> TweenFade(Element& e, float alpha, float seconds);
// The colour of the element's text and the tint of its sprite.
std::shared_ptr<tween::ColorTween> TweenColor(Element& e, engine::Color to, float seconds);
std::shared_ptr<tween::FloatTween> TweenFontSize(Element& e, float size, float seconds);

}  // namespace ui
