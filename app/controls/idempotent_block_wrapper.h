// KTIdempotentBlockWrapper: a block that runs at most once although several completions call it.
// The inbox wraps the data call of a multi-row gesture in one wrapper and hands invokeBlock to the
// completion of every row's animation, so the call runs after the first animation that ends.
//
// No lock: every call comes on one thread (animation completions run on the main thread).
#pragma once

#include <functional>
#include <utility>

namespace kestrun {

class KTIdempotentBlockWrapper {
 public:
  explicit KTIdempotentBlockWrapper(std::function<void()> block = nullptr) : block_(std::move(block)) {}

  // Runs the block unless there is none or it has run. It is marked run before it starts, so a
  // call made from within the block does nothing, and it runs from a copy, so the block may replace
  // itself in the wrapper.
  void invokeBlock() {
    if (!block_ || called_) return;
    called_ = true;
    std::function<void()> block = block_;
    block();
  }

  const std::function<void()>& block() const { return block_; }
  void setBlock(std::function<void()> block) { block_ = std::move(block); }
  bool called() const { return called_; }
  // Back to false lets the block run once more.
  void setCalled(bool called) { called_ = called; }

 private:
  std::function<void()> block_;
  bool called_ = false;
};

}  // namespace kestrun
