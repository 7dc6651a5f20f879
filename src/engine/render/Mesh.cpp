// Mesh data, GL upload, the built-in primitives and the glTF reader.

#include "engine/render/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include <tiny_gltf.h>  // the reader itself is Debian's libtinygltf
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/render/GlContext.h"
#include "engine/render/GltfAccessors.h"

namespace engine {

// Takes over the arrays and checks them once, so that Bind can read a normal for each position and
// the indices sent to GL stay inside the vertex data.
Mesh::Mesh(std::string name, std::vector<Vector3> positions, std::vector<Vector3> normals,
           std::vector<uint32_t> indices)
    : name_(std::move(name)),
      positions_(std::move(positions)),
      normals_(std::move(normals)),
      indices_(std::move(indices)) {
  if (normals_.size() != positions_.size())
    throw std::invalid_argument("mesh " + name_ + ": one normal per position");
  for (uint32_t i : indices_)
    if (i >= positions_.size()) throw std::invalid_argument("mesh " + name_ + ": index out of range");
  if (!positions_.empty()) {
    // The box starts at the first vertex rather than at the origin: a mesh spanning x from 5 to 6
    // gets 5..6, not 0..6. An empty mesh keeps the default bounds.
    bounds_ = Bounds::FromMinMax(positions_[0], positions_[0]);
    for (Vector3 p : positions_) bounds_.Encapsulate(p);
  }
}

// Uploads on the first call and only binds after that, so constructing a mesh needs no GL context
// but this call does. Returns the index count that a draw needs.
int Mesh::Bind() {
  if (!uploaded_) {
    // Six floats per vertex, position then normal, so vertex 2 starts at float 12.
    std::vector<float> interleaved;
    interleaved.reserve(positions_.size() * 6);
    for (size_t i = 0; i < positions_.size(); ++i)
      interleaved.insert(interleaved.end(), {positions_[i].x, positions_[i].y, positions_[i].z, normals_[i].x,
                                             normals_[i].y, normals_[i].z});
    batch_.Upload(interleaved, VertexBatch::Usage::Static);
    batch_.UploadIndices(indices_);
    uploaded_ = true;
  }
  batch_.Bind();
  return static_cast<int>(indices_.size());
}

void Mesh::Draw() {
  // Bind runs first because its result is the argument, so the buffers are bound by the time the
  // draw is issued.
  batch_.DrawIndexed(Bind());
}

// A unit cube around the origin. Each face has its own four corners, 24 vertices and 36 indices in
// all, because a corner shared by three faces could hold only one normal and the edges would shade
// as if rounded.
std::shared_ptr<Mesh> Mesh::Cube() {
  std::vector<Vector3> positions, normals;
  std::vector<uint32_t> indices;
  const Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int axis = 0; axis < 3; ++axis)
    for (float sign : {1.0f, -1.0f}) {
      Vector3 n = axes[axis] * sign;
      Vector3 u = axes[(axis + 1) % 3], v = axes[(axis + 2) % 3];
      auto base = static_cast<uint32_t>(positions.size());
      // For axis 0 and sign 1, n is x, u is y and v is z, so the corner (-1, -1) lands at (0.5,
      // -0.5, -0.5).
      for (auto [a, b] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
        positions.push_back((n + u * static_cast<float>(a) + v * static_cast<float>(b)) * 0.5f);
        normals.push_back(n);
      }
      indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
  return std::make_shared<Mesh>("cube", positions, normals, indices);
}

// A unit square at y = 0 facing up. The index order 0, 2, 1 winds counter-clockwise seen from
// above, which agrees with the (0, 1, 0) normals.
std::shared_ptr<Mesh> Mesh::Plane() {
  return std::make_shared<Mesh>(
      "plane", std::vector<Vector3>{{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}},
      std::vector<Vector3>(4, Vector3{0, 1, 0}), std::vector<uint32_t>{0, 2, 1, 0, 3, 2});
}

// A cylinder of height 1 and diameter 1 around the y axis. The loops run to i == segments,
// repeating the first column at the full turn, so the last quad needs no index that wraps round.
// With 4 segments the side has 10 vertices and each cap 6, 22 in all.
std::shared_ptr<Mesh> Mesh::Cylinder(int segments) {
  std::vector<Vector3> positions, normals;
  std::vector<uint32_t> indices;
  const float step = 6.2831853f / static_cast<float>(segments);
  for (int i = 0; i <= segments; ++i) {  // the side, a ring of quads
    Vector3 n{std::cos(step * static_cast<float>(i)), 0, std::sin(step * static_cast<float>(i))};
    positions.push_back({n.x * 0.5f, -0.5f, n.z * 0.5f});
    positions.push_back({n.x * 0.5f, 0.5f, n.z * 0.5f});
    normals.insert(normals.end(), {n, n});
    if (i < segments) {
      // Column i holds vertices 2i at the bottom and 2i + 1 at the top, so the quad after column 1
      // joins 2 and 3 to 4 and 5.
      auto b = static_cast<uint32_t>(2 * i);
      indices.insert(indices.end(), {b, b + 1, b + 3, b, b + 3, b + 2});
    }
  }
  for (float y : {-0.5f, 0.5f}) {  // the caps, fans around their centres
    // The caps repeat the rim positions because their normals point along y while those of the
    // side point outwards. The rim starts at centre + 1.
    auto centre = static_cast<uint32_t>(positions.size());
    positions.push_back({0, y, 0});
    normals.push_back({0, y * 2, 0});
    for (int i = 0; i <= segments; ++i) {
      positions.push_back(
          {std::cos(step * static_cast<float>(i)) * 0.5f, y, std::sin(step * static_cast<float>(i)) * 0.5f});
      normals.push_back({0, y * 2, 0});
      if (i < segments)
        indices.insert(indices.end(), {centre, centre + 1 + static_cast<uint32_t>(i),
                                       centre + 2 + static_cast<uint32_t>(i)});
    }
  }
  return std::make_shared<Mesh>("cylinder", positions, normals, indices);
}

namespace {

// Reads accessor `index` as `components` floats per element.
std::vector<float> ReadFloats(const tinygltf::Model& model, int index, int components) {
  // at() turns a bad index, including a negative one cast to a huge value, into std::out_of_range,
  // which LoadGltfFromMemory reports as a reference to something the model lacks.
  const auto& accessor = model.accessors.at(static_cast<size_t>(index));
  if (accessor.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
    throw std::runtime_error("a vertex attribute is not stored as floats");
  const size_t size = static_cast<size_t>(components) * sizeof(float);
  const AccessorBytes bytes = CheckedAccessor(model, index, size);
  std::vector<float> out(bytes.count * static_cast<size_t>(components));
  // The stride steps over other attributes interleaved in the view, while the output is packed.
  // memcpy is used because the file's offsets need not be aligned for float.
  for (size_t i = 0; i < bytes.count; ++i)
    std::memcpy(&out[i * static_cast<size_t>(components)], bytes.first + i * bytes.stride, size);
  return out;
}

// Widens 1, 2 or 4-byte indices to 32 bits. The values themselves are not compared with the vertex
// count here; MeshAt does that.
std::vector<uint32_t> ReadIndices(const tinygltf::Model& model, int index) {
  const auto& accessor = model.accessors.at(static_cast<size_t>(index));
  size_t size = accessor.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT     ? 4
                : accessor.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 2
                : accessor.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE  ? 1
                                                                                   : 0;
  if (size == 0) throw std::runtime_error("indices of an unknown type");
  const AccessorBytes bytes = CheckedAccessor(model, index, size);
  std::vector<uint32_t> out(bytes.count);
  for (size_t i = 0; i < bytes.count; ++i) {
    const unsigned char* p = bytes.first + i * bytes.stride;
    // glTF stores numbers little-endian: the bytes 0x34 0x12 become 0x1234. The top byte is cast
    // before its shift so that a set high bit does not land in the sign of an int.
    out[i] = size == 4   ? p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24
             : size == 2 ? p[0] | p[1] << 8
                         : p[0];
  }
  return out;
}

// The node's transform relative to its parent. A full matrix wins over separate parts, and absent
// parts leave the identity untouched.
glm::mat4 NodeMatrix(const tinygltf::Node& node) {
  if (node.matrix.size() == 16) {
    // glTF and glm both store matrices by columns, so the values are copied in order without
    // transposing.
    glm::mat4 m;
    for (int i = 0; i < 16; ++i)
      glm::value_ptr(m)[i] = static_cast<float>(node.matrix[static_cast<size_t>(i)]);
    return m;
  }
  glm::mat4 m(1.0f);
  if (node.translation.size() == 3)
    m = glm::translate(m, glm::vec3(node.translation[0], node.translation[1], node.translation[2]));
  // glTF writes a quaternion as x, y, z, w while glm's constructor takes w first. Multiplying
  // translation, rotation, scale in this order scales a point first: x = 1 with scale 2 and
  // translation 1 ends at 3, not 4.
  if (node.rotation.size() == 4)
    m *=
        glm::mat4_cast(glm::quat(static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
                                 static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2])));
  if (node.scale.size() == 3) m = glm::scale(m, glm::vec3(node.scale[0], node.scale[1], node.scale[2]));
  return m;
}

// Flattens the node tree into one vertex and index list in model space. Node carries the
// accumulated transform down and MeshAt appends the geometry under it. `model` must stay the first
// member, because `visited` takes its size from it, and the model must outlive the collector.
struct GltfCollector {
  const tinygltf::Model& model;
  std::vector<Vector3> positions, normals;
  std::vector<uint32_t> indices;
  std::vector<bool> visited = std::vector<bool>(model.nodes.size());

