/*
 * Hands out one property block per key and tracks which components use it, so a changed block can
 * be reapplied through their SetBlock. Alloc registers a component, RemoveRenderer takes it out,
 * and the update calls walk those that are left. The lists hold raw pointers, so a component must
 * be removed before it is destroyed.
 */
#include "view/MatBlockPool.h"

#include <algorithm>

#include "view/BaseMatBlock.h"

bool MatBlockPool::Registrations::Contains(const BaseMatBlock* c) const {
  return std::find(components.begin(), components.end(), c) != components.end();
}

MatBlockPool::~MatBlockPool() {
  OnDestroyed();
}

void MatBlockPool::OnDestroyed() {
  if (Instance == this) Instance = nullptr;
}

std::shared_ptr<engine::PropertyBlock> MatBlockPool::Alloc(BaseMatBlock* matBlock) {
  std::lock_guard lock(lockObject);
  if (matBlock->key.empty()) return nullptr;
  if (auto it = blocks.find(matBlock->key); it != blocks.end()) {
    Registrations& set = markDict[matBlock->key];
    if (!set.Contains(matBlock)) set.components.push_back(matBlock);
    return it->second;
  }
  auto block = std::make_shared<engine::PropertyBlock>();
  blocks[matBlock->key] = block;
  // Set only for the component whose call creates the block; later ones with the key join it.
  matBlock->isNoInit = true;
  markDict[matBlock->key] = Registrations{{matBlock}};
  keyOrder_.push_back(matBlock->key);
  return block;
}

void MatBlockPool::RemoveRenderer(BaseMatBlock* matBlock) {
  auto it = markDict.find(matBlock->key);
  if (it == markDict.end()) return;
  auto& list = it->second.components;
  // The key's entry, block and place in the order stay even when the list empties, so a returning
  // component gets the same block.
  list.erase(std::remove(list.begin(), list.end(), matBlock), list.end());
}

const MatBlockPool::Registrations* MatBlockPool::Find(const std::string& key) const {
  auto it = markDict.find(key);
  return it == markDict.end() ? nullptr : &it->second;
}

void MatBlockPool::UpdateMeshRenderer(const std::string& key) {
  auto it = markDict.find(key);
  if (it == markDict.end()) return;
  // A SetBlock may register under another key; walk a copy.
  for (BaseMatBlock* component : std::vector(it->second.components)) component->SetBlock();
}

void MatBlockPool::UpdateAllMeshRenderer() {
  for (const std::string& key : std::vector(keyOrder_)) UpdateMeshRenderer(key);
}

void MatBlockPool::OnQuit() {
  blocks.clear();
  markDict.clear();
  keyOrder_.clear();
}
