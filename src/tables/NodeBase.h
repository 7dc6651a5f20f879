#pragma once
// Map graph node classes of the world tables. The table generator emits them beside the
// rows; no host code creates or reads them.

#include <cstdint>
#include <string_view>

namespace table {

// Describes a node class to the map graph editor.
struct GraphNodeAttribute {
  std::string_view nodeName;
  std::string_view nodeMenuPath;
  std::string_view nodeDescription;
};

class NodeBase {
 public:
  virtual ~NodeBase() = 0;
  int32_t nodeId = 0;
};
inline NodeBase::~NodeBase() = default;

class AreaNode : public NodeBase {
 public:
  static constexpr GraphNodeAttribute kGraphNode{"Site", "Site", "站点节点"};
};

class SiteNode : public NodeBase {
 public:
  static constexpr GraphNodeAttribute kGraphNode{"Site", "Site", "站点节点"};
};

}  // namespace table