  // Each node is placed once: a node listed as the child of two nodes (or twice by one, or
  // again by a scene) is refused, so a small file cannot make a walk of exponential length.
  void Node(int index, const glm::mat4& parent, int depth) {
    if (depth > 64) throw std::runtime_error("the node hierarchy is more than 64 nodes deep");
    const auto& node = model.nodes.at(static_cast<size_t>(index));
    // The at() above has proved the index valid, so the unchecked access here is in range:
    // `visited` has one flag per node.
    if (visited[static_cast<size_t>(index)])
      throw std::runtime_error("node " + std::to_string(index) + " is reached twice (a node has one parent)");
    visited[static_cast<size_t>(index)] = true;
    glm::mat4 world = parent * NodeMatrix(node);
    if (node.mesh >= 0) MeshAt(node.mesh, world);
    for (int child : node.children) Node(child, world, depth + 1);
  }

  // Appends a mesh's triangle primitives with the transform baked in. Calling it again for the
  // same mesh adds another copy, which is how nodes share a mesh and why the totals are limited.
  void MeshAt(int index, const glm::mat4& world) {
    // Normals need the inverse transpose to stay perpendicular under uneven scaling: with x scaled
    // by 2, the normal (1, 1, 0) goes towards (0.5, 1, 0), not (2, 1, 0).
    glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(world)));
    for (const auto& primitive : model.meshes.at(static_cast<size_t>(index)).primitives) {
      // A mode of -1 counts as triangles, the default in glTF. Points, lines, strips and fans are
      // passed over without an error, as are primitives without positions.
      if (primitive.mode != TINYGLTF_MODE_TRIANGLES && primitive.mode != -1) continue;
      auto position = primitive.attributes.find("POSITION");
      if (position == primitive.attributes.end()) continue;
      std::vector<float> p = ReadFloats(model, position->second, 3);
      std::vector<float> n;
      if (auto normal = primitive.attributes.find("NORMAL"); normal != primitive.attributes.end())
        n = ReadFloats(model, normal->second, 3);
      // Indices in the file count from the start of their own primitive; base shifts them to where
      // its vertices begin in the shared list. With 24 vertices collected already, index 3 becomes
      // 27.
      auto base = static_cast<uint32_t>(positions.size());
      size_t count = p.size() / 3;
      // The subtraction cannot wrap because this test keeps the collected total within the limit
      // after each primitive.
      if (count > kMostModelVertices - positions.size())
        throw std::runtime_error("more than " + std::to_string(kMostModelVertices) + " vertices");
      for (size_t i = 0; i < count; ++i) {
        glm::vec3 wp = glm::vec3(world * glm::vec4(p[i * 3], p[i * 3 + 1], p[i * 3 + 2], 1));
        positions.push_back({wp.x, wp.y, wp.z});
        // Without normals, or with a count that differs from the positions, each vertex gets
        // straight up, untransformed. Either way one normal is added per position, as the Mesh
        // constructor demands.
        glm::vec3 wn = n.size() == p.size()
                           ? glm::normalize(normalMatrix * glm::vec3(n[i * 3], n[i * 3 + 1], n[i * 3 + 2]))
                           : glm::vec3(0, 1, 0);
        normals.push_back({wn.x, wn.y, wn.z});
      }
      std::vector<uint32_t> local;
      if (primitive.indices >= 0) {
        local = ReadIndices(model, primitive.indices);
      } else {
        // A primitive without indices uses its vertices in order, so three vertices give 0, 1, 2.
        for (uint32_t i = 0; i < count; ++i) local.push_back(i);
      }
      if (local.size() > kMostModelIndices - indices.size())
        throw std::runtime_error("more than " + std::to_string(kMostModelIndices) + " indices");
      for (uint32_t i : local) {
        // Checked before base is added: a larger index could otherwise land on a later primitive's
        // vertices and pass the range check in the Mesh constructor.
        if (i >= count) throw std::runtime_error("an index is out of range");
        indices.push_back(base + i);
      }
    }
  }
};

