/*
 * Keeps one integer per list name in a map that mirrors the stored object. The constructor reads
 * the map and derives the running maximum from it; changes then go to the map first and are
 * written out whole by save(), while clear() erases the stored value instead. The free functions
 * at the end pass their calls to the installed instance.
 */
#include "core/services/list_ordering_manager.h"

#include <algorithm>

#include "core/foundation/process_instance.h"

namespace libkestrun {

namespace {
const char* const kMappingKey = "list.ordering.manager.mapping.key";
}  // namespace

ListOrderingManager::ListOrderingManager(std::shared_ptr<KvStore> store) : store_(store) {
  orderKeys_ = store_.get_default<std::map<std::string, int32_t>>(kMappingKey, {});
  // With nothing stored the maximum stays -1, so the first new list gets key 0; stored keys 3 and
  // 7 make the next one 8.
  for (const auto& [name, key] : orderKeys_) largestOrderKey_ = std::max(largestOrderKey_, key);
}

int ListOrderingManager::getOrderKey(const std::string& name) {
  auto found = orderKeys_.find(name);
  if (found != orderKeys_.end()) return found->second;
  largestOrderKey_ += 1;
  orderKeys_[name] = largestOrderKey_;
  save();
  return largestOrderKey_;
}

void ListOrderingManager::setOrderKey(const std::string& name, int key) {
  orderKeys_[name] = key;
  save();
  // Only raised: setting key 2 while the maximum is 7 leaves 7, so the next new list still gets 8.
  largestOrderKey_ = std::max(largestOrderKey_, key);
}

void ListOrderingManager::renameList(const std::string& oldName, const std::string& newName) {
  auto found = orderKeys_.find(oldName);
  if (found == orderKeys_.end()) return;
  const int32_t key = found->second;
  // The erase invalidates `found`, which is why the key was copied first.
  orderKeys_.erase(found);
  orderKeys_[newName] = key;
  save();
}

void ListOrderingManager::removeList(const std::string& name) {
  orderKeys_.erase(name);
  save();
}

void ListOrderingManager::save() { store_.set(kMappingKey, orderKeys_); }

void ListOrderingManager::clear() {
  orderKeys_.clear();
  store_.erase(kMappingKey);
}

namespace {
ProcessInstance<ListOrderingManager> listOrderingManagerInstance;
}  // namespace

void list_ordering_manager_set_instance(std::shared_ptr<ListOrderingManager> manager, const void* setter) {
  listOrderingManagerInstance.set(std::move(manager), setter);
}

int list_ordering_manager_get_order_key(const std::string& name) {
  return listOrderingManagerInstance.call(&ListOrderingManager::getOrderKey, name);
}

void list_ordering_manager_set_order_key(const std::string& name, int key) {
  listOrderingManagerInstance.call(&ListOrderingManager::setOrderKey, name, key);
}

void list_ordering_manager_rename_list(const std::string& oldName, const std::string& newName) {
  listOrderingManagerInstance.call(&ListOrderingManager::renameList, oldName, newName);
}

void list_ordering_manager_remove_list(const std::string& name) {
  listOrderingManagerInstance.call(&ListOrderingManager::removeList, name);
}

}  // namespace libkestrun
