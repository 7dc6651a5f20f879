#pragma once
// MatBlockPool: one shared property block per key, so that renderers whose block components
// share a key share colours, and a change of a shared block (the day/night colouring) can be
// pushed to every renderer that uses it. Registration order is kept per key, and keys in the
// order they were first registered.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/render/PropertyBlock.h"

class BaseMatBlock;

class MatBlockPool : public engine::Component {
 public:
  static inline MatBlockPool* Instance = nullptr;
  static inline std::mutex lockObject;

  std::map<std::string, std::shared_ptr<engine::PropertyBlock>> blocks;

  // The components of one key in registration order (the set's flags are always true, so
  // only membership and order are kept).
  struct Registrations {
    std::vector<BaseMatBlock*> components;
    bool Contains(const BaseMatBlock* c) const;
  };

  ~MatBlockPool() override;
  std::shared_ptr<engine::PropertyBlock> Alloc(BaseMatBlock* matBlock);
  void RemoveRenderer(BaseMatBlock* matBlock);
  void UpdateMeshRenderer(const std::string& key);
  void UpdateAllMeshRenderer();

  // Keys in the order they were first registered.
  const std::vector<std::string>& KeyOrder() const { return keyOrder_; }
  const Registrations* Find(const std::string& key) const;

 protected:
  void OnWake() override { Instance = this; }
  void OnDestroyed() override;
  void OnQuit() override;

 private:
  std::map<std::string, Registrations> markDict;
  std::vector<std::string> keyOrder_;
};