// Collects the default scene, or the first one when none is marked, so nodes outside that scene
// are left out. A default scene that does not exist ends in std::out_of_range from at().
std::shared_ptr<Mesh> FromModel(const std::string& name, const tinygltf::Model& model) {
  GltfCollector collector{model, {}, {}, {}};
  if (!model.scenes.empty()) {
    size_t scene = model.defaultScene >= 0 ? static_cast<size_t>(model.defaultScene) : 0;
    for (int node : model.scenes.at(scene).nodes) collector.Node(node, glm::mat4(1.0f), 0);
  } else {
    // With no scene to walk, each mesh is taken once at the identity and node transforms play no
    // part.
    for (size_t i = 0; i < model.meshes.size(); ++i) collector.MeshAt(static_cast<int>(i), glm::mat4(1.0f));
  }
  if (collector.indices.empty()) throw std::runtime_error("model " + name + " holds no triangles");
  return std::make_shared<Mesh>(name, std::move(collector.positions), std::move(collector.normals),
                                std::move(collector.indices));
}

}  // namespace

// Parses either form of glTF and flattens it into one mesh. baseDir is where buffers named by
// relative path are looked up; an empty one turns file access off. Failures to parse or collect
// leave as std::runtime_error with the model's name.
std::shared_ptr<Mesh> Mesh::LoadGltfFromMemory(const std::string& name, const std::string& bytes,
                                               const std::string& baseDir) {
  tinygltf::TinyGLTF loader;
  // Meshes take no images: they are kept as bytes, never decoded (an image of a model could
  // otherwise cost any amount of memory).
  loader.SetImageLoader([](tinygltf::Image*, const int, std::string*, std::string*, int, int,
                           const unsigned char*, int, void*) { return true; },
                        nullptr);
  if (baseDir.empty()) {
    // Bytes from a bundle stand alone: a buffer or image path in them must not reach the
    // file system wherever the process happens to run.
    loader.SetFsCallbacks(
        {[](const std::string&, void*) { return false; }, [](const std::string& path, void*) { return path; },
         [](std::vector<unsigned char>*, std::string* error, const std::string& path, void*) {
           if (error) *error += "no files beside the model: " + path;
           return false;
         },
         [](std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; },
         nullptr});
  }
  tinygltf::Model model;
  std::string error, warning;
  // Binary glTF opens with these four bytes; anything else, shorter input included, goes to the
  // JSON parser, which reports what is wrong with it.
  bool binary = bytes.size() >= 4 && bytes.compare(0, 4, "glTF") == 0;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  bool ok = binary ? loader.LoadBinaryFromMemory(&model, &error, &warning, data,
                                                 static_cast<unsigned>(bytes.size()), baseDir)
                   : loader.LoadASCIIFromString(&model, &error, &warning, bytes.data(),
                                                static_cast<unsigned>(bytes.size()), baseDir);
  if (!ok) throw std::runtime_error("model " + name + " is not glTF 2.0: " + error);
  // std::out_of_range is caught ahead of its base std::exception so that a failed at() gives a
  // readable message instead of the library's own text.
  try {
    return FromModel(name, model);
  } catch (const std::out_of_range&) {
    throw std::runtime_error("model " + name + " refers to an index it does not hold");
  } catch (const std::exception& e) {
    throw std::runtime_error("model " + name + ": " + e.what());
  }
}

