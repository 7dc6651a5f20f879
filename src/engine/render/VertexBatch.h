#pragma once
// A vertex array in one fixed layout: a vertex buffer, refilled whole on each upload, and an
// optional index buffer, drawn as triangles. The UI and particle passes stream a fresh batch
// every frame; a mesh uploads once. The GL objects are made on the first upload, with the
// context current, and dropped with the batch while the context lives.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

struct VertexAttribute {
  enum class Type { Float, NormalizedByte };  // bytes read as 0..1
  int components;
  Type type;
  size_t offset;  // in the vertex
};

class VertexBatch {
 public:
  // Attribute i of the layout feeds the shaders' `layout(location = i)` input.
  VertexBatch(size_t stride, std::vector<VertexAttribute> layout);
  ~VertexBatch();
  VertexBatch(const VertexBatch&) = delete;
  VertexBatch& operator=(const VertexBatch&) = delete;

  // Replaces the vertices. Streamed data gets a fresh store each time, so that the driver need
  // not wait for the last draw from the old one.
  enum class Usage { Static, Streamed };
  void Upload(const void* vertices, size_t bytes, Usage usage);
  template <typename Vertex>
  void Upload(const std::vector<Vertex>& vertices, Usage usage) {
    Upload(vertices.data(), vertices.size() * sizeof(Vertex), usage);
  }
  void UploadIndices(std::span<const uint32_t> indices);

  // Binds the vertex array for the draws that follow (uploading nothing).
  void Bind() const;
  void DrawTriangles(int vertexCount) const;
  void DrawIndexed(int indexCount) const;  // 32-bit indices from the first
  static void Unbind();

  // Deletes the GL objects while a context lives and forgets them; the next upload makes new ones.
  void Release();

 private:
  void Make();

  size_t stride_;
  std::vector<VertexAttribute> layout_;
  uint32_t vertexArray_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0;
};

}  // namespace engine
