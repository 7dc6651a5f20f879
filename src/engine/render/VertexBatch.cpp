/*
 * Keeps vertices and optional indices in GL buffers behind one vertex array and draws them as
 * triangles. Either upload first creates the vertex array if there is none, recording the layout
 * once; later uploads refill the same buffers, so that record stays valid. Draws bind the vertex
 * array themselves, but need an earlier upload. Release returns the batch to its unmade state.
 */
#include "engine/render/VertexBatch.h"

#include "engine/render/Gl.h"
#include "engine/render/GlContext.h"

namespace engine {

VertexBatch::VertexBatch(size_t stride, std::vector<VertexAttribute> layout)
    : stride_(stride), layout_(std::move(layout)) {}

VertexBatch::~VertexBatch() {
  Release();
}

void VertexBatch::Make() {
  if (vertexArray_) return;
  glGenVertexArrays(1, &vertexArray_);
  glBindVertexArray(vertexArray_);
  glGenBuffers(1, &vertexBuffer_);
  // Must be bound before the loop: each attribute pointer records the buffer bound at that moment.
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  for (size_t i = 0; i < layout_.size(); ++i) {
    const VertexAttribute& a = layout_[i];
    const bool bytes = a.type == VertexAttribute::Type::NormalizedByte;
    glEnableVertexAttribArray(static_cast<GLuint>(i));
    glVertexAttribPointer(static_cast<GLuint>(i), a.components, bytes ? GL_UNSIGNED_BYTE : GL_FLOAT,
                          bytes ? GL_TRUE : GL_FALSE, static_cast<GLsizei>(stride_),
                          reinterpret_cast<void*>(a.offset));
  }
}

void VertexBatch::Upload(const void* vertices, size_t bytes, Usage usage) {
  Make();
  glBindVertexArray(vertexArray_);
  // The vertex array does not remember this binding, so it is set again before filling.
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), vertices,
               usage == Usage::Streamed ? GL_STREAM_DRAW : GL_STATIC_DRAW);
}

void VertexBatch::UploadIndices(std::span<const uint32_t> indices) {
  Make();
  glBindVertexArray(vertexArray_);
  if (!indexBuffer_) glGenBuffers(1, &indexBuffer_);
  // This binding is stored in the bound vertex array, which is why that is bound first and
  // DrawIndexed need not name the index buffer.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size_bytes()), indices.data(),
               GL_STATIC_DRAW);
}

void VertexBatch::Bind() const {
  glBindVertexArray(vertexArray_);
}

void VertexBatch::DrawTriangles(int vertexCount) const {
  glBindVertexArray(vertexArray_);
  glDrawArrays(GL_TRIANGLES, 0, vertexCount);
}

void VertexBatch::DrawIndexed(int indexCount) const {
  glBindVertexArray(vertexArray_);
  glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
}

void VertexBatch::Unbind() {
  glBindVertexArray(0);
}

void VertexBatch::Release() {
  if (vertexArray_ && GlContext::Exists()) {
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteBuffers(1, &vertexBuffer_);
    if (indexBuffer_) glDeleteBuffers(1, &indexBuffer_);
  }
  // Cleared even without a context, so stale names are never used and Make starts afresh.
  vertexArray_ = vertexBuffer_ = indexBuffer_ = 0;
}

}  // namespace engine
