// Bounds checks of glTF accessors, buffer views and buffers.

#include "engine/render/GltfAccessors.h"

#include <stdexcept>
#include <string>

#include <tiny_gltf.h>

namespace engine {

namespace {

// Negative indices are refused before the cast to size_t, which would turn them into huge values.
// The result refers into the list, so the model must outlive it.
template <class List>
const auto& Item(const List& list, int index, const char* what) {
  if (index < 0 || static_cast<size_t>(index) >= list.size())
    throw std::runtime_error(std::string(what) + " " + std::to_string(index) +
                             " does not exist (the file holds " + std::to_string(list.size()) + ")");
  return list[static_cast<size_t>(index)];
}

}  // namespace

// Follows accessor to buffer view to buffer, checking each link before the next is used. The
// result points into the model's own buffer and owns nothing. elementSize must not be 0: it stands
// in for an absent byteStride, and the stride is a divisor below.
AccessorBytes CheckedAccessor(const tinygltf::Model& model, int index, size_t elementSize) {
  const auto& accessor = Item(model.accessors, index, "accessor");
  const std::string name = "accessor " + std::to_string(index);
  if (accessor.bufferView < 0) throw std::runtime_error(name + " has no bufferView");
  const auto& view = Item(model.bufferViews, accessor.bufferView, "bufferView");
  const std::string viewName = "bufferView " + std::to_string(accessor.bufferView);
  const auto& buffer = Item(model.buffers, view.buffer, "buffer");
  const size_t bufferSize = buffer.data.size();
  // The first test makes the subtraction in the second one valid; adding the two fields instead
  // could wrap to a small sum and pass.
  if (view.byteOffset > bufferSize || view.byteLength > bufferSize - view.byteOffset)
    throw std::runtime_error(viewName + ": byteOffset " + std::to_string(view.byteOffset) +
                             " and byteLength " + std::to_string(view.byteLength) + " reach past the " +
                             std::to_string(bufferSize) + " bytes of buffer " + std::to_string(view.buffer));
  const size_t stride = view.byteStride ? view.byteStride : elementSize;
  if (stride < elementSize)
    throw std::runtime_error(viewName + ": byteStride " + std::to_string(view.byteStride) +
                             " is less than the " + std::to_string(elementSize) + " bytes of an element of " +
                             name);
  AccessorBytes bytes{buffer.data.data() + view.byteOffset, stride, accessor.count};
  // With no elements, count - 1 would wrap. `first` then stays at the start of the view and there
  // is nothing to read from it.
  if (accessor.count == 0) return bytes;
  // The last element ends at byteOffset + stride * (count - 1) + elementSize; each step is
  // compared with what is left of the view rather than added up.
  const size_t available = view.byteLength;
  // Example: 12-byte elements 24 bytes apart, from offset 12 in a 48-byte view, leave (48 - 12 -
  // 12) / 24 = 1, so a count of 2 fits and 3 is refused.
  const bool fits = accessor.byteOffset <= available && elementSize <= available - accessor.byteOffset &&
                    accessor.count - 1 <= (available - accessor.byteOffset - elementSize) / stride;
  if (!fits)
    throw std::runtime_error(name + ": byteOffset " + std::to_string(accessor.byteOffset) + " and count " +
                             std::to_string(accessor.count) + " (" + std::to_string(elementSize) +
                             "-byte elements, " + std::to_string(stride) + " bytes apart) reach past the " +
                             std::to_string(available) + " bytes of " + viewName);
  bytes.first += accessor.byteOffset;
  return bytes;
}

}  // namespace engine
