// BlockWrapper: the one owner of an application block behind a converted core function.
//
// The core keeps completions as std::function values, copies them into its closures and calls
// them later, usually on its own thread. A converter (conversions.h) wraps the application's block
// once, with std::make_shared, and every closure it returns captures only the shared pointer: all
// copies of the function call the same block, and the block (with whatever it captured) is
// released when the last copy of the function and the last hop to the main queue that still holds
// the wrapper are gone. The count is atomic, so the core may copy, call and destroy the function on
// its thread while a main-queue hop still holds the wrapper.
//
// The block is fixed at construction and never changes, so reading it needs no lock on any thread.
#pragma once

#include <memory>
#include <utility>

namespace kestrun {

template <class Block>
class BlockWrapper {
 public:
  explicit BlockWrapper(Block block) : block_(std::move(block)) {}
  BlockWrapper(const BlockWrapper&) = delete;
  BlockWrapper& operator=(const BlockWrapper&) = delete;

  const Block& block() const { return block_; }

 private:
  const Block block_;
};

// The shared wrapper a converter captures; null for an empty block, whose converted function is
// empty too.
template <class Block>
std::shared_ptr<const BlockWrapper<Block>> wrapBlock(Block block) {
  if (!block) return nullptr;
  return std::make_shared<const BlockWrapper<Block>>(std::move(block));
}

}  // namespace kestrun