// The path doubles as the mesh name, and its folder becomes baseDir so that buffers stored beside
// the model are found.
std::shared_ptr<Mesh> Mesh::LoadGltf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("model " + path + " not found");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return LoadGltfFromMemory(path, bytes, std::filesystem::path(path).parent_path().string());
}

namespace {
struct Library {
  // With this default a model's path still has a parent folder, so LoadGltfFromMemory gets a
  // non-empty baseDir and can read the files beside it.
  std::string folder = ".";
  std::map<std::string, std::shared_ptr<Mesh>> meshes;
};
Library& library() {
  static Library l;
  return l;
}
}  // namespace

// Affects later loads only: a mesh already cached under a name is returned as it is, whatever
// folder it came from.
void MeshLibrary::SetModelFolder(std::string folder) {
  library().folder = std::move(folder);
}

// The cache is asked first, so a mesh put in by Add under "cube" takes the place of the built-in
// one. Other names are files in the model folder.
std::shared_ptr<Mesh> MeshLibrary::Get(const std::string& name) {
  auto& l = library();
  if (auto it = l.meshes.find(name); it != l.meshes.end()) return it->second;
  std::shared_ptr<Mesh> mesh;
  if (name == "cube")
    mesh = Mesh::Cube();
  else if (name == "plane")
    mesh = Mesh::Plane();
  else if (name == "cylinder")
    mesh = Mesh::Cylinder();
  else
    mesh = Mesh::LoadGltf((std::filesystem::path(l.folder) / name).string());
  // Reached only when loading succeeded: an exception from LoadGltf leaves no entry behind, and
  // the next Get tries the file again.
  l.meshes.emplace(name, mesh);
  return mesh;
}

// Replaces a mesh of the same name, unlike MaterialLibrary::Add, which keeps the first. Holders of
// the earlier mesh go on using it.
void MeshLibrary::Add(const std::string& name, std::shared_ptr<Mesh> mesh) {
  library().meshes[name] = std::move(mesh);
}
// The model folder is kept, so names can be loaded again afterwards.
void MeshLibrary::Clear() {
  library().meshes.clear();
}

}  // namespace engine
