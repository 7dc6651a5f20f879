#pragma once
// The candidate closest to a mistyped word, for "did you mean" hints.

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The candidate nearest to `word` (ignoring case, a swap of two letters counting as one
// change), or "" when even the nearest differs in more than a third of its letters.
std::string NearestName(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace engine
