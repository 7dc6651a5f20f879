#pragma once
// Checked access to the data of a parsed glTF file. A file states its own offsets, lengths,
// strides and counts; nothing here reads a byte before the whole range of an accessor has been
// checked against its buffer view and the view against its buffer, with arithmetic that cannot
// wrap. Refusals are std::runtime_error naming the accessor or view, the field and the limit.

#include <cstddef>

namespace tinygltf {
class Model;
}

namespace engine {

// A model holds at most this many vertices and indices in all (its nodes' meshes together),
// so that a small file whose nodes share one large mesh cannot ask for gigabytes.
inline constexpr size_t kMostModelVertices = size_t{1} << 22;
inline constexpr size_t kMostModelIndices = size_t{1} << 24;

// `count` elements of `elementSize` bytes, the first at `first`, each `stride` bytes after the
// one before.
struct AccessorBytes {
  const unsigned char* first = nullptr;
  size_t stride = 0;
  size_t count = 0;
};

// The bytes of accessor `index`, whose elements are `elementSize` bytes each.
AccessorBytes CheckedAccessor(const tinygltf::Model& model, int index, size_t elementSize);

}  // namespace engine
