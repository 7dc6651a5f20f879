#pragma once
// Triangle meshes: positions, normals and indices, uploaded to GL on first draw. Built-in
// primitives for scene files, glTF 2.0 models read with tinygltf (from files, or as model
// assets from bundles), and the library that scene files and templates name meshes through:
// "cube", "plane", "cylinder", the name of a model asset loaded from a bundle, or a model's
// file path under the game's resources folder.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Asset.h"
#include "engine/Math.h"
#include "engine/render/VertexBatch.h"

namespace engine {

class Mesh {
 public:
  Mesh(std::string name, std::vector<Vector3> positions, std::vector<Vector3> normals,
       std::vector<uint32_t> indices);
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  const std::string& Name() const { return name_; }
  const std::vector<Vector3>& Positions() const { return positions_; }
  const std::vector<Vector3>& Normals() const { return normals_; }
  const std::vector<uint32_t>& Indices() const { return indices_; }
  // The box around the positions (empty at the origin for a mesh without any).
  const Bounds& LocalBounds() const { return bounds_; }

  // Binds the vertex batch, uploading first if needed; returns the index count.
  int Bind();
  // Draws the triangles, binding first.
  void Draw();

  // A unit cube centred on the origin; a 1 x 1 plane in x and z facing +y; a cylinder of
  // radius 0.5 and height 1 along y, centred on the origin.
  static std::shared_ptr<Mesh> Cube();
  static std::shared_ptr<Mesh> Plane();
  static std::shared_ptr<Mesh> Cylinder(int segments = 24);
  // Every triangle primitive of the default scene of a .gltf or .glb file, in the nodes'
  // placements (a skinned mesh in its bind pose). Throws std::runtime_error for a file that
  // is missing or not glTF 2.0, or holds no triangles.
  static std::shared_ptr<Mesh> LoadGltf(const std::string& path);
  // With an empty baseDir the bytes must hold everything (data URIs or a .glb's own buffer):
  // paths in them are refused, not read.
  static std::shared_ptr<Mesh> LoadGltfFromMemory(const std::string& name, const std::string& bytes,
                                                  const std::string& baseDir);

 private:
  std::string name_;
  std::vector<Vector3> positions_;
  std::vector<Vector3> normals_;
  std::vector<uint32_t> indices_;
  Bounds bounds_;
  // Positions then normals, uploaded on the first bind.
  VertexBatch batch_{
      6 * sizeof(float),
      {{3, VertexAttribute::Type::Float, 0}, {3, VertexAttribute::Type::Float, 3 * sizeof(float)}}};
  bool uploaded_ = false;
};

// A model as a bundle delivers it: a glTF 2.0 file (embedded buffers only) read into a mesh.
class Model : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Model;
  Model(std::string name, std::shared_ptr<Mesh> mesh)
      : Asset(std::move(name), kType), mesh_(std::move(mesh)) {}
  const std::shared_ptr<Mesh>& SharedMesh() const { return mesh_; }

 protected:
  void ReleaseData() override { mesh_.reset(); }

 private:
  std::shared_ptr<Mesh> mesh_;
};

class MeshLibrary {
 public:
  // Models are looked up under this folder (a game's resources folder).
  static void SetModelFolder(std::string folder);
  // A primitive's name, or a model path relative to the model folder; throws
  // std::runtime_error for a model that cannot be read.
  static std::shared_ptr<Mesh> Get(const std::string& name);
  static void Add(const std::string& name, std::shared_ptr<Mesh> mesh);
  static void Clear();
};

}  // namespace engine
